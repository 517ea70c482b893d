// Cold start to the login window: Brelvin's start-up in a fresh process (brelvin-bench-startup,
// the program body with a watcher), from just before the process starts until its login window
// has been painted, with the peak memory at that moment and over the whole run (which goes on
// for a while after the window shows, so work deferred until then counts too).
#include "BenchSupport.h"

#include <cstdio>

namespace {

void BM_ColdStart(benchmark::State &state)
{
    const bench::Options &o = bench::options();
    const std::string harness = (bench::programFolder() + QStringLiteral("/brelvin-bench-startup")).toStdString();
    const std::vector<std::string> environment = {
        "QT_QPA_PLATFORM=offscreen",
        "BRELVIN_WINDIR=" + bench::settingsFolder().toStdString(),
    };
    double atLogin = 0, whole = 0;
    std::int64_t runs = 0;
    state.SetLabel("cold start to the login window");
    for (auto _ : state) {
        const bench::ChildRun run = bench::runChild(
            harness, {"bench", o.system.toStdString(), std::to_string(o.startupIdleMs)}, environment);
        double peak = 0, end = 0;
        long long shownAt = 0;
        if (run.exitCode != 0
            || std::sscanf(run.output.c_str(), "shown %lf %lld end %lf", &peak, &shownAt, &end) != 3) {
            state.SkipWithError(("the start-up did not show the login window: " + run.output).c_str());
            return;
        }
        // Both processes read the same monotonic clock.
        const auto shown = bench::Clock::time_point(bench::Clock::duration(shownAt));
        state.SetIterationTime(std::chrono::duration<double>(shown - run.started).count());
        atLogin += peak;
        whole += end;
        ++runs;
    }
    if (runs > 0) {
        state.counters["peak_MB"] = atLogin / double(runs);
        state.counters["peak_whole_run_MB"] = whole / double(runs);
    }
}
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
