// The stock list and its low-stock mode: the code range compared as text, the minimum stock,
// empty cost prices, the alarm's layout and its single showing from the main window, errors
// while the list opens, printing from "KCB.rmf", and the keyboard.
#include "StockListWindow.h"

#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "InventoryWindows.h"
#include "MainWindow.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Looks the grid up by object name. The callers dereference the result at once, so each window
// passed in needs a child grid called DBGridEh1.
DBGrid *gridOf(QWidget &window) { return window.findChild<DBGrid *>(QStringLiteral("DBGridEh1")); }

// The codes the window lists, in order.
QStringList listedCodes(QWidget &window)
{
    // A closed data set gives an empty list, the same result as an open one with no rows. A test
    // that must tell the two apart has to ask isActive() itself, as the failed-read test does.
    QStringList codes;
    DataSet *list = gridOf(window)->dataSet();
    if (!list->isActive())
        return codes;
    // Rows are read by index, so the returned order is the data set's own. Tests compare it with
    // ordered lists, and a change in sorting fails them even when the same goods are listed.
    for (int r = 0; r < list->recordCount(); ++r)
        codes << list->valueAt(r, list->fieldByName(u"GOODSID")).toString();
    return codes;
}

// The next modal window is the warning: its codes go into codes, and the user closes it.
void recordWarning(Dialogs::ScriptedMessages &messages, QStringList &codes)
{
    // The handler keeps a reference to codes, so the caller's list must outlive the modal window.
    // It has to be set before the call that opens the warning, because the codes are read while
    // the dialog still exists.
    messages.onModal([&codes](QDialog &d) {
        codes = listedCodes(d);
        return int(QDialog::Rejected);
    });
}

// Returns the text as the grid displays it, with formats applied: an amount of 3085 comes back as
// "3,085.00". listedCodes reads the data set's raw values instead. Rows count from 0, and the
// column is found by field name.
QString cell(QWidget &window, int row, const QString &field)
{
    DBGrid *grid = gridOf(window);
    return grid->model()->index(row, grid->findColumn(field)).data(Qt::DisplayRole).toString();
}

// Fixture for tests that bring their own goods: the database is made without the demo option, so
// the expected lists can name exactly the codes a test adds.
class StockListTest : public ::testing::Test
{
protected:
    // The alarm registration lives outside the fixture. Putting an empty one back keeps a window
    // registered by registerInventoryWindows() in one test from reaching the next.
    void TearDown() override { registerStockAlarmWindow({}); }

    // Goods with a stock row: code, quantity, minimum (empty: none), cost price (empty: none).
    void addGoods(const QString &code, const QVariant &qty, const QVariant &minimum,
                  const QVariant &cost = 2.5, double price = 4.0)
    {
        // The values follow the column list, not the argument order: price goes to DJ and cost to
        // JJ. An invalid QVariant for cost or minimum leaves that column empty, which is how tests
        // make goods without a cost price or without a minimum.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ, ZDKC) VALUES (?, ?, ?, ?, ?)"),
                {code, QStringLiteral("药品") + code, price, cost, minimum});
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES (?, ?)"), {code, qty});
    }
    // Sets both codes and the tick on each call, so nothing of an earlier filter is left over. The
    // click runs the query before it returns, and callers can read the list on the next line.
    void refresh(QWidget &window, const QString &first, const QString &last, bool lowOnly)
    {
        window.findChild<QLineEdit *>(QStringLiteral("RzEdit1"))->setText(first);
        window.findChild<QLineEdit *>(QStringLiteral("RzEdit2"))->setText(last);
        window.findChild<QCheckBox *>(QStringLiteral("ckhKC"))->setChecked(lowOnly);
        window.findChild<QPushButton *>(QStringLiteral("RzBitBtn1"))->click();
    }

    // Members are built in this order and destroyed in reverse, so the database is there before
    // the data modules and outlives them.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
};

// The demo database, with its goods at or below their minimum.
class DemoStockTest : public ::testing::Test
{
protected:
    void TearDown() override { registerStockAlarmWindow({}); }

    // The same members as in StockListTest, but with demo data, so the counts and codes expected
    // in these tests depend on the demo goods.
    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
};

} // namespace

TEST_F(StockListTest, TheCodeRangeComparesCodesAsText)
{
    // As numbers these would run 1, 2, 3, 10, 20, 199. As text "10" and "199" come before "2", and
    // "20" falls between "2" and "3".
    for (const char *code : {"1", "10", "199", "2", "20", "3"})
        addGoods(QLatin1String(code), 100, 10);
    Tfrm_kccx window(nullptr, false);
    EXPECT_EQ(listedCodes(window), (QStringList{"1", "10", "199", "2", "20", "3"}))
        << "the constructor lists the whole stock";

    struct Case
    {
        const char *first, *last;
        QStringList listed;
    };
    // The range includes both ends. "1" to "2" takes in 10 and 199, which begin with 1, but leaves
    // out 20, since "20" is greater than "2". "2" to "3" does include 20. A reversed range such as
    // "3" to "1" is empty and raises no error.
    const Case cases[] = {
        {"", "", {"1", "10", "199", "2", "20", "3"}},
        {"", "2", {"1", "10", "199", "2", "20", "3"}}, // no first code: the last is not looked at
        {"1", "", {}},                                 // nothing lies between "1" and ""
        {"1", "2", {"1", "10", "199", "2"}},
        {"10", "199", {"10", "199"}},
        {"2", "3", {"2", "20", "3"}},
        {"3", "1", {}},
    };
    // One window serves all the cases, so each also shows that the range before it has no further
    // effect.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.first) + " ~ " + c.last);
        refresh(window, QLatin1String(c.first), QLatin1String(c.last), false);
        EXPECT_EQ(listedCodes(window), c.listed);
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(StockListTest, LowStockMeansAtOrBelowAKnownMinimum)
{
    struct Goods
    {
        const char *code;
        QVariant qty, minimum;
        bool low;
    };
    // The expected low goods are A1, A3, A4 and A6. A5 has the smallest quantity of all, yet an
    // empty minimum keeps it out. A6 exceeds its minimum by a trillionth and still counts as
    // equal, while A7, over by 0.01, does not.
    const Goods goods[] = {
        {"A1", 5, 5, true},                   // at the minimum
        {"A2", 6, 5, false},
        {"A3", -1, 0, true},                  // below an empty shelf
        {"A4", 0, 0, true},
        {"A5", -5, QVariant(), false},        // no minimum: never low
        {"A6", 30.000000000001, 30, true},    // float noise does not decide
        {"A7", 30.01, 30, false},
    };
    for (const Goods &g : goods)
        addGoods(QLatin1String(g.code), g.qty, g.minimum);
    // Neither a goods without a stock row nor a stock row without its goods is listed.
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ, ZDKC) VALUES ('B1', '无库存行', 1, 1, 50)"));
    // B1 has a minimum of 50 and would be low if a missing stock row counted as zero. B2 holds 0
    // but has no goods row. Either would show up as an extra code in the lists below.
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('B2', 0)"));

    // Both expected lists come from the table above, in its order, so the goods there must stay
    // sorted by code.
    QStringList low, all;
    for (const Goods &g : goods) {
        all << QLatin1String(g.code);
        if (g.low)
            low << QLatin1String(g.code);
    }
    Tfrm_kccx window(nullptr, false);
    EXPECT_EQ(listedCodes(window), all);
    refresh(window, QString(), QString(), true);
    EXPECT_EQ(listedCodes(window), low);
    // A3 to A6 spans four codes. A5 drops out for want of a minimum, which leaves three. A1 is low
    // too, but lies outside the range.
    refresh(window, QStringLiteral("A3"), QStringLiteral("A6"), true);
    EXPECT_EQ(listedCodes(window), (QStringList{"A3", "A4", "A6"})) << "range and minimum together";

    // Starting at -1 shows that NewStockAlarm sets the count itself, even if it were to find none.
    // The alarm has no parent here, so the unique_ptr owns it.
    int rows = -1;
    std::unique_ptr<FunctionWindow> alarm(Tfrm_kccx::NewStockAlarm(nullptr, rows));
    EXPECT_EQ(listedCodes(*alarm), low);
    EXPECT_EQ(rows, low.size());
}

TEST_F(StockListTest, PricesAndAmountsWithTheirSumsAndEmptyCostCells)
{
    // C1 gives a margin of 4.0 - 2.5 = 1.50, a cost amount of 1234 × 2.5 = 3,085.00 and a sales
    // amount of 1234 × 4 = 4,936.00.
    addGoods(QStringLiteral("C1"), 1234, 10, 2.5, 4.0);
    addGoods(QStringLiteral("C2"), 12.5, 10, QVariant(), 3.0); // no cost price
    addGoods(QStringLiteral("C3"), -2, 10, 1.2, 1000.0);
    Tfrm_kccx window(nullptr, false);
    ASSERT_EQ(listedCodes(window), (QStringList{"C1", "C2", "C3"}));
    DBGrid *grid = gridOf(window);

    EXPECT_EQ(cell(window, 0, QStringLiteral("QTY")), QStringLiteral("1234")) << "a quantity has no format";
    EXPECT_EQ(cell(window, 0, QStringLiteral("JJ")), QStringLiteral("2.50"));
    EXPECT_EQ(cell(window, 0, QStringLiteral("CJ")), QStringLiteral("1.50"));
    EXPECT_EQ(cell(window, 0, QStringLiteral("JJE")), QStringLiteral("3,085.00"));
    EXPECT_EQ(cell(window, 0, QStringLiteral("SJE")), QStringLiteral("4,936.00"));
    EXPECT_EQ(cell(window, 1, QStringLiteral("QTY")), QStringLiteral("12.5"));
    // Whatever is worked out from the missing cost stays blank rather than showing 0.00 or the
    // full price as margin. The sales amount does not need the cost: 12.5 × 3 = 37.50.
    for (const char *empty : {"JJ", "CJ", "JJE"})
        EXPECT_EQ(cell(window, 1, QLatin1String(empty)), QString()) << empty;
    EXPECT_EQ(cell(window, 1, QStringLiteral("SJE")), QStringLiteral("37.50"));
    EXPECT_EQ(cell(window, 2, QStringLiteral("SJE")), QStringLiteral("-2,000.00"));

    EXPECT_TRUE(grid->footerVisible());
    // 1234 + 12.5 - 2 = 1244.5: negative stock lowers the sum, and the footer shows the quantity
    // without a fixed number of decimals, like the cells.
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("QTY"))), QStringLiteral("1244.5"));
    // 3085 for C1 and -2 × 1.2 = -2.40 for C3 make 3,082.60.
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("JJE"))), QStringLiteral("3,082.60"))
        << "the empty cost adds nothing";
    // 4936 + 37.5 - 2000 = 2,973.50.
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("SJE"))), QStringLiteral("2,973.50"));
    // Adding up unit prices, margins or minimums of different goods would mean nothing, so these
    // footers stay blank.
    for (const char *none : {"GOODSID", "MC", "JJ", "DJ", "CJ", "ZDKC"})
        EXPECT_EQ(grid->footerText(grid->findColumn(QLatin1String(none))), QString()) << none;

    // Titles are looked up by column position, unlike the cells and footers above. Moving or
    // inserting a column changes which title these numbers reach.
    EXPECT_EQ(grid->upperTitle(2), QStringLiteral("单价"));
    EXPECT_EQ(grid->lowerTitle(4), QStringLiteral("差价"));
    EXPECT_EQ(grid->upperTitle(7), QStringLiteral("金额"));
    EXPECT_EQ(grid->lowerTitle(8), QStringLiteral("最低库存"));
}

TEST_F(DemoStockTest, TheAlarmListsTheLowDemoGoodsWithoutPrices)
{
    // The count returned through rows must agree with the codes listed, and the alarm is checked
    // for null before its grid is touched.
    int rows = -1;
    std::unique_ptr<FunctionWindow> alarm(Tfrm_kccx::NewStockAlarm(nullptr, rows));
    ASSERT_TRUE(alarm);
    const QStringList codes = listedCodes(*alarm);
    EXPECT_EQ(rows, codes.size());
    EXPECT_EQ(rows, 10) << "the demo has ten goods at or below their minimum";
    EXPECT_TRUE(codes.contains(QStringLiteral("1064"))) << "8 of a minimum of 50";
    EXPECT_FALSE(codes.contains(QStringLiteral("1001"))) << "180 of 50";

    EXPECT_EQ(alarm->width(), 560);
    EXPECT_EQ(alarm->windowTitle(), QStringLiteral("库存查询"));
    EXPECT_EQ(alarm->findChild<QLabel *>(QStringLiteral("RzPanel1"))->text(), QStringLiteral("库存报警"));
    // The alarm has not been shown, so isVisible() would be false for each of its children.
    // isVisibleTo() asks whether the box would appear once the alarm does, and so proves that it
    // was hidden on purpose.
    EXPECT_FALSE(alarm->findChild<QGroupBox *>(QStringLiteral("RzGroupBox1"))->isVisibleTo(alarm.get()));
    EXPECT_TRUE(alarm->findChild<QCheckBox *>(QStringLiteral("ckhKC"))->isChecked());
    DBGrid *grid = gridOf(*alarm);
    // Collects the fields of the visible columns from left to right, so the comparison covers
    // their order as well as the hiding of prices and amounts.
    QStringList shown;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        if (grid->isColumnVisible(c))
            shown << grid->columns()[c].field;
    EXPECT_EQ(shown, (QStringList{"GOODSID", "MC", "QTY", "ZDKC"}));
    EXPECT_FALSE(grid->footerVisible());
    EXPECT_EQ(frm_kccx, nullptr) << "the warning keeps apart from the stock list's instance";

    // The alarm is still alive here. Creating an ordinary list beside it shows that the two differ
    // in size and tick, and that frm_kccx points to the list alone.
    Tfrm_kccx list(nullptr, false);
    EXPECT_EQ(list.width(), 741);
    EXPECT_EQ(list.height(), 627);
    EXPECT_EQ(frm_kccx, &list);
    EXPECT_FALSE(list.findChild<QCheckBox *>(QStringLiteral("ckhKC"))->isChecked());
}

TEST_F(DemoStockTest, TheMainWindowShowsTheWarningOnceAfterLogin)
{
    // Registration has to come before the activation, since the main window reaches the alarm
    // through what is registered.
    registerInventoryWindows();
    Tfrm_main main;
    QStringList shownCodes;
    recordWarning(messages, shownCodes);
    main.FormActivate();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().first().className, QStringLiteral("Tfrm_kccx"));
    EXPECT_EQ(shownCodes.size(), 10);
    EXPECT_TRUE(main.alarmShown());
    // The main window has no Tfrm_kccx child left, so a closed warning does not pile up under it
    // for the rest of the session.
    EXPECT_TRUE(main.findChildren<Tfrm_kccx *>().isEmpty()) << "freed after it closed";

    main.FormActivate();
    main.FormActivate();
    EXPECT_EQ(messages.modals().size(), 1) << "shown once: no activation looks again";
}

TEST_F(StockListTest, UntilAWarningIsShownEveryActivationLooksAgain)
{
    // Neither goods is low at first: D1 has 1 against a minimum of 0, and D2 has none to be
    // compared with.
    addGoods(QStringLiteral("D1"), 1, 0);
    addGoods(QStringLiteral("D2"), 0, QVariant()); // no minimum
    registerInventoryWindows();
    Tfrm_main main;
    main.FormActivate();
    main.FormActivate();
    // Finding nothing low does not use up the single showing: alarmShown() stays false, so stock
    // that runs low later in the session can still be reported.
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_FALSE(main.alarmShown());

    db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=-1 WHERE GOODSID='D1'"));
    QStringList shownCodes;
    recordWarning(messages, shownCodes);
    main.FormActivate();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(shownCodes, QStringList{"D1"}) << "stock -1 with a minimum of 0 is low";
    EXPECT_TRUE(main.alarmShown());
}

TEST_F(StockListTest, AFailedReadEndsTheCreationOrLeavesTheListClosed)
{
    // 1 against a minimum of 5 makes E1 low. The last part of the test needs that, since the
    // warning has to have something to show once the table is back.
    addGoods(QStringLiteral("E1"), 1, 5);
    registerInventoryWindows();
    auto window = std::make_unique<Tfrm_kccx>(nullptr, false);
    ASSERT_EQ(listedCodes(*window), QStringList{"E1"});

    // Renaming the table makes each read of the stock fail while its rows are kept, so the later
    // rename restores the same data.
    db.exec(QStringLiteral("ALTER TABLE STOREQTY RENAME TO STOREQTY_GONE"));
    // "刷新": the error box, the window stays with its list closed.
    window->findChild<QPushButton *>(QStringLiteral("RzBitBtn1"))->click();
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().first().contains(QStringLiteral("STOREQTY")));
    EXPECT_FALSE(gridOf(*window)->dataSet()->isActive());
    // The open list goes first, so that the null check on frm_kccx below tells about the failed
    // action and not about this window.
    window.reset();

    // The action: the error box, no window.
    messages.clearRecords();
    EXPECT_FALSE(OpenFunctionWindow(QStringLiteral("Actkccx"), nullptr));
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_EQ(frm_kccx, nullptr);

    // The warning: the error box, and the next activation tries again.
    messages.clearRecords();
    Tfrm_main main;
    main.FormActivate();
    // A failed look does not count as a shown warning. If it did, one passing database error would
    // silence the alarm until the next start.
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_FALSE(main.alarmShown());
    db.exec(QStringLiteral("ALTER TABLE STOREQTY_GONE RENAME TO STOREQTY"));
    main.FormActivate(); // the error box closing activates the window once
    main.FormActivate();
    // One warning in all for the two activations: the first that succeeds shows it, and the other
    // adds none.
    EXPECT_EQ(messages.modals().size(), 1);
    EXPECT_TRUE(main.alarmShown());
}

TEST_F(StockListTest, PrintsTheListFromTheStoredTemplateWithTodaysDate)
{
    // F1 is low with 3 of 5, F2 is not with 9 of 5. With the tick set, the report may print F1
    // only.
    addGoods(QStringLiteral("F1"), 3, 5);
    addGoods(QStringLiteral("F2"), 9, 5);
    // A small template with one title text and one data line for each row of ADOQuery1, so the
    // expected output is short enough to be compared whole.
    const QByteArray tpl =
        "<brelvin-report version=\"1\" name=\"库存\">"
        "<page width=\"100\" height=\"80\" orientation=\"portrait\" paper=\"256\""
        " margin-left=\"5\" margin-top=\"5\" margin-right=\"5\" margin-bottom=\"5\"/>"
        "<band type=\"title\" height=\"10\">"
        "<text name=\"RQ\" x=\"0\" y=\"0\" width=\"80\" height=\"8\">日期 [\"RQ\"]</text></band>"
        "<band type=\"master-data\" height=\"8\" dataset=\"ADOQuery1\">"
        "<text name=\"R\" x=\"0\" y=\"0\" width=\"80\" height=\"8\">[ADOQuery1.\"GOODSID\"] [ADOQuery1.\"QTY\"]</text>"
        "</band></brelvin-report>";
    // An UPDATE, so the row for KCB.rmf must already exist in the new database. Without it no
    // template would be stored and the text comparison would fail.
    db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=?, STATE=1 WHERE BBFile='KCB.rmf'"), {tpl});
    Tfrm_kccx window(nullptr, false);
    refresh(window, QString(), QString(), true);

    QStringList texts;
    // The texts are taken while the preview is open. If some other dialog came up, the cast would
    // give null, texts would stay empty and the comparison below would fail.
    messages.onModal([&](QDialog &d) {
        if (auto *preview = qobject_cast<ReportPreview *>(&d))
            texts = preview->previewWidget()->report().texts(0);
        return int(QDialog::Rejected);
    });
    window.findChild<QPushButton *>(QStringLiteral("RzBitBtn4"))->click();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("日期 ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")),
                                  QStringLiteral("F1 3")}))
        << "the rows on screen";
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(StockListTest, TheKeyboardAloneListsARangeAndCloses)
{
    // Each of the goods is low, with 1 of 5. Setting the low-stock tick later therefore leaves the
    // listed codes as they are.
    for (const char *code : {"1", "10", "2", "3"})
        addGoods(QLatin1String(code), 1, 5);
    Tfrm_kccx window(nullptr, false);
    // QApplication::focusWidget() reports a widget only in an active window, so the window is
    // shown, activated and its events handled before the focus is checked.
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    auto *first = window.findChild<QLineEdit *>(QStringLiteral("RzEdit1"));
    ASSERT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Space); // a space at once changes nothing but the text
    EXPECT_EQ(listedCodes(window).size(), 4);
    // The space has to go, or it would become part of the first code typed next.
    first->clear();

    QTest::keyClicks(first, QStringLiteral("1"));
    QTest::keyClick(first, Qt::Key_Tab);
    QWidget *last = QApplication::focusWidget();
    ASSERT_EQ(last, window.findChild<QLineEdit *>(QStringLiteral("RzEdit2")));
    QTest::keyClicks(last, QStringLiteral("2"));
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_EQ(listedCodes(window), (QStringList{"1", "10", "2"})) << "Enter in a code lists the range";

    // The rest of the way uses Tab alone: from the last code to the tick, then to the refresh
    // button. Space sets the tick and Enter presses the button.
    QTest::keyClick(last, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.findChild<QCheckBox *>(QStringLiteral("ckhKC")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.findChild<QPushButton *>(QStringLiteral("RzBitBtn1")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The same three codes: the typed range still holds together with the tick, so 3, though low,
    // stays out.
    EXPECT_EQ(listedCodes(window), (QStringList{"1", "10", "2"}));
    // There is one more stop between the refresh and close buttons, hence two Tabs. A control
    // added to the tab order here would break the assertion that follows.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.findChild<QPushButton *>(QStringLiteral("RzBitBtn5")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}
