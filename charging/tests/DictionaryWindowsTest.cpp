// The invoice-item, statistics-item and contract-unit windows, and the actions that open them.
#include "ChargingDataModule.h"
#include "ChargingWindows.h"
#include "Child.h"
#include "ContractDiscountWindow.h"
#include "ContractUnitsWindow.h"
#include "DBNavigator.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "InvoiceItemsWindow.h"
#include "MainWindow.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "StatisticsItemsWindow.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

// The window's navigator, and the rows its grid lists.
DBNavigator *navigator(const QWidget &w) { return child<DBNavigator>(w, QStringLiteral("RzDBNavigator1")); }
// The navigator works on this same data set, so a value set through the returned reference is what
// the Post button then writes.
DataSet &listRows(const QWidget &w) { return gridRows(w, QStringLiteral("DBGridEh1")); }

using Factory = std::function<std::unique_ptr<TDictionaryListForm>()>;

// One dictionary window together with the table behind it, so that a test can drive the window and
// then read the stored rows with its own SQL.
struct ListWindow
{
    const char *name;
    Factory make;
    QString table;
    QString keyColumn;
};

// The order matters: tests pick the invoice items as entry 0 and the statistics items as entry 1,
// while the loop over new items runs through both.
const ListWindow kItemWindows[] = {
    {"invoice items", [] { return std::make_unique<TFrm_fpxm>(); }, QStringLiteral("ZD_FYLB"), QStringLiteral("BM")},
    {"statistics items", [] { return std::make_unique<TFrm_tjxm>(); }, QStringLiteral("ZD_TJXM"), QStringLiteral("BM")},
};

// Each test gets its own fixture and therefore a fresh demo database, so deletions and inserts do
// not reach the next test. Cases looped inside one test do share it.
class DictionaryWindowsTest : public ::testing::Test
{
protected:
    // Asks the database directly instead of the window's data set, so a result shows what was
    // stored and not what is only on screen. Values go in as bound parameters; table and column
    // names cannot be bound, so callers put them into the text with arg().
    qlonglong count(const QString &sql, const QVariantList &params = {})
    {
        return db.scalar(sql, params).toLongLong();
    }
    // Shows the window and moves to the row whose column holds value.
    std::unique_ptr<TDictionaryListForm> open(const Factory &make, const QString &column = {},
                                              const QVariant &value = {})
    {
        auto window = make();
        window->show();
        // With no column given the window stays on whatever row it opens on. A failed look-up is
        // recorded with EXPECT because ASSERT needs a function returning void; the test then goes
        // on from the wrong row, so read this failure first.
        if (!column.isEmpty()) {
            EXPECT_TRUE(listRows(*window).locate(column, value)) << value.toString().toStdString();
        }
        return window;
    }

    // Members are built in this order and destroyed in reverse, so the database exists before the
    // data module and outlives it. Windows are locals of the tests and go before all three.
    TestDatabase db{{.demo = true}};
    TDM dm;
    Dialogs::ScriptedMessages messages;
};

TEST_F(DictionaryWindowsTest, ListWindowsShowTheirCaptionsColumnsAndTableInOrder)
{
    struct Case
    {
        Factory make;
        QString caption, title;
        QStringList columns;
        int rows;
    };
    // The row counts are those of the demo data and change with it. The statistics list shows no
    // STATE column, though its rows do have that field.
    const Case cases[] = {
        {kItemWindows[0].make, QStringLiteral("发票项目维护"), QStringLiteral("门诊发票项目维护"),
         {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("STATE")}, 9},
        {kItemWindows[1].make, QStringLiteral("自定义统计项目"), QStringLiteral("自定义统计项目"),
         {QStringLiteral("BM"), QStringLiteral("MC")}, 13},
        {[] { return std::make_unique<TFrm_htdw>(); }, QStringLiteral("合同单位"), QStringLiteral("合同单位"),
         {QStringLiteral("MC")}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        auto w = open(c.make);
        EXPECT_EQ(w->windowTitle(), c.caption);
        EXPECT_EQ(child<QLabel>(*w, QStringLiteral("TitlePanel1"))->text(), c.title);
        // Collected in grid order and compared as a list, so a missing, additional or moved column
        // fails alike.
        QStringList shown;
        for (const GridColumn &col : child<DBGrid>(*w, QStringLiteral("DBGridEh1"))->columns())
            shown << col.field;
        EXPECT_EQ(shown, c.columns);
        EXPECT_EQ(listRows(*w).recordCount(), c.rows);
        EXPECT_EQ(child<QPushButton>(*w, QStringLiteral("RzBitBtn5"))->toolTip(), QStringLiteral("删除"));
        EXPECT_TRUE(child<QPushButton>(*w, QStringLiteral("RzBitBtn1"))->text().isEmpty());
        EXPECT_TRUE(child<QLabel>(*w, QStringLiteral("StatusPanel1"))->text().isEmpty());
        // The navigator's buttons and hints.
        for (NavButton b : {NavButton::Delete, NavButton::Edit, NavButton::Cancel, NavButton::Refresh})
            EXPECT_FALSE(navigator(*w)->button(b)->isVisibleTo(w.get()));
        EXPECT_EQ(navigator(*w)->button(NavButton::Last)->toolTip(), QStringLiteral("最后条"));
        EXPECT_EQ(navigator(*w)->button(NavButton::Post)->toolTip(), QStringLiteral("保存"));
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
    }
    // The list order is the code's (the unit number's for units).
    auto fpxm = open(kItemWindows[0].make);
    // The nine demo codes sort up to 09, so the last row shows the order without reading the whole
    // list.
    listRows(*fpxm).last();
    EXPECT_EQ(listRows(*fpxm).fieldByName(u"BM").asString(), QStringLiteral("09"));
}

TEST_F(DictionaryWindowsTest, NewItemsStartAt100AndArePostedAtOnce)
{
    for (const ListWindow &lw : kItemWindows) {
        SCOPED_TRACE(lw.name);
        auto w = open(lw.make);
        navigator(*w)->click(NavButton::Insert);
        // Checked before anything is typed, so 100 can only come from the insert itself. It is
        // read through the data set because the statistics grid has no column for it.
        EXPECT_EQ(listRows(*w).fieldByName(u"STATE").asInteger(), 100);
        listRows(*w).fieldByName(u"BM").setString(QStringLiteral("X1"));
        listRows(*w).fieldByName(u"MC").setString(QStringLiteral("新项目"));
        navigator(*w)->click(NavButton::Post);
        // Browse means the data set took the post; the query after it shows that the row, with its
        // 100, really reached the table.
        EXPECT_EQ(listRows(*w).state(), DataSetState::Browse);
        EXPECT_EQ(db.scalar(QStringLiteral("select STATE from %1 where BM='X1'").arg(lw.table)).toLongLong(), 100);
    }
}

TEST_F(DictionaryWindowsTest, RefusedPostStaysInEditingWithNothingWritten)
{
    struct Case
    {
        const char *name;
        Factory make;
        QString table;
        // Fills the new row with the value that must be refused. It runs between Insert and Post,
        // while the data set accepts field values.
        std::function<void(DataSet &)> fill;
    };
    // Code 01 is already in the demo data; the other two are lengths, a code of 11 characters and
    // a unit name of 51.
    const Case cases[] = {
        {"duplicate invoice item code", kItemWindows[0].make, QStringLiteral("ZD_FYLB"),
         [](DataSet &t) { t.fieldByName(u"BM").setString(QStringLiteral("01")); }},
        {"statistics item code too long", kItemWindows[1].make, QStringLiteral("ZD_TJXM"),
         [](DataSet &t) { t.fieldByName(u"BM").setString(QStringLiteral("12345678901")); }},
        {"unit name too long", [] { return std::make_unique<TFrm_htdw>(); }, QStringLiteral("MZ_HTDW"),
         [](DataSet &t) { t.fieldByName(u"MC").setString(QString(51, u'厂')); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the insert, so an equal count afterwards means that neither the post nor
        // the move to the next cell wrote a row.
        const qlonglong before = count(QStringLiteral("select count(*) from %1").arg(c.table));
        auto w = open(c.make);
        navigator(*w)->click(NavButton::Insert);
        c.fill(listRows(*w));
        navigator(*w)->click(NavButton::Post);
        EXPECT_EQ(listRows(*w).state(), DataSetState::Insert);
        // Moving on does not get past it either.
        child<DBGrid>(*w, QStringLiteral("DBGridEh1"))->moveToNextCell();
        // Browse would mean that the row had been either written or dropped. The unchanged count
        // below rules out the first, this line rules out both.
        EXPECT_NE(listRows(*w).state(), DataSetState::Browse);
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(c.table)), before);
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
    }
    // An edit the database refuses stays too, and the stored row keeps its values.
    auto w = open(kItemWindows[0].make, QStringLiteral("BM"), QStringLiteral("02"));
    // Renaming 02 to 01 collides with an existing item. Finding the name still under 02 afterwards
    // shows that the stored row was neither renamed nor lost.
    listRows(*w).edit();
    listRows(*w).fieldByName(u"BM").setString(QStringLiteral("01"));
    navigator(*w)->click(NavButton::Post);
    EXPECT_EQ(listRows(*w).state(), DataSetState::Edit);
    EXPECT_EQ(db.scalar(QStringLiteral("select MC from ZD_FYLB where BM='02'")).toString(), QStringLiteral("中成药费"));
}

TEST_F(DictionaryWindowsTest, UsedItemsAndUnitsAreRefusedAndUnusedOnesDeletedAtOnce)
{
    // An unused invoice item named by an old charge's amounts, an unused statistics item,
    // a unit that a saved charge names and one named by none.
    db.exec(QStringLiteral("insert into ZD_FYLB (BM, MC, STATE) values ('10', '空项目', 100)"));
    // Amounts of old charges do not count as use: item 10 is named here and is still deleted
    // below. What blocks an invoice item is a charge item that refers to it.
    db.exec(QStringLiteral("insert into MZ_FY (SFID, FYLB, FY, STATE) values ('202401010001', '10', 5, 0)"));
    db.exec(QStringLiteral("insert into ZD_TJXM (BM, MC, STATE) values ('20', '空统计', 100)"));
    // A charge refers to its unit by name, not by number, which is why the unit cases look for
    // their row by MC.
    db.exec(QStringLiteral("insert into MZ_SF (SFID, XM, HTDW) values ('202401010001', '张三', '恒远机械厂')"));

    const QString itemRefusal = QStringLiteral("这个资料已经在其他地方使用，不能删除!");
    struct Case
    {
        const char *name;
        Factory make;
        QString column;
        QVariant value;
        QString table;
        QString refusal; // empty: deleted
    };
    // Used and unused entries alternate for each of the three windows. All cases run on one
    // database, so a deletion in one case is still in effect for those after it.
    const Case cases[] = {
        {"invoice item of charge items", kItemWindows[0].make, QStringLiteral("BM"), QStringLiteral("01"),
         QStringLiteral("ZD_FYLB"), itemRefusal},
        {"invoice item of old charges only", kItemWindows[0].make, QStringLiteral("BM"), QStringLiteral("10"),
         QStringLiteral("ZD_FYLB"), {}},
        {"statistics item of charge items", kItemWindows[1].make, QStringLiteral("BM"), QStringLiteral("13"),
         QStringLiteral("ZD_TJXM"), itemRefusal},
        {"unused statistics item", kItemWindows[1].make, QStringLiteral("BM"), QStringLiteral("20"),
         QStringLiteral("ZD_TJXM"), {}},
        {"unit of a charge", [] { return std::make_unique<TFrm_htdw>(); }, QStringLiteral("MC"),
         QStringLiteral("恒远机械厂"), QStringLiteral("MZ_HTDW"), QStringLiteral("这个资料已经在收费记录中使用，不能删除!")},
        {"unit of no charge", [] { return std::make_unique<TFrm_htdw>(); }, QStringLiteral("MC"),
         QStringLiteral("县第一中学"), QStringLiteral("MZ_HTDW"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clearRecords();
        auto w = open(c.make, c.column, c.value);
        // Counted before the click, so the list can be compared with itself: one row fewer after a
        // deletion, the same number after a refusal.
        const int rows = listRows(*w).recordCount();
        child<QPushButton>(*w, QStringLiteral("RzBitBtn5"))->click();
        const qlonglong left =
            count(QStringLiteral("select count(*) from %1 where %2 = ?").arg(c.table, c.column), {c.value});
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.messages().isEmpty());
            EXPECT_EQ(left, 0);
            EXPECT_EQ(listRows(*w).recordCount(), rows - 1);
        } else {
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::None);
            EXPECT_EQ(messages.messages()[0].text, c.refusal);
            EXPECT_EQ(left, 1);
            EXPECT_EQ(listRows(*w).recordCount(), rows);
            // After a refusal the list must also still stand on the same row, so that the user
            // sees which entry was meant.
            EXPECT_EQ(listRows(*w).fieldByName(c.column).value(), c.value);
        }
        // Holds for both outcomes: the delete button never asks for confirmation, and an unused
        // entry is gone with one click.
        EXPECT_TRUE(messages.questions().isEmpty());
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
    }
    // The deleted unit's discount rows stay.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MZ_DWZK where dwid = 1")), 6);
}

TEST_F(DictionaryWindowsTest, AnItemBeingEditedIsCheckedAsStored)
{
    // Typing another code into a used item and deleting must not get the stored item deleted.
    auto w = open(kItemWindows[0].make, QStringLiteral("BM"), QStringLiteral("01"));
    // If the check used the typed 77, it would find no use and let the delete through, although
    // the stored row is 01, which charge items use.
    listRows(*w).edit();
    listRows(*w).fieldByName(u"BM").setString(QStringLiteral("77"));
    child<QPushButton>(*w, QStringLiteral("RzBitBtn5"))->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("这个资料已经在其他地方使用，不能删除!")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZD_FYLB where BM = '01'")), 1);

    // A new row not yet written is only dropped.
    messages.clearRecords();
    // Gives up the pending change to 77, so that the insert below starts from the list as stored.
    listRows(*w).cancel();
    navigator(*w)->click(NavButton::Insert);
    // A used code is chosen on purpose: a check on the typed text would bring up the refusal, and
    // a delete by that text would remove the stored 01. The two counts of nine show that neither
    // the list nor the table lost a row.
    listRows(*w).fieldByName(u"BM").setString(QStringLiteral("01"));
    child<QPushButton>(*w, QStringLiteral("RzBitBtn5"))->click();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(listRows(*w).state(), DataSetState::Browse);
    EXPECT_EQ(listRows(*w).recordCount(), 9);
    EXPECT_EQ(count(QStringLiteral("select count(*) from ZD_FYLB")), 9);
}

TEST_F(DictionaryWindowsTest, ANewUnitNeverInheritsADeletedUnitsDiscounts)
{
    // This unit has number 4, the highest in the demo data. That is the telling case, since taking
    // the highest remaining number plus one would give 3 + 1 = 4 again.
    auto w = open([] { return std::make_unique<TFrm_htdw>(); }, QStringLiteral("MC"), QStringLiteral("顺达物流有限公司"));
    child<QPushButton>(*w, QStringLiteral("RzBitBtn5"))->click();
    ASSERT_EQ(count(QStringLiteral("select count(*) from MZ_HTDW where id = 4")), 0);
    navigator(*w)->click(NavButton::Insert);
    listRows(*w).fieldByName(u"MC").setString(QStringLiteral("新单位"));
    navigator(*w)->click(NavButton::Post);
    const qlonglong id = db.scalar(QStringLiteral("select id from MZ_HTDW where MC = '新单位'")).toLongLong();
    EXPECT_EQ(id, 5);
    // The list must know the new number right after the post, without being reopened.
    EXPECT_EQ(listRows(*w).fieldByName(u"id").asInteger(), 5);
    // Destroys the unit window before the discount window opens, so the latter is tested on stored
    // rows alone.
    w.reset();

    TFrm_dwzk discounts;
    discounts.show();
    ASSERT_TRUE(listRows(discounts).locate(u"id", 5));
    EXPECT_TRUE(gridRows(discounts, QStringLiteral("DBGridEh2")).isEmpty());
    // The three rows of unit 4 are still in the table, so the empty discount grid above is due to
    // the new number and not to a clean-up.
    EXPECT_EQ(count(QStringLiteral("select count(*) from MZ_DWZK where dwid = 4")), 3);
}

// Registered actions and the operator's rights are global and outlast a test, hence the set-up and
// tear-down around the inherited fixture.
class ChargingActionsTest : public DictionaryWindowsTest
{
protected:
    void SetUp() override { registerChargingWindows(); }
    void TearDown() override
    {
        for (const char *a : {"Actfpxm", "Actselflb", "Acthtdw", "Actdwzk"})
            unregisterFunctionWindow(QLatin1String(a));
        OperatorRights = 0;
    }
};

TEST_F(ChargingActionsTest, EachActionOpensItsWindowWhenItsRightIsGranted)
{
    struct Case
    {
        const char *action;
        // Position of the right within OperatorRights, counted from 0: bit 6 is the value 64.
        int bit;
        QString className;
        QString caption;
    };
    const Case cases[] = {
        {"Actfpxm", 6, QStringLiteral("TFrm_fpxm"), QStringLiteral("发票项目维护")},
        {"Actselflb", 24, QStringLiteral("TFrm_tjxm"), QStringLiteral("自定义统计项目")},
        {"Acthtdw", 25, QStringLiteral("TFrm_htdw"), QStringLiteral("合同单位")},
        {"Actdwzk", 26, QStringLiteral("TFrm_dwzk"), QStringLiteral("合同单位折扣")},
    };
    TDMjxc dmjxc;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        messages.clearRecords();
        Tfrm_main main;
        // Grants this one right and no other. It has to be set before FormShow, which is where the
        // main window enables or disables its actions.
        OperatorRights = std::int32_t(1u << c.bit);
        main.FormShow();
        QAction *action = main.findChild<QAction *>(QLatin1String(c.action));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        // Exactly one window per trigger; this relies on the records being cleared at the start of
        // each case.
        ASSERT_EQ(messages.modals().size(), 1);
        EXPECT_EQ(messages.modals()[0].className, c.className);
        EXPECT_EQ(messages.modals()[0].title, c.caption);

        // Without the bit the action stays disabled.
        Tfrm_main other;
        // The reverse of the first half: all of the lower 28 bits except this one. For bit 6 that
        // is 0x0FFFFFBF, so an action tied to a wrong bit would show up as enabled.
        OperatorRights = ~std::int32_t(1u << c.bit) & 0x0FFFFFFF;
        other.FormShow();
        EXPECT_FALSE(other.findChild<QAction *>(QLatin1String(c.action))->isEnabled());
    }
}

} // namespace
