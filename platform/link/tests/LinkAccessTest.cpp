// Tests of who may reach the display link: the private socket folder and the peer's user id.
#include "LinkAccess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QString &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(LinkAccess, PrivateFolderIsOwnedByTheUserAndClosedToOthers)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const uid_t me = ::geteuid();
    const QString own = base.filePath("own");
    const QString group = base.filePath("group");
    const QString world = base.filePath("world");
    const QString file = base.filePath("file");
    const QString link = base.filePath("link");
    QDir().mkdir(own);
    QDir().mkdir(group);
    QDir().mkdir(world);
    setMode(own, 0700);
    setMode(group, 0770);
    setMode(world, 0755);
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink(QFile::encodeName(own).constData(), QFile::encodeName(link).constData()), 0);

    struct Case { QString path; uid_t uid; bool ok; const char *why; };
    const Case cases[] = {
        {own, me, true, ""},
        {own, me + 1, false, "owned by another user"},
        {group, me, false, "open to other users"},
        {world, me, false, "open to other users"},
        {link, me, false, "a symbolic link"},
        {file, me, false, "not a folder"},
        {base.filePath("missing"), me, false, "missing"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(LinkAccess::isPrivateFolder(c.path, c.uid, &why), c.ok) << c.path.toStdString();
        if (!c.ok) {
            EXPECT_EQ(why, QString::fromLatin1(c.why)) << c.path.toStdString();
        }
    }
}

TEST(LinkAccess, SocketLivesInTheRuntimeFolderOrAFolderOfOurOwn)
{
    QTemporaryDir runtime; // made with mode 0700
    QTemporaryDir temp;
    ASSERT_TRUE(runtime.isValid() && temp.isValid());
    ScopedEnv tmpdir("TMPDIR", temp.path());
    const QString fallback = temp.path() + QStringLiteral("/sorquay-%1").arg(::geteuid());

    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_EQ(LinkAccess::socketPath("Sorquay", "Form_SecScreen"),
                  runtime.path() + "/sorquay.form_secscreen");
        EXPECT_FALSE(QFileInfo::exists(fallback));
    }

    // A runtime folder that others may enter is not used; the fallback is made private.
    setMode(runtime.path(), 0755);
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
        EXPECT_EQ(LinkAccess::socketFolder(), fallback);
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }

    // Without the runtime folder, a fallback that someone opened up (or took first) means no link.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LinkAccess::socketFolder(), fallback);
    setMode(fallback, 0777);
    EXPECT_TRUE(LinkAccess::socketFolder().isEmpty());
    EXPECT_TRUE(LinkAccess::socketPath("Sorquay", "Form_SecScreen").isEmpty());
}

TEST(LinkAccess, PeerCredentialsNameTheUserAtTheOtherEnd)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(LinkAccess::peerUid(fds[0]), ::geteuid());
    EXPECT_TRUE(LinkAccess::peerIsUser(fds[0], ::geteuid()));
    EXPECT_FALSE(LinkAccess::peerIsUser(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);

    // Not a socket: the system cannot tell, and the peer is not taken for the user.
    EXPECT_FALSE(LinkAccess::peerUid(-1).has_value());
    EXPECT_FALSE(LinkAccess::peerIsUser(-1, ::geteuid()));
}

} // namespace
