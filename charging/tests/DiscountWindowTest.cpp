// The contract-discount window: its unit list, the cached discount rows, the code look-ups and
// the save.
#include "ChargingDataModule.h"
#include "Child.h"
#include "ContractDiscountWindow.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "PickListDialog.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Runs the real window over a demo database while scripted answers stand in for its dialogs, then
// compares two views of the discounts: the rows cached in the grid's dataset and the rows stored
// in MZ_DWZK. A test calls show() first, picks a unit, changes rows through the grid, navigator
// and buttons, and may save. Changes stay in the cache until the save button is clicked, so
// stored() keeps giving the old rows until then. A pick list is answered during the action that
// opens it, so pickOnce() has to come before that action. WholePercent is checked separately at
// the end, without a window.
class DiscountWindowTest : public ::testing::Test
{
protected:
    // The window's controls by name, and the datasets its grids show.
    DataSet &units() const { return gridRows(window, QStringLiteral("DBGridEh1")); }
    DataSet &discounts() const { return gridRows(window, QStringLiteral("DBGridEh2")); }
    DBGrid *unitGrid() const { return child<DBGrid>(window, QStringLiteral("DBGridEh1")); }
    DBGrid *discountGrid() const { return child<DBGrid>(window, QStringLiteral("DBGridEh2")); }
    DBNavigator *navigator() const { return child<DBNavigator>(window, QStringLiteral("RzDBNavigator1")); }
    QPushButton *saveButton() const { return child<QPushButton>(window, QStringLiteral("RzBitBtn2")); }
    QPushButton *deleteButton() const { return child<QPushButton>(window, QStringLiteral("RzBitBtn5")); }

    void SetUp() override
    {
        // Percents of their own, so that a filled percent shows where it came from.
        db.exec(QStringLiteral("update ZD_FYLB set STATE = 85 where BM = '07'"));
        db.exec(QStringLiteral("update ZD_FYLB set STATE = 70 where BM = '03'"));
        // A code with letters lets a lookup of "ab" show whether case matters, which the numeric
        // codes cannot do.
        db.exec(QStringLiteral("insert into ZD_FYLB (BM, MC, STATE) values ('AB', '自费药', 60)"));
    }

    // Any error box raised while the window loads fails here with its text. A fatal assertion in a
    // helper leaves the helper, not the calling test, so later failures may follow from this one.
    void show()
    {
        window.show();
        ASSERT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
    }
    void selectUnit(int id)
    {
        // As a click on the unit list does.
        const int row = [&] {
            for (int r = 0; r < units().recordCount(); ++r)
                if (units().valueAt(r, units().fieldByName(u"id")).toLongLong() == id)
                    return r;
            return -1;
        }();
        // An id that is not in the list gives row -1, and the helper stops before it builds an
        // index from it.
        ASSERT_GE(row, 0);
        unitGrid()->setCurrentIndex(unitGrid()->model()->index(row, 0));
        ASSERT_EQ(units().fieldByName(u"id").asInteger(), id);
    }
    // Makes the cell current, starts editing and returns the line edit that the grid put in its
    // viewport, or null when the cell opened none.
    QLineEdit *openEditor(int row, int column)
    {
        DBGrid *grid = discountGrid();
        const QModelIndex index = grid->model()->index(row, column);
        grid->setCurrentIndex(index);
        grid->edit(index);
        // Qt deletes a closed editor later, from the event loop, so a hidden one from an earlier
        // edit can still be among the children. The visible one is the editor just opened.
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                return e;
        return nullptr;
    }
    // Types text into a cell of the discount grid and leaves it with Enter.
    void typeInto(int row, int column, const QString &text)
    {
        QLineEdit *editor = openEditor(row, column);
        ASSERT_NE(editor, nullptr);
        // The code cell opens with its present text, so selecting it makes the typed text replace
        // it instead of being added to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // A new discount row from the navigator, its code typed and left.
    void insertWithCode(const QString &code)
    {
        navigator()->click(NavButton::Insert);
        // recNo() counts from 1 and grid rows from 0, hence the minus one. Leaving the cell runs
        // the code look-up, so a code without an exact match needs pickOnce() beforehand.
        typeInto(discounts().recNo() - 1, 0, code);
    }
    // Gives what the grid displays, which in column 0 is the item's name and not the stored code:
    // code 01 reads as 西药费.
    QString cellText(int row, int column) const
    {
        return discountGrid()->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    // Reads the table through a query of its own, so cached changes do not appear. Rows come in
    // rowid order as "code:percent"; a row without a percent ends at the colon, as in "07:".
    QStringList stored(int unit)
    {
        QStringList rows;
        Query q(DM->ADOConnection1);
        q.setSql(QStringLiteral("select fylb, zk from MZ_DWZK where dwid = ? order by rowid"));
        q.setParams({unit});
        q.open();
        for (q.first(); !q.eof(); q.next())
            rows << q.fieldByName(u"fylb").asString() + u':' + q.fieldByName(u"zk").asString();
        return rows;
    }
    // Answers the pick list: OK on the invoice item code (Cancel when empty).
    void pickOnce(const QString &code)
    {
        messages.onModal([code](QDialog &dialog) {
            auto *help = qobject_cast<TFrm_Help *>(&dialog);
            if (!help || !help->dataSource() || code.isEmpty())
                return int(QDialog::Rejected);
            // locate() moves the list to the wanted row, and accepting then takes that row. A code
            // missing from the list cancels, just as an empty one does.
            return help->dataSource()->locate(u"BM", code) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    // Counts the pick lists recorded since the last clearRecords(), so a test that reuses the
    // window clears the records before counting again.
    qsizetype pickLists() const
    {
        qsizetype n = 0;
        for (const auto &m : messages.modals())
            n += m.className == QStringLiteral("TFrm_Help") ? 1 : 0;
        return n;
    }

    // Members are built in this order and destroyed in reverse, so the window goes before the data
    // module and the database. The window also exists before SetUp() changes the percents, so a
    // filled percent of 85 shows that it was read after construction.
    TestDatabase db{{.demo = true}};
    TDM dm;
    Dialogs::ScriptedMessages messages;
    TFrm_dwzk window;
};

TEST_F(DiscountWindowTest, ListsTheUnitsAndShowsEachUnitsRowsWithTheItemsNames)
{
    // Unit 4 has three demo rows, so these two become rows 3 and 4 and bring its count to five.
    db.exec(QStringLiteral("insert into MZ_DWZK (dwid, fylb, zk) values (4, 'ZZ', 70), (4, NULL, 75)"));
    show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("合同单位折扣"));
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("TitlePanel1"))->text(), QStringLiteral("合同单位折扣"));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(saveButton()->toolTip(), QStringLiteral("保存"));
    EXPECT_EQ(units().recordCount(), 4);
    EXPECT_EQ(units().fieldByName(u"id").asInteger(), 1);
    EXPECT_EQ(discounts().recordCount(), 6);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("西药费"));
    EXPECT_EQ(cellText(0, 1), QStringLiteral("95"));
    for (NavButton b : {NavButton::Delete, NavButton::Edit, NavButton::Post, NavButton::Cancel, NavButton::Refresh})
        EXPECT_FALSE(navigator()->button(b)->isVisibleTo(&window));

    selectUnit(4);
    ASSERT_EQ(discounts().recordCount(), 5);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("检查费"));
    // A code that names no invoice item, and no code, show an empty cell.
    EXPECT_EQ(cellText(3, 0), QString());
    EXPECT_EQ(cellText(4, 0), QString());
    EXPECT_EQ(cellText(3, 1), QStringLiteral("70"));
}

TEST_F(DiscountWindowTest, AnExactCodeTakesTheItemsPercentAndAnyOtherOpensThePickList)
{
    show();
    insertWithCode(QStringLiteral("07"));
    EXPECT_EQ(pickLists(), 0);
    EXPECT_EQ(discounts().fieldByName(u"fylb").asString(), QStringLiteral("07"));
    EXPECT_EQ(discounts().fieldByName(u"zk").asInteger(), 85);
    EXPECT_EQ(discounts().fieldByName(u"dwid").asInteger(), 1);
    // Enter in the code cell has moved on to the percent column.
    EXPECT_EQ(discountGrid()->selectedIndex(), 1);
    EXPECT_EQ(cellText(discounts().recNo() - 1, 0), QStringLiteral("材料费"));

    // The match is exact, case included: "ab" is not "AB"; a cancelled pick keeps the text.
    struct Case
    {
        QString typed;
        QString picked; // empty: cancelled
        QString code;
        QVariant percent;
    };
    // The first two cases cancel, so the typed text stays as the code and the percent stays null.
    // In the third, picking AB replaces the typed "ab" and brings in its 60.
    const Case cases[] = {
        {QStringLiteral("99"), {}, QStringLiteral("99"), {}},
        {QStringLiteral("ab"), {}, QStringLiteral("ab"), {}},
        {QStringLiteral("ab"), QStringLiteral("AB"), QStringLiteral("AB"), 60},
        {QString(), QStringLiteral("03"), QStringLiteral("03"), 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " -> " + c.picked.toStdString());
        messages.clearRecords();
        pickOnce(c.picked);
        // The row from the previous pass is still in Insert state, so this click also has to
        // finish that row before it starts another.
        navigator()->click(NavButton::Insert);
        if (c.typed.isEmpty()) {
            // Leaving the code cell without typing.
            discountGrid()->setSelectedIndex(0);
            discountGrid()->moveToNextCell();
        } else
            typeInto(discounts().recNo() - 1, 0, c.typed);
        EXPECT_EQ(pickLists(), 1);
        EXPECT_EQ(discounts().state(), DataSetState::Insert);
        EXPECT_EQ(discounts().fieldByName(u"fylb").asString(), c.code);
        EXPECT_EQ(discounts().fieldByName(u"zk").isNull(), !c.percent.isValid());
        // An invalid QVariant converts to 0, so comparing numbers without this check would treat a
        // missing percent as 0.
        if (c.percent.isValid()) {
            EXPECT_EQ(discounts().fieldByName(u"zk").asInteger(), c.percent.toLongLong());
        }
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(DiscountWindowTest, F2AndTheEditButtonPickAnItemIntoTheCurrentRowOrANewOne)
{
    // Added before show() so that the unit list holds it. The demo data has four units, and this
    // one becomes id 5.
    db.exec(QStringLiteral("insert into MZ_HTDW (MC) values ('新单位')"));
    show();
    // A unit without rows: the pick inserts one for it.
    selectUnit(5);
    ASSERT_TRUE(discounts().isEmpty());
    discountGrid()->setFocus();
    pickOnce(QStringLiteral("07"));
    QTest::keyClick(discountGrid(), Qt::Key_F2);
    EXPECT_EQ(pickLists(), 1);
    EXPECT_EQ(discounts().state(), DataSetState::Insert);
    EXPECT_EQ(discounts().fieldByName(u"dwid").asInteger(), 5);
    EXPECT_EQ(discounts().fieldByName(u"fylb").asString(), QStringLiteral("07"));
    EXPECT_EQ(discounts().fieldByName(u"zk").asInteger(), 85);

    // An existing row is edited in place; a cancelled pick changes nothing.
    selectUnit(1);
    messages.clearRecords();
    pickOnce(QString());
    discountGrid()->editButtonClick();
    EXPECT_EQ(pickLists(), 1);
    // The row must not enter Edit before the pick is accepted; otherwise a cancelled pick would
    // leave an open edit behind.
    EXPECT_EQ(discounts().state(), DataSetState::Browse);
    pickOnce(QStringLiteral("03"));
    discountGrid()->editButtonClick();
    EXPECT_EQ(discounts().state(), DataSetState::Edit);
    // Still six rows, so the pick changed the current row and inserted none.
    EXPECT_EQ(discounts().recordCount(), 6);
    EXPECT_EQ(discounts().fieldByName(u"fylb").asString(), QStringLiteral("03"));
    EXPECT_EQ(discounts().fieldByName(u"zk").asInteger(), 70);

    // F2 in the percent column opens nothing.
    messages.clearRecords();
    discountGrid()->setSelectedIndex(1);
    QTest::keyClick(discountGrid(), Qt::Key_F2);
    EXPECT_EQ(pickLists(), 0);
}

TEST_F(DiscountWindowTest, EditingTheNameShowingCodeCellUnchangedKeepsTheCode)
{
    show();
    QLineEdit *editor = openEditor(0, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("西药费"));
    // The editor holds the name, not the code. Taken as typed text, 西药费 would match no code and
    // open the pick list, so unchanged text has to be left alone.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(discounts().fieldByName(u"fylb").asString(), QStringLiteral("01"));
    EXPECT_EQ(discounts().state(), DataSetState::Browse);
    EXPECT_FALSE(discounts().hasPendingUpdates());
    EXPECT_EQ(pickLists(), 0);
}

TEST_F(DiscountWindowTest, SaveWritesEveryCachedChangeOnceAndSaysSo)
{
    show();
    selectUnit(2);
    const QStringList before = stored(2);
    ASSERT_EQ(before, (QStringList{"01:90", "02:90", "03:90", "04:85", "06:85"}));
    insertWithCode(QStringLiteral("07")); // a new row, still being edited
    // Moving to another row posts the new one into the cache, still unsaved.
    ASSERT_TRUE(discounts().locate(u"fylb", QStringLiteral("01")));
    deleteButton()->click();
    ASSERT_TRUE(discounts().locate(u"fylb", QStringLiteral("02")));
    typeInto(discounts().recNo() - 1, 1, QStringLiteral("88"));
    insertWithCode(QStringLiteral("07")); // the same item twice is accepted
    // Replaces the 85 filled in from the item, so the two rows with code 07 can be told apart
    // after the save.
    discounts().fieldByName(u"zk").setInteger(75);
    // Enter past the last cell leaves a blank new row behind.
    discounts().last();
    discountGrid()->setSelectedIndex(1);
    discountGrid()->moveToNextCell();
    EXPECT_EQ(discounts().state(), DataSetState::Insert);
    // Five stored rows, plus 07, minus 01, plus the second 07, plus the blank row make seven.
    EXPECT_EQ(discounts().recordCount(), 7);
    EXPECT_EQ(stored(2), before);

    saveButton()->click();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("保存成功!"));
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::None);
    // 01 is gone, 02 has its new percent, and the two 07 rows follow in the order they were
    // entered. The blank row is left out, which gives six.
    const QStringList after{"02:88", "03:90", "04:85", "06:85", "07:85", "07:75"};
    EXPECT_EQ(stored(2), after);
    EXPECT_FALSE(discounts().hasPendingUpdates());

    // Saving again writes nothing twice.
    saveButton()->click();
    EXPECT_EQ(stored(2), after);
    EXPECT_EQ(stored(1).size(), 6);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(DiscountWindowTest, AFailedSaveIsSilentAndKeepsTheChangesForAnotherTry)
{
    show();
    discounts().first();
    deleteButton()->click();
    // The code matches no item and opens the pick list; cancelling keeps the overlong text in the
    // row.
    pickOnce(QString());
    insertWithCode(QStringLiteral("12345678901")); // longer than a code may be
    saveButton()->click();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_TRUE(discounts().hasPendingUpdates());
    // The cached deletion has not reached the table either: the failed insert leaves the whole
    // save undone, not half written.
    EXPECT_EQ(stored(1).size(), 6);

    discounts().edit();
    // Setting the field directly bypasses the look-up, so no percent is filled in and the row is
    // stored as "07:".
    discounts().fieldByName(u"fylb").setString(QStringLiteral("07"));
    saveButton()->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("保存成功!")});
    EXPECT_EQ(stored(1), (QStringList{"02:95", "04:90", "05:90", "06:90", "08:50", "07:"}));
}

TEST_F(DiscountWindowTest, AnotherUnitOrClosingDropsUnsavedRows)
{
    show();
    insertWithCode(QStringLiteral("07"));
    ASSERT_TRUE(discounts().locate(u"fylb", QStringLiteral("01")));
    deleteButton()->click();
    selectUnit(3);
    EXPECT_EQ(discounts().recordCount(), 8);
    selectUnit(1);
    EXPECT_EQ(discounts().recordCount(), 6);
    // Coming back to unit 1 reads its stored rows again: the inserted 07 is gone and the deleted
    // 01 is back.
    EXPECT_FALSE(discounts().hasPendingUpdates());
    EXPECT_EQ(stored(1).size(), 6);

    // Closing without "Save" writes nothing either.
    {
        TFrm_dwzk other;
        other.show();
        gridRows(other, QStringLiteral("DBGridEh2")).first();
        child<QPushButton>(other, QStringLiteral("RzBitBtn5"))->click();
        child<QPushButton>(other, QStringLiteral("RzBitBtn1"))->click();
        EXPECT_FALSE(other.isVisible());
    }
    EXPECT_EQ(stored(1).size(), 6);
    // The unsaved changes are dropped without asking the user.
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(DiscountWindowTest, WithoutUnitsTheDiscountListIsEmptyAndTakesNoRows)
{
    db.exec(QStringLiteral("delete from MZ_HTDW"));
    show();
    EXPECT_TRUE(units().isEmpty());
    // The dataset is open although no unit can supply rows, so the grid's actions meet an empty
    // list rather than a closed one.
    EXPECT_TRUE(discounts().isActive());
    EXPECT_TRUE(discounts().isEmpty());
    discountGrid()->editButtonClick();
    deleteButton()->click();
    EXPECT_EQ(pickLists(), 0);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST(WholePercentTest, RoundsTiesToEvenAndKeepsNull)
{
    struct Case
    {
        QVariant in;
        QVariant out;
    };
    // Money::fromUnits(925000) is 92.5. A tie goes to the even neighbour: 92.5 gives 92, 93.5
    // gives 94, and the text 86.5 gives 86. One unit above the tie, 92.5001, already gives 93.
    // Rounding halves up would turn 92.5 into 93 and 86.5 into 87.
    const Case cases[] = {
        {QVariant::fromValue<qlonglong>(90), QVariant::fromValue<qlonglong>(90)},
        {QVariant::fromValue(Money::fromUnits(925000)), QVariant::fromValue<qlonglong>(92)},
        {QVariant::fromValue(Money::fromUnits(935000)), QVariant::fromValue<qlonglong>(94)},
        {QVariant::fromValue(Money::fromUnits(925001)), QVariant::fromValue<qlonglong>(93)},
        {QVariant(87.5), QVariant::fromValue<qlonglong>(88)},
        {QVariant(QStringLiteral("86.5")), QVariant::fromValue<qlonglong>(86)},
        {QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toString().toStdString());
        EXPECT_EQ(WholePercent(c.in), c.out);
    }
}

} // namespace
