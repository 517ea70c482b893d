// The clinic benchmarks' shared set-up, paired timing, child processes and summary table.
#include "BenchSupport.h"

#include "ChargingWindows.h"
#include "ClinicGenerator.h"
#include "Dialogs.h"
#include "SharedVariables.h"
#include "Skin.h"
#include "ChargingDataModule.h"
#include "InventoryDataModule.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Holds the state that a whole benchmark run shares: the parsed options, the message service and
// the two data modules, kept as globals that the free functions work on. takeOptions has to run
// first, because the database and settings paths are built from what it stores; openProgram then
// sets up the program's side and closeProgram takes it down. Timings gathered by Paired become
// named counters, which SummaryReporter later picks up by the same names to fill its table.
// runChild stands apart and touches none of this state.
extern char **environ;

namespace bench {

namespace {

Options g_options;

// Questions get the positive answer; message boxes and modal windows nobody scripted are
// remembered (and printed) so that the benchmark fails instead of measuring an error path.
class BenchMessages : public Dialogs::MessageService
{
public:
    void message(Dialogs::Icon, const QString &caption, const QString &text) override
    {
        remember(QStringLiteral("message box: ") + caption + QStringLiteral(" ") + text);
    }
    Dialogs::Answer question(Dialogs::Icon, const QString &, const QString &,
                             Dialogs::Buttons buttons) override
    {
        return buttons == Dialogs::Buttons::OkNo ? Dialogs::Answer::Ok : Dialogs::Answer::Yes;
    }
    int runModal(QDialog &dialog) override
    {
        // A handler, while set, takes over entirely, so nothing is remembered. Without one the
        // dialog is never shown and the caller sees a cancelled window.
        if (modalHandler)
            return modalHandler(dialog);
        remember(QStringLiteral("modal window: ") + dialog.windowTitle());
        return QDialog::Rejected;
    }
    void errorBox(const QString &text) override { remember(QStringLiteral("error box: ") + text); }

    std::function<int(QDialog &)> modalHandler;

    // Swapping leaves the stored text empty, so each call reports only what came since the
    // previous one.
    QString take()
    {
        QString t;
        std::swap(t, m_unexpected);
        return t;
    }

private:
    void remember(const QString &text)
    {
        std::fprintf(stderr, "bench: %s\n", text.toLocal8Bit().constData());
        // Only the first text is kept until take() is called, since later boxes are often
        // consequences of it; all of them still reach stderr.
        if (m_unexpected.isEmpty())
            m_unexpected = text;
    }
    QString m_unexpected;
};

BenchMessages g_messages;
std::unique_ptr<TDM> g_dm;
std::unique_ptr<TDMjxc> g_dmjxc;

bool takeValue(const char *arg, const char *name, std::string &value)
{
    const size_t n = std::strlen(name);
    // arg[n] is read only after the first n characters matched, so at worst it is the terminator.
    // The '=' test keeps "--database=x" from passing as "--db".
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

} // namespace

Options takeOptions(int &argc, char **argv)
{
    Options o;
    // Next free slot in argv: arguments not taken here move down over the removed ones, in their
    // order, and argv[0] stays.
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        std::string v;
        if (takeValue(argv[i], "--db", v))
            o.folder = QFileInfo(QString::fromLocal8Bit(v.c_str())).absoluteFilePath();
        else if (takeValue(argv[i], "--system", v))
            o.system = QString::fromLocal8Bit(v.c_str());
        else if (takeValue(argv[i], "--report-rows", v))
            o.reportRows = std::stoi(v);
        else if (takeValue(argv[i], "--startup-idle-ms", v))
            o.startupIdleMs = std::stoi(v);
        else
            argv[out++] = argv[i];
    }
    argc = out;
    // out never exceeds the original argc, so this write stays inside argv, which has a slot for
    // its closing null.
    argv[argc] = nullptr;
    g_options = o;
    return o;
}

Options &options()
{
    return g_options;
}

QString databaseFile()
{
    return g_options.folder + u'/' + g_options.system + QStringLiteral(".mdb");
}

QString settingsFolder()
{
    return g_options.folder + QStringLiteral("/settings");
}

void openProgram()
{
    // Checked before any global state is changed, so a wrong folder leaves nothing to undo.
    if (g_options.folder.isEmpty() || !QFileInfo::exists(databaseFile()))
        throw std::runtime_error("no database: make one with brelvin-bench-db FOLDER and pass --db=FOLDER");
    qputenv("BRELVIN_WINDIR", QFile::encodeName(settingsFolder()));
    // Installed ahead of the steps below so that a box they raise through the service is recorded
    // instead of waiting for a user.
    Dialogs::setService(&g_messages);
    ApplySkin();
    registerChargingWindows();
    SystemName = g_options.system;
    LoadSettings();
    g_dm = std::make_unique<TDM>();
    g_dmjxc = std::make_unique<TDMjxc>();
}

void closeProgram()
{
    // Reverse order of creation; the message service goes last so that it is still there while the
    // modules are destroyed.
    g_dmjxc.reset();
    g_dm.reset();
    Dialogs::setService(nullptr);
}

void setModalHandler(std::function<int(QDialog &)> handler)
{
    g_messages.modalHandler = std::move(handler);
}

QString takeUnexpectedMessage()
{
    return g_messages.take();
}

int screenRows(const QTableView &grid)
{
    // At least 1, as it is the divisor below. The division rounds up to count a partly visible
    // row: a 305 pixel viewport with 20 pixel rows gives 324 / 20 = 16.
    const int rowHeight = std::max(1, grid.verticalHeader()->defaultSectionSize());
    return std::max(1, (grid.viewport()->height() + rowHeight - 1) / rowHeight);
}

std::unique_ptr<bare::Database> openBare()
{
    return std::make_unique<bare::Database>(databaseFile().toStdString());
}

void Paired::finish(const std::vector<std::string> &ratioOf)
{
    if (m_iterations == 0)
        return;
    const double n = double(m_iterations);
    // The sums are in seconds over all iterations. With 4 iterations, 0.2 s for the project and
    // 0.05 s bare, bare_ms is 12.5 and ratio is 4.
    m_state.counters["bare_ms"] = m_bare / n * 1e3;
    m_state.counters["ratio"] = m_bare > 0 ? m_project / m_bare : 0;
    for (const auto &[name, seconds] : m_extra)
        m_state.counters[name + "_ms"] = seconds / n * 1e3;
    // A name that was never timed, or whose total is zero, gets no ratio counter.
    for (const std::string &name : ratioOf) {
        const auto it = m_extra.find(name);
        if (it != m_extra.end() && it->second > 0)
            m_state.counters["ratio_" + name] = m_project / it->second;
    }
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

ChildRun runChild(const std::string &program, const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, after which it needs neither original
    // descriptor. Its stderr is not redirected.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    // Owns the text that argv points into. Pointers are taken only once it is complete, because
    // growing the vector could move the strings.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The caller's entries replace those of the same name.
    std::vector<std::string> envStore = environment;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // The '=' is part of the comparison, so an entry for PATHS does not replace PATH.
        for (const std::string &mine : environment)
            replaced = replaced || mine.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            envStore.push_back(entry);
    }
    std::vector<char *> envp;
    for (std::string &e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the read loop below would never see end of file.
    close(pipeFds[1]);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }

    ChildRun run;
    run.started = start;
    char buffer[4096];
    // Output is drained before waitpid: a child that filled the pipe would block, and waiting for
    // it first would never end.
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets 128 plus its number, as shells report it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

bool SummaryReporter::ReportContext(const Context &context)
{
    return m_display->ReportContext(context);
}

void SummaryReporter::ReportRuns(const std::vector<Run> &reports)
{
    m_display->ReportRuns(reports);
    for (const Run &r : reports) {
        if (r.error_occurred) {
            m_failed = true;
            continue;
        }
        // With repetitions only the median aggregate makes a row; a benchmark run once has no
        // aggregates, so its single run is taken.
        const bool wanted = r.run_type == Run::RT_Aggregate ? r.aggregate_name == "median"
                                                            : r.repetitions <= 1;
        if (!wanted)
            continue;
        Row row;
        row.name = r.run_name.str();
        row.label = r.report_label;
        // The adjusted time comes in the benchmark's own unit; 2500 microseconds times 1e-3 gives
        // 2.5 ms. The last case is nanoseconds.
        const double toMs = r.time_unit == benchmark::kSecond        ? 1e3
                            : r.time_unit == benchmark::kMillisecond ? 1.0
                            : r.time_unit == benchmark::kMicrosecond ? 1e-3
                                                                     : 1e-6;
        row.ms = r.GetAdjustedRealTime() * toMs;
        for (const auto &[name, counter] : r.counters)
            row.counters[name] = counter.value;
        m_rows.push_back(std::move(row));
    }
}

void SummaryReporter::Finalize()
{
    m_display->Finalize();
    if (m_rows.empty())
        return;
    // Fewer decimals as values grow: 1.234 prints as 1.23, 12.34 as 12.3 and 123.4 as 123.
    auto number = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
        return std::string(text);
    };
    // A counter the benchmark did not set leaves its cell empty instead of showing 0.
    auto counter = [&](const Row &row, const char *name) -> std::string {
        const auto it = row.counters.find(name);
        return it == row.counters.end() ? std::string("") : number(it->second);
    };
    std::ostream &out = GetOutputStream();
    out << "\nSummary (milliseconds; medians when repeated):\n\n"
        << "| work | project | bare SQLite | ratio | bare, first screen | ratio to first screen | paint | peak MB |\n"
        << "|---|---|---|---|---|---|---|---|\n";
    for (const Row &row : m_rows) {
        std::string peak = counter(row, "peak_MB");
        if (const std::string again = counter(row, "peak_again_MB"); !again.empty())
            peak += " (" + again + " prepared again)";
        if (const std::string whole = counter(row, "peak_whole_run_MB"); !whole.empty())
            peak += " (" + whole + " over the run)";
        // The first-screen columns fill only for benchmarks that time an extra called
        // "bare_screen" and name it in finish(), which yields bare_screen_ms and
        // ratio_bare_screen.
        out << "| " << (row.label.empty() ? row.name : row.label) << " | " << number(row.ms) << " | "
            << counter(row, "bare_ms") << " | " << counter(row, "ratio") << " | "
            << counter(row, "bare_screen_ms") << " | " << counter(row, "ratio_bare_screen") << " | "
            << counter(row, "paint_ms") << " | " << peak << " |\n";
    }
    out.flush();
}

// Has to be called before the benchmarks run, as the context is reported once at their start, and
// after takeOptions, which decides the file.
void describeDatabase()
{
    const std::string file = databaseFile().toStdString();
    for (const TableCount &c : clinicTableCounts(file))
        benchmark::AddCustomContext("rows " + c.table, std::to_string(c.rows));
    char size[32];
    std::snprintf(size, sizeof size, "%.1f MiB", double(QFileInfo(databaseFile()).size()) / (1024.0 * 1024.0));
    benchmark::AddCustomContext("database", file + " (" + size + ")");
}

} // namespace bench
