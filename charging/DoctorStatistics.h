// Un_ystj, Un_selfystj, Un_yscf, Un_selfyscf, Un_selfrtj, Un_dwtj: the statements of the doctor
// statistics, the daily doctor report and the contract-unit statistics, run without a window.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

class Connection;
class Query;

// What one statistics window sums.
enum class Statistic {
    DoctorIncome,            // per doctor and invoice item (MZ_FY)
    OwnItemDoctorIncome,     // per doctor and statistics item (MZ_CF lines through ZD_YP.TJLB)
    PrescriptionAnalysis,    // per patient name and invoice item
    OwnItemPrescriptionAnalysis, // per patient name and statistics item
    DailyDoctorReport,       // per day and statistics item, the days of TmpRQ
    ContractUnits,           // per contract unit and invoice item
};

// A day's first instant as the charge dates are stored: "YYYY-MM-DD 00:00:00".
QString DayBound(const QDate &day);

// The statement of a statistic's rows. Its parameters are the from and to bounds of the charge
// date (BETWEEN, so the to date counts only at its first instant), then the doctor's code when
// byDoctor (the analyses and the daily report).
QString StatisticSql(Statistic statistic, bool byDoctor);

// Opens rows (closed first) with the statistic's statement over from..to, filtered by doctor
// when one is given. The fields: MC, BM, FY (money) and YS and RY (text; the daily report's RY
// is the day as a date). The daily report reads the days of TmpRQ: see RunDailyReport.
void OpenStatisticRows(Query &rows, Statistic statistic, const QDate &from, const QDate &to,
                       const std::optional<QString> &doctor);

// The statement counting the patients of the analyses: distinct names of the charges that have
// amount rows in MZ_FY; parameters as StatisticSql.
QString PatientCountSql(bool byDoctor);
// The number of distinct patient names charged over from..to (by doctor when one is given), on
// the scratch query.
int CountPatients(Query &scratch, const QDate &from, const QDate &to,
                  const std::optional<QString> &doctor);

// Rebuilds the day list TmpRQ through tmpRQ: emptied, then one row per day from from to to, both
// included, in order (none when to is before from). Left open on "SELECT * FROM TmpRQ ORDER BY ID".
void FillDateTable(Query &tmpRQ, const QDate &from, const QDate &to);

// The daily report's run: TmpRQ rebuilt and the report's rows read in one write transaction on
// connection, so that two workstations running it at once do not empty each other's days. On
// a failure nothing is changed and the error reaches the caller.
void RunDailyReport(Connection &connection, Query &tmpRQ, Query &rows, const QDate &from,
                    const QDate &to, const std::optional<QString> &doctor);
