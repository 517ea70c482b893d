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

// What the project reads for a statistic, on a bare connection: the period's charges (their
// numbers and groups); the count of all charges; when they are less than a third of all, the
// count of the charges between their smallest and largest number; then their amount rows or lines
// (a third or more: every row once; a range holding at most twice their charges: the rows of that
// range of numbers; else through the charge numbers' index for each charge); for the analysis by
// statistics item the same reading of which charges have amount rows (its patient count); the
// dictionaries it names the totals with, and the day list. The summing, naming and ordering are
// the project's own work.
struct BareReading
{
    bare::Database &db;
    std::vector<std::unique_ptr<bare::Statement>> dictionaries;
    bare::Statement all{db, "SELECT count(*) FROM MZ_SF"};
    bare::Statement inRange{db, "SELECT count(*) FROM MZ_SF WHERE SFID BETWEEN ?1 AND ?2"};
    std::unique_ptr<bare::Statement> charges;
    struct Rows
    {
        std::unique_ptr<bare::Statement> every, range, byCharge;
    };
    std::vector<Rows> rows; // the summed rows, then which charges have amount rows

    static constexpr const char *kCondition = " A.STATE<>2 AND (A.RQ BETWEEN ?1 AND ?2)";

    BareReading(bare::Database &d, const char *group, bool lines, bool countPatients) : db(d)
    {
        charges = std::make_unique<bare::Statement>(db, std::string("SELECT A.SFID, ") + group
                                                            + " FROM MZ_SF A WHERE" + kCondition);
        auto add = [&](const std::string &table, const std::string &columns) {
            const std::string select = "SELECT SFID" + columns + " FROM " + table;
            rows.push_back({std::make_unique<bare::Statement>(db, select),
                            std::make_unique<bare::Statement>(db, select + " WHERE SFID BETWEEN ?1 AND ?2"),
                            std::make_unique<bare::Statement>(db, select + " WHERE SFID IN (SELECT A.SFID FROM MZ_SF A WHERE"
                                                                      + kCondition + ")")});
        };
        add(lines ? "MZ_CF" : "MZ_FY", lines ? ", BM, FY" : ", FYLB, FY");
        if (countPatients)
            add("MZ_FY", "");
        if (lines) {
            dictionaries.push_back(std::make_unique<bare::Statement>(db, "SELECT BM, MC FROM ZD_TJXM"));
            dictionaries.push_back(
                std::make_unique<bare::Statement>(db, "SELECT BM, TJLB FROM ZD_YP WHERE TJLB IS NOT NULL"));
        } else {
            dictionaries.push_back(std::make_unique<bare::Statement>(db, "SELECT BM, MC FROM ZD_FYLB"));
        }
    }
    void addDictionary(const char *sql) { dictionaries.push_back(std::make_unique<bare::Statement>(db, sql)); }

    std::uint64_t run(const std::string &from, const std::string &to)
    {
        std::uint64_t sum = 0;
        auto readAll = [&](bare::Statement &s) {
            while (s.step())
                sum += s.readRow();
            s.reset();
        };
        bare::NumberRange numbers;
        charges->bind(1, from).bind(2, to);
        while (charges->step()) {
            sum += charges->readRow();
            if (!charges->isNull(0))
                numbers.add(*charges, 0);
        }
        charges->reset();
        enum { Every, Range, ByCharge } reading = ByCharge;
        if (numbers.count > 0) {
            const bool whole = all.step() && numbers.count * 3 > all.intAt(0);
            all.reset();
            if (whole) {
                reading = Every;
            } else {
                inRange.bind(1, numbers.lowest).bind(2, numbers.highest);
                if (inRange.step() && inRange.intAt(0) <= numbers.count * 2)
                    reading = Range;
                inRange.reset();
            }
            for (Rows &r : rows) {
                if (reading == Every) {
                    readAll(*r.every);
                } else if (reading == Range) {
                    r.range->bind(1, numbers.lowest).bind(2, numbers.highest);
                    readAll(*r.range);
                } else {
                    r.byCharge->bind(1, from).bind(2, to);
                    readAll(*r.byCharge);
                }
            }
        }
        for (auto &d : dictionaries)
            readAll(*d);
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

// A grouped statement as SQLite plans it best: grouping or counting by patient name, it would
// read every charge in the order of the names' index (MZ_SF_XM) to spare a sort; "+" on the name
// (the same values, compared as the column compares them) leaves it the period's dates (MZ_SF_RQ).
std::string plannedByPeriod(std::string sql)
{
    for (const char *by : {"GROUP BY A.XM", "DISTINCT A.XM"}) {
        const std::string from(by);
        std::string to = from;
        to.insert(to.size() - 4, "+");
        for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
    }
    return sql;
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
    BareReading reading(*bareDb, groupOf(m.statistic), readsLines(m.statistic),
                        m.statistic == Statistic::OwnItemPrescriptionAnalysis);
    if (m.statistic == Statistic::DoctorIncome || m.statistic == Statistic::OwnItemDoctorIncome)
        reading.addDictionary("SELECT BM, MC FROM ZD_RY");
    if (m.statistic == Statistic::DailyDoctorReport)
        reading.addDictionary("SELECT substr(RQ, 1, 10) FROM TmpRQ ORDER BY RQ");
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
        benchmark::DoNotOptimize(sum);
    };

    // SQLite's GROUP BY giving the same rows and count, planned through the period's dates.
    bare::Statement grouped(*bareDb, plannedByPeriod(StatisticSql(m.statistic, false).toStdString()));
    std::unique_ptr<bare::Statement> count;
    if (hasPatientCount(m.statistic))
        count = std::make_unique<bare::Statement>(*bareDb, plannedByPeriod(PatientCountSql(false).toStdString()));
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
