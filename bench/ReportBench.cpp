// Cost of preparing the settlement sheet over 2 000 rows, to watch as the report engine grows.
#include "BuiltInTemplates.h"
#include "Report.h"

#include <benchmark/benchmark.h>

static void BM_PrepareSettlementSheet(benchmark::State &state)
{
    MemoryDataSource rows({"SFID", "CFID", "RQ", "XM", "XB", "YS", "FY", "SSFY"});
    for (int i = 1; i <= state.range(0); ++i) {
        rows.addRow({QStringLiteral("20240305%1").arg(i, 4, 10, QChar(u'0')), i,
                     QStringLiteral("2024-03-05 09:%1:00").arg(i % 60, 2, 10, QChar(u'0')),
                     QStringLiteral("病人%1").arg(i), QStringLiteral("男"), QStringLiteral("Y01"),
                     10.0 + i * 0.37, 9.0 + i * 0.11});
    }
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    report.attachDataSource(QStringLiteral("cdsCX"), &rows);
    report.onGetValue = [&](const QString &name) -> std::optional<QString> {
        if (name == u"\"XM\"")
            return rows.displayText(QStringLiteral("XM"));
        if (name == u"\"XB\"")
            return rows.displayText(QStringLiteral("XB"));
        return std::nullopt;
    };
    for (auto _ : state) {
        const PreparedReport &r = report.prepare();
        benchmark::DoNotOptimize(r.pageCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareSettlementSheet)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
