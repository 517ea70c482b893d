// The six statistics over June and over the year of the generated charges: the statistic's own
// path (the report rows opened and every value read; the analyses' patient count; the daily
// report's day list rebuilt in its transaction) against the statements it reads on a bare
// connection, every row read; beside them SQLite's GROUP BY giving the same rows (sql_grouping)
// and the window's whole "统计" with its report laid out. Before the timing the project's rows
// must equal the grouped statement's, value by value and in their order.
#include "BenchSupport.h"

#include "ChargingDataModule.h"
#include "DoctorStatistics.h"
#include "Query.h"
#include "ReportPreview.h"
#include "StatisticsWindows.h"

#include <QDateEdit>
#include <QDir>

namespace {

struct Member
{
    Statistic statistic;
    const char *name;
    std::function<StatisticsWindow *()> make;
};

const Member kMembers[] = {
    {Statistic::DoctorIncome, "doctor income by invoice item", [] { return new Tfrm_ystj; }},
    {Statistic::OwnItemDoctorIncome, "doctor income by statistics item", [] { return new Tfrm_selfystj; }},
    {Statistic::PrescriptionAnalysis, "prescription analysis by invoice item", [] { return new Tfrm_yscf; }},
    {Statistic::OwnItemPrescriptionAnalysis, "prescription analysis by statistics item",
     [] { return new Tfrm_selfyscf; }},
    {Statistic::DailyDoctorReport, "daily doctor report", [] { return new Tfrm_selfrtj; }},
    {Statistic::ContractUnits, "contract units", [] { return new Tfrm_dwtj; }},
};

bool hasPatientCount(Statistic s)
{
    return s == Statistic::PrescriptionAnalysis || s == Statistic::OwnItemPrescriptionAnalysis;
}

// What the project reads for a statistic, on a bare connection: the period's share of all
// charges (a third or more: the charges, then every amount row or line once; else the charges
// joined with their rows through the charge numbers' index), the dictionaries it names the
// totals with, and the day list. The summing, naming and ordering are the project's own work.
struct BareReading
{
    bare::Database &db;
    const char *group; // the charge's grouping column
    bool lines;        // MZ_CF per statistics item, else MZ_FY per invoice item
    bool items = true; // false: the patient count, which reads only which charges have amounts
    std::vector<std::unique_ptr<bare::Statement>> dictionaries;
    bare::Statement all{db, "SELECT count(*) FROM MZ_SF"};
    bare::Statement period{db, "SELECT count(*) FROM MZ_SF WHERE RQ BETWEEN ?1 AND ?2"};
    std::unique_ptr<bare::Statement> joined, charges, everyRow;

    static constexpr const char *kCondition = " A.STATE<>2 AND (A.RQ BETWEEN ?1 AND ?2)";

    BareReading(bare::Database &d, const char *g, bool l, bool withItems) : db(d), group(g), lines(l), items(withItems)
    {
        const std::string table = lines ? "MZ_CF" : "MZ_FY";
        const std::string columns = !items ? "" : lines ? ", BM, FY" : ", FYLB, FY";
        const std::string joinedColumns = !items ? "" : lines ? ", B.BM, B.FY" : ", B.FYLB, B.FY";
        joined = std::make_unique<bare::Statement>(db, std::string("SELECT A.rowid, ") + group + joinedColumns
                                                           + " FROM MZ_SF A, " + table
                                                           + " B WHERE A.SFID = B.SFID AND" + kCondition);
        charges = std::make_unique<bare::Statement>(db, std::string("SELECT A.SFID, ") + group
                                                            + " FROM MZ_SF A WHERE" + kCondition);
        everyRow = std::make_unique<bare::Statement>(db, "SELECT SFID" + columns + " FROM " + table);
        if (items && lines) {
            dictionaries.push_back(std::make_unique<bare::Statement>(db, "SELECT BM, MC FROM ZD_TJXM"));
            dictionaries.push_back(
                std::make_unique<bare::Statement>(db, "SELECT BM, TJLB FROM ZD_YP WHERE TJLB IS NOT NULL"));
        } else if (items) {
            dictionaries.push_back(std::make_unique<bare::Statement>(db, "SELECT BM, MC FROM ZD_FYLB"));
        }
    }
    void addDictionary(const char *sql) { dictionaries.push_back(std::make_unique<bare::Statement>(db, sql)); }

    std::uint64_t run(const std::string &from, const std::string &to)
    {
        std::uint64_t sum = 0;
        auto readAll = [&](bare::Statement &s, bool bound) {
            if (bound)
                s.bind(1, from).bind(2, to);
            while (s.step())
                sum += s.readRow();
            s.reset();
        };
        period.bind(1, from).bind(2, to);
        const bool whole = all.step() && period.step() && period.intAt(0) * 3 > all.intAt(0);
        all.reset();
        period.reset();
        if (whole) {
            readAll(*charges, true);
            readAll(*everyRow, false);
        } else {
            readAll(*joined, true);
        }
        for (auto &d : dictionaries)
            readAll(*d, false);
        return sum;
    }
};

const char *groupOf(Statistic s)
{
    switch (s) {
    case Statistic::DoctorIncome:
    case Statistic::OwnItemDoctorIncome: return "A.YS";
    case Statistic::PrescriptionAnalysis:
    case Statistic::OwnItemPrescriptionAnalysis: return "A.XM";
    case Statistic::DailyDoctorReport: return "substr(A.RQ, 1, 10)";
    case Statistic::ContractUnits: return "A.HTDW";
    }
    return "A.YS";
}

bool readsLines(Statistic s)
{
    return s == Statistic::OwnItemDoctorIncome || s == Statistic::OwnItemPrescriptionAnalysis
           || s == Statistic::DailyDoctorReport;
}

// The first difference between the project's rows and the grouped statement's, empty when they
// are the same values in the same order.
std::string firstDifference(Query &rows, bare::Statement &grouped, const std::string &from, const std::string &to)
{
    grouped.bind(1, from).bind(2, to);
    int r = 0;
    std::string difference;
    rows.first();
    for (; grouped.step(); ++r, rows.next()) {
        if (rows.eof()) {
            difference = "the project has fewer rows";
            break;
        }
        for (int c = 0; c < grouped.columnCount() && difference.empty(); ++c) {
            const Field &f = *rows.fields().at(c);
            const QVariant v = f.value();
            bool same;
            if (grouped.isNull(c))
                same = !v.isValid();
            else if (f.dataType() == FieldType::Money)
                same = v.isValid() && f.asMoney() == Money::fromDouble(grouped.doubleAt(c));
            else if (f.dataType() == FieldType::DateTime)
                same = v.isValid() && f.asDateTime().toString(u"yyyy-MM-dd").toStdString() == grouped.textAt(c);
            else
                same = v.isValid() && f.asString().toStdString() == grouped.textAt(c);
            if (!same)
                difference = "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + f.asString().toStdString()
                             + " against " + grouped.textAt(c);
        }
        if (!difference.empty())
            break;
    }
    if (difference.empty() && !rows.eof())
        difference = "the project has more rows";
    grouped.reset();
    return difference;
}

// Every value of every row, as the report reads them.
std::uint64_t readAll(Query &rows)
{
    std::uint64_t sum = 0;
    for (rows.first(); !rows.eof(); rows.next())
        for (const Field *f : rows.fields())
            sum += std::uint64_t(f->value().isValid());
    return sum;
}

void BM_DoctorStatistics(benchmark::State &state)
{
    const Member &m = kMembers[state.range(0)];
    const bool year = state.range(1) == 1;
    const QDate from = year ? QDate(2024, 1, 1) : QDate(2024, 6, 1);
    const QDate to = year ? QDate(2024, 12, 31) : QDate(2024, 6, 30);
    bench::Paired pair(state);

    // The project's statistic, as the window runs it.
    Query rows(DM->ADOConnection1), days(DM->ADOConnection1);
    int projectRows = 0, projectPatients = 0;
    auto project = [&] {
        if (m.statistic == Statistic::DailyDoctorReport)
            RunDailyReport(DM->ADOConnection1, days, rows, from, to, std::nullopt);
        else
            OpenStatisticRows(rows, m.statistic, from, to, std::nullopt);
        benchmark::DoNotOptimize(readAll(rows));
        projectRows = rows.recordCount();
        if (hasPatientCount(m.statistic))
            projectPatients = CountPatients(DM->tmpqry, from, to, std::nullopt);
    };

    // What the project reads, prepared once on a connection of their own.
    auto bareDb = bench::openBare();
    BareReading reading(*bareDb, groupOf(m.statistic), readsLines(m.statistic), true);
    if (m.statistic == Statistic::DoctorIncome || m.statistic == Statistic::OwnItemDoctorIncome)
        reading.addDictionary("SELECT BM, MC FROM ZD_RY");
    if (m.statistic == Statistic::DailyDoctorReport)
        reading.addDictionary("SELECT substr(RQ, 1, 10) FROM TmpRQ ORDER BY RQ");
    // The analysis by invoice item counts its patients with its rows; the other reads them apart.
    std::unique_ptr<BareReading> patientReading;
    if (m.statistic == Statistic::OwnItemPrescriptionAnalysis)
        patientReading = std::make_unique<BareReading>(*bareDb, "A.XM", false, false);
    std::unique_ptr<bare::Statement> clear, addDay;
    if (m.statistic == Statistic::DailyDoctorReport) {
        clear = std::make_unique<bare::Statement>(*bareDb, "DELETE FROM TmpRQ");
        addDay = std::make_unique<bare::Statement>(*bareDb, "INSERT INTO TmpRQ (RQ) VALUES (?1)");
    }
    const std::string fromBound = DayBound(from).toStdString(), toBound = DayBound(to).toStdString();
    auto fillDays = [&] {
        bareDb->exec("BEGIN IMMEDIATE");
        clear->run();
        for (QDate d = from; d <= to; d = d.addDays(1))
            addDay->bind(1, DayBound(d).toStdString()).run();
    };
    auto runBare = [&] {
        if (addDay)
            fillDays();
        std::uint64_t sum = reading.run(fromBound, toBound);
        if (addDay)
            bareDb->exec("COMMIT");
        if (patientReading)
            sum += patientReading->run(fromBound, toBound);
        benchmark::DoNotOptimize(sum);
    };

    // SQLite's GROUP BY giving the same rows and count.
    bare::Statement grouped(*bareDb, StatisticSql(m.statistic, false).toStdString());
    std::unique_ptr<bare::Statement> count;
    if (hasPatientCount(m.statistic))
        count = std::make_unique<bare::Statement>(*bareDb, PatientCountSql(false).toStdString());
    int groupedRows = 0, groupedPatients = 0;
    auto runGrouped = [&] {
        if (addDay)
            fillDays();
        std::uint64_t sum = 0;
        groupedRows = 0;
        grouped.bind(1, fromBound).bind(2, toBound);
        while (grouped.step()) {
            sum += grouped.readRow();
            ++groupedRows;
        }
        grouped.reset();
        if (addDay)
            bareDb->exec("COMMIT");
        if (count) {
            count->bind(1, fromBound).bind(2, toBound);
            groupedPatients = count->step() ? int(count->intAt(0)) : 0;
            count->reset();
        }
        benchmark::DoNotOptimize(sum);
    };

    // The window's whole "统计": the rows, the count, its template file loaded and laid out.
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(BRELVIN_TEMPLATE_DIR));
    std::unique_ptr<StatisticsWindow> window(m.make());
    window->findChild<QDateEdit *>(QStringLiteral("RzDateTimeEdit1"))->setDate(from);
    window->findChild<QDateEdit *>(QStringLiteral("RzDateTimeEdit2"))->setDate(to);
    auto *preview = window->findChild<ReportPreviewWidget *>(QStringLiteral("RMPreview1"));

    bool ok = true;
    std::string difference;
    try {
        project();
        runBare();
        runGrouped(); // TmpRQ keeps the days it wrote, which the comparison's reading joins
        difference = firstDifference(rows, grouped, fromBound, toBound);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        ok = false;
    }
    if (ok && (!difference.empty() || projectRows != groupedRows || projectPatients != groupedPatients
               || projectRows == 0)) {
        state.SkipWithError(("the project and SQLite's grouping found other rows: " + difference).c_str());
        ok = false;
    }
    state.SetLabel(std::string(m.name) + (year ? ", year" : ", June") + " (" + std::to_string(groupedRows)
                   + " rows" + (count ? ", " + std::to_string(groupedPatients) + " patients" : std::string()) + ")");
    int pages = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        pair.iterate([&] { pair.project(bench::timed(project)); },
                     [&] {
                         pair.bare(bench::timed(runBare));
                         pair.extra("sql_grouping", bench::timed(runGrouped));
                     });
        pair.extra("window", bench::timed([&] { window->RzBitBtn1Click(); }));
        pages = preview->pageCount();
        if (!bench::takeUnexpectedMessage().isEmpty()) {
            state.SkipWithError("a message box was shown");
            ok = false;
        }
    }
    window.reset();
    QDir::setCurrent(oldDir);
    if (ok) {
        pair.finish({"sql_grouping"});
        state.counters["pages"] = pages;
    }
}
BENCHMARK(BM_DoctorStatistics)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"statistic", "year"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
