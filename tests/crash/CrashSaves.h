// CrashSaves: every save the crash test kills, each with the files it starts from, what its
// child process does, and what must come out whole or not at all.
//
// Adding a save is one entry in CrashSaves() (CrashSaves.cpp):
//     {.name = "PriceAdjustment",
//      .what = "a price adjustment of 20,000 items",
//      .prepare = [](CrashFolder &f) { ...rows the save works on, through SqlFile(f.database())... },
//      .start = [](Workstation &w) -> CrashSave::Run {
//          ...what the user does before pressing the button (open the window, type)...
//          return [&w] { return ...the save...; };   // true when it saved and showed no box
//      }},
// The child (brelvin-crash-child NAME FOLDER) runs the part before the save, prints "ready",
// waits for "go", runs the save and prints "done". The test makes the files once, runs the save
// whole (the state before it and after it), then kills it at random points of its run and each
// time requires every database file to be sound and the state to be the one before or the one
// after. By default the state is every row of every database file of the folder.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Workstation;

// The files of one save: the work folder, with the database "test.mdb" of the system "test"
// (operator "admin", password "secret") and its settings folder "settings", and the copy of
// the prepared files that the folder is put back to before each run.
struct CrashFolder
{
    QString work;
    QString pristine;

    QString database() const { return work + QStringLiteral("/test.mdb"); }
    QString settings() const { return work + QStringLiteral("/settings"); }
    QString path(const QString &relative) const { return work + u'/' + relative; }
};

// A program run in place of the child (the database tool).
struct CrashCommand
{
    QString program;
    QStringList arguments;
};

struct CrashSave
{
    // In the child, after "go": the save; true when it saved as the user expects it to.
    using Run = std::function<bool()>;

    const char *name; // the test's name and the child's argument
    const char *what; // what is saved, for the figures
    // In the test, once: what the save starts from, added to the work folder.
    std::function<void(CrashFolder &)> prepare = {};
    // In the child: what comes before the save (windows opened, cached edits); gives the save.
    std::function<Run(Workstation &)> start = {};

    // Optional, in the test:
    // another program in place of the child, killed from its start;
    std::function<CrashCommand(const CrashFolder &)> command = {};
    // the outcome that must be the one before or the one after (default: every row of every
    // database file under the work folder);
    std::function<QString(const CrashFolder &)> state = {};
    // what the program's next start does with a killed run, before the outcome is looked at;
    std::function<void(const CrashFolder &)> finishKilledRun = {};
    // checks after each kill's outcome (the program goes on from there);
    std::function<void(const CrashFolder &)> checkNextRun = {};
    // the save run again after each kill ends in the state after, with the files of a whole run
    // (what a killed run left goes with the next one).
    bool rerunAfterKill = false;
    // run by two workstations at once, it is done by one of them and the other is refused.
    bool onceFromTwo = false;
};

const std::vector<CrashSave> &CrashSaves();
const CrashSave *FindCrashSave(const QString &name);

// The outcome by default: every database file under the work folder with its rows' digest.
QString DatabaseFilesState(const CrashFolder &folder);
