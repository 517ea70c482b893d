// Tests of the display link over real local sockets: server, client, limits and access.
#include "Cp936Text.h"
#include "DisplayLink.h"
#include "DisplayLinkClient.h"
#include "DisplayLinkServer.h"
#include "LinkFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Each test gets a runtime folder of its own, so the link never meets a real display.
class DisplayLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_oldRuntime); }

    QString socketPath() const { return m_runtime.path() + "/sorquay.form_secscreen"; }

    // Pokes received by server, waiting until count have come or the time is up.
    static QStringList received(QSignalSpy &spy, int count)
    {
        while (spy.count() < count && spy.wait(2000)) {
        }
        QStringList texts;
        for (const QList<QVariant> &args : spy)
            texts << args.at(0).toString();
        return texts;
    }

    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
};

DisplayLinkServer *newServer(QObject *parent = nullptr)
{
    return new DisplayLinkServer(DisplayLink::service(), DisplayLink::topic(), DisplayLink::item(),
                                 parent);
}

TEST_F(DisplayLinkTest, PokesReachTheServerAtItsFullPathForThisUserOnly)
{
    std::unique_ptr<DisplayLinkServer> server(newServer());
    ASSERT_TRUE(server->listen());
    EXPECT_EQ(server->socketPath(), socketPath());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(socketPath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "socket open to other users";

    QSignalSpy spy(server.get(), &DisplayLinkServer::poked);
    DisplayLinkClient client;
    ASSERT_TRUE(client.openLink());
    EXPECT_TRUE(client.isOpen());

    const QString longName = s("XM:") + QString(70, QChar(0x5F20)); // 143 bytes
    client.poke(s("XM:张三"));
    client.poke(s("YS:1,234.50"));
    client.poke(QString());                       // an empty poke still arrives
    client.poke(s("JF:5\nZH:2"));                 // lines reach the display as sent
    client.poke(longName);
    const QStringList texts = received(spy, 5);
    ASSERT_EQ(texts.size(), 5);
    EXPECT_EQ(texts[0], s("XM:张三"));
    EXPECT_EQ(texts[1], s("YS:1,234.50"));
    EXPECT_EQ(texts[2], QString());
    EXPECT_EQ(texts[3], s("JF:5\nZH:2"));
    EXPECT_EQ(texts[4], longName.left(3 + 62));   // 3 + 124 bytes: the 63rd character crosses 127
    EXPECT_EQ(Cp936Text::byteLength(texts[4]), 127);
}

TEST_F(DisplayLinkTest, TopicMatchesInAnyCaseTheItemExactly)
{
    std::unique_ptr<DisplayLinkServer> server(newServer());
    ASSERT_TRUE(server->listen());
    QSignalSpy spy(server.get(), &DisplayLinkServer::poked);

    // The socket name folds case, so each of these reaches the server.
    DisplayLinkClient upperTopic("Sorquay", "FORM_SECSCREEN", "DdeServerItem1");
    DisplayLinkClient otherItem("Sorquay", "Form_SecScreen", "ddeserveritem1");
    ASSERT_TRUE(upperTopic.openLink());
    ASSERT_TRUE(otherItem.openLink());
    otherItem.poke("XM:ignored");
    upperTopic.poke("XM:taken");
    EXPECT_EQ(received(spy, 1), QStringList{"XM:taken"});
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DisplayLinkTest, StaleSocketIsReplacedALiveServerIsNot)
{
    // A socket file left by a display that died: bound, never listened at.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath());
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()) + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath()));

    std::unique_ptr<DisplayLinkServer> first(newServer());
    ASSERT_TRUE(first->listen());

    // A second display does not take the name from the live one.
    std::unique_ptr<DisplayLinkServer> second(newServer());
    EXPECT_FALSE(second->listen());
    QSignalSpy spy(first.get(), &DisplayLinkServer::poked);
    DisplayLinkClient client;
    ASSERT_TRUE(client.openLink());
    client.poke("XM:a");
    EXPECT_EQ(received(spy, 1), QStringList{"XM:a"});
}

TEST_F(DisplayLinkTest, OverlongFrameDropsThePeerAtTheLimitIsTaken)
{
    std::unique_ptr<DisplayLinkServer> server(newServer());
    ASSERT_TRUE(server->listen());
    QSignalSpy spy(server.get(), &DisplayLinkServer::poked);

    const int overhead = int(LinkFrame::encode({DisplayLink::topic(), DisplayLink::item(), {}}).size())
            - LinkFrame::HeaderBytes;
    const QString atLimit(DisplayLink::MaxFrameBytes - overhead, QLatin1Char('x'));

    QLocalSocket good;
    good.connectToServer(socketPath());
    ASSERT_TRUE(good.waitForConnected(1000));
    good.write(LinkFrame::encode({DisplayLink::topic(), DisplayLink::item(), atLimit}));
    ASSERT_EQ(received(spy, 1).value(0).size(), atLimit.size());

    QLocalSocket bad;
    bad.connectToServer(socketPath());
    ASSERT_TRUE(bad.waitForConnected(1000));
    QSignalSpy dropped(&bad, &QLocalSocket::disconnected);
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(DisplayLink::MaxFrameBytes + 1), header.data());
    bad.write(header + QByteArray(1000, 'x'));
    ASSERT_TRUE(dropped.wait(2000));
    EXPECT_EQ(spy.count(), 1);

    // The server goes on serving others.
    good.write(LinkFrame::encode({DisplayLink::topic(), DisplayLink::item(), "XM:b"}));
    EXPECT_EQ(received(spy, 2).value(1), "XM:b");
}

TEST_F(DisplayLinkTest, PeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    std::unique_ptr<DisplayLinkServer> server(newServer());
    ASSERT_TRUE(server->listen());
    QSignalSpy spy(server.get(), &DisplayLinkServer::poked);
    // Open the way on purpose, as a system that ignored socket permissions would: only the
    // peer check stands between another user and the display.
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketPath()).constData(), 0777), 0);

    const QByteArray native = QFile::encodeName(socketPath());
    const QByteArray frame = LinkFrame::encode({DisplayLink::topic(), DisplayLink::item(), "XM:x"});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()) + 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            ::_exit(3);
        if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            ::_exit(4);
        char c;
        // The server drops the connection without answering: read sees its end or a reset.
        ::_exit(::read(fd, &c, 1) <= 0 ? 0 : 5);
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended)
            QTest::qWait(20);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the foreign peer was kept connected";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the foreign peer was not dropped";
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(DisplayLinkTest, WithoutADisplayCommandsAreDroppedSilently)
{
    QTemporaryDir programs; // holds no display program
    DisplayLinkClient client;
    client.setProgramFolder(programs.path());
    EXPECT_FALSE(client.openLink());
    EXPECT_FALSE(client.isOpen());
    client.poke("XM:a"); // nothing to send to, nothing happens

    // A display that goes away: later pokes are dropped, the sender lives on.
    std::unique_ptr<DisplayLinkServer> server(newServer());
    ASSERT_TRUE(server->listen());
    ASSERT_TRUE(client.openLink());
    server.reset();
    QTest::qWait(50);
    for (int i = 0; i < 20; ++i)
        client.poke("YS:1.00");
    QTest::qWait(50);
    EXPECT_FALSE(client.isOpen());

    // The next display is found again.
    server.reset(newServer());
    ASSERT_TRUE(server->listen());
    QSignalSpy spy(server.get(), &DisplayLinkServer::poked);
    ASSERT_TRUE(client.openLink());
    client.poke("XM:again");
    EXPECT_EQ(received(spy, 1), QStringList{"XM:again"});
}

// A stand-in display program that notes its arguments and ends without listening.
QString writeRecordingProgram(const QString &folder, const QString &record)
{
    const QString path = folder + "/Sorquay";
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST_F(DisplayLinkTest, DisplayIsStartedFromTheProgramFolderOnly)
{
    QTemporaryDir programs, elsewhere;
    const QString record = elsewhere.filePath("args");

    // Found only through PATH or the current folder: not started.
    writeRecordingProgram(elsewhere.path(), record);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(elsewhere.path()) + ":" + oldPath);
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    DisplayLinkClient client;
    client.setProgramFolder(programs.path());
    EXPECT_FALSE(client.openLink());
    QDir::setCurrent(oldCwd);
    qputenv("PATH", oldPath);
    QTest::qWait(200);
    EXPECT_FALSE(QFileInfo::exists(record));

    // In the program folder: started with the show state alone; it never listens, so the link
    // stays closed.
    writeRecordingProgram(programs.path(), record);
    EXPECT_FALSE(client.openLink());
    EXPECT_FALSE(client.isOpen());
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll(), "--show=minnoactive\n");
}

} // namespace
