// The shared look-up dialogs: the charge-item search, the pick list and the choose-or-type box.
#include "ChargingDataModule.h"
#include "Child.h"
#include "ChooseOrTypeDialog.h"
#include "CoreWindows.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ItemSearchDialog.h"
#include "MemDataSet.h"
#include "PickListDialog.h"
#include "ScriptedMessages.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The three columns of a charge item that the search looks into.
struct Item { QString bm, zjf, mc; };

// Every charge item, read past the dialogs.
QList<Item> allItems(TestDatabase &db)
{
    QList<Item> items;
    const int n = db.scalar(QStringLiteral("SELECT count(*) FROM ZD_YP")).toInt();
    // A scalar query gives one value, so each row is read by its offset. The fixed order by BM
    // makes the three queries of one round meet the same row, and gives the list in code order,
    // which other tests compare with.
    for (int i = 0; i < n; ++i) {
        const QString where = QStringLiteral(" FROM ZD_YP ORDER BY BM LIMIT 1 OFFSET %1").arg(i);
        items.append({db.scalar(QStringLiteral("SELECT BM") + where).toString(),
                      db.scalar(QStringLiteral("SELECT ZJF") + where).toString(),
                      db.scalar(QStringLiteral("SELECT MC") + where).toString()});
    }
    return items;
}

// Asking for the record count makes a partly read search count all its rows, so this returns the
// full result and not just the part on the screen. A test about partial reading must do its checks
// before calling it.
QStringList codesOf(DataSet &ds)
{
    QStringList codes;
    const Field &bm = ds.fieldByName(u"BM");
    for (int r = 0; r < ds.recordCount(); ++r)
        codes.append(ds.valueAt(r, bm).toString());
    return codes;
}

// Whether the item search looks at the start of a text or anywhere in it is a global switch,
// ItemSearchContains. Tests set it freely, and the destructor puts it back for the next one.
class LookupDialogs : public ::testing::Test
{
protected:
    // The demo data supplies the items and doctors that these tests search; an empty database
    // would fail their minimum counts.
    LookupDialogs() : db(TestDatabase::Options{.demo = true}) {}
    ~LookupDialogs() override { ItemSearchContains = false; }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
};

} // namespace

TEST_F(LookupDialogs, ItemSearchByPrefixOrAnywhereWithTheTextBound)
{
    const QList<Item> items = allItems(db);
    ASSERT_GE(items.size(), 200);
    TForm_ZDCX dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("字典查询"));

    struct Case { QString text; bool anywhere; };
    // The same text is tried both ways to show that the switch changes the result. "O'Ne" holds a
    // quote, which would break the statement if the text were pasted into it instead of bound.
    const Case cases[] = {
        {QStringLiteral("1"), false}, {QStringLiteral("1"), true}, {QStringLiteral("tb"), false},
        {QStringLiteral("胶囊"), false}, {QStringLiteral("胶囊"), true}, {QStringLiteral("O'Ne"), true},
    };
    for (const Case &c : cases) {
        // Set before the text, because the change of the text is what runs the search.
        ItemSearchContains = c.anywhere;
        // Setting a text that the edit already holds signals no change. The second case repeats
        // "1" with the other switch, so without clearing the edit first the search would not run
        // again.
        child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(QString());
        child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(c.text);
        QStringList expected;
        for (const Item &i : items) {
            // The expected rows are worked out here in plain C++, apart from the database, with
            // the same disregard for letter case.
            auto hit = [&](const QString &v) {
                return c.anywhere ? v.contains(c.text, Qt::CaseInsensitive)
                                  : v.startsWith(c.text, Qt::CaseInsensitive);
            };
            if (hit(i.bm) || hit(i.zjf) || hit(i.mc))
                expected.append(i.bm);
        }
        QStringList found = codesOf(dlg.Query1);
        // Only the set of rows matters here, so both lists are sorted before they are compared.
        found.sort();
        expected.sort();
        EXPECT_EQ(found, expected) << c.text.toStdString() << (c.anywhere ? " anywhere" : " prefix");
    }
    // The prefix search is narrower than the anywhere one for a text inside names.
    ItemSearchContains = false;
    child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(QStringLiteral("胶囊"));
    // Kept as a number, since the next search replaces the rows of the same query.
    const int prefixRows = dlg.Query1.recordCount();
    ItemSearchContains = true;
    // The text stays the same and only the switch differs, so the edit must be emptied to make the
    // search run again.
    child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(QString());
    child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(QStringLiteral("胶囊"));
    EXPECT_LT(prefixRows, dlg.Query1.recordCount());
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << "a quote in the text is only a value";
}

TEST_F(LookupDialogs, EmptyOrBlankTextListsEveryItemByCodeAndShowReusesTheLastRows)
{
    const QList<Item> items = allItems(db);
    QStringList byCode;
    for (const Item &i : items)
        byCode.append(i.bm);

    TForm_ZDCX dlg;
    // The dialog puts this text into its edit when it is shown; an empty one lists all items.
    dlg.FStartText = QString();
    dlg.show();
    EXPECT_EQ(codesOf(dlg.Query1), byCode);
    child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setText(QStringLiteral("   "));
    EXPECT_EQ(codesOf(dlg.Query1), byCode) << "blanks only";
    dlg.hide();

    // Shown again with the text the edit already holds: nothing is rerun.
    dlg.FStartText = QStringLiteral("1001");
    dlg.show();
    // Counted before the insert below, so that the number belongs to the first search.
    const int rows = dlg.Query1.recordCount();
    dlg.hide();
    // The code 10019 begins with "1001", so a search that ran again would return one row more.
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, DJ, JJ) VALUES ('10019', 'X', 'new', 1, 1)"));
    dlg.show();
    EXPECT_EQ(dlg.Query1.recordCount(), rows);
    dlg.hide();
}

TEST_F(LookupDialogs, ItemSearchKeysMoveTheRowsBeforeTheEditSeesThem)
{
    TForm_ZDCX dlg;
    dlg.FStartText = QStringLiteral("1");
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // Page Down moves by 8 rows, so the result must be long enough for a full step.
    ASSERT_GT(dlg.Query1.recordCount(), 10);
    dlg.Query1.first();
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_PageDown);
    // Eight rows on from record 1 is record 9.
    EXPECT_EQ(dlg.Query1.recNo(), 9);
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_PageUp);
    EXPECT_EQ(dlg.Query1.recNo(), 1);
    // The caret is placed on purpose, so that the check below can tell whether the arrow keys
    // reached the edit.
    child<QLineEdit>(dlg, QStringLiteral("Edit1"))->setCursorPosition(1);
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_Down);
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_Down);
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_Up);
    // From record 1, down twice and up once: 2, 3, 2.
    EXPECT_EQ(dlg.Query1.recNo(), 2);
    EXPECT_EQ(child<QLineEdit>(dlg, QStringLiteral("Edit1"))->cursorPosition(), 1) << "Up and Down move the grid, not the caret";
    EXPECT_EQ(child<QLineEdit>(dlg, QStringLiteral("Edit1"))->text(), QStringLiteral("1"));
    // Some presses more than the rows need, to show that further ones at the end do nothing.
    for (int i = 0; i < dlg.Query1.recordCount() / 8 + 3; ++i)
        QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_PageDown);
    EXPECT_EQ(dlg.Query1.recNo(), dlg.Query1.recordCount()) << "stops at the last row";
    // Records are numbered from 1 but grid rows from 0, so the last record is the row one below
    // the count.
    EXPECT_EQ(child<DBGrid>(dlg, QStringLiteral("DBGrid1"))->currentIndex().row(), dlg.Query1.recordCount() - 1);

    const QString last = dlg.Query1.fieldByName(u"BM").asString();
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Enter leaves the query on the chosen row, where the code that opened the dialog can read it
    // after closing.
    EXPECT_EQ(dlg.Query1.fieldByName(u"BM").asString(), last);

    dlg.show();
    QTest::keyClick(child<QLineEdit>(dlg, QStringLiteral("Edit1")), Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(LookupDialogs, ItemSearchReadsAScreenOfRowsAndTheRestAsTheKeysOrACountNeedThem)
{
    // Many more items than the grid shows, found by the start of their code and by a text
    // inside their names (the trigram index), and all of them for an empty text.
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                           "SELECT i + 1 FROM n WHERE i < 600) SELECT printf('T%04d', i), printf('CSY%d', i), "
                           "printf('测试药%d号', i) FROM n"));
    // Read after the insert, so the list for the empty text includes the 600 new items.
    QStringList byCode;
    for (const Item &i : allItems(db))
        byCode.append(i.bm);
    struct Case
    {
        QString text;
        bool anywhere;
        QStringList rows; // in the order the search gives them
    };
    // T0001 to T0600, the codes made by the insert above, in the same four-digit form.
    QStringList tests;
    for (int i = 1; i <= 600; ++i)
        tests << QStringLiteral("T%1").arg(i, 4, 10, QLatin1Char('0'));
    // "t0" fits all the new codes, as they run from T0001 to T0600. "试药" has two characters, fewer
    // than a trigram, and "测试药" has exactly three, so a short and a long enough text must give the
    // same rows.
    const Case cases[] = {
        {QString(), false, byCode},
        {QStringLiteral("t0"), false, tests},
        {QStringLiteral("试药"), true, tests},
        {QStringLiteral("测试药"), true, tests},
    };
    QLineEdit *edit = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + (c.anywhere ? " anywhere" : " at the start"));
        ItemSearchContains = c.anywhere;
        // A new dialog for each case, so that no rows from the case before are already read.
        TForm_ZDCX dlg;
        dlg.FStartText = c.text;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QApplication::processEvents();
        edit = child<QLineEdit>(dlg, QStringLiteral("Edit1"));
        DBGrid *grid = child<DBGrid>(dlg, QStringLiteral("DBGrid1"));
        // This must come before anything asks for the record count, as a count would bring in the
        // remaining rows.
        EXPECT_LE(dlg.Query1.fetchedRecordCount(), 32) << "opening reads about one screen";
        EXPECT_TRUE(dlg.Query1.canFetchMore());

        // Page Down and Page Up by 8, on past the rows read.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(edit, Qt::Key_PageDown);
        // Six steps of 8 from record 1 lead to 49, past the 32 rows read at most on opening. In
        // the list and the grid, which start at 0, that is row 48.
        EXPECT_EQ(dlg.Query1.recNo(), 49);
        EXPECT_EQ(dlg.Query1.fieldByName(u"BM").asString(), c.rows[48]);
        EXPECT_EQ(grid->currentIndex().row(), 48);
        QTest::keyClick(edit, Qt::Key_PageUp);
        QTest::keyClick(edit, Qt::Key_Up);
        // Back by 8 and then by 1: 49, 41, 40.
        EXPECT_EQ(dlg.Query1.recNo(), 40);
        // Moving this far reads only what is needed; the rest stays unread.
        EXPECT_LT(dlg.Query1.fetchedRecordCount(), c.rows.size());

        // To the last row; Enter returns it.
        for (int i = 0; i < c.rows.size() / 8 + 2; ++i)
            QTest::keyClick(edit, Qt::Key_PageDown);
        EXPECT_EQ(dlg.Query1.recNo(), c.rows.size());
        EXPECT_EQ(grid->currentIndex().row(), c.rows.size() - 1);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Query1.fieldByName(u"BM").asString(), c.rows.last());
        EXPECT_EQ(dlg.Query1.recordCount(), c.rows.size());
        EXPECT_EQ(codesOf(dlg.Query1), c.rows);

        // A count on a search left with rows unread, after its dialog closed and the
        // connection wrote: the rows of the search as they were.
        dlg.show();
        // For a text that is not empty, clearing the edit first makes the next line a real change,
        // which starts a new search with rows left unread.
        edit->setText(QString());
        edit->setText(c.text);
        EXPECT_TRUE(dlg.Query1.canFetchMore());
        QTest::keyClick(edit, Qt::Key_Escape);
        // Taken after the dialog closed and before the write, to show that neither step reads the
        // remaining rows.
        const int read = dlg.Query1.fetchedRecordCount();
        // Changes a price only, so the codes compared below must come out as before.
        ExecSql(dm.tmpqry, QStringLiteral("UPDATE ZD_YP SET DJ = 1 WHERE BM = ?"), {c.rows.first()});
        EXPECT_EQ(dlg.Query1.fetchedRecordCount(), read) << "the closed dialog's read is let go, not read on";
        EXPECT_EQ(dlg.Query1.recordCount(), c.rows.size());
        EXPECT_EQ(codesOf(dlg.Query1), c.rows);
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(LookupDialogs, PickListReturnsTheRowTheUserWasOnAndLetsGoOfTheDataSet)
{
    Query doctors(dm.ADOConnection1);
    doctors.setSql(QStringLiteral("SELECT BM, MC FROM ZD_RY WHERE DH=? ORDER BY BM"));
    doctors.setParams({QStringLiteral("医生")});
    doctors.open();
    // The script below goes down to the third row and back, so three doctors are the least it
    // needs.
    ASSERT_GE(doctors.recordCount(), 3);

    TFrm_Help dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("输入帮助"));
    EXPECT_EQ(dlg.pos(), QPoint(10, 10));
    // Plays the user while the dialog runs: it shows the dialog, sends the keys and returns the
    // result they led to. It has to be in place before runModal().
    messages.onModal([&](QDialog &d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_Down);
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_Down);
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_Up);
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_Return);
        return d.result();
    });
    dlg.setDataSource(&doctors);
    ASSERT_EQ(Dialogs::runModal(dlg), QDialog::Accepted);
    // Down twice and up once from the first record ends on the second, and the choice is read from
    // the caller's own data set.
    EXPECT_EQ(doctors.recNo(), 2);
    EXPECT_EQ(doctors.fieldByName(u"BM").asString(), QStringLiteral("1002"));
    EXPECT_EQ(dlg.dataSource(), nullptr);
    EXPECT_EQ(doctors.state(), DataSetState::Browse) << "the dialog changes nothing";

    messages.onModal([&](QDialog &d) {
        d.show();
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_PageDown);
        QTest::keyClick(child<DBGrid>(dlg, QStringLiteral("DBGrid1")), Qt::Key_Escape);
        return d.result();
    });
    // The dialog let go of the data set when it closed, so it must be given again before each use.
    dlg.setDataSource(&doctors);
    EXPECT_EQ(Dialogs::runModal(dlg), QDialog::Rejected);
    // Cancelling does not put the position back: the data set stays on the row that Page Down
    // reached.
    EXPECT_EQ(doctors.recNo(), doctors.recordCount());
}

TEST_F(LookupDialogs, ChooseOrTypeRefusesAnEmptyTextAndAcceptsATypedOne)
{
    // Two entries have state 0 and one has state 1, so the statement below must offer exactly two.
    db.exec(QStringLiteral("INSERT INTO OUTMSTORE (DH, STATE) VALUES ('CK202601010001', 0), ('CK202601010002', 0), ('CK202601010003', 1)"));
    Tfrm_select dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("请选择"));
    // The statement is run each time the dialog is shown, so it has to be set before show().
    dlg.FSql = QStringLiteral("SELECT DH FROM OUTMSTORE WHERE STATE=0 ");
    dlg.show();
    ASSERT_EQ(dlg.RzComboBox1->count(), 2) << "no empty first item";
    EXPECT_EQ(dlg.RzComboBox1->itemText(0), QStringLiteral("CK202601010001"));
    EXPECT_TRUE(dlg.RzComboBox1->currentText().isEmpty()) << "a new dialog has no text";

    child<QPushButton>(dlg, QStringLiteral("RzBitBtn1"))->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("请选择内容后确定")});
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::Information);
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";

    // This text is not among the choices; the box accepts it all the same, since only an empty one
    // is refused.
    dlg.RzComboBox1->setEditText(QStringLiteral("CK209912310009"));
    child<QPushButton>(dlg, QStringLiteral("RzBitBtn1"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.RzComboBox1->currentText(), QStringLiteral("CK209912310009"));

    // Refilled on the next show, the box keeps its text.
    dlg.show();
    EXPECT_EQ(dlg.RzComboBox1->count(), 2);
    EXPECT_EQ(dlg.RzComboBox1->currentText(), QStringLiteral("CK209912310009"));
    child<QPushButton>(dlg, QStringLiteral("RzBitBtn2"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    // A statement the database refuses: the error box, and no choices.
    dlg.FSql = QStringLiteral("SELECT DH FROM NO_SUCH_TABLE");
    // The failed statement ends in an error box and not in an exception from show(). The two
    // choices of the last showing are gone as well, so no old ones are offered.
    dlg.show();
    EXPECT_EQ(dlg.RzComboBox1->count(), 0);
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    dlg.hide();
}

TEST_F(LookupDialogs, StartUpMakesTheMissingSharedDialogsOnce)
{
    CreateSharedLookupDialogs();
    ASSERT_TRUE(Form_ZDCX && Frm_Help && frm_select);
    // Remembered to show that a second call keeps the dialog that exists instead of making
    // another.
    TForm_ZDCX *first = Form_ZDCX;
    CreateSharedLookupDialogs();
    EXPECT_EQ(Form_ZDCX, first);
    // Deleting a dialog must also clear its global pointer. Only missing dialogs are made, so a
    // pointer left behind would pass for an existing one.
    delete Form_ZDCX;
    EXPECT_EQ(Form_ZDCX, nullptr);
    CreateSharedLookupDialogs();
    // Compared with null and not with the first address, because a new object may be placed where
    // the deleted one was.
    EXPECT_NE(Form_ZDCX, nullptr);
    // The shared dialogs do not belong to the fixture, so the test deletes them itself, while the
    // database and the data modules still exist.
    delete Form_ZDCX;
    delete Frm_Help;
    delete frm_select;
    EXPECT_FALSE(Form_ZDCX || Frm_Help || frm_select);
}
