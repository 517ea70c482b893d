// Price adjustment of every charge item: the adjustment window's logic (AdjustPrices) for each
// invoice item in turn, against one prepared UPDATE per invoice item on a bare connection, each
// in a transaction of its own as the window's are. The two sides move the prices in opposite
// directions, so repeated runs keep them near where they were.
#include "BenchSupport.h"

#include "PriceAdjustWindow.h"

#include <QStringList>

namespace {

void BM_PriceAdjustment(benchmark::State &state)
{
    bench::Paired pair(state);
    auto bareDb = bench::openBare();
    std::vector<std::string> invoiceItems;
    {
        bare::Statement q(*bareDb, "SELECT BM FROM ZD_FYLB ORDER BY BM");
        while (q.step())
            invoiceItems.push_back(q.textAt(0));
    }
    const std::int64_t priced = bareDb->scalarInt("SELECT count(*) FROM ZD_YP WHERE DJ IS NOT NULL");
    bare::Statement update(*bareDb, "UPDATE ZD_YP SET DJ = ROUND(DJ * ?1, 4) WHERE FYLB = ?2 AND DJ IS NOT NULL");

    // The prices go back to what they were when the benchmark ends.
    bareDb->exec("CREATE TEMP TABLE saved_prices (BM TEXT PRIMARY KEY COLLATE NOCASE, DJ REAL);"
                 "INSERT INTO temp.saved_prices SELECT BM, DJ FROM ZD_YP");
    const int percent = 10;
    auto project = [&](bool up) {
        bool ok = true;
        for (const std::string &code : invoiceItems)
            ok = AdjustPrices(QString::fromStdString(code), percent, up) && ok;
        return ok;
    };
    auto runBare = [&](bool up) {
        std::int64_t changed = 0;
        for (const std::string &code : invoiceItems) {
            bareDb->exec("BEGIN IMMEDIATE");
            update.bind(1, up ? 1.0 + percent / 100.0 : 1.0 - percent / 100.0).bind(2, code).run();
            changed += sqlite3_changes(bareDb->handle());
            bareDb->exec("COMMIT");
        }
        return changed;
    };

    state.SetLabel("price adjustment of all " + std::to_string(priced) + " items");
    bool up = true;
    bool ok = true;
    for (auto _ : state) {
        bool projectOk = true;
        std::int64_t changed = 0;
        auto projectSide = [&] { pair.project(bench::timed([&] { projectOk = project(up); })); };
        auto bareSide = [&] { pair.bare(bench::timed([&] { changed = runBare(!up); })); };
        pair.iterate(projectSide, bareSide);
        up = !up;
        if (!projectOk || changed != priced || !bench::takeUnexpectedMessage().isEmpty()) {
            state.SkipWithError("an adjustment failed, or the two sides changed different rows");
            ok = false;
            break;
        }
    }
    bareDb->exec("UPDATE ZD_YP SET DJ = S.DJ FROM temp.saved_prices AS S WHERE S.BM = ZD_YP.BM");
    bareDb->exec("DROP TABLE temp.saved_prices");
    if (ok)
        pair.finish();
}
BENCHMARK(BM_PriceAdjustment)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
