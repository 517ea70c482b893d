// The crash test: every save of CrashSaves() run whole once, then killed with SIGKILL at random
// points of its run, each time from the same files; after each kill every database file passes
// its integrity check and the outcome is the one before the save or the one after it, never a
// part. The saves two workstations may press at once (a refund, a voucher's confirmation) are
// also run by two children together: one does it, the other is refused. BRELVIN_CRASH_KILLS sets
// the kills per save (scripts/crash-test runs many), BRELVIN_CRASH_SEED the random points.
#include "ChildProcess.h"
#include "CrashSaves.h"
#include "DatabaseFiles.h"
#include "DatabaseMaker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>

namespace {

// Kills per save in a plain test run: enough to land early, midway and late in each save.
constexpr int kDefaultKills = 8;

int KillsPerSave()
{
    bool ok = false;
    const int kills = qEnvironmentVariableIntValue("BRELVIN_CRASH_KILLS", &ok);
    return ok && kills > 0 ? kills : kDefaultKills;
}

unsigned Seed()
{
    bool ok = false;
    const unsigned seed = unsigned(qEnvironmentVariableIntValue("BRELVIN_CRASH_SEED", &ok));
    return ok ? seed : std::random_device{}();
}

class KilledSave : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_folder.work = m_root.filePath(QStringLiteral("work"));
        m_folder.pristine = m_root.filePath(QStringLiteral("pristine"));
        m_hadWindir = qEnvironmentVariableIsSet("BRELVIN_WINDIR");
        m_oldWindir = qgetenv("BRELVIN_WINDIR");
        ASSERT_TRUE(QDir().mkpath(m_folder.settings()));
        qputenv("BRELVIN_WINDIR", QFile::encodeName(m_folder.settings()));
        MakeOptions make;
        make.folder = m_folder.work;
        make.systemName = QStringLiteral("test");
        make.operatorCode = QStringLiteral("admin");
        make.password = QStringLiteral("secret");
        makeDatabase(make);
        save().prepare(m_folder);
        ASSERT_TRUE(CopyFolder(m_folder.work, m_folder.pristine));
    }
    void TearDown() override
    {
        if (m_hadWindir)
            qputenv("BRELVIN_WINDIR", m_oldWindir);
        else
            qunsetenv("BRELVIN_WINDIR");
    }

    const CrashSave &save() const { return *FindCrashSave(QString::fromStdString(GetParam())); }

    // The work folder as it was prepared.
    void reset()
    {
        ASSERT_TRUE(QDir(m_folder.work).removeRecursively());
        ASSERT_TRUE(CopyFolder(m_folder.pristine, m_folder.work));
    }

    std::unique_ptr<ChildProcess> child() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRELVIN_WINDIR"), m_folder.settings());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (save().command) {
            const CrashCommand c = save().command(m_folder);
            return std::make_unique<ChildProcess>(c.program, c.arguments, env);
        }
        return std::make_unique<ChildProcess>(QStringLiteral(BRELVIN_CRASH_CHILD),
                                              QStringList{QLatin1String(save().name), m_folder.work}, env);
    }

    QString state() const { return save().state ? save().state(m_folder) : DatabaseFilesState(m_folder); }

    void expectSoundDatabases() const
    {
        for (const QString &file : FilesIn(m_folder.work)) {
            if (file.endsWith(QLatin1String(".mdb"))) {
                EXPECT_EQ(IntegrityOf(m_folder.path(file)), QStringLiteral("ok")) << file.toStdString();
            }
        }
    }

    // Runs the save to its end on the work folder as it is: the state when it began (taken
    // once the child is ready, before "go") and the milliseconds it took.
    void runWhole(QString &before, int &ms)
    {
        std::unique_ptr<ChildProcess> p = child();
        ASSERT_TRUE(p->start()) << p->transcript().toStdString();
        QElapsedTimer timer;
        if (save().command) {
            before = state();
            timer.start();
        } else {
            ASSERT_EQ(p->waitForLine({"ready", "failed"}), QByteArray("ready")) << p->transcript().toStdString();
            before = state();
            p->send("go");
            timer.start();
            ASSERT_EQ(p->waitForLine({"done", "failed"}), QByteArray("done")) << p->transcript().toStdString();
        }
        ASSERT_TRUE(p->waitForExit());
        ms = int(timer.elapsed());
        ASSERT_TRUE(p->succeeded()) << p->transcript().toStdString();
    }

    // Starts the save and kills it ms after it began.
    void killAfter(int ms)
    {
        std::unique_ptr<ChildProcess> p = child();
        ASSERT_TRUE(p->start()) << p->transcript().toStdString();
        if (!save().command) {
            ASSERT_EQ(p->waitForLine({"ready", "failed"}), QByteArray("ready")) << p->transcript().toStdString();
            p->send("go");
        }
        QThread::msleep(ulong(ms));
        p->kill();
        ASSERT_TRUE(p->waitForExit());
    }

    CrashFolder m_folder;

private:
    QTemporaryDir m_root;
    bool m_hadWindir = false;
    QByteArray m_oldWindir;
};

TEST_P(KilledSave, LeavesEveryDatabaseSoundAndTheChangeWholeOrAbsent)
{
    // One whole run: the state before, the state after and how long the save takes.
    QString before, after;
    int runMs = 0;
    ASSERT_NO_FATAL_FAILURE(reset());
    ASSERT_NO_FATAL_FAILURE(runWhole(before, runMs));
    after = state();
    ASSERT_NE(before, after) << "the save changed nothing";
    expectSoundDatabases();
    const QStringList filesAfter = FilesIn(m_folder.work);

    // The kills, one in each equal slice of the run and a little past its end.
    const int kills = KillsPerSave();
    const unsigned seed = Seed();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    const double span = runMs * 1.2 + 5;
    int asBefore = 0, asAfter = 0;
    for (int k = 0; k < kills; ++k) {
        const int ms = int((k + within(random)) / kills * span);
        SCOPED_TRACE(QStringLiteral("kill %1 of %2, %3 ms into a run of %4 ms (seed %5)")
                         .arg(k + 1).arg(kills).arg(ms).arg(runMs).arg(seed).toStdString());
        ASSERT_NO_FATAL_FAILURE(reset());
        ASSERT_NO_FATAL_FAILURE(killAfter(ms));
        if (save().finishKilledRun)
            save().finishKilledRun(m_folder);
        expectSoundDatabases();
        const QString now = state();
        EXPECT_TRUE(now == before || now == after)
            << "neither before nor after:\n" << now.toStdString() << "\n--- before:\n" << before.toStdString()
            << "\n--- after:\n" << after.toStdString();
        asBefore += now == before;
        asAfter += now == after;
        if (save().checkNextRun)
            save().checkNextRun(m_folder);
        if (save().rerunAfterKill) {
            // The program goes on from what the kill left: the save run again ends whole.
            QString again;
            int againMs = 0;
            ASSERT_NO_FATAL_FAILURE(runWhole(again, againMs));
            EXPECT_EQ(state(), after);
            EXPECT_EQ(FilesIn(m_folder.work), filesAfter) << "what the killed run left stays";
        }
        if (::testing::Test::HasFailure())
            break;
    }

    // A last whole run from the same files ends as the first did.
    ASSERT_NO_FATAL_FAILURE(reset());
    QString last;
    int lastMs = 0;
    ASSERT_NO_FATAL_FAILURE(runWhole(last, lastMs));
    EXPECT_EQ(last, before);
    EXPECT_EQ(state(), after);
    EXPECT_EQ(FilesIn(m_folder.work), filesAfter);

    RecordProperty("kills", kills);
    RecordProperty("before", asBefore);
    RecordProperty("after", asAfter);
    RecordProperty("runMs", runMs);
    std::cout << "[ figures  ] " << save().name << " (" << save().what << "): " << kills << " kills in a run of "
              << runMs << " ms, " << asBefore << " left it as before, " << asAfter << " whole after"
              << (::testing::Test::HasFailure() ? "; FAILED" : "; every database sound, nothing half written")
              << std::endl;
}

// Two workstations pressing the same button at once: one does it, the other is refused, and
// the outcome is that of one whole run.
class SaveFromTwoWorkstations : public KilledSave
{
};

TEST_P(SaveFromTwoWorkstations, IsDoneOnceAndTheOtherRefused)
{
    QString before, after;
    int runMs = 0;
    ASSERT_NO_FATAL_FAILURE(reset());
    ASSERT_NO_FATAL_FAILURE(runWhole(before, runMs));
    after = state();
    ASSERT_NO_FATAL_FAILURE(reset());

    std::unique_ptr<ChildProcess> first = child(), second = child();
    for (ChildProcess *p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->start()) << p->transcript().toStdString();
        ASSERT_EQ(p->waitForLine({"ready", "failed"}), QByteArray("ready")) << p->transcript().toStdString();
    }
    first->send("go");
    second->send("go");
    int done = 0;
    for (ChildProcess *p : {first.get(), second.get()}) {
        const QByteArray outcome = p->waitForLine({"done", "failed"});
        ASSERT_FALSE(outcome.isEmpty()) << p->transcript().toStdString();
        done += outcome == "done";
        ASSERT_TRUE(p->waitForExit());
    }
    EXPECT_EQ(done, 1) << first->transcript().toStdString() << "\n" << second->transcript().toStdString();
    expectSoundDatabases();
    EXPECT_EQ(state(), after);
}

std::vector<std::string> Saves(bool onceFromTwoOnly)
{
    std::vector<std::string> names;
    for (const CrashSave &save : CrashSaves()) {
        if (!onceFromTwoOnly || save.onceFromTwo)
            names.emplace_back(save.name);
    }
    return names;
}

std::string SaveName(const ::testing::TestParamInfo<std::string> &info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Saves, KilledSave, ::testing::ValuesIn(Saves(false)), SaveName);
INSTANTIATE_TEST_SUITE_P(Saves, SaveFromTwoWorkstations, ::testing::ValuesIn(Saves(true)), SaveName);

} // namespace
