// bench_clinic: the program's paths on the large clinic database, each beside bare SQLite doing
// the same work on the same file in the same run.
//   bench_clinic --db=FOLDER [--system=NAME] [--report-rows=N] [Google Benchmark options]
#include "BenchSupport.h"
#include "BrelvinApp.h"
#include "LargeReportBench.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

QtMessageHandler g_qtMessages = nullptr;

// The offscreen platform warns whenever a window's size hints change; nothing is wrong then.
void quietMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        g_qtMessages(type, context, text);
}

} // namespace

int main(int argc, char **argv)
{
    // Windows are made and painted without a screen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    g_qtMessages = qInstallMessageHandler(quietMessages);
    bench::takeOptions(argc, argv);
    static char programName[] = "bench_clinic";
    char *qtArgv[] = {argc > 0 ? argv[0] : programName, nullptr};
    int qtArgc = 1;
    BrelvinApp app(qtArgc, qtArgv);

    // The large report measures its peak memory in a child process of its own.
    if (argc > 1 && std::strcmp(argv[1], bench::kReportChildArgument) == 0)
        return bench::runReportChild();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    try {
        bench::openProgram();
        bench::describeDatabase();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_clinic: %s\n", e.what());
        return 1;
    }
    bench::SummaryReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bench::closeProgram();
    return reporter.failed() ? 1 : 0;
}
