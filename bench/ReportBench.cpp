// Cost of preparing the settlement sheet: 2 000 rows to watch as the report engine grows, and
// 100 000 rows with the memory it takes, prepared once and prepared again.
#include "BuiltInTemplates.h"
#include "Report.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<MemoryDataSource> settlementRows(int count)
{
    auto rows = std::make_unique<MemoryDataSource>(
        QStringList{"SFID", "CFID", "RQ", "XM", "XB", "YS", "FY", "SSFY"});
    for (int i = 1; i <= count; ++i) {
        rows->addRow({QStringLiteral("20240305%1").arg(i, 4, 10, QChar(u'0')), i,
                      QStringLiteral("2024-03-05 09:%1:00").arg(i % 60, 2, 10, QChar(u'0')),
                      QStringLiteral("病人%1").arg(i), QStringLiteral("男"), QStringLiteral("Y01"),
                      10.0 + i * 0.37, 9.0 + i * 0.11});
    }
    return rows;
}

void attach(Report &report, MemoryDataSource &rows)
{
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    report.attachDataSource(QStringLiteral("cdsCX"), &rows);
    report.onGetValue = [&rows](const QString &name) -> std::optional<QString> {
        if (name == u"\"XM\"")
            return rows.displayText(QStringLiteral("XM"));
        if (name == u"\"XB\"")
            return rows.displayText(QStringLiteral("XB"));
        return std::nullopt;
    };
}

// Resident and peak resident memory of this process in MB (Linux /proc).
double statusMegabytes(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Lets the next peak be measured from the memory in use now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_PrepareSettlementSheet(benchmark::State &state)
{
    const auto rows = settlementRows(int(state.range(0)));
    Report report;
    attach(report, *rows);
    for (auto _ : state) {
        const PreparedReport &r = report.prepare();
        benchmark::DoNotOptimize(r.pageCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// peak_first_MB: the process's peak while the first report is prepared; peak_again_MB: while it
// is prepared again with the first one still held; rows_MB: the rows alone.
void BM_PrepareLargeReportMemory(benchmark::State &state)
{
    const auto rows = settlementRows(int(state.range(0)));
    Report report;
    attach(report, *rows);
    const double rowsMb = statusMegabytes("VmRSS:");
    double first = 0, again = 0;
    bool firstRound = true;
    for (auto _ : state) {
        resetPeak();
        const PreparedReport &r = report.prepare();
        benchmark::DoNotOptimize(r.pageCount());
        double &peak = firstRound ? first : again;
        peak = std::max(peak, statusMegabytes("VmHWM:"));
        firstRound = false;
    }
    state.counters["rows_MB"] = rowsMb;
    state.counters["peak_first_MB"] = first;
    state.counters["peak_again_MB"] = again;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_PrepareSettlementSheet)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareLargeReportMemory)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
