// What the clinic benchmarks share: the generated database they run on, the program's data
// modules opened on it, a bare sqlite3 connection to the same file, paired timing of a project
// path against the bare statements, child processes with their peak memory, and the summary
// table printed after the runs.
#pragma once

#include "BareSqlite.h"
#include "ProcessMemory.h"

#include <QString>
#include <QStringList>

class QDialog;
class QTableView;

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct Options
{
    QString folder;                             // made by brelvin-bench-db
    QString system = QStringLiteral("bench");   // the database file's name
    int reportRows = 100000;                    // rows of the large report
    int startupIdleMs = 300;                    // how long the cold start keeps running after the login shows
};

// Reads and removes the options of ours from argv (before Google Benchmark sees them):
// --db=FOLDER, --system=NAME, --report-rows=N, --startup-idle-ms=N.
Options takeOptions(int &argc, char **argv);

Options &options();
QString databaseFile();
QString settingsFolder();

// Opens the program's side on the database as the start-up does (settings, skin, both data
// modules) and installs a message service that answers questions with yes and fails loudly on
// any message box, so a benchmark never waits for a user.
void openProgram();
void closeProgram();

// A message box shown since the last call (its text), empty when none: a benchmark that saw
// one reports it as an error.
QString takeUnexpectedMessage();

// While set, modal windows opened through the message service go to handler (which shows,
// works and closes them) instead of counting as unexpected.
void setModalHandler(std::function<int(QDialog &)> handler);

// Rows a grid shows at once: what a list must have read before the user sees anything.
int screenRows(const QTableView &grid);

// A bare connection of its own to the same file.
std::unique_ptr<bare::Database> openBare();

using Clock = std::chrono::steady_clock;
inline double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}
template <typename F> double timed(F &&f)
{
    const auto t = Clock::now();
    f();
    return secondsSince(t);
}

// The two sides of one work in the same run: each iteration runs the project's path (its time
// is the iteration's time) and the bare statements (alternating which goes first), and the
// counters carry the bare time and the ratio. Extra times (paint, a second bare variant) are
// added by name and reported in milliseconds per iteration.
class Paired
{
public:
    explicit Paired(benchmark::State &state) : m_state(state) {}
    void project(double seconds)
    {
        m_project += seconds;
        m_state.SetIterationTime(seconds);
    }
    void bare(double seconds) { m_bare += seconds; }
    // One iteration: both sides, the project's first in every other one.
    template <typename Project, typename Bare> void iterate(Project project, Bare bare)
    {
        if (m_iterations % 2 == 0) {
            project();
            bare();
        } else {
            bare();
            project();
        }
        ++m_iterations;
    }
    void extra(const std::string &name, double seconds) { m_extra[name] += seconds; }
    // Sets the counters: bare_ms, ratio (project / bare), and each extra as NAME_ms; with
    // ratioOf set, also ratio_NAME = project / that extra.
    void finish(const std::vector<std::string> &ratioOf = {});

private:
    benchmark::State &m_state;
    double m_project = 0, m_bare = 0;
    std::map<std::string, double> m_extra;
    std::int64_t m_iterations = 0;
};

// A child process run to its end: what it printed and its exit code.
struct ChildRun
{
    std::string output;
    int exitCode = -1;
    std::chrono::steady_clock::time_point started; // just before the child was started
};
ChildRun runChild(const std::string &program, const std::vector<std::string> &arguments,
                  const std::vector<std::string> &environment);

// The program's own folder (where the benchmark binaries are).
QString programFolder();

// The reporter shown on screen, followed by a table of every work with the project's time, the
// bare time and their ratio (the medians when repetitions ran).
class SummaryReporter : public benchmark::BenchmarkReporter
{
public:
    explicit SummaryReporter(benchmark::BenchmarkReporter *display) : m_display(display) {}
    bool ReportContext(const Context &context) override;
    void ReportRuns(const std::vector<Run> &reports) override;
    void Finalize() override;
    // True when a benchmark reported an error.
    bool failed() const { return m_failed; }

private:
    struct Row
    {
        std::string name, label;
        double ms = 0;
        std::map<std::string, double> counters;
    };
    std::unique_ptr<benchmark::BenchmarkReporter> m_display;
    std::vector<Row> m_rows;
    bool m_failed = false;
};

// Describes the database (rows per table, file size) in the benchmark's context lines.
void describeDatabase();

} // namespace bench
