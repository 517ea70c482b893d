// Tests of the Sorquay program itself, driven over the display link as the charging window does.
#include "DisplayLinkClient.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Starts the real executable as a process of its own and pokes it through DisplayLinkClient, so
// the results are seen from outside: the exit code, the socket file and the state of the link.
// SetUp points XDG_RUNTIME_DIR at a temporary folder, which the started program inherits, and
// TearDown puts the old value back. BRELVIN_BIN_DIR must name the folder that holds the program.
// Since the program starts and ends in its own time, waitFor polls for the expected state.
class SorquayProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid() && m_empty.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        m_bin = qEnvironmentVariable("BRELVIN_BIN_DIR");
        ASSERT_TRUE(QFileInfo(m_bin + "/Sorquay").isExecutable()) << m_bin.toStdString();
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    // The program name and the window caption in lower case, joined by a dot.
    QString socketPath() const { return m_runtime.path() + "/sorquay.form_secscreen"; }

    static bool waitFor(const std::function<bool()> &condition, int ms = 5000)
    {
        const QDeadlineTimer deadline(ms);
        // qWait keeps the event loop running between tries, so news of a closed link can arrive.
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(50);
        // Asked once more after the loop has seen it come true, so a condition must bear a second
        // call, as openLink does here.
        return condition();
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_empty;
    QByteArray m_oldRuntime;
    QString m_bin;
};

TEST_F(SorquayProgramTest, ExitAndCloseEndTheProgram)
{
    for (const char *command : {"EXIT", "Close"}) {
        QProcess sorquay;
        // Qt's options are not Sorquay's: an unknown platform here would stop it if read.
        sorquay.start(m_bin + "/Sorquay", {"-platform", "no-such-platform", "--show=minnoactive"});
        ASSERT_TRUE(sorquay.waitForStarted(5000));

        DisplayLinkClient client;
        client.setProgramFolder(m_empty.path()); // never starts a second one
        // A started process may not be listening yet, hence the repeated tries.
        ASSERT_TRUE(waitFor([&] { return client.openLink(); })) << command;
        client.poke(QString::fromUtf8("XM:张三"));
        client.poke("YS:12.30");
        client.poke(command);

        ASSERT_TRUE(sorquay.waitForFinished(5000)) << command;
        EXPECT_EQ(sorquay.exitStatus(), QProcess::NormalExit) << command;
        EXPECT_EQ(sorquay.exitCode(), 0) << command;
        // The next round uses the same path, so the file must be gone when the program ends.
        EXPECT_FALSE(QFileInfo::exists(socketPath())) << command;
    }
}

TEST_F(SorquayProgramTest, OpeningTheLinkStartsTheDisplayFromTheProgramFolder)
{
    DisplayLinkClient client;
    client.setProgramFolder(m_bin);
    ASSERT_TRUE(client.openLink());
    EXPECT_TRUE(client.isOpen());
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    // A second opening finds the display already there.
    DisplayLinkClient again;
    again.setProgramFolder(m_empty.path());
    EXPECT_TRUE(again.openLink());

    client.poke("EXIT");
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(socketPath()); }));
    // The second client sent nothing; it learns of the end from its lost connection.
    EXPECT_TRUE(waitFor([&] { return !client.isOpen() && !again.isOpen(); }));
}

} // namespace
