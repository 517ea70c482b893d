// A report of many rows through the report engine: the settlement sheet's template as stored in
// the database, over the window's own dataset of charges, prepared as for a preview. Its time
// is measured here; its peak memory in a child process, where nothing else has run before.
#include "LargeReportBench.h"

#include "BenchSupport.h"

#include "DataSetSource.h"
#include "Query.h"
#include "Report.h"
#include "ChargingDataModule.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// The settlement sheet's rows: its columns of MZ_SF, in its order, for rows charges.
struct LargeReport
{
    Query rows{DM->ADOConnection1};
    DataSetSource source{rows};
    Report report;
    double openSeconds = 0;

    explicit LargeReport(int count)
    {
        openSeconds = bench::timed([&] {
            rows.setSql(QStringLiteral("SELECT SFID, SFFS, CFID, XM, YS, FY, STATE, XB, RQ, CZRY, FPH, SSFY "
                                       "FROM MZ_SF ORDER BY CFID LIMIT ?"));
            rows.setParams({count});
            rows.open();
            rows.fieldByName(u"FY").setDisplayFormat(QStringLiteral("##0.00"));
            rows.fieldByName(u"SSFY").setDisplayFormat(QStringLiteral("#,##0.00"));
        });
        Query stored(DM->ADOConnection1);
        stored.setSql(QStringLiteral("SELECT BBNR FROM ZDBB WHERE BBFile = ?"));
        stored.setParams({QStringLiteral("JSD.rmf")});
        stored.open();
        report.loadFromBytes(stored.fieldByName(u"BBNR").asBytes());
        report.setFileName(QStringLiteral("JSD.rmf"));
        report.attachDataSource(QStringLiteral("cdsCX"), &source);
        // The window answers three variables from the current row.
        report.onGetValue = [this](const QString &name) -> std::optional<QString> {
            if (name == u"\"XM\"")
                return rows.fieldByName(u"XM").asString();
            if (name == u"\"XB\"")
                return rows.fieldByName(u"XB").asString();
            if (name == u"\"YS\"")
                return rows.fieldByName(u"YS").asString();
            return std::nullopt;
        };
    }
};

void BM_LargeReport(benchmark::State &state)
{
    const int count = bench::options().reportRows;
    int pages = 0;
    double openSeconds = 0;
    {
        LargeReport r(count);
        openSeconds = r.openSeconds;
        state.SetLabel("report of " + std::to_string(r.rows.recordCount()) + " rows: prepare");
        for (auto _ : state) {
            const double s = bench::timed([&] { pages = r.report.prepare().pageCount(); });
            state.SetIterationTime(s);
        }
    }
    state.counters["pages"] = pages;
    state.counters["open_ms"] = openSeconds * 1e3;

    // Peak memory of a fresh process that opens the rows and prepares the report twice.
    const bench::Options &o = bench::options();
    const bench::ChildRun child = bench::runChild(
        QCoreApplication::applicationFilePath().toStdString(),
        {"--db=" + o.folder.toStdString(), "--system=" + o.system.toStdString(),
         "--report-rows=" + std::to_string(count), bench::kReportChildArgument},
        {});
    double base = 0, first = 0, again = 0;
    if (child.exitCode != 0 || std::sscanf(child.output.c_str(), "%lf %lf %lf", &base, &first, &again) != 3) {
        state.SkipWithError("the report's child run failed");
        return;
    }
    state.counters["rows_MB"] = base;
    state.counters["peak_MB"] = first;
    state.counters["peak_again_MB"] = again;
}
BENCHMARK(BM_LargeReport)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int bench::runReportChild()
{
    try {
        openProgram();
        double base = 0, first = 0, again = 0;
        {
            LargeReport r(options().reportRows);
            base = peakRssMb();
            r.report.prepare();
            first = peakRssMb();
            r.report.prepare();
            again = peakRssMb();
        }
        closeProgram();
        std::printf("%.1f %.1f %.1f\n", base, first, again);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "report child: %s\n", e.what());
        return 1;
    }
}
