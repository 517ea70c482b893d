// The charge-item window against a small item list of its own: copy memory, mnemonic, code
// check, stock-safe delete, unwritten edits and the print preview.
#include "ChargeItemsWindow.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "ChargingWindows.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using Dialogs::Icon;

namespace {

// The code of the item copied from, the proposal made before it, and the proposal expected now.
struct CopyCase
{
    const char *code;
    const char *previous;
    const char *proposed;
};

class NextCopyCodeTest : public ::testing::TestWithParam<CopyCase>
{
};

// The function takes its memory as an argument, so each case runs without a window or a database.
TEST_P(NextCopyCodeTest, ProposesTheSuccessorOrKeepsThePreviousProposal)
{
    const CopyCase &c = GetParam();
    EXPECT_EQ(NextCopyCode(QString::fromUtf8(c.code), QString::fromUtf8(c.previous)),
              QString::fromUtf8(c.proposed));
}

// A code read as a whole number gives that number plus one: "012" reads as 12 and gives 13.
// Whatever can't be read or raised returns the previous proposal unchanged. 9223372036854775807 is
// the largest signed 64-bit value, so it can be read but has no successor.
INSTANTIATE_TEST_SUITE_P(Codes, NextCopyCodeTest, ::testing::Values(
    CopyCase{"105", "", "106"},
    CopyCase{"012", "", "13"},                        // leading zeros are not kept
    CopyCase{"99999999999", "", "100000000000"},      // beyond 32 bits
    CopyCase{"10A", "77", "77"},                      // a letter keeps the previous proposal
    CopyCase{"10A", "", ""},                          // ... which is none at first
    CopyCase{"", "5", "5"},                           // an empty list
    CopyCase{"1.5", "5", "5"},
    CopyCase{"9223372036854775807", "8", "8"},        // the successor would overflow
    CopyCase{"99999999999999999999", "8", "8"}));     // does not fit at all

// Tests drive the window through its own controls, then compare two views: the list, which holds
// cached edits, and the table, read by a separate query. Between the two lies the batch that a
// navigator post or a delete writes.
class ChargeItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100), "
                               "('02', '检查费', 100)"));
        db.exec(QStringLiteral("INSERT INTO ZD_TJXM (BM, MC, STATE) VALUES ('01', '抗感染药', 100), "
                               "('02', '检查检验', 100)"));
        // Each item has its part: 012 has a leading zero and a minimum stock other than 50, 105 is
        // a plain number, 10A can't be counted up, and 200 has no specification or minimum stock.
        // As text they sort 012, 105, 10A, 200.
        db.exec(QStringLiteral(
            "INSERT INTO ZD_YP (BM, ZJF, MC, GG, DW, DJ, JJ, FYLB, TJLB, ZDKC) VALUES "
            "('012', 'AMXLJN', '阿莫西林胶囊', '0.25g*24粒', '盒', 12.34, 8.6, '02', '02', 30), "
            "('105', 'TBABJN', '头孢氨苄胶囊', '0.125g*24粒', '盒', 9.8, 6.5, '01', '01', 50), "
            "('10A', 'MQ', '棉签', '50支', '包', 2.5, 1.2, '01', '01', 50), "
            "('200', 'XDTJC', '心电图检查', NULL, '次', 25, 0, '02', '02', NULL)"));
        window = std::make_unique<Tfrm_SFXM>();
        window->FormShow();
    }

    template <class T> T *control(const char *name) { return child<T>(*window, QLatin1String(name)); }
    // The items listed, as the list on the maintenance page shows them.
    DataSet &items() { return gridRows(*window, QStringLiteral("DBGridEh2")); }
    QVariant stored(const QString &code, const QString &column)
    {
        // Reads the table and not the list, so an unwritten edit doesn't show. With no such row
        // the result is an invalid QVariant, which the delete tests rely on. The column name is
        // put into the text because a placeholder can only stand for a value.
        return db.scalar(QStringLiteral("SELECT %1 FROM ZD_YP WHERE BM=?").arg(column), {code});
    }
    qlonglong itemCount() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ZD_YP")).toLongLong(); }
    // Leaving an edited row posts it into the cache, and several tests use this for that effect. A
    // failed ASSERT leaves only this helper, so the test itself runs on.
    void goTo(const QString &code) { ASSERT_TRUE(items().locate(u"BM", code)) << code.toStdString(); }
    QString field(const char16_t *name) { return items().fieldByName(name).asString(); }
    // 500 more items, T001 to T500 priced 1 to 500, and the list of every item opened again.
    void listLargeDictionary()
    {
        // The recursion starts at 1 and stops once i is 500. Three-digit padding keeps text order
        // equal to number order, and T sorts after the digits, so the four fixture items stay in
        // front and T500 is last.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, DJ, FYLB, TJLB) WITH RECURSIVE n(i) AS (SELECT 1 "
                               "UNION ALL SELECT i + 1 FROM n WHERE i < 500) SELECT printf('T%03d', i), 'CS', "
                               "printf('测试%d', i), i, '01', '01' FROM n"));
        control<QPushButton>("RzBitBtn3")->click(); // the find with no text
    }
    // The user leaves an edit for the next field.
    static void leave(QWidget *edit)
    {
        // The event is sent straight to the field, so the test doesn't depend on the window having
        // the real focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
    static void retype(QLineEdit *edit, const QString &text)
    {
        // Emptying comes first and by a key press, so the field sees a user's edit even when the
        // new text is empty and the loop below sends nothing.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Key by key, as typed (Chinese characters too).
        for (const QChar ch : text) {
            // The character travels as the event's text. The key code is unknown because a Chinese
            // character has none.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }

    // The order matters: the window is declared last and so destroyed first, before the modules
    // and the database under it.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<Tfrm_SFXM> window;
};

// The order is by code, so 012 is current. Its category codes are both 02, and the list shows the
// names those codes have in the two category tables.
TEST_F(ChargeItemsTest, OpensOnEveryItemByCodeWithTheCopyTicked)
{
    ASSERT_EQ(items().recordCount(), 4);
    EXPECT_EQ(field(u"BM"), QStringLiteral("012"));
    EXPECT_EQ(items().fieldByName(u"FYMC").asString(), QStringLiteral("检查费"));
    EXPECT_EQ(items().fieldByName(u"TJMC").asString(), QStringLiteral("检查检验"));
    EXPECT_TRUE(control<QCheckBox>("chkCopy")->isChecked());
    EXPECT_EQ(control<DBLookupComboBox>("DBEdit9")->currentText(), QStringLiteral("检查费"));
    EXPECT_FALSE(control<QPushButton>("RzBitBtn2")->isVisibleTo(window.get()));
}

// Copying 012 gives 12 + 1 = 13. Name, unit, specification, price and both categories come along,
// while mnemonic and JJ start out null.
TEST_F(ChargeItemsTest, CopyProposesTheNextCodeAndTheShownValues)
{
    goTo(QStringLiteral("012"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    ASSERT_EQ(items().state(), DataSetState::Insert);
    EXPECT_EQ(field(u"BM"), QStringLiteral("13"));
    EXPECT_EQ(field(u"MC"), QStringLiteral("阿莫西林胶囊"));
    EXPECT_EQ(field(u"DW"), QStringLiteral("盒"));
    EXPECT_EQ(field(u"GG"), QStringLiteral("0.25g*24粒"));
    EXPECT_EQ(items().fieldByName(u"DJ").asMoney(), *Money::parse(u"12.34"));
    EXPECT_EQ(field(u"FYLB"), QStringLiteral("02"));
    EXPECT_EQ(field(u"TJLB"), QStringLiteral("02"));
    // The source item has 30, so 50 shows a fixed starting value and not a copy.
    EXPECT_EQ(items().fieldByName(u"ZDKC").asInteger(), 50);
    EXPECT_TRUE(items().fieldByName(u"ZJF").isNull());
    EXPECT_TRUE(items().fieldByName(u"JJ").isNull());
    items().cancel();

    // A code holding a letter keeps the proposal of the previous insert.
    goTo(QStringLiteral("10A"));
    // The first insert was cancelled, yet its 13 is proposed again: cancelling drops the row but
    // not the remembered proposal. The other values come from 10A as usual.
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    EXPECT_EQ(field(u"BM"), QStringLiteral("13"));
    EXPECT_EQ(field(u"MC"), QStringLiteral("棉签"));
    EXPECT_EQ(field(u"FYLB"), QStringLiteral("01"));
    items().cancel();
    EXPECT_TRUE(messages.messages().isEmpty());
}

// With no earlier insert in this window there is nothing to fall back on, so the code stays null
// while the name is still copied.
TEST_F(ChargeItemsTest, ALetterCodeAtTheFirstInsertProposesNoCode)
{
    goTo(QStringLiteral("10A"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    EXPECT_TRUE(items().fieldByName(u"BM").isNull());
    EXPECT_EQ(field(u"MC"), QStringLiteral("棉签"));
}

// The counterpart of the copy test: with the box unticked even the code is left null, and 50 is
// the one value filled in.
TEST_F(ChargeItemsTest, WithoutCopyANewItemGetsOnlyTheMinimumStock)
{
    control<QCheckBox>("chkCopy")->setChecked(false);
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    EXPECT_EQ(items().fieldByName(u"ZDKC").asInteger(), 50);
    for (const char16_t *name : {u"BM", u"MC", u"ZJF", u"DW", u"GG", u"DJ", u"FYLB", u"TJLB"})
        EXPECT_TRUE(items().fieldByName(name).isNull()) << QString::fromUtf16(name).toStdString();
}

TEST_F(ChargeItemsTest, ACopiedItemTakesTheDropDownEntryLastShownOrPicked)
{
    // The item without an invoice item shows nothing; the drop-down stays where it stood.
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC) VALUES ('300', '换药')"));
    // The row was added behind the window's back, so the list has to be opened again before the
    // item can be found.
    window->RzBitBtn3Click();
    // The stop at 200 matters: it sets the drop-downs to 02. Moving on to 300, which has no
    // categories, leaves them there, and the copy takes that 02 instead of a null.
    goTo(QStringLiteral("200"));
    goTo(QStringLiteral("300"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    EXPECT_EQ(field(u"BM"), QStringLiteral("301"));
    EXPECT_EQ(field(u"FYLB"), QStringLiteral("02"));
    EXPECT_EQ(field(u"TJLB"), QStringLiteral("02"));

    // Picking an entry writes its code into the item and is remembered for the next copy.
    control<DBLookupComboBox>("DBEdit9")->setCurrentIndex(0);
    // Qt emits activated only for a user's choice and not for setCurrentIndex, so the test emits
    // it to stand in for the pick. Index 0 is the entry with code 01.
    emit control<DBLookupComboBox>("DBEdit9")->activated(0);
    EXPECT_EQ(field(u"FYLB"), QStringLiteral("01"));
    items().fieldByName(u"MC").setString(QStringLiteral("换药"));
    // Inserting while 301 is still being entered makes 301 the item copied from, so the code is
    // 301 + 1 = 302 although 301 was never written to the table.
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    EXPECT_EQ(field(u"BM"), QStringLiteral("302"));
    EXPECT_EQ(field(u"FYLB"), QStringLiteral("01"));
}

// The mnemonic is made of the first pinyin letter of each character: ban lan gen ke li gives
// BLGKL. Leaving the field sets it in the row, and the mnemonic edit shows it at once.
TEST_F(ChargeItemsTest, LeavingTheNameReplacesTheMnemonic)
{
    goTo(QStringLiteral("105"));
    retype(control<DBEdit>("DBEdit1"), QStringLiteral("板蓝根颗粒"));
    ASSERT_EQ(items().state(), DataSetState::Edit);
    leave(control<DBEdit>("DBEdit1"));
    EXPECT_EQ(field(u"ZJF"), QStringLiteral("BLGKL"));
    EXPECT_EQ(control<DBEdit>("DBEdit10")->text(), QStringLiteral("BLGKL"));

    // In browsing, leaving the name changes nothing.
    items().cancel();
    // A focus change alone must not open an edit, or merely tabbing through the fields would leave
    // rows to be written.
    leave(control<DBEdit>("DBEdit1"));
    EXPECT_EQ(items().state(), DataSetState::Browse);
    EXPECT_EQ(field(u"ZJF"), QStringLiteral("TBABJN"));
}

// Three paths through the post: a new item with a null mnemonic gets one from its name, a new item
// with a typed one keeps it, and a stored item is not filled in again.
TEST_F(ChargeItemsTest, ANewItemPostedWithoutAMnemonicTakesItFromTheName)
{
    // Copied and saved at once: the name field was never left.
    goTo(QStringLiteral("012"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    ASSERT_TRUE(items().fieldByName(u"ZJF").isNull());
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    EXPECT_EQ(stored(QStringLiteral("13"), QStringLiteral("ZJF")).toString(), QStringLiteral("AMXLJN"));

    // A mnemonic typed into a new item stays as typed.
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    // The new item is copied from 13, which the post left current, so its code is 14.
    retype(control<DBEdit>("DBEdit10"), QStringLiteral("AMX"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    EXPECT_EQ(stored(QStringLiteral("14"), QStringLiteral("ZJF")).toString(), QStringLiteral("AMX"));

    // An item already written keeps a mnemonic emptied on purpose.
    goTo(QStringLiteral("105"));
    retype(control<DBEdit>("DBEdit10"), QString());
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    // An invalid, null or empty value all turn into an equal string here, so this shows only that
    // no mnemonic was made up.
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("ZJF")).toString(), QString());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

// Two guards work in turn: leaving the code field gives a hint without stopping anything, and the
// unique key in the table refuses the write later.
TEST_F(ChargeItemsTest, ADuplicateCodeWarnsButDoesNotBlockThePost)
{
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("105"));
    leave(control<DBEdit>("DBEdit7"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Icon::Information);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("编码有重复"));
    EXPECT_EQ(items().state(), DataSetState::Insert);

    // The post goes into the cache; the database refuses the code and keeps the change pending.
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    // Browse state together with pending updates means that the row left the edit but not the
    // cache. That is why it can be corrected in place.
    EXPECT_EQ(items().state(), DataSetState::Browse);
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(items().hasPendingUpdates());
    EXPECT_EQ(itemCount(), 4);

    // Corrected, the same new item (still the current row) is written once.
    ASSERT_EQ(items().updateStatus(), UpdateStatus::Inserted);
    // Editing a row whose status is Inserted keeps it an insert, so the next post adds one row
    // instead of updating a code that isn't stored.
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("013"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    // Still the one box from the first try, so the second write raised none.
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_FALSE(items().hasPendingUpdates());
    EXPECT_EQ(itemCount(), 5);
    EXPECT_EQ(stored(QStringLiteral("013"), QStringLiteral("ZDKC")).toInt(), 50);
    EXPECT_EQ(stored(QStringLiteral("013"), QStringLiteral("MC")).toString(), QStringLiteral("阿莫西林胶囊"));
}

// A stored item retyped to the taken code 105 gets no hint when the field is left, because the
// check depends on the insert state.
TEST_F(ChargeItemsTest, TheCodeCheckRunsOnlyForANewItem)
{
    goTo(QStringLiteral("200"));
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("105"));
    ASSERT_EQ(items().state(), DataSetState::Edit);
    leave(control<DBEdit>("DBEdit7"));
    EXPECT_TRUE(messages.messages().isEmpty());

    // A new code that is free raises nothing either.
    items().cancel();
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("999"));
    leave(control<DBEdit>("DBEdit7"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

// One click on Post has to write the row being edited and the row edited before it.
TEST_F(ChargeItemsTest, PostWritesEveryCachedChangeInOneBatch)
{
    goTo(QStringLiteral("105"));
    retype(control<DBEdit>("DBEdit5"), QStringLiteral("10.5"));
    goTo(QStringLiteral("200")); // posted into the cache only
    // The old price in the table shows that moving to another row reached the cache only.
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("DJ")).toDouble(), 9.8);
    retype(control<DBEdit>("DBEdit1"), QStringLiteral("心电图"));
    leave(control<DBEdit>("DBEdit1"));
    // This posts the current row into the cache first and then writes the cache, so 105 goes along
    // although it is no longer current.
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("DJ")).toDouble(), 10.5);
    EXPECT_EQ(stored(QStringLiteral("200"), QStringLiteral("MC")).toString(), QStringLiteral("心电图"));
    EXPECT_EQ(stored(QStringLiteral("200"), QStringLiteral("ZJF")).toString(), QStringLiteral("XDT"));
}

// The list is read in parts: opening takes the first rows, and going to the last one reads the
// rest. An edit must still work on a list filled that way.
TEST_F(ChargeItemsTest, ALargeDictionaryIsReadAsItIsShownAndItsEndReachedByTheNavigator)
{
    listLargeDictionary();
    ASSERT_TRUE(items().canFetchMore());
    EXPECT_LT(items().fetchedRecordCount(), 100) << "a screen of rows first";
    auto *navigator = control<DBNavigator>("RzDBNavigator1");
    // Next and Last have to be enabled by what is known so far, with most rows unread. Asking for
    // the button states must not fetch more, which is checked below.
    EXPECT_TRUE(navigator->isButtonEnabled(NavButton::Next));
    EXPECT_TRUE(navigator->isButtonEnabled(NavButton::Last));
    EXPECT_FALSE(navigator->isButtonEnabled(NavButton::Prior));
    EXPECT_TRUE(items().canFetchMore()) << "the buttons read nothing on";

    navigator->click(NavButton::Last);
    // The 4 fixture items and the 500 added ones make 504, so the last row is the last item of the
    // whole list and not just of the part read first.
    EXPECT_EQ(items().recNo(), 504);
    EXPECT_EQ(field(u"BM"), QStringLiteral("T500"));
    EXPECT_EQ(items().fieldByName(u"FYMC").asString(), QStringLiteral("西药费"));
    EXPECT_FALSE(navigator->isButtonEnabled(NavButton::Next));
    EXPECT_TRUE(navigator->isButtonEnabled(NavButton::First));

    // An edit of the last row is written with the rest of the list read.
    retype(control<DBEdit>("DBEdit5"), QStringLiteral("7.5"));
    navigator->click(NavButton::Post);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("T500"), QStringLiteral("DJ")).toDouble(), 7.5);
    EXPECT_EQ(items().recordCount(), 504);
}

// The risk here is a rollback in the middle of reading: rows not fetched yet could be lost or come
// twice, and cached changes could vanish.
TEST_F(ChargeItemsTest, ARefusedWriteOverALargeDictionaryLosesNoRowOrChange)
{
    listLargeDictionary();
    ASSERT_TRUE(items().canFetchMore());
    auto *navigator = control<DBNavigator>("RzDBNavigator1");

    // An edit of a row read, then a new item whose code the database refuses: the batch rolls
    // back on the list's own connection while most of the list is still unread.
    goTo(QStringLiteral("105"));
    // The insert that follows posts this price into the cache and copies it, so both 105 and the
    // new item stand at 11.
    retype(control<DBEdit>("DBEdit5"), QStringLiteral("11"));
    navigator->click(NavButton::Insert);
    // T250 is already stored, so the insert fails and takes the valid edit of 105 back with it.
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("T250"));
    navigator->click(NavButton::Post);
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(items().hasPendingUpdates());
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("DJ")).toDouble(), 9.8) << "the batch is all or nothing";
    EXPECT_EQ(itemCount(), 504);

    // The list is whole: every stored item once, the new one beside them, the edit kept.
    EXPECT_EQ(items().recordCount(), 505);
    QStringList codes;
    Money sum;
    // The walk goes to the end and so makes the list read all its remaining rows after the
    // rollback. Codes show missing or doubled rows, and the sum shows wrong prices: 1 to 500 add
    // up to 500 * 501 / 2 = 125250.
    for (items().first(); !items().eof(); items().next()) {
        codes << field(u"BM");
        sum += items().fieldByName(u"DJ").asMoney();
    }
    // Once as the stored item and once as the refused new one.
    EXPECT_EQ(codes.count(QStringLiteral("T250")), 2);
    EXPECT_TRUE(codes.contains(QStringLiteral("T500")));
    codes.removeDuplicates();
    // 505 rows less the one doubled code.
    EXPECT_EQ(codes.size(), 504);
    // 500 test items at 1..500, the four of the fixture with 105 at 11, and the new item's copy of 105.
    EXPECT_EQ(sum, *Money::parse(u"125250") + *Money::parse(u"12.34") + *Money::parse(u"11") + *Money::parse(u"2.5")
                       + *Money::parse(u"25") + *Money::parse(u"11"));

    // Corrected, the new item and the edit are written together.
    ASSERT_TRUE(items().locate(u"MC", QStringLiteral("头孢氨苄胶囊")));
    // Two rows have this name, the stored 105 and the copy made from it. The search can stop at
    // 105, so the loop moves on to the row that is still an insert. The check after it catches a
    // walk that ran off the end.
    while (items().updateStatus() != UpdateStatus::Inserted && !items().eof())
        items().next();
    ASSERT_EQ(items().updateStatus(), UpdateStatus::Inserted);
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("T501"));
    navigator->click(NavButton::Post);
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_FALSE(items().hasPendingUpdates());
    EXPECT_EQ(itemCount(), 505);
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("DJ")).toDouble(), 11);
    EXPECT_EQ(stored(QStringLiteral("T501"), QStringLiteral("MC")).toString(), QStringLiteral("头孢氨苄胶囊"));
}

// A stock quantity for item 105 and whether the delete may go through.
struct DeleteCase
{
    const char *name;
    std::optional<double> stock; // no stock row when empty
    bool deleted;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the fixture's own.
class ChargeItemDeleteTest : public ChargeItemsTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(ChargeItemDeleteTest, DeletesOnlyWithoutStockAndTakesTheStockRowAlong)
{
    const DeleteCase &c = GetParam();
    // Without a quantity no row is added at all, which is a different case from a row holding
    // zero.
    if (c.stock)
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('105', ?)"), {*c.stock});
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('200', 7)"));
    goTo(QStringLiteral("105"));
    window->RzBitBtn5Click();

    // Counted after the delete, so it tells whether the stock row went with the item or stayed
    // with it.
    const qlonglong stockRows =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY WHERE GOODSID='105'")).toLongLong();
    if (c.deleted) {
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_FALSE(stored(QStringLiteral("105"), QStringLiteral("BM")).isValid());
        EXPECT_EQ(stockRows, 0);
        EXPECT_EQ(items().recordCount(), 3);
    } else {
        // A refusal is one plain message and changes nothing: the item, its stock row and the list
        // of four all remain.
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].icon, Icon::None);
        EXPECT_EQ(messages.messages()[0].text, QStringLiteral("确认库存为零才能删除!"));
        EXPECT_TRUE(stored(QStringLiteral("105"), QStringLiteral("BM")).isValid());
        EXPECT_EQ(stockRows, 1);
        EXPECT_EQ(items().recordCount(), 4);
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    // Another item's stock is never touched.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID='200'")).toDouble(), 7.0);
}

// Any real quantity blocks, a negative one too. 1e-9 counts as zero, so an exact comparison with 0
// would fail that case.
INSTANTIATE_TEST_SUITE_P(Stock, ChargeItemDeleteTest, ::testing::Values(
    DeleteCase{"Negative", -2.0, false},
    DeleteCase{"Positive", 3.0, false},
    DeleteCase{"Zero", 0.0, true},
    DeleteCase{"FloatNoiseAroundZero", 1e-9, true},
    DeleteCase{"NoStockRow", std::nullopt, true}),
    [](const auto &info) { return std::string(info.param.name); });

// An item whose code was typed over before the delete, so the code on screen and the code in the
// table differ.
struct RetypedDeleteCase
{
    const char *name;
    const char *item;
    const char *retyped;   // the code typed over the item's own
    bool leftAndCameBack;  // the edit went into the cache before the delete
    bool deleted;
};

class RetypedCodeDeleteTest : public ChargeItemsTest, public ::testing::WithParamInterface<RetypedDeleteCase>
{
};

// The stock has to be looked up by the code in the table, whether the new code is still in the
// edit or already in the cache.
TEST_P(RetypedCodeDeleteTest, TheStockOfTheStoredCodeDecides)
{
    // 105 has stock; 200 has an empty stock row; 999 is the stock row of no item.
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('105', 120), ('200', 0), ('999', 5)"));
    const RetypedDeleteCase &c = GetParam();
    const QString item = QString::fromLatin1(c.item), retyped = QString::fromLatin1(c.retyped);
    goTo(item);
    retype(control<DBEdit>("DBEdit7"), retyped);
    ASSERT_EQ(items().state(), DataSetState::Edit);
    // Going to 012 posts the retyped row into the cache. The way back must use the new code,
    // because the list no longer holds the old one.
    if (c.leftAndCameBack) {
        goTo(QStringLiteral("012"));
        goTo(retyped);
        ASSERT_EQ(items().updateStatus(), UpdateStatus::Modified);
    }
    window->RzBitBtn5Click();

    // Gives an invalid value when the code has no stock row, which is how the deleted case is told
    // from a quantity of zero.
    auto stock = [&](const char *code) {
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {QString::fromLatin1(code)});
    };
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    if (c.deleted) {
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_FALSE(stored(item, QStringLiteral("BM")).isValid());
        EXPECT_FALSE(stock(c.item).isValid()); // its own stock row went with it
        // The row must be gone from the list as well, where it stood under the retyped code.
        EXPECT_FALSE(items().locate(u"BM", retyped));
    } else {
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].text, QStringLiteral("确认库存为零才能删除!"));
        EXPECT_TRUE(stored(item, QStringLiteral("BM")).isValid());
        EXPECT_EQ(stock(c.item).toDouble(), 120.0);
    }
    // The stock of the code typed over it is never touched.
    EXPECT_EQ(stock("999").toDouble(), 5.0);
    // One of the four items is gone after a delete, and none after a refusal.
    EXPECT_EQ(itemCount(), c.deleted ? 3 : 4);
}

// The codes are chosen so that looking under the typed one gives the wrong answer. 106 has no
// stock row, so 105 with its 120 would be deleted. 999 has 5, so the empty item 200 would be
// refused.
INSTANTIATE_TEST_SUITE_P(Codes, RetypedCodeDeleteTest, ::testing::Values(
    RetypedDeleteCase{"StockedItemBeingEdited", "105", "106", false, false},
    RetypedDeleteCase{"StockedItemEditedInTheCache", "105", "106", true, false},
    RetypedDeleteCase{"EmptyItemRetypedToAStockedCode", "200", "999", false, true},
    RetypedDeleteCase{"EmptyItemRetypedInTheCache", "200", "999", true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// A delete isn't written alone: the batch that removes 105 also carries the edit of 012, which was
// only in the cache until then.
TEST_F(ChargeItemsTest, DeleteWritesTheCachedChangesWithIt)
{
    goTo(QStringLiteral("012"));
    retype(control<DBEdit>("DBEdit2"), QStringLiteral("0.5g*12粒"));
    goTo(QStringLiteral("105"));
    window->RzBitBtn5Click();
    EXPECT_FALSE(stored(QStringLiteral("105"), QStringLiteral("BM")).isValid());
    EXPECT_EQ(stored(QStringLiteral("012"), QStringLiteral("GG")).toString(), QStringLiteral("0.5g*12粒"));
}

TEST_F(ChargeItemsTest, DeletingANewUnwrittenItemLeavesTheStockAlone)
{
    // The quantity is zero, so the stock check would allow the delete. The row can survive only
    // because an item that was never stored takes no stock row with it.
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('13', 0)"));
    goTo(QStringLiteral("012"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert); // proposes 13
    window->RzBitBtn5Click();
    EXPECT_EQ(items().recordCount(), 4);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY WHERE GOODSID='13'")).toLongLong(), 1);
    EXPECT_EQ(itemCount(), 4);
}

// Each find reads the list again from the table, so the edit left in the cache is gone from the
// first find on.
TEST_F(ChargeItemsTest, FindListsCodeNameOrMnemonicPrefixesAndDropsUnwrittenEdits)
{
    goTo(QStringLiteral("105"));
    retype(control<DBEdit>("DBEdit1"), QStringLiteral("改过的名称"));
    goTo(QStringLiteral("200"));
    ASSERT_TRUE(items().hasPendingUpdates());

    struct Find
    {
        const char *text;
        QStringList codes;
    };
    // A match has to start at the front: "0" finds 012 but neither 105 nor 200, which hold a 0
    // further in. The typed % still works as a wildcard, so "%签" finds a name ending in that
    // character. The quoted text finds nothing and raises no error.
    const Find finds[] = {
        {"10", {QStringLiteral("105"), QStringLiteral("10A")}},   // code
        {"头孢", {QStringLiteral("105")}},                         // name
        {"xd", {QStringLiteral("200")}},                          // mnemonic, any case
        {"0", {QStringLiteral("012")}},
        {"%签", {QStringLiteral("10A")}},                          // a typed wildcard
        {"', '", {}},                                              // a quote is only text
        {"", {QStringLiteral("012"), QStringLiteral("105"), QStringLiteral("10A"), QStringLiteral("200")}},
    };
    for (const Find &f : finds) {
        control<QLineEdit>("RzEdit1")->setText(QString::fromUtf8(f.text));
        // Finding with changes pending asks nothing and drops them.
        window->RzBitBtn3Click();
        QStringList codes;
        for (items().first(); !items().eof(); items().next())
            codes << field(u"BM");
        EXPECT_EQ(codes, f.codes) << f.text;
    }
    EXPECT_FALSE(items().hasPendingUpdates());
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("MC")).toString(), QStringLiteral("头孢氨苄胶囊"));
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

// Two kinds of unwritten work are open at the close: an edit already in the cache and a new item
// still being typed.
TEST_F(ChargeItemsTest, ClosingDropsUnwrittenEdits)
{
    goTo(QStringLiteral("105"));
    retype(control<DBEdit>("DBEdit1"), QStringLiteral("改过的名称"));
    goTo(QStringLiteral("200"));
    control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
    retype(control<DBEdit>("DBEdit7"), QStringLiteral("777"));
    window->RzBitBtn1Click();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    // The table is read only after the window is destroyed, so a write made on the way out would
    // show as well.
    window.reset();
    EXPECT_EQ(stored(QStringLiteral("105"), QStringLiteral("MC")).toString(), QStringLiteral("头孢氨苄胶囊"));
    EXPECT_EQ(itemCount(), 4);
}

TEST_F(ChargeItemsTest, PrintPreviewsTheBrowseGridWithTheItemRows)
{
    QStringList texts;
    // The handler must be in place before the print button is clicked, since the preview runs as a
    // modal dialog inside that click. It collects the texts of each page while the report exists,
    // then closes the preview by returning Rejected.
    messages.onModal([&](QDialog &dialog) {
        auto *preview = qobject_cast<ReportPreview *>(&dialog);
        // The cast gives null for another kind of dialog. Then no texts are collected and the
        // checks below fail.
        if (preview) {
            const PreparedReport &report = preview->previewWidget()->report();
            for (int p = 0; p < report.pageCount(); ++p)
                texts << report.texts(p);
        }
        return int(QDialog::Rejected);
    });
    goTo(QStringLiteral("105"));
    window->RzBitBtn4Click();
    // An ASSERT, because the next line reads the first entry.
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("ReportPreview"));
    EXPECT_TRUE(texts.contains(QStringLiteral("收费项目清单")));
    for (const char *title : {"助记符", "编码", "名称", "规格", "售价", "最低库存", "单位", "费用类别", "统计类别"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
    // Names of all four items, a category name instead of its code, and a mnemonic, so both the
    // item's own and the looked-up columns are covered.
    for (const char *name : {"阿莫西林胶囊", "头孢氨苄胶囊", "棉签", "心电图检查", "检查费", "TBABJN"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(name))) << name;
    // The current item stays current.
    EXPECT_EQ(field(u"BM"), QStringLiteral("105"));
}

// Opens two windows by action name, as the program does once its charging windows are registered.
// Registration has to come first, or the names would lead to no window.
TEST(ChargingWindowsTest, TheActionsOpenTheItemAndPriceWindows)
{
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    registerChargingWindows();
    // One handler for each window about to open. Each closes its dialog at once, so the call that
    // opened it returns.
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("Actsfxm"), nullptr));
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("ActDJDT"), nullptr));
    ASSERT_EQ(messages.modals().size(), 2);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("Tfrm_SFXM"));
    EXPECT_EQ(messages.modals()[0].title, QStringLiteral("收费项目维护"));
    EXPECT_EQ(messages.modals()[1].className, QStringLiteral("Tfrm_DJCL"));
    EXPECT_EQ(messages.modals()[1].title, QStringLiteral("调价处理"));
    // The global pointer to the item window must be null again after the close and not point at a
    // destroyed window.
    EXPECT_EQ(frm_SFXM, nullptr);
}

} // namespace
