// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the statements of the
// statistics windows and the day list of the daily report.
#include "DoctorStatistics.h"

#include "Connection.h"
#include "Query.h"

#include <QStringList>
#include <QVariantList>

namespace {

// The charges of the period: on the bare date column, so its index serves.
const QString kPeriod = QStringLiteral(" AND (A.RQ BETWEEN ? AND ?)");
const QString kDoctor = QStringLiteral(" AND A.YS=?");
// Lines whose item has no statistics item match nothing in ZD_TJXM anyway; saying so lets the
// item's code and statistics item come from the index ZD_YP_BM_TJLB alone.
const QString kItemWithStatisticsItem = QStringLiteral(" AND C.TJLB IS NOT NULL");

QVariantList bindings(const QDate &from, const QDate &to, const std::optional<QString> &doctor)
{
    QVariantList params{DayBound(from), DayBound(to)};
    if (doctor)
        params << *doctor;
    return params;
}

} // namespace

QString DayBound(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString StatisticSql(Statistic statistic, bool byDoctor)
{
    const QString doctor = byDoctor ? kDoctor : QString();
    // The amounts summed are those of the amount rows or the lines (B.FY), never the charge's.
    switch (statistic) {
    case Statistic::DoctorIncome:
        return QStringLiteral("SELECT A.MC, A.BM, B.YS, B.FY, C.MC AS RY FROM ZD_FYLB AS A, "
                              "(SELECT A.YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod
               + QStringLiteral(" GROUP BY A.YS, B.FYLB) AS B, ZD_RY AS C "
                                "WHERE A.BM=B.FYLB AND B.YS=C.BM");
    case Statistic::OwnItemDoctorIncome:
        return QStringLiteral("SELECT A.MC, A.BM, B.YS, B.FY, C.MC AS RY FROM ZD_TJXM AS A, "
                              "(SELECT A.YS, C.TJLB AS FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod
               + QStringLiteral(" GROUP BY A.YS, C.TJLB) AS B, ZD_RY AS C "
                                "WHERE A.BM=B.FYLB AND B.YS=C.BM");
    case Statistic::PrescriptionAnalysis:
        return QStringLiteral("SELECT A.MC, A.BM, B.FY, B.YS, B.YS AS RY FROM "
                              "(SELECT A.XM AS YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY A.XM, B.FYLB) AS B INNER JOIN ZD_FYLB AS A ON A.BM=B.FYLB");
    case Statistic::OwnItemPrescriptionAnalysis:
        return QStringLiteral("SELECT A.MC, A.BM, B.FY, B.YS, B.YS AS RY FROM "
                              "(SELECT A.XM AS YS, C.TJLB AS FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY A.XM, C.TJLB) AS B INNER JOIN ZD_TJXM AS A ON A.BM=B.FYLB");
    case Statistic::DailyDoctorReport:
        // The day of a charge is the date part of its stored time.
        return QStringLiteral("SELECT A.MC, A.BM, B.RQ AS RY, B.FY FROM "
                              "(SELECT substr(A.RQ, 1, 10) AS RQ, C.TJLB AS FYLB, SUM(B.FY) AS FY "
                              "FROM MZ_SF A, MZ_CF B, ZD_YP C "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2 AND C.BM=B.BM")
               + kItemWithStatisticsItem
               + kPeriod + doctor
               + QStringLiteral(" GROUP BY substr(A.RQ, 1, 10), C.TJLB) AS B "
                                "INNER JOIN ZD_TJXM AS A ON A.BM=B.FYLB "
                                "INNER JOIN TmpRQ AS D ON substr(D.RQ, 1, 10)=B.RQ "
                                "ORDER BY D.RQ");
    case Statistic::ContractUnits:
        return QStringLiteral("SELECT A.MC, A.BM, BB.YS, BB.FY FROM ZD_FYLB AS A, "
                              "(SELECT A.HTDW AS YS, B.FYLB, SUM(B.FY) AS FY FROM MZ_SF A, MZ_FY B "
                              "WHERE A.SFID = B.SFID AND A.STATE<>2")
               + kPeriod
               + QStringLiteral(" GROUP BY A.HTDW, B.FYLB) AS BB WHERE A.BM=BB.FYLB");
    }
    return QString();
}

void OpenStatisticRows(Query &rows, Statistic statistic, const QDate &from, const QDate &to,
                       const std::optional<QString> &doctor)
{
    const bool byDoctor = doctor.has_value()
                          && (statistic == Statistic::PrescriptionAnalysis
                              || statistic == Statistic::OwnItemPrescriptionAnalysis
                              || statistic == Statistic::DailyDoctorReport);
    rows.close();
    rows.setSql(StatisticSql(statistic, byDoctor));
    rows.setParams(bindings(from, to, byDoctor ? doctor : std::nullopt));
    rows.setFieldType(QStringLiteral("MC"), FieldType::Text);
    rows.setFieldType(QStringLiteral("BM"), FieldType::Text);
    rows.setFieldType(QStringLiteral("FY"), FieldType::Money);
    rows.setFieldType(QStringLiteral("YS"), FieldType::Text);
    rows.setFieldType(QStringLiteral("RY"), statistic == Statistic::DailyDoctorReport ? FieldType::DateTime
                                                                                        : FieldType::Text);
    rows.setReadOnly(true);
    rows.open();
}

QString PatientCountSql(bool byDoctor)
{
    return QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT A.XM AS YS FROM MZ_SF A, MZ_FY B "
                          "WHERE A.SFID = B.SFID AND A.STATE<>2")
           + kPeriod + (byDoctor ? kDoctor : QString()) + QStringLiteral(")");
}

int CountPatients(Query &scratch, const QDate &from, const QDate &to,
                  const std::optional<QString> &doctor)
{
    scratch.close();
    scratch.setSql(PatientCountSql(doctor.has_value()));
    scratch.setParams(bindings(from, to, doctor));
    scratch.open();
    const int count = scratch.isEmpty() ? 0 : int(scratch.fields().front()->asInteger());
    scratch.close();
    return count;
}

void FillDateTable(Query &tmpRQ, const QDate &from, const QDate &to)
{
    tmpRQ.close();
    tmpRQ.setSql(QStringLiteral("DELETE FROM TmpRQ"));
    tmpRQ.execSql();
    tmpRQ.close();
    tmpRQ.setSql(QStringLiteral("SELECT * FROM TmpRQ ORDER BY ID"));
    tmpRQ.open();
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        tmpRQ.append();
        tmpRQ.fieldByName(u"RQ").setString(DayBound(day));
        tmpRQ.post();
    }
}

void RunDailyReport(Connection &connection, Query &tmpRQ, Query &rows, const QDate &from,
                    const QDate &to, const std::optional<QString> &doctor)
{
    connection.beginTransaction();
    try {
        FillDateTable(tmpRQ, from, to);
        OpenStatisticRows(rows, Statistic::DailyDoctorReport, from, to, doctor);
        // Every row is read before another workstation may change the days.
        rows.last();
        rows.first();
        connection.commit();
    } catch (...) {
        if (connection.inTransaction())
            connection.rollback();
        throw;
    }
}
