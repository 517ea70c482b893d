// Opening the charge-item window (Tfrm_SFXM) as its action does — made, attached to the skin,
// shown, painted, closed and freed — against the statements it runs, on a bare connection.
#include "BenchSupport.h"

#include "ChargeItemsWindow.h"
#include "Child.h"
#include "DBGrid.h"
#include "FunctionWindows.h"

#include <QApplication>
#include <QDialog>

namespace {

// The window's lists: invoice items, statistics items, then every charge item by code.
const char *const kStatements[] = {
    "SELECT * FROM ZD_FYLB ORDER BY BM",
    "SELECT * FROM ZD_TJXM ORDER BY BM",
    "SELECT * FROM ZD_YP ORDER  BY BM",
};

void BM_ChargeItemsWindow(benchmark::State &state)
{
    bench::Paired pair(state);
    int screen = 1, listed = 0;
    bool verifying = true;
    // The modal run of the window: it shows, the events of its opening (its first paint among
    // them) are processed, and it closes. The first, untimed run also counts what it listed
    // (which reads every row, so the timed runs do not).
    bench::setModalHandler([&](QDialog &dialog) {
        dialog.show();
        QApplication::processEvents();
        auto *window = qobject_cast<Tfrm_SFXM *>(&dialog);
        if (verifying && window) {
            screen = bench::screenRows(*child<DBGrid>(*window, QStringLiteral("DBGridEh2")));
            listed = gridRows(*window, QStringLiteral("DBGridEh2")).recordCount();
        }
        dialog.reject();
        QApplication::processEvents();
        return dialog.result();
    });
    auto open = [] { return OpenFunctionWindow(QStringLiteral("Actsfxm"), nullptr); };

    auto bareDb = bench::openBare();
    std::vector<std::unique_ptr<bare::Statement>> statements;
    for (const char *sql : kStatements)
        statements.push_back(std::make_unique<bare::Statement>(*bareDb, sql));
    // Every row of the lists, or only the first screen of the item list.
    auto runBare = [&](int itemLimit) {
        std::uint64_t sum = 0;
        int items = 0;
        for (size_t i = 0; i < statements.size(); ++i) {
            bare::Statement &s = *statements[i];
            const int limit = i + 1 == statements.size() ? itemLimit : INT32_MAX;
            int rows = 0;
            while (rows < limit && s.step()) {
                sum += s.readRow();
                ++rows;
            }
            s.reset();
            items = rows;
        }
        benchmark::DoNotOptimize(sum);
        return items;
    };

    bool ok = open() && bench::takeUnexpectedMessage().isEmpty();
    verifying = false;
    const int items = runBare(INT32_MAX);
    if (!ok || listed != items) {
        state.SkipWithError("the window did not open, or listed other rows than the bare statement");
        ok = false;
    }
    state.SetLabel("charge-item window: open, paint, close (" + std::to_string(items) + " items)");
    for (auto _ : state) {
        if (!ok)
            break;
        auto project = [&] { pair.project(bench::timed(open)); };
        auto bareSide = [&] {
            pair.bare(bench::timed([&] { runBare(INT32_MAX); }));
            pair.extra("bare_screen", bench::timed([&] { runBare(screen); }));
        };
        pair.iterate(project, bareSide);
    }
    bench::setModalHandler(nullptr);
    if (ok)
        pair.finish({"bare_screen"});
}
BENCHMARK(BM_ChargeItemsWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
