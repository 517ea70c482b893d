// Stock posting of a saved 20-line charge (PostStock with psCharge) against the same statements
// on a bare connection: read the charge's lines, then in one transaction create each missing
// stock row and take each line's whole quantity off.
#include "BenchSupport.h"

#include "Money.h"
#include "InventoryDataModule.h"

#include <cmath>

namespace {

void BM_StockPosting(benchmark::State &state)
{
    bench::Paired pair(state);
    auto bareDb = bench::openBare();
    std::string charge;
    {
        bare::Statement q(*bareDb, "SELECT SFID FROM MZ_CF GROUP BY SFID HAVING count(*) = 20 ORDER BY SFID LIMIT 1");
        if (q.step())
            charge = q.textAt(0);
    }
    if (charge.empty()) {
        state.SkipWithError("the database has no charge of 20 lines");
        return;
    }
    bare::Statement lines(*bareDb, "SELECT BM, ZL FROM MZ_CF WHERE SFID = ?");
    bare::Statement create(*bareDb, "INSERT INTO STOREQTY (GOODSID, QTY) SELECT ?1, 0 "
                                    "WHERE NOT EXISTS (SELECT 1 FROM STOREQTY WHERE GOODSID = ?1)");
    bare::Statement takeOff(*bareDb, "UPDATE STOREQTY SET QTY = ROUND(COALESCE(QTY, 0) - ?1, 4) WHERE GOODSID = ?2");
    auto runBare = [&] {
        std::vector<std::pair<std::string, std::int64_t>> read;
        lines.bind(1, charge);
        while (lines.step())
            if (!lines.isNull(0))
                read.emplace_back(lines.textAt(0), Money::fromDouble(lines.doubleAt(1)).roundedToInteger());
        lines.reset();
        bareDb->exec("BEGIN IMMEDIATE");
        for (const auto &[code, quantity] : read) {
            create.bind(1, code).run();
            takeOff.bind(1, quantity).bind(2, code).run();
        }
        bareDb->exec("COMMIT");
    };

    // The stock of the charge's goods goes back to what it was when the benchmark ends.
    bareDb->exec("CREATE TEMP TABLE saved_stock AS SELECT GOODSID, QTY FROM STOREQTY WHERE GOODSID IN "
                 "(SELECT BM FROM MZ_CF WHERE SFID = '" + charge + "')");

    const QString number = QString::fromStdString(charge);
    state.SetLabel("stock posting of a 20-line charge");
    bool ok = true;
    for (auto _ : state) {
        bool posted = true;
        auto projectSide = [&] { pair.project(bench::timed([&] { posted = DMjxc->PostStock(number, psCharge); })); };
        auto bareSide = [&] { pair.bare(bench::timed(runBare)); };
        pair.iterate(projectSide, bareSide);
        if (!posted) {
            state.SkipWithError("PostStock failed");
            ok = false;
            break;
        }
    }
    bareDb->exec("DELETE FROM STOREQTY WHERE GOODSID IN (SELECT BM FROM MZ_CF WHERE SFID = '" + charge + "')");
    bareDb->exec("INSERT INTO STOREQTY (GOODSID, QTY) SELECT GOODSID, QTY FROM temp.saved_stock");
    bareDb->exec("DROP TABLE temp.saved_stock");
    if (ok)
        pair.finish();
}
BENCHMARK(BM_StockPosting)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
