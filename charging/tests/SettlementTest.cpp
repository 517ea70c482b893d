// The cashier settlement: the amounts to hand over and their text, the payment kinds, the list
// of the signed-in cashier's open charges with each charge's amounts and lines, the sheet and the
// hand-over.
#include "CashierSettlement.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "ChargingWindows.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SettlementWindow.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Checks how a cashier's open charges are totalled, listed, printed and handed over. The first
// tests call the amount and text functions directly. The window tests fill a test database, open
// the settlement window, press its buttons and then read the label, the grids and the tables. The
// summary button has to come first for the list, the details and the printed sheet to have
// content. The signed-in cashier is a global that the fixture sets to 2001 and puts back
// afterwards.
Money money(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

struct Charge
{
    const char *payment; // SFFS
    const char *due;     // SSFY
    const char *fph = "";
};

// The charges to add up and the exact label text they must give; the description only names the
// case in a failure message.
struct AmountsCase
{
    const char *what;
    std::vector<Charge> charges;
    const char *text;
};

// Holds no state of its own and only ties the case type to the parameterised test.
class SettlementAmountsTest : public ::testing::TestWithParam<AmountsCase>
{
};

// Starts from empty amounts and adds the charges one by one, so the split by payment word and the
// formatting are checked together through the final text.
TEST_P(SettlementAmountsTest, CountsTheAmountDueOfCashAndOfEverythingElse)
{
    SettlementAmounts amounts;
    for (const Charge &c : GetParam().charges)
        amounts.add(QString::fromUtf8(c.payment), money(c.due));
    EXPECT_EQ(SettlementText(amounts), QString::fromUtf8(GetParam().text)) << GetParam().what;
}

// In the first case cash is 30 + 20 = 50 and the rest is 15 + 100 = 115. In the fourth the
// trailing space moves the 5 out of cash, so the rest is 5 + 7.125 = 12.125, shown as 12.13. A
// negative cash total keeps its sign after the currency mark.
INSTANTIATE_TEST_SUITE_P(Charges, SettlementAmountsTest, ::testing::Values(
    AmountsCase{"cash, account and a deposit",
                {{"现金", "30"}, {"现金", "20"}, {"记帐", "15"}, {"押金", "100", "0"}},
                "应交金额:现金￥50.00;其他￥115.00"},
    AmountsCase{"a cash charge that used a deposit of 100 for 30", {{"现金", "-70"}},
                "应交金额:现金￥-70.00;其他￥0.00"},
    AmountsCase{"thousands", {{"现金", "1234.5"}}, "应交金额:现金￥1,234.50;其他￥0.00"},
    AmountsCase{"only the exact word is cash", {{"现金 ", "5"}, {"其他", "7.125"}},
                "应交金额:现金￥0.00;其他￥12.13"},
    AmountsCase{"none", {}, "应交金额:现金￥0.00;其他￥0.00"}));

TEST(SettlementTexts, PaymentKindAndStateFollowTheDepositMarkAndThePayment)
{
    struct Case
    {
        const char *fph, *payment, *kind;
    };
    // Neither value decides alone: mark 1 means a closed deposit with 押金 and a settling charge
    // with 现金, but nothing special with 记帐. Pairs without a meaning of their own, such as a
    // deposit with an empty mark, fall back to 现金收费.
    for (const Case &c : {Case{"0", "押金", "收押金"}, Case{"1", "押金", "押金被冲"},
                          Case{"1", "现金", "结算押金"}, Case{"", "现金", "现金收费"},
                          Case{"", "记帐", "现金收费"}, Case{"1", "记帐", "现金收费"},
                          Case{"0", "现金", "现金收费"}, Case{"", "押金", "现金收费"}})
        EXPECT_EQ(PaymentKindText(QString::fromUtf8(c.fph), QString::fromUtf8(c.payment)),
                  QString::fromUtf8(c.kind))
            << c.fph << " " << c.payment;
    EXPECT_EQ(ChargeStateText(0), QStringLiteral("收费"));
    EXPECT_EQ(ChargeStateText(1), QStringLiteral("结算"));
    EXPECT_EQ(ChargeStateText(2), QStringLiteral("作废"));
    // A state outside 0 to 2 gives an empty text.
    EXPECT_EQ(ChargeStateText(3), QString());
}

// Each test gets its own database, data modules and scripted message boxes. The window is not made
// in SetUp, so a test can store its charges first.
class SettlementWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedOperator = OperatorCode;
        OperatorCode = QStringLiteral("2001");
        db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC) VALUES ('01', '西药费'), ('04', '检查费')"));
        // The last column points at the fee categories inserted above, which is where the category
        // names in the amounts grid come from.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DW, DJ, FYLB) VALUES "
                               "('1001', '阿莫西林胶囊', '盒', 12.5, '01'), ('4001', '心电图检查', '次', 25, '04')"));
    }
    void TearDown() override { OperatorCode = savedOperator; }

    // A charge with one line of 1001 and its amount of 01; CFID may repeat (after a purge).
    void charge(const QString &sfid, int cfid, const QString &cashier, const QString &payment, double fy,
                double ssfy, int state = 0, const QString &fph = QString(), const QString &name = QStringLiteral("张三"))
    {
        // Writes the charge, one line and one category amount, tied together by SFID. fy goes into
        // all three tables but ssfy only into the charge, so a test can let the amount due differ
        // from the fee, as with 30 and -70.
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, XB, YS, CZRY, RQ, SFFS, FY, SSFY, STATE, FPH) "
                               "VALUES (?, ?, ?, '男', '1001', ?, '2024-03-05 10:00:00', ?, ?, ?, ?, ?)"),
                {sfid, cfid, name, cashier, payment, fy, ssfy, state, fph});
        // The line's FY is the fy passed in, not 2 times 12.5, so the grids can be told apart by
        // the charge's own amount.
        db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY) VALUES (?, ?, '1001', 2, 12.5, ?)"),
                {cfid, sfid, fy});
        db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES (?, '01', ?)"), {sfid, fy});
    }
    // Four of the seven charges are open and belong to 2001: 30 + 20 = 50 in cash and 15 + 100 =
    // 115 otherwise. The last three each break one condition of the list, and their amounts would
    // show in the totals if they slipped in.
    void table()
    {
        charge("202403050001", 11, "2001", "现金", 30, 30);
        charge("202403050002", 12, "2001", "现金", 20, 20);
        charge("202403050003", 13, "2001", "记帐", 15, 15);
        charge("202403050004", 14, "2001", "押金", 100, 100, 0, "0", QStringLiteral("李四"));
        charge("202403050005", 15, "2002", "现金", 40, 40);  // another cashier
        charge("202403040009", 9, "2001", "现金", 50, 50, 1); // handed over
        charge("202403050006", 16, "2001", "现金", 60, 60, 2); // voided
    }
    void open()
    {
        window = std::make_unique<TFrm_sfjs>();
        window->show();
    }
    // The leading :: reaches the free helper; without it the name would find this member itself.
    template <class T> T *child(const char *name) const { return ::child<T>(*window, QLatin1String(name)); }
    void press(const char *button) { child<QPushButton>(button)->click(); }
    QString panel() const { return child<QLabel>("sjje")->text(); }
    DataSet &rows(const char *grid) const { return gridRows(*window, QLatin1String(grid)); }
    // Reads the display text through the grid's model, so the tests see formatted values such as
    // 30.00 and not the stored numbers. An empty grid gives an empty list.
    QStringList column(const char *grid, const char *field) const
    {
        QStringList values;
        DBGrid *g = child<DBGrid>(grid);
        const int c = g->findColumn(QLatin1String(field));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            values << g->model()->index(r, c).data(Qt::DisplayRole).toString();
        return values;
    }
    qlonglong scalar(const QString &sql) { return db.scalar(sql).toLongLong(); }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    QString savedOperator;
    // Declared last, so the window is destroyed first, while the database and the data modules it
    // works on still exist.
    std::unique_ptr<TFrm_sfjs> window;
};

} // namespace

TEST_F(SettlementWindowTest, OpensEmptyAndTheSummaryListsTheCashiersOpenChargesEndingOnTheLast)
{
    table();
    open();
    // The label's text before a summary is written with 应缴, while the computed text has 应交, so the
    // two states cannot be mistaken for each other.
    EXPECT_EQ(panel(), QStringLiteral("应缴金额:"));
    // Opening the window runs no query for the list; the data set becomes active only with the
    // summary.
    EXPECT_FALSE(rows("bsSkinDBGrid3").isActive());
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid2")->model()->rowCount(), 0);
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid1")->model()->rowCount(), 0);

    press("bsSkinButton1");
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥50.00;其他￥115.00"));
    EXPECT_EQ(column("bsSkinDBGrid3", "SFID"),
              (QStringList{"202403050001", "202403050002", "202403050003", "202403050004"}));
    // The FPH column shows the payment kind worked out from mark and payment, not the stored mark:
    // the deposit's 0 appears as 收押金.
    EXPECT_EQ(column("bsSkinDBGrid3", "FPH"), (QStringList{"现金收费", "现金收费", "现金收费", "收押金"}));
    EXPECT_EQ(column("bsSkinDBGrid3", "SSFY"), (QStringList{"30.00", "20.00", "15.00", "100.00"}));
    EXPECT_EQ(column("bsSkinDBGrid3", "RQ").value(0), QStringLiteral("2024-03-05 10:00:00"));
    DataSet &list = rows("bsSkinDBGrid3");
    // Record numbers count from 1, so 4 is the last of the four listed charges.
    EXPECT_EQ(list.recNo(), 4);
    EXPECT_EQ(list.fieldByName(u"CL_STATE").asString(), QStringLiteral("收费"));
    // The details are the last charge's.
    EXPECT_EQ(column("bsSkinDBGrid2", "FYMC"), QStringList{"西药费"});
    EXPECT_EQ(column("bsSkinDBGrid2", "FY"), QStringList{"100.00"});
    EXPECT_EQ(column("bsSkinDBGrid1", "MC"), QStringList{"阿莫西林胶囊"});
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), QStringList{"100.00"});
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(SettlementWindowTest, EachChargeShowsItsOwnAmountsAndLinesByChargeNumber)
{
    // Both charges carry prescription number 7. Details looked up by that number would also bring
    // in the old charge's line of 99; looked up by SFID they give just the 30 and the 25 added
    // below.
    charge("202403050001", 7, "2001", "现金", 30, 30);
    // A charge of before a purge with the same prescription number.
    charge("202401020001", 7, "2002", "现金", 99, 99, 1);
    db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY) VALUES (7, '202403050001', '4001', 1, 25, 25)"));
    db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES ('202403050001', '04', 25)"));
    charge("202403050002", 8, "2001", "现金", 20, 20);
    open();
    press("bsSkinButton1");
    DataSet &list = rows("bsSkinDBGrid3");
    // The summary leaves the list on its last charge, so the test has to go back before it reads
    // the first one's details.
    list.first();
    EXPECT_EQ(column("bsSkinDBGrid2", "FYMC"), (QStringList{"西药费", "检查费"}));
    EXPECT_EQ(column("bsSkinDBGrid1", "BM"), (QStringList{"1001", "4001"}));
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), (QStringList{"30.00", "25.00"}));
    // Moving the list is enough to refill the detail grids; no button is pressed in between.
    list.next();
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), QStringList{"20.00"});
}

TEST_F(SettlementWindowTest, ADepositClosedByACashChargeLowersTheCash)
{
    charge("202403050001", 1, "2001", "押金", 100, 100, 0, "1", QStringLiteral("李四"));
    // The fee of 30 is paid out of the deposit of 100, so the amount due is 30 - 100 = -70, money
    // given back.
    charge("202403050002", 2, "2001", "现金", 30, -70, 0, "1", QStringLiteral("李四"));
    open();
    press("bsSkinButton1");
    // Cash of -70 and other of 100 add up to 30, the fee that was really earned. The deposit still
    // counts in full although it has been closed.
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥-70.00;其他￥100.00"));
    EXPECT_EQ(column("bsSkinDBGrid3", "FPH"), (QStringList{"押金被冲", "结算押金"}));
    EXPECT_EQ(column("bsSkinDBGrid3", "SSFY"), (QStringList{"100.00", "-70.00"}));
}

TEST_F(SettlementWindowTest, PrintingWantsASummaryAndCharges)
{
    open();
    press("bsSkinButton3"); // before any summary: nothing
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.modals().isEmpty());

    // With no charges stored the summary still runs and sets both amounts to zero, which makes the
    // next print request answer with a message where the first one did nothing.
    press("bsSkinButton1");
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥0.00;其他￥0.00"));
    press("bsSkinButton3");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("没有结算金额，不能打印!"));
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::None);
    EXPECT_TRUE(messages.modals().isEmpty());
}

TEST_F(SettlementWindowTest, TheSheetListsEveryChargeWithItsPatientAndIsPreviewedTwice)
{
    table();
    open();
    press("bsSkinButton1");
    QList<QStringList> previews;
    // Stands in for the user at each preview: keeps the texts of the first page, then closes the
    // dialog. It keeps nothing for a dialog of another type, so the count of previews below also
    // checks the type.
    auto look = [&](QDialog &dialog) {
        if (auto *preview = qobject_cast<ReportPreview *>(&dialog))
            previews << preview->previewWidget()->report().texts(0);
        return int(QDialog::Rejected);
    };
    // Registered twice because printing opens two dialogs and each one uses up an answer.
    messages.onModal(look);
    messages.onModal(look);
    press("bsSkinButton3");
    ASSERT_EQ(messages.modals().size(), 2); // the stored row's preview, then the preview again
    ASSERT_EQ(previews.size(), 2);
    // The second preview has to show the same texts as the first, so the checks below on one of
    // them hold for both.
    EXPECT_EQ(previews[0], previews[1]);
    const QStringList &texts = previews[0];
    for (const char *sfid : {"202403050001", "202403050002", "202403050003", "202403050004"})
        EXPECT_TRUE(texts.contains(QLatin1String(sfid))) << sfid;
    EXPECT_FALSE(texts.contains(QStringLiteral("202403050005")));
    // The variables follow the printed row: the last row's patient is 李四.
    EXPECT_EQ(texts.count(QStringLiteral("张三")), 3);
    EXPECT_EQ(texts.count(QStringLiteral("李四")), 1);
    EXPECT_EQ(texts.count(QStringLiteral("男")), 4);
    // 30 + 20 + 15 + 100 = 165, cash and other payments together.
    EXPECT_TRUE(texts.contains(QStringLiteral("165.00"))); // the SSFY total
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    // The grids show the charge the sheet ended on.
    EXPECT_EQ(rows("bsSkinDBGrid3").recNo(), 4);
    EXPECT_EQ(column("bsSkinDBGrid2", "FY"), QStringList{"100.00"});
}

TEST_F(SettlementWindowTest, TheHandOverSettlesOnlyThisCashiersOpenChargesAlsoThoseSavedSinceTheSummary)
{
    table();
    open();
    press("bsSkinButton1");
    // The list on screen does not hold this charge, so settling it shows that the hand-over
    // selects by cashier and state in the database and not by the listed rows.
    charge("202403050007", 17, "2001", "现金", 5, 5); // saved after the summary
    press("bsSkinButton2");
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF WHERE CZRY = '2001' AND STATE = 0"), 0);
    // Four listed charges, the one saved since and the one handed over earlier make 6.
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF WHERE CZRY = '2001' AND STATE = 1"), 6);
    EXPECT_EQ(scalar("SELECT STATE FROM MZ_SF WHERE SFID = '202403050006'"), 2);
    EXPECT_EQ(scalar("SELECT STATE FROM MZ_SF WHERE SFID = '202403050005'"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_FY WHERE STATE <> 0"), 0); // amounts keep their state
    // The hand-over refreshes the label and the grids itself; no summary is pressed here.
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥0.00;其他￥0.00"));
    EXPECT_TRUE(rows("bsSkinDBGrid3").isEmpty());
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid1")->model()->rowCount(), 0);

    // A hand-over with nothing open changes nothing; a later charge is the next list.
    press("bsSkinButton2");
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF WHERE STATE = 1"), 6);
    charge("202403060001", 18, "2001", "记帐", 8, 8);
    press("bsSkinButton1");
    EXPECT_EQ(column("bsSkinDBGrid3", "SFID"), QStringList{"202403060001"});
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥0.00;其他￥8.00"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SettlementWindowTest, ARefusedHandOverIsSilentAndKeepsTheList)
{
    table();
    open();
    press("bsSkinButton1");
    // Makes every update of the charge table fail while reads still work, so only the hand-over is
    // refused.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON MZ_SF BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    press("bsSkinButton2");
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    // No charge may be settled on its own: all four remain open, and the list and the label keep
    // what the summary showed.
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF WHERE CZRY = '2001' AND STATE = 0"), 4);
    EXPECT_EQ(rows("bsSkinDBGrid3").recordCount(), 4);
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥50.00;其他￥115.00"));
}

TEST_F(SettlementWindowTest, TheHandOverWaitsForAnotherWriterAndSettlesWhatItCommitted)
{
    table();
    open();
    press("bsSkinButton1");
    // Another program saves a charge of this cashier and holds the write lock a moment.
    std::atomic<bool> writing{false};
    std::thread other([&] {
        {
            // A Qt database connection may be used only in the thread that created it, so the
            // second writer opens its own under a separate name. The inner block ends the
            // connection and its query before the name is removed, as Qt requires.
            QSqlDatabase second = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            second.setDatabaseName(db.databaseFile());
            EXPECT_TRUE(second.open());
            QSqlQuery q(second);
            // IMMEDIATE takes the write lock at once, so the hand-over meets it for the whole
            // pause and not just from the insert on.
            q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            q.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, CZRY, SFFS, SSFY, STATE) "
                                  "VALUES ('202403050099', 99, '2001', '现金', 1, 0)"));
            writing = true;
            QThread::msleep(300);
            q.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    });
    // Without this wait the button could be pressed before the lock is taken, and the hand-over
    // would finish without meeting another writer.
    while (!writing)
        QThread::msleep(5);
    // Blocks until the other thread commits after about 300 ms; the hand-over then also finds
    // charge 202403050099.
    press("bsSkinButton2");
    // The thread must have ended before its local variables go out of scope; a std::thread
    // destroyed while still joinable ends the program.
    other.join();
    EXPECT_EQ(scalar("SELECT count(*) FROM MZ_SF WHERE CZRY = '2001' AND STATE = 0"), 0);
    EXPECT_EQ(scalar("SELECT STATE FROM MZ_SF WHERE SFID = '202403050099'"), 1);
    EXPECT_EQ(panel(), QStringLiteral("应交金额:现金￥0.00;其他￥0.00"));
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(SettlementWindowTest, TheListAndHandOverUseTheCashierIndex)
{
    // Asks SQLite how it would run the list's own statement, with the cashier as its parameter,
    // and joins the steps into one text. Nothing is listed or changed.
    const QString plan = [&] {
        QStringList details;
        Query q(DM->ADOConnection1);
        q.setSql(QStringLiteral("EXPLAIN QUERY PLAN ") + SettlementListSql());
        q.setParams({QStringLiteral("2001")});
        q.open();
        for (q.first(); !q.eof(); q.next())
            details << q.fieldByName(u"detail").asString();
        return details.join(u'\n');
    }();
    // The plan names an index only where it uses it, so a change to the statement or the index
    // that brings back a full scan fails here and prints the plan.
    EXPECT_TRUE(plan.contains(QStringLiteral("MZ_SF_CZRY_STATE"))) << plan.toStdString();
}

TEST_F(SettlementWindowTest, TheActionsOpenTheSettlementAndTheStatistics)
{
    // The windows are opened by action name below, so the names have to be registered first.
    registerChargingWindows();
    // One answer for each window: both are modal, and each call returns only after its dialog has
    // been closed.
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("Actsfjs"), nullptr));
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("Actsftj"), nullptr));
    ASSERT_EQ(messages.modals().size(), 2);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("TFrm_sfjs"));
    EXPECT_EQ(messages.modals()[0].title, QStringLiteral("收费员收费结算"));
    EXPECT_EQ(messages.modals()[1].className, QStringLiteral("TForm_sftj"));
    EXPECT_EQ(messages.modals()[1].title, QStringLiteral("门诊收费统计"));
    // The global pointer to the settlement window is null again once the window has closed.
    EXPECT_EQ(Frm_sfjs, nullptr);
}
