// The statements of the doctor statistics, the daily doctor report and the contract-unit
// statistics: the period's bounds, what is summed and what is left out, the patient count, the
// doctor filter, the day list and its transaction.
#include "ChargingDataModule.h"
#include "Connection.h"
#include "DoctorStatistics.h"
#include "Query.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

struct Amount
{
    const char *fylb;
    double fy;
};
struct Line
{
    const char *bm;
    double fy;
};

// Small dictionaries: two invoice items, two statistics items, items with and without a
// statistics item, two doctors and a cashier.
class StatisticsData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(s("INSERT INTO ZD_FYLB (BM, MC) VALUES ('01', '西药费'), ('02', '检查费')"));
        db.exec(s("INSERT INTO ZD_TJXM (BM, MC) VALUES ('T1', '抗感染药'), ('T2', '检查检验')"));
        db.exec(s("INSERT INTO ZD_YP (BM, MC, FYLB, TJLB) VALUES ('Y1', '阿莫西林', '01', 'T1'), "
                  "('Y2', '血常规', '02', 'T2'), ('Y3', '无统计项目', '01', NULL), ('Y4', '统计项目已删', '01', 'TX')"));
        db.exec(s("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('D1', '王医生', '医生'), ('D2', '李医生', '医生'), "
                  "('C1', '赵收费', '收费员')"));
    }

    // One charge: its header (with an amount of its own that no statistic may use), its amounts
    // per invoice item and its lines.
    void charge(const QString &rq, const QString &ys, const QString &xm, const std::vector<Amount> &amounts,
                const std::vector<Line> &lines, int state = 0, const QVariant &htdw = QVariant())
    {
        const QString sfid = QStringLiteral("S%1").arg(++m_charges, 4, 10, QChar(u'0'));
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, RQ, YS, XM, STATE, HTDW, FY) VALUES (?, ?, ?, ?, ?, ?, 999)"),
                {sfid, rq, ys, xm, state, htdw});
        for (const Amount &a : amounts)
            db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES (?, ?, ?)"),
                    {sfid, QString::fromLatin1(a.fylb), a.fy});
        for (const Line &l : lines)
            db.exec(QStringLiteral("INSERT INTO MZ_CF (SFID, BM, FY) VALUES (?, ?, ?)"),
                    {sfid, QString::fromLatin1(l.bm), l.fy});
    }

    // The rows of a statistic as "group|item name|item code=amount" (group: RY, the units' YS),
    // sorted.
    QStringList rows(Statistic statistic, QDate from, QDate to, const std::optional<QString> &doctor = {})
    {
        Query q(DM->ADOConnection1);
        if (statistic == Statistic::DailyDoctorReport) {
            Query days(DM->ADOConnection1);
            RunDailyReport(DM->ADOConnection1, days, q, from, to, doctor);
        } else {
            OpenStatisticRows(q, statistic, from, to, doctor);
        }
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            const Field &ry = q.findField(u"RY") ? q.fieldByName(u"RY") : q.fieldByName(u"YS");
            const QString group = ry.dataType() == FieldType::DateTime
                                      ? ry.asDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                      : ry.asString();
            out << group + u'|' + q.fieldByName(u"MC").asString() + u'|' + q.fieldByName(u"BM").asString() + u'='
                       + q.fieldByName(u"FY").asMoney().toDecimalText();
        }
        out.sort();
        return out;
    }
    QStringList days()
    {
        QStringList out;
        Query q(DM->ADOConnection1);
        q.setSql(QStringLiteral("SELECT RQ FROM TmpRQ ORDER BY ID"));
        q.open();
        for (q.first(); !q.eof(); q.next())
            out << q.fieldByName(u"RQ").asString();
        return out;
    }

    TestDatabase db;
    TDM dm;
    int m_charges = 0;
    const QDate june1{2024, 6, 1}, june30{2024, 6, 30};
};

// The period is the charge's date and time BETWEEN the first instants of the two dates: the
// to date counts only at 00:00:00, in every statistic.
struct BoundCase
{
    Statistic statistic;
    const char *rq;
    bool counted;
};

void PrintTo(const BoundCase &c, std::ostream *os)
{
    *os << "statistic " << int(c.statistic) << " at " << c.rq;
}

class PeriodBounds : public StatisticsData, public ::testing::WithParamInterface<BoundCase>
{
};

TEST_P(PeriodBounds, FromTheFirstInstantOfTheFromDateToTheFirstInstantOfTheToDate)
{
    const BoundCase &c = GetParam();
    charge(QString::fromLatin1(c.rq), QStringLiteral("D1"), s("张三"), {{"01", 10}}, {{"Y1", 10}},
           0, s("江州机械厂"));
    EXPECT_EQ(rows(c.statistic, june1, june30).size(), c.counted ? 1 : 0) << c.rq;
}

const Statistic kAll[] = {Statistic::DoctorIncome, Statistic::OwnItemDoctorIncome, Statistic::PrescriptionAnalysis,
                          Statistic::OwnItemPrescriptionAnalysis, Statistic::DailyDoctorReport,
                          Statistic::ContractUnits};

std::vector<BoundCase> boundCases()
{
    std::vector<BoundCase> out;
    for (Statistic st : kAll)
        for (const auto &[rq, counted] : {std::pair{"2024-05-31 23:59:59", false}, std::pair{"2024-06-01 00:00:00", true},
                                          std::pair{"2024-06-15 12:30:00", true}, std::pair{"2024-06-30 00:00:00", true},
                                          std::pair{"2024-06-30 00:00:01", false}})
            out.push_back({st, rq, counted});
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllStatistics, PeriodBounds, ::testing::ValuesIn(boundCases()));

TEST_F(StatisticsData, TodayToTomorrowHoldsAllOfTodayAndTheFirstInstantOfTomorrow)
{
    const QDate today(2024, 3, 5);
    charge(QStringLiteral("2024-03-05 00:00:00"), QStringLiteral("D1"), s("甲"), {{"01", 1}}, {});
    charge(QStringLiteral("2024-03-05 23:59:59"), QStringLiteral("D1"), s("乙"), {{"01", 2}}, {});
    charge(QStringLiteral("2024-03-06 00:00:00"), QStringLiteral("D1"), s("丙"), {{"01", 4}}, {});
    charge(QStringLiteral("2024-03-06 00:00:01"), QStringLiteral("D1"), s("丁"), {{"01", 8}}, {});
    EXPECT_EQ(rows(Statistic::DoctorIncome, today, today.addDays(1)), QStringList{s("王医生|西药费|01=7")});
    // A to date before the from date gives nothing.
    EXPECT_TRUE(rows(Statistic::DoctorIncome, today.addDays(1), today).isEmpty());
}

TEST_F(StatisticsData, DoctorIncomeSumsTheAmountRowsOfEachDoctorPerItem)
{
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("张三"), {{"01", 10.25}, {"02", 30}}, {{"Y1", 10.25}, {"Y2", 30}});
    charge(day, QStringLiteral("D1"), s("李四"), {{"01", 5}}, {{"Y1", 4}, {"Y3", 1}}, 1); // settled counts
    charge(day, QStringLiteral("D2"), s("王五"), {{"01", 7}}, {{"Y1", 3}, {"Y4", 4}});
    charge(day, QStringLiteral("D2"), s("王五"), {{"01", 100}}, {{"Y1", 100}}, 2);         // voided
    charge(day, QStringLiteral("C1"), s("赵六"), {{"01", 1}}, {{"Y1", 1}});                // not a doctor: still staff
    charge(day, QString(), s("孙七"), {{"01", 2}}, {{"Y1", 2}});                          // no doctor
    charge(day, QStringLiteral("X9"), s("周八"), {{"01", 3}}, {{"Y1", 3}});                // not in ZD_RY
    charge(day, QStringLiteral("D2"), s("吴九"), {{"99", 50}}, {{"Y9", 50}});              // items missing
    EXPECT_EQ(rows(Statistic::DoctorIncome, june1, june30),
              (QStringList{s("李医生|西药费|01=7"), s("王医生|检查费|02=30"), s("王医生|西药费|01=15.25"),
                           s("赵收费|西药费|01=1")}));
    // By statistics item the lines count; items without one, or with one that is gone, drop out.
    EXPECT_EQ(rows(Statistic::OwnItemDoctorIncome, june1, june30),
              (QStringList{s("李医生|抗感染药|T1=3"), s("王医生|抗感染药|T1=14.25"), s("王医生|检查检验|T2=30"),
                           s("赵收费|抗感染药|T1=1")}));
}

TEST_F(StatisticsData, PrescriptionAnalysisGroupsByPatientNameAndCountsDistinctNames)
{
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("张三"), {{"01", 10}}, {{"Y1", 10}});
    charge(day, QStringLiteral("D2"), s("张三"), {{"01", 5}, {"02", 8}}, {{"Y1", 5}, {"Y2", 8}}); // same name
    charge(day, QStringLiteral("D1"), s("李四"), {{"02", 20}}, {{"Y2", 20}});
    charge(day, QStringLiteral("D1"), s("李四"), {{"02", 1}}, {{"Y2", 1}});                      // once more
    charge(day, QStringLiteral("D1"), s("王五"), {}, {{"Y1", 6}});                               // no amount rows
    charge(day, QStringLiteral("D1"), s("赵六"), {{"01", 9}}, {{"Y1", 9}}, 2);                   // voided
    EXPECT_EQ(rows(Statistic::PrescriptionAnalysis, june1, june30),
              (QStringList{s("张三|检查费|02=8"), s("张三|西药费|01=15"), s("李四|检查费|02=21")}));
    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30),
              (QStringList{s("张三|抗感染药|T1=15"), s("张三|检查检验|T2=8"), s("李四|检查检验|T2=21"),
                           s("王五|抗感染药|T1=6")}));
    // The count reads MZ_FY: the charge without amount rows is no patient, in both members.
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, std::nullopt), 2);
    // One doctor: only the charges of that doctor's code.
    EXPECT_EQ(rows(Statistic::PrescriptionAnalysis, june1, june30, QStringLiteral("D2")),
              (QStringList{s("张三|检查费|02=8"), s("张三|西药费|01=5")}));
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, QStringLiteral("D2")), 1);
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, QStringLiteral("D1")), 2);
}

TEST_F(StatisticsData, AnEmptyDoctorCodeSelectsTheChargesWithoutADoctor)
{
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("张三"), {{"01", 10}}, {{"Y1", 10}});
    charge(day, QStringLiteral(""), s("李四"), {{"01", 3}}, {{"Y1", 3}});
    EXPECT_EQ(rows(Statistic::PrescriptionAnalysis, june1, june30, QStringLiteral("")), QStringList{s("李四|西药费|01=3")});
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, QStringLiteral("")), 1);
}

TEST_F(StatisticsData, ContractUnitsAreGroupedByTheNameStoredInTheCharge)
{
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("甲"), {{"01", 10}}, {}, 0, s("江州机械厂"));
    charge(day, QStringLiteral("D1"), s("乙"), {{"01", 1}, {"02", 2}}, {}, 0, QVariant());     // no unit
    charge(day, QStringLiteral("D1"), s("丙"), {{"02", 4}}, {}, 0, QString());                 // no unit either
    // The unit renamed afterwards: later charges hold the new name.
    charge(day, QStringLiteral("D1"), s("丁"), {{"01", 20}}, {}, 0, s("江州重工"));
    charge(day, QStringLiteral("D1"), s("戊"), {{"01", 99}}, {}, 2, s("江州重工"));             // voided
    Query q(DM->ADOConnection1);
    OpenStatisticRows(q, Statistic::ContractUnits, june1, june30, std::nullopt);
    std::map<QString, Money> perUnit;
    for (q.first(); !q.eof(); q.next())
        perUnit[q.fieldByName(u"YS").asString()] += q.fieldByName(u"FY").asMoney();
    EXPECT_EQ(perUnit, (std::map<QString, Money>{{QString(), Money::fromYuan(7)},
                                                 {s("江州机械厂"), Money::fromYuan(10)},
                                                 {s("江州重工"), Money::fromYuan(20)}}));
}

TEST_F(StatisticsData, TheDayListHoldsEveryDayOfTheRangeBothEndsIncluded)
{
    Query tmp(DM->ADOConnection1);
    FillDateTable(tmp, june1, june30);
    const QStringList june = days();
    ASSERT_EQ(june.size(), 30);
    EXPECT_EQ(june.first(), QStringLiteral("2024-06-01 00:00:00"));
    EXPECT_EQ(june[14], QStringLiteral("2024-06-15 00:00:00"));
    EXPECT_EQ(june.last(), QStringLiteral("2024-06-30 00:00:00"));
    // Each run starts afresh; a to date before the from date leaves it empty.
    FillDateTable(tmp, QDate(2024, 2, 28), QDate(2024, 3, 1));
    EXPECT_EQ(days(), (QStringList{QStringLiteral("2024-02-28 00:00:00"), QStringLiteral("2024-02-29 00:00:00"),
                                   QStringLiteral("2024-03-01 00:00:00")}));
    FillDateTable(tmp, june30, june1);
    EXPECT_TRUE(days().isEmpty());
}

TEST_F(StatisticsData, TheDailyReportListsTheDaysWithChargesInDayOrder)
{
    charge(QStringLiteral("2024-06-03 08:00:00"), QStringLiteral("D1"), s("甲"), {}, {{"Y1", 1.5}, {"Y2", 2}});
    charge(QStringLiteral("2024-06-03 17:00:00"), QStringLiteral("D2"), s("乙"), {}, {{"Y1", 1}, {"Y3", 9}, {"Y4", 9}});
    charge(QStringLiteral("2024-06-01 09:00:00"), QStringLiteral("D1"), s("丙"), {}, {{"Y2", 4}});
    charge(QStringLiteral("2024-06-01 09:30:00"), QStringLiteral("D1"), s("丁"), {}, {{"Y2", 40}}, 2); // voided
    Query days(DM->ADOConnection1), q(DM->ADOConnection1);
    RunDailyReport(DM->ADOConnection1, days, q, june1, QDate(2024, 6, 4), std::nullopt);
    EXPECT_EQ(this->days().size(), 4); // the 2nd and the 4th have no charges: no rows
    QStringList got;
    for (q.first(); !q.eof(); q.next())
        got << q.fieldByName(u"RY").asDateTime().toString(QStringLiteral("MM-dd")) + u' '
                   + q.fieldByName(u"BM").asString() + u'=' + q.fieldByName(u"FY").asMoney().toDecimalText();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], QStringLiteral("06-01 T2=4"));
    // The two items of one day in either order, after the earlier day.
    QStringList sameDay{got[1], got[2]};
    sameDay.sort();
    EXPECT_EQ(sameDay, (QStringList{QStringLiteral("06-03 T1=2.5"), QStringLiteral("06-03 T2=2")}));
    EXPECT_FALSE(DM->ADOConnection1.inTransaction());
    // One doctor.
    EXPECT_EQ(rows(Statistic::DailyDoctorReport, june1, june30, QStringLiteral("D2")),
              QStringList{s("2024-06-03|抗感染药|T1=1")});
}

TEST_F(StatisticsData, AFailedDailyReportKeepsTheDaysOfTheLastRun)
{
    Query days(DM->ADOConnection1), q(DM->ADOConnection1);
    RunDailyReport(DM->ADOConnection1, days, q, june1, QDate(2024, 6, 2), std::nullopt);
    db.exec(QStringLiteral("DROP TABLE ZD_TJXM"));
    EXPECT_THROW(RunDailyReport(DM->ADOConnection1, days, q, june1, june30, std::nullopt), DatabaseError);
    EXPECT_FALSE(DM->ADOConnection1.inTransaction());
    EXPECT_EQ(this->days(), (QStringList{QStringLiteral("2024-06-01 00:00:00"), QStringLiteral("2024-06-02 00:00:00")}));
}

// The count read with the analysis's rows serves only while nothing has changed since.
TEST_F(StatisticsData, ThePatientCountFollowsAChargeSavedAfterTheAnalysis)
{
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("张三"), {{"01", 10}}, {{"Y1", 10}});
    EXPECT_EQ(rows(Statistic::PrescriptionAnalysis, june1, june30).size(), 1);
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, std::nullopt), 1);
    charge(day, QStringLiteral("D1"), s("李四"), {{"02", 20}}, {{"Y2", 20}});
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, std::nullopt), 2);
    EXPECT_EQ(rows(Statistic::PrescriptionAnalysis, june1, june30).size(), 2);
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, QDate(2024, 6, 3), std::nullopt), 0);
    EXPECT_EQ(CountPatients(DM->tmpqry, june1, june30, QStringLiteral("D2")), 0);
}

// Outside a transaction the items' statistics items are read on a second connection of the file
// while the lines are read; inside one, on the connection alone, which alone sees the
// transaction's changes. Both give the same rows, long codes and codes in another case included,
// and a change committed since the last run counts.
TEST_F(StatisticsData, TheStatisticsItemsReadBesideTheLinesAreThoseOfTheCallersView)
{
    db.exec(s("INSERT INTO ZD_YP (BM, MC, FYLB, TJLB) VALUES ('LONGCODE123', '长编码', '02', 't2')"));
    const QString day = QStringLiteral("2024-06-03 10:00:00");
    charge(day, QStringLiteral("D1"), s("张三"), {{"01", 10}}, {{"y1", 10}, {"longcode123", 2}, {"Y3", 1}});
    charge(day, QStringLiteral("D2"), s("李四"), {{"02", 8}}, {{"Y2", 8}, {"Y1", 0.5}});
    const QStringList analysis{s("张三|抗感染药|T1=10"), s("张三|检查检验|T2=2"), s("李四|抗感染药|T1=0.5"),
                               s("李四|检查检验|T2=8")};
    const QStringList income{s("李医生|抗感染药|T1=0.5"), s("李医生|检查检验|T2=8"), s("王医生|抗感染药|T1=10"),
                             s("王医生|检查检验|T2=2")};
    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30), analysis);
    EXPECT_EQ(rows(Statistic::OwnItemDoctorIncome, june1, june30), income);

    Connection &connection = DM->ADOConnection1;
    connection.beginTransaction();
    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30), analysis);
    EXPECT_EQ(rows(Statistic::OwnItemDoctorIncome, june1, june30), income);
    Query change(connection);
    change.setSql(QStringLiteral("UPDATE ZD_YP SET TJLB='T2' WHERE BM='Y1'"));
    change.execSql();
    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30),
              (QStringList{s("张三|检查检验|T2=12"), s("李四|检查检验|T2=8.5")}));
    connection.rollback();

    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30), analysis);
    db.exec(QStringLiteral("UPDATE ZD_YP SET TJLB='T2' WHERE BM='LONGCODE123' COLLATE NOCASE"));
    db.exec(QStringLiteral("UPDATE ZD_YP SET TJLB=NULL WHERE BM='Y1'"));
    EXPECT_EQ(rows(Statistic::OwnItemPrescriptionAnalysis, june1, june30),
              (QStringList{s("张三|检查检验|T2=2"), s("李四|检查检验|T2=8")}));
}

// A row's values as text, NULL apart from empty, for comparing two readings in their order.
QStringList rowTexts(Query &q)
{
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList cells;
        for (const Field *f : q.fields()) {
            if (!f->value().isValid())
                cells << QStringLiteral("<null>");
            else if (f->dataType() == FieldType::Money)
                cells << f->asMoney().toDecimalText();
            else if (f->dataType() == FieldType::DateTime)
                cells << f->asDateTime().toString(QStringLiteral("yyyy-MM-dd"));
            else
                cells << f->asString();
        }
        out << cells.join(u'|');
    }
    return out;
}

// The program's sums give the rows SQLite's grouping gives, value for value and in its order, and
// the analyses the patients it counts: names and doctor codes equal but for case, lines' codes in
// another case than the items', codes longer than eight characters, an empty amount, a charge
// without a unit, voided charges, items and invoice items missing from the dictionaries, an
// unknown doctor and an empty name; read whole (the period's charges are most of all), by the
// range of their numbers (charges of other months added) and charge by charge (one doctor's,
// between others').
TEST_F(StatisticsData, RowsAreThoseOfTheGroupedStatementsInTheirOrder)
{
    db.exec(s("INSERT INTO ZD_YP (BM, MC, FYLB, TJLB) VALUES ('LONGCODE123', '长编码', '02', 't2'), "
              "('ABCDEFGH', '八位编码', '01', 'T1'), ('ABCDEFGHI', '九位编码', '02', 'T2')"));
    charge(QStringLiteral("2024-06-03 09:00:00"), QStringLiteral("D1"), QStringLiteral("Zhang"), {{"01", 10}, {"02", 2.5}},
           {{"y1", 4}, {"LONGCODE123", 6}, {"abcdefgh", 1.25}, {"abcdefghi", 0.5}});
    charge(QStringLiteral("2024-06-03 10:00:00"), QStringLiteral("d1"), QStringLiteral("zhang"), {{"02", 3}},
           {{"longcode123", 3}, {"Y3", 7}}, 0, s("甲单位"));
    charge(QStringLiteral("2024-06-04 10:00:00"), QStringLiteral("D2"), s("李四"), {{"03", 3}, {"01", 1}},
           {{"Y2", 2}, {"Y4", 1}, {"ZZ", 5}}, 0, s("乙单位"));
    charge(QStringLiteral("2024-06-05 10:00:00"), QStringLiteral("D2"), s("王五"), {{"01", 8}}, {{"Y1", 8}}, 2);
    charge(QStringLiteral("2024-06-05 11:00:00"), QStringLiteral("X9"), QString(), {{"01", 1}}, {{"Y1", 1}});
    for (int i = 0; i < 3; ++i)
        charge(QStringLiteral("2024-06-05 12:00:00"), QStringLiteral("D2"), s("赵六"), {{"01", 1}}, {{"Y2", 1}});
    charge(QStringLiteral("2024-06-06 11:00:00"), QStringLiteral("D1"), s("李四"), {{"02", 4}}, {{"Y2", 4}}, 0,
           s("甲单位"));
    db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) VALUES ('S0003', '02', NULL)"));
    db.exec(QStringLiteral("INSERT INTO MZ_CF (SFID, BM, FY) VALUES ('S0003', 'Y2', NULL)"));

    const QDate to(2024, 6, 7);
    auto compare = [&] {
        for (const Statistic statistic : {Statistic::DoctorIncome, Statistic::OwnItemDoctorIncome,
                                          Statistic::PrescriptionAnalysis, Statistic::OwnItemPrescriptionAnalysis,
                                          Statistic::DailyDoctorReport, Statistic::ContractUnits}) {
            for (const std::optional<QString> &doctor : {std::optional<QString>(), std::optional<QString>(u"D1"_qs)}) {
                SCOPED_TRACE(testing::Message() << "statistic " << int(statistic) << (doctor ? " of D1" : ""));
                Query rows(DM->ADOConnection1), days(DM->ADOConnection1);
                if (statistic == Statistic::DailyDoctorReport)
                    RunDailyReport(DM->ADOConnection1, days, rows, june1, to, doctor);
                else
                    OpenStatisticRows(rows, statistic, june1, to, doctor);

                const bool byDoctor = doctor && (statistic == Statistic::PrescriptionAnalysis
                                                 || statistic == Statistic::OwnItemPrescriptionAnalysis
                                                 || statistic == Statistic::DailyDoctorReport);
                Query grouped(DM->ADOConnection1);
                grouped.setSql(StatisticSql(statistic, byDoctor));
                QVariantList params{DayBound(june1), DayBound(to)};
                if (byDoctor)
                    params << *doctor;
                grouped.setParams(params);
                for (const Field *f : rows.fields())
                    grouped.setFieldType(f->name(), f->dataType());
                grouped.open();

                const QStringList expected = rowTexts(grouped);
                EXPECT_FALSE(expected.isEmpty());
                EXPECT_EQ(rowTexts(rows), expected);
                if (statistic == Statistic::PrescriptionAnalysis || statistic == Statistic::OwnItemPrescriptionAnalysis) {
                    grouped.close();
                    grouped.setSql(PatientCountSql(byDoctor));
                    grouped.setParams(params);
                    grouped.open();
                    EXPECT_EQ(CountPatients(DM->tmpqry, june1, to, doctor), grouped.fields().at(0)->asInteger());
                }
            }
        }
    };
    compare();
    for (int i = 0; i < 20; ++i)
        charge(QStringLiteral("2024-05-20 10:00:00"), QStringLiteral("D1"), s("张三"), {{"01", 1}}, {{"Y1", 1}});
    compare();
}

} // namespace
