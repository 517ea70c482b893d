// The six statistics over June and over the year of the generated charges: the statistic's own
// path (the report rows opened and every value read; the analyses' patient count; the daily
// report's day list rebuilt in its transaction) against the same statements on a bare
// connection, and, beside it, the window's whole "统计" with its report laid out.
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

    // The same statements, prepared once on a connection of their own.
    auto bareDb = bench::openBare();
    bare::Statement select(*bareDb, StatisticSql(m.statistic, false).toStdString());
    std::unique_ptr<bare::Statement> count, clear, addDay;
    if (hasPatientCount(m.statistic))
        count = std::make_unique<bare::Statement>(*bareDb, PatientCountSql(false).toStdString());
    if (m.statistic == Statistic::DailyDoctorReport) {
        clear = std::make_unique<bare::Statement>(*bareDb, "DELETE FROM TmpRQ");
        addDay = std::make_unique<bare::Statement>(*bareDb, "INSERT INTO TmpRQ (RQ) VALUES (?1)");
    }
    const std::string fromBound = DayBound(from).toStdString(), toBound = DayBound(to).toStdString();
    int bareRows = 0, barePatients = 0;
    auto runBare = [&] {
        if (addDay) {
            bareDb->exec("BEGIN IMMEDIATE");
            clear->run();
            for (QDate d = from; d <= to; d = d.addDays(1))
                addDay->bind(1, DayBound(d).toStdString()).run();
        }
        std::uint64_t sum = 0;
        bareRows = 0;
        select.bind(1, fromBound).bind(2, toBound);
        while (select.step()) {
            sum += select.readRow();
            ++bareRows;
        }
        select.reset();
        if (addDay)
            bareDb->exec("COMMIT");
        if (count) {
            count->bind(1, fromBound).bind(2, toBound);
            barePatients = count->step() ? int(count->intAt(0)) : 0;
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
    try {
        project();
        runBare();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        ok = false;
    }
    if (ok && (projectRows != bareRows || projectPatients != barePatients || projectRows == 0)) {
        state.SkipWithError("the project and the bare statements found other rows");
        ok = false;
    }
    state.SetLabel(std::string(m.name) + (year ? ", year" : ", June") + " (" + std::to_string(bareRows) + " rows"
                   + (count ? ", " + std::to_string(barePatients) + " patients" : std::string()) + ")");
    int pages = 0;
    for (auto _ : state) {
        if (!ok)
            break;
        pair.iterate([&] { pair.project(bench::timed(project)); }, [&] { pair.bare(bench::timed(runBare)); });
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
        pair.finish();
        state.counters["pages"] = pages;
    }
}
BENCHMARK(BM_DoctorStatistics)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1}})
    ->ArgNames({"statistic", "year"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
