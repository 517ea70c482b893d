// The charge statistics: which charges a period, doctor and payment count, the totals per invoice
// item and per charge item (both ways of reading the lines), the window's doctor list, footer,
// printout and the settlement button.
#include "ChargeStatistics.h"
#include "ChargeStatisticsWindow.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SettlementWindow.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A small clinic: two invoice items and three charge items; each charge has one amount row per
// invoice item and one line per item.
class StatisticsData
{
public:
    // D1 and D3 carry the same name on purpose, so a doctor chosen by name alone could not be told
    // apart. C1 is a cashier and must not turn up among the doctors.
    explicit StatisticsData(TestDatabase &db) : m_db(db)
    {
        db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC) VALUES ('01', '西药费'), ('04', '检查费')"));
        // The third code is stored as A01 in upper case; a test writes its lines as a01 to check
        // that case does not matter. There is no item 9999, which another test uses as an unknown
        // code.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DW, DJ, FYLB) VALUES "
                               "('1001', '阿莫西林胶囊', '盒', 10, '01'), ('A01', '板蓝根颗粒', '袋', 3, '01'), "
                               "('4001', '心电图检查', '次', 25, '04')"));
        db.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('D1', '王医生', '医生'), "
                               "('C1', '收费员甲', '收费员'), ('D2', '李医生', '医生'), ('D3', '王医生', '医生')"));
    }

    // A charge; lines are (code, quantity, amount); the amounts per invoice item follow them.
    void charge(const QString &sfid, int cfid, const QString &rq, const QString &payment = QStringLiteral("现金"),
                const QString &doctor = QStringLiteral("D1"), int state = 0,
                const std::vector<std::tuple<QString, double, double>> &lines = {{"1001", 2, 20}, {"4001", 1, 25}})
    {
        // The charge's own FY and SSFY stay 0, so totals taken from this row instead of the amount
        // rows and lines would show up at once.
        m_db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, YS, CZRY, RQ, SFFS, FY, SSFY, STATE) "
                                 "VALUES (?, ?, '张三', ?, 'C1', ?, ?, 0, 0, ?)"),
                  {sfid, cfid, doctor, rq, payment, state});
        QHash<QString, double> perItem;
        for (const auto &[code, quantity, amount] : lines) {
            // State 2 (voided) is handed down to the lines, while state 1 leaves them at 0. The
            // unit price is 0 too: quantity and amount are stored as given and need not agree with
            // it.
            m_db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY, STATE) VALUES (?, ?, ?, ?, 0, ?, ?)"),
                      {cfid, sfid, code, quantity, amount, state == 2 ? 2 : 0});
            // A code beginning with 4 goes to invoice item 04, anything else to 01. An unknown
            // code is no exception: {"9999", 1, 7} adds 7 to 01.
            const QString fylb = code.startsWith(u'4') ? QStringLiteral("04") : QStringLiteral("01");
            perItem[fylb] += amount;
        }
        // QHash has no fixed order, so the amount rows may be inserted in either order and the
        // expected texts must rely on the order of the totals themselves. With an empty list of
        // lines neither loop runs and the charge row stands alone.
        for (auto it = perItem.begin(); it != perItem.end(); ++it)
            m_db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES (?, ?, ?, ?)"),
                      {sfid, it.key(), it.value(), state == 2 ? 2 : 0});
    }

private:
    TestDatabase &m_db;
};

// One text for a whole result lets a comparison check values, order and number of rows together. A
// missing amount reads "-", which keeps it apart from 0, and no rows give an empty string.
QString totalsText(const std::vector<InvoiceItemTotal> &totals)
{
    QStringList parts;
    for (const InvoiceItemTotal &t : totals)
        parts << t.fylb + u' ' + t.mc + u' ' + (t.fy ? t.fy->toDecimalText() : QStringLiteral("-"));
    return parts.join(QStringLiteral("; "));
}

// An item without a unit leaves two spaces between name and quantity, which is also what
// GroupedItems writes through its coalesce.
QString totalsText(const std::vector<ChargeItemTotal> &totals)
{
    QStringList parts;
    for (const ChargeItemTotal &t : totals)
        parts << t.bm + u' ' + t.mc + u' ' + t.yldw + u' ' + (t.zl ? t.zl->toDecimalText() : QStringLiteral("-"))
                     + u' ' + (t.fy ? t.fy->toDecimalText() : QStringLiteral("-"));
    return parts.join(QStringLiteral("; "));
}

// The parameter is the way the lines are read. The expected texts do not depend on it, so the
// readings have to agree with each other in each test.
class ChargeTotalsTest : public ::testing::TestWithParam<LineReading>
{
protected:
    ChargeCondition march() const
    {
        ChargeCondition c;
        c.from = QDate(2024, 3, 1);
        c.to = QDate(2024, 3, 31);
        return c;
    }
    // A new selection is made on each call, so a test can change the data or the transaction and
    // ask again without seeing anything of the earlier selection.
    std::pair<QString, QString> totals(const ChargeCondition &condition)
    {
        ChargeSelection selection(DM->ADOConnection1, condition, GetParam());
        return {totalsText(selection.invoiceItemTotals()), totalsText(selection.chargeItemTotals())};
    }

    // More items than are named one by one: codes of up to eight bytes and longer ones, written
    // by the lines in another case; units shared by many items, and none. The item totals as
    // SQLite's grouping gives them.
    QString manyItems()
    {
        // Item 14, for example, becomes 'Long-Code-14' since 14 % 7 = 0, and has no unit since 14
        // % 3 = 2; item 8 becomes 'Xy8', also without a unit.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DW) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                               "SELECT i + 1 FROM n WHERE i < 2600) SELECT CASE WHEN i % 7 = 0 THEN 'Long-Code-' || i "
                               "ELSE 'Xy' || i END, '项目' || i, CASE i % 3 WHEN 0 THEN '盒' WHEN 1 THEN '袋' END FROM n"));
        // Only the charge row is written here; its lines follow from the SQL below, under the same
        // SFID and prescription number 1. No amount rows exist, so users of this data compare the
        // charge item totals alone.
        data.charge("202403050001", 1, "2024-03-05 09:00:00", "现金", "D1", 0, {});
        // rowid > 3 passes over the three items of StatisticsData, and every fifth rowid is left
        // without a line. Of the 2600 new items, rowids 4 to 2603, 520 fall out and 2080 get one
        // line each, with the rowid as amount so that a mix-up of two items shows.
        db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, DJ, FY, STATE) SELECT 1, '202403050001', "
                               "CASE WHEN rowid % 2 = 0 THEN lower(BM) ELSE upper(BM) END, 2, 0, rowid, 0 FROM ZD_YP "
                               "WHERE rowid > 3 AND rowid % 5 <> 0"));
        return db.scalar(GroupedItems).toString();
    }
    // It filters neither by period nor by state, so it is a valid expectation only while all lines
    // belong to one counted charge. The casts keep whole sums from being written as 2.0; the
    // amounts here are whole, so nothing is lost. The code comes from the lines, not from the item
    // table, and so keeps the case the line used.
    static inline const QString GroupedItems = QStringLiteral(
        "SELECT group_concat(t, '; ') FROM (SELECT A.BM || ' ' || B.MC || ' ' || coalesce(B.DW, '') || ' ' || "
        "CAST(A.ZL AS INTEGER) || ' ' || CAST(A.FY AS INTEGER) AS t FROM (SELECT BM, SUM(ZL) AS ZL, SUM(FY) AS FY "
        "FROM MZ_CF GROUP BY BM) A JOIN ZD_YP B ON A.BM = B.BM ORDER BY A.BM)");

    // The order matters: the database is there before the data module, and data keeps a reference
    // to db. Destruction runs the other way round.
    TestDatabase db;
    TDM dm;
    StatisticsData data{db};
};

} // namespace

// The two charges on the edges of March give 1 + 3 = 4 pieces and 10 + 30 = 40. Either neighbour
// would add 20 to 01 and bring in a row for 04.
TEST_P(ChargeTotalsTest, TheToDateCountsWholeAndTheNextDayNot)
{
    data.charge("202402290001", 1, "2024-02-29 23:59:59");
    data.charge("202403010001", 2, "2024-03-01 00:00:00", "现金", "D1", 0, {{"1001", 1, 10}});
    // State 1 counts just as state 0 does; only the voided state 2 is left out.
    data.charge("202403310001", 3, "2024-03-31 23:59:59", "现金", "D1", 1, {{"1001", 3, 30}});
    data.charge("202404010001", 4, "2024-04-01 00:00:00");
    EXPECT_EQ(totals(march()), std::make_pair(QStringLiteral("01 西药费 40"),
                                              QStringLiteral("1001 阿莫西林胶囊 盒 4 40")));
    // A period that ends before it begins selects nothing and raises no error.
    ChargeCondition backwards = march();
    std::swap(backwards.from, backwards.to);
    EXPECT_EQ(totals(backwards), std::make_pair(QString(), QString()));
}

TEST_P(ChargeTotalsTest, VoidedChargesAmountsAndLinesAndUnknownItemsAreLeftOut)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00");
    data.charge("202403050002", 2, "2024-03-05 10:00:00", "现金", "D1", 2); // voided
    data.charge("202403050003", 3, "2024-03-05 11:00:00", "现金", "D1", 0, {{"1001", 1, 10}, {"9999", 1, 7}});
    db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES ('202403050003', '99', 7)"));
    // A voided line and amount row of a charge that counts.
    db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, FY, STATE) VALUES (1, '202403050001', '1001', 5, 50, 2)"));
    db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES ('202403050001', '01', 50, 2)"));
    // Invoice item 01 is 20 from the first charge plus 17 from the third, where the 7 of code 9999
    // was booked under 01. The charge items show 20 + 10 = 30 for 1001, because the line of 9999
    // has no item to name it. The amount row of 99 drops out for the same reason.
    EXPECT_EQ(totals(march()),
              std::make_pair(QStringLiteral("01 西药费 37; 04 检查费 25"),
                             QStringLiteral("1001 阿莫西林胶囊 盒 3 30; 4001 心电图检查 次 1 25")));
}

TEST_P(ChargeTotalsTest, LinesBelongToTheirChargeNotToTheirPrescriptionNumber)
{
    // Prescription numbers start again after a purge: 7 is a charge of last year too.
    data.charge("202303050001", 7, "2023-03-05 09:00:00", "现金", "D1", 0, {{"1001", 9, 90}});
    // Both charges have prescription number 7. Lines joined by that number alone would give 10
    // pieces and 100 instead of 1 and 10.
    data.charge("202403050001", 7, "2024-03-05 09:00:00", "现金", "D1", 0, {{"1001", 1, 10}});
    EXPECT_EQ(totals(march()).second, QStringLiteral("1001 阿莫西林胶囊 盒 1 10"));
}

// The quantities 1, 2, 4 and 8 make each sum tell exactly which charges went into it: 15 is all
// four, 3 is the first two, which are D1's.
TEST_P(ChargeTotalsTest, PaymentAndDoctorSelectExactlyTheirCharges)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00", "现金", "D1", 0, {{"1001", 1, 10}});
    data.charge("202403050002", 2, "2024-03-05 09:10:00", "记帐", "D1", 0, {{"1001", 2, 20}});
    data.charge("202403050003", 3, "2024-03-05 09:20:00", "押金", "D2", 0, {{"1001", 4, 40}});
    data.charge("202403050004", 4, "2024-03-05 09:30:00", "其他", "D2", 0, {{"1001", 8, 80}});
    struct Case
    {
        const char *payment;
        const char *doctor;
        const char *lines;
    };
    // An empty payment sets no limit, and a null doctor leaves the doctor's condition unset. The
    // last case has to be empty because the one charge paid as 其他 belongs to D2: both conditions
    // must hold together.
    for (const Case &c : {Case{"", nullptr, "1001 阿莫西林胶囊 盒 15 150"},
                          Case{"现金", nullptr, "1001 阿莫西林胶囊 盒 1 10"},
                          Case{"其他", nullptr, "1001 阿莫西林胶囊 盒 8 80"},
                          Case{"", "D1", "1001 阿莫西林胶囊 盒 3 30"},
                          Case{"其他", "D1", ""}}) {
        ChargeCondition condition = march();
        condition.payment = QString::fromUtf8(c.payment);
        if (c.doctor)
            condition.doctorCode = QString::fromUtf8(c.doctor);
        EXPECT_EQ(totals(condition).second, QString::fromUtf8(c.lines)) << c.payment << " " << (c.doctor ? c.doctor : "-");
    }
}

// a01 and A01 merge into 1 + 2 = 3 pieces and 3 + 6 = 9. The merged row sorts behind the digits
// although its line was written first, and 0.5 and 5.0001 come through unrounded.
TEST_P(ChargeTotalsTest, CodesAreOneItemWithoutRegardToCaseAndComeInTheirOrder)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00", "现金", "D1", 0,
                {{"a01", 1, 3}, {"4001", 1, 25}, {"A01", 2, 6}, {"1001", 0.5, 5.0001}});
    EXPECT_EQ(totals(march()).second,
              QStringLiteral("1001 阿莫西林胶囊 盒 0.5 5.0001; 4001 心电图检查 次 1 25; a01 板蓝根颗粒 袋 3 9"));
}

TEST_P(ChargeTotalsTest, ManyItemsAreNamedFromOneReadingOfAllItemsAsTheGroupingNamesThem)
{
    const QString expected = manyItems();
    // Guards the test data: 2080 items give 2079 separators. With few items the comparison below
    // could pass without reaching the case this test is about.
    ASSERT_GT(expected.count(u';'), 2000);
    EXPECT_EQ(totals(march()).second, expected);
}

TEST_P(ChargeTotalsTest, ManyItemsInsideATransactionOfTheConnectionAreNamedAsItSeesThem)
{
    // The names are read apart from the lines only where nothing uncommitted is to be seen.
    const QString committed = manyItems();
    Connection &connection = DM->ADOConnection1;
    // The names are changed on the statistics' own connection and left uncommitted, so a reading
    // through another connection would still find the old ones.
    connection.beginTransaction();
    QSqlQuery query(connection.database());
    ASSERT_TRUE(query.exec(QStringLiteral("UPDATE ZD_YP SET MC = MC || '新' WHERE rowid % 3 = 0")));
    ASSERT_TRUE(query.exec(GroupedItems) && query.next());
    const QString uncommitted = query.value(0).toString();
    // Ends the open SELECT before the same connection is used for the totals and then rolled back.
    query.finish();
    // If no name had changed, the old and the new text would be equal and the next check would
    // prove nothing.
    ASSERT_TRUE(uncommitted.contains(u'新'));
    EXPECT_EQ(totals(march()).second, uncommitted);
    connection.rollback();
    // After the rollback the old names must be back, which shows that none read inside the
    // transaction were kept.
    EXPECT_EQ(totals(march()).second, committed);
}

TEST_P(ChargeTotalsTest, ManyItemsWithoutTheirTableAreRefusedAsTheConnectionTellsIt)
{
    // The second connection is refused too; the statistics' own connection tells the refusal.
    manyItems();
    db.exec(QStringLiteral("ALTER TABLE ZD_YP RENAME TO ZD_YP_GONE"));
    ChargeSelection selection(DM->ADOConnection1, march(), GetParam());
    // The selection is made outside the try, so the refusal is expected from reading the totals
    // and not from the constructor. An exception of another type is not caught here and fails the
    // test.
    try {
        selection.chargeItemTotals();
        ADD_FAILURE() << "no refusal";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.databaseText().contains(QStringLiteral("ZD_YP"))) << e.databaseText().toStdString();
    }
}

// The eight tests above run once per reading, 32 runs in all. A new reading is tested only once it
// is listed here.
INSTANTIATE_TEST_SUITE_P(Readings, ChargeTotalsTest,
                         ::testing::Values(LineReading::ByCharge, LineReading::AllLines, LineReading::NumberRange,
                                           LineReading::Chosen));

TEST(ChargeStatisticsTexts, DatesAndPeriod)
{
    EXPECT_EQ(StatementDateText(QDate(2024, 3, 5)), QStringLiteral("2024-03-05 00:00:00"));
    EXPECT_EQ(StatisticsPeriodText(QDate(2024, 3, 1), QDate(2024, 3, 31)), QStringLiteral("从2024-03-01到2024-03-31"));
}

namespace {

// The window is not made by SetUp but by open(), so that a test can first write charges or change
// the operator's rights.
class ChargeStatisticsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Rights and operator are globals that outlive the test; they are saved before being set
        // and put back in TearDown, so that later tests do not inherit them.
        savedRights = OperatorRights;
        savedOperator = OperatorCode;
        OperatorCode = QStringLiteral("C1");
        // Bits 3 and 4 together allow the settlement from this window; with bit 4 alone its button
        // is disabled, as the last test checks.
        OperatorRights = SetRightBit(SetRightBit(0, 3, 1), 4, 1);
    }
    void TearDown() override
    {
        OperatorRights = savedRights;
        OperatorCode = savedOperator;
    }
    void open()
    {
        window = std::make_unique<TForm_sftj>();
        window->show(); // FormShow
    }
    // The leading :: is needed, since inside the class the plain name would find this member
    // itself.
    template <class T> T *child(const char *name) const { return ::child<T>(*window, QLatin1String(name)); }
    void press(const char *button) { child<QPushButton>(button)->click(); }
    // Sets the two date fields without running a query; the printing test relies on the grids
    // staying as they were until the query button is pressed.
    void period(QDate from, QDate to)
    {
        child<QDateEdit>("bsSkinDateEdit1")->setDate(from);
        child<QDateEdit>("bsSkinDateEdit2")->setDate(to);
    }
    // Compares what the grid displays, formatted as the user sees it ("30.00"), not the stored
    // value. The column is looked up by field, so its position does not matter.
    QStringList column(const char *grid, const char *field) const
    {
        QStringList values;
        DBGrid *g = child<DBGrid>(grid);
        const int c = g->findColumn(QLatin1String(field));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            values << g->model()->index(r, c).data(Qt::DisplayRole).toString();
        return values;
    }

    // The window is declared last and therefore destroyed first, while the messages, data modules
    // and database it may use still exist.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    StatisticsData data{db};
    std::int32_t savedRights = 0;
    QString savedOperator;
    std::unique_ptr<TForm_sftj> window;
};

} // namespace

TEST_F(ChargeStatisticsWindowTest, OpensOnTheCurrentMonthWithTheDoctorsAfterAll)
{
    open();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(child<QDateEdit>("bsSkinDateEdit1")->date(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(child<QDateEdit>("bsSkinDateEdit2")->date(), QDate(today.year(), today.month(), today.daysInMonth()));
    auto *doctors = child<QComboBox>("bsSkinComboBox1");
    QStringList entries;
    for (int i = 0; i < doctors->count(); ++i)
        entries << doctors->itemText(i);
    // The doctors follow 全部 in the order of their codes D1, D2, D3. The two of the same name keep
    // an entry each, and the cashier C1 is absent.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("全部"), QStringLiteral("王医生"), QStringLiteral("李医生"),
                                    QStringLiteral("王医生")}));
    EXPECT_EQ(doctors->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(child<QComboBox>("bsSkinDBComboBox1")->currentText(), QStringLiteral("全部"));
    // Both grids are empty because opening the window runs no query; that takes the button.
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid1")->model()->rowCount(), 0);
}

TEST_F(ChargeStatisticsWindowTest, EachDoctorEntrySelectsItsOwnCodeAndTheFooterTotalsTheItems)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00", "现金", "D1", 0, {{"1001", 1, 10}});
    data.charge("202403050002", 2, "2024-03-05 09:10:00", "现金", "D3", 0, {{"1001", 2, 20}, {"4001", 1, 1234.5}});
    open();
    period(QDate(2024, 3, 1), QDate(2024, 3, 31));
    press("bsSkinButton1");
    // With 全部 selected the charges of D1 and D3 are added: 10 + 20 = 30 for 01 and 1234.5 for 04,
    // hence 1264.50 in the footer.
    EXPECT_EQ(column("bsSkinDBGrid3", "MC"), (QStringList{QStringLiteral("西药费"), QStringLiteral("检查费")}));
    EXPECT_EQ(column("bsSkinDBGrid3", "FY"), (QStringList{QStringLiteral("30.00"), QStringLiteral("1234.50")}));
    auto *costs = child<DBGrid>("bsSkinDBGrid3");
    EXPECT_EQ(costs->footerText(0), QStringLiteral("名称"));
    EXPECT_EQ(costs->footerText(1), QStringLiteral("1264.50")); // the amounts' own "##0.00"
    EXPECT_EQ(column("bsSkinDBGrid1", "ZL"), (QStringList{QStringLiteral("3.00"), QStringLiteral("1.00")}));

    child<QComboBox>("bsSkinComboBox1")->setCurrentIndex(3); // the second 王医生, D3
    press("bsSkinButton1");
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), (QStringList{QStringLiteral("20.00"), QStringLiteral("1234.50")}));
    child<QComboBox>("bsSkinComboBox1")->setCurrentIndex(1); // D1
    press("bsSkinButton1");
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), QStringList{QStringLiteral("10.00")});
    EXPECT_EQ(costs->footerText(1), QStringLiteral("10.00"));
    // A query that finds nothing must clear the rows of the one before, and does so without an
    // error box.
    child<QComboBox>("bsSkinComboBox1")->setCurrentIndex(2); // D2: no charges
    press("bsSkinButton1");
    EXPECT_EQ(costs->model()->rowCount(), 0);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(ChargeStatisticsWindowTest, OtherSelectsOnlyTheLiteralPayment)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00", "记帐", "D1", 0, {{"1001", 1, 10}});
    data.charge("202403050002", 2, "2024-03-05 09:10:00", "其他", "D1", 0, {{"1001", 2, 20}});
    open();
    period(QDate(2024, 3, 1), QDate(2024, 3, 31));
    // The result tells which entry this is: 20.00 is the charge paid as 其他. Were it to mean all
    // remaining payments, the 10 paid as 记帐 would be added and the grid would show 30.00.
    child<QComboBox>("bsSkinDBComboBox1")->setCurrentIndex(2);
    press("bsSkinButton1");
    EXPECT_EQ(column("bsSkinDBGrid1", "FY"), QStringList{QStringLiteral("20.00")});
}

TEST_F(ChargeStatisticsWindowTest, PrintsTheLastQueryWithItsPeriodAndDoctor)
{
    // A template of the statistics' own words: the period, the doctor and the item rows.
    const QByteArray tpl = R"(<?xml version="1.0" encoding="UTF-8"?>
<brelvin-report version="1" name="t">
 <page width="210" height="297" orientation="portrait" paper="9" margin-left="10" margin-top="10" margin-right="10" margin-bottom="10"/>
 <band type="title" height="10" dataset="" group-field="">
  <text name="RQ" x="0" y="0" width="90" height="8">["RQ"]</text>
  <text name="YS" x="90" y="0" width="90" height="8">["YS"]</text>
 </band>
 <band type="master-data" height="8" dataset="cdscf" group-field="">
  <text name="MC" x="0" y="0" width="90" height="8">[cdscf."MC"]</text>
  <text name="FY" x="90" y="0" width="40" height="8" format="#,##0.00">[cdscf."FY"]</text>
 </band>
</brelvin-report>)";
    // Puts the test's template in place of the stored one, so that the printed texts depend on
    // nothing but the words defined above.
    db.exec(QStringLiteral("UPDATE ZDBB SET BBNR = ?, STATE = 1 WHERE BBFile = 'MZBB.rmf'"), {tpl});
    data.charge("202403050001", 1, "2024-03-05 09:00:00", "现金", "D1", 0, {{"1001", 1, 10}, {"4001", 1, 25}});
    open();
    press("bsSkinButton3"); // before the first query: nothing
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());

    period(QDate(2024, 3, 1), QDate(2024, 3, 31));
    child<QComboBox>("bsSkinComboBox1")->setCurrentIndex(1);
    press("bsSkinButton1");
    // Changed without a new query: the printout still tells what was counted.
    period(QDate(2024, 5, 1), QDate(2024, 5, 31));
    child<QComboBox>("bsSkinComboBox1")->setCurrentIndex(0);
    QStringList texts;
    // The handler stands in for the user while the preview is open. The texts are copied out
    // there, because the dialog need not exist any more once the click returns.
    messages.onModal([&](QDialog &dialog) {
        if (auto *preview = qobject_cast<ReportPreview *>(&dialog))
            texts = preview->previewWidget()->report().texts(0);
        return int(QDialog::Rejected);
    });
    press("bsSkinButton3");
    ASSERT_EQ(messages.modals().size(), 1);
    // The title comes first, then name and amount for each charge item. Period and doctor are
    // those of the query, although the fields now say May and 全部.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("从2024-03-01到2024-03-31"), QStringLiteral("王医生"),
                                  QStringLiteral("阿莫西林胶囊"), QStringLiteral("10.00"),
                                  QStringLiteral("心电图检查"), QStringLiteral("25.00")}));
}

TEST_F(ChargeStatisticsWindowTest, ARefusedReadEmptiesItsOwnGrid)
{
    data.charge("202403050001", 1, "2024-03-05 09:00:00");
    open();
    period(QDate(2024, 3, 1), QDate(2024, 3, 31));
    press("bsSkinButton1");
    // Makes sure there are rows to lose; otherwise the later checks for kept and emptied grids
    // would mean nothing.
    ASSERT_EQ(column("bsSkinDBGrid1", "BM").size(), 2);

    // Renaming the table makes the read of the invoice items fail, while the charge items can
    // still be read.
    db.exec(QStringLiteral("ALTER TABLE ZD_FYLB RENAME TO ZD_FYLB_GONE"));
    press("bsSkinButton1");
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes()[0].contains(QStringLiteral("ZD_FYLB"))) << messages.errorBoxes()[0].toStdString();
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 0);
    EXPECT_EQ(column("bsSkinDBGrid1", "BM").size(), 2); // the charge items keep their rows

    db.exec(QStringLiteral("ALTER TABLE ZD_FYLB_GONE RENAME TO ZD_FYLB"));
    db.exec(QStringLiteral("ALTER TABLE ZD_YP RENAME TO ZD_YP_GONE"));
    press("bsSkinButton1");
    // The count includes the box of the first refusal, so this query added exactly one. The two
    // reads fail independently: the invoice items fill again with 01 and 04 while the charge items
    // are emptied.
    EXPECT_EQ(messages.errorBoxes().size(), 2);
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid3")->model()->rowCount(), 2);
    EXPECT_EQ(child<DBGrid>("bsSkinDBGrid1")->model()->rowCount(), 0);
    press("bsSkinButton3"); // nothing to print
    EXPECT_TRUE(messages.modals().isEmpty());
}

TEST_F(ChargeStatisticsWindowTest, TheSettlementOpensOnlyForWhoMaySettle)
{
    OperatorRights = SetRightBit(0, 4, 1); // statistics without settlement
    open();
    EXPECT_FALSE(child<QPushButton>("bsSkinButton2")->isEnabled());
    // The first window goes before the rights change, so the second one is opened afresh under the
    // new rights.
    window.reset();

    OperatorRights = SetRightBit(SetRightBit(0, 3, 1), 4, 1);
    open();
    auto *button = child<QPushButton>("bsSkinButton2");
    ASSERT_TRUE(button->isEnabled());
    QObject *owner = nullptr;
    // Frm_sfjs points to the dialog only while it runs, so it is compared inside the handler and
    // must be null again after the click. The count of modals below proves that the handler ran at
    // all.
    messages.onModal([&](QDialog &dialog) {
        owner = dialog.parent();
        EXPECT_EQ(Frm_sfjs, &dialog);
        return int(QDialog::Rejected);
    });
    button->click();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("TFrm_sfjs"));
    EXPECT_EQ(owner, window.get());
    EXPECT_EQ(Frm_sfjs, nullptr);
}
