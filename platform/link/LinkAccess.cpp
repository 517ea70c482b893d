// Display link: the user's own socket folder and the check of a peer's user id.
#include "LinkAccess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LinkAccess {

// The tests run in order and stop at the first failure, so why names one reason only and is left
// untouched on success.
bool isPrivateFolder(const QString &path, uid_t uid, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no folder"));
    struct stat st;
    // stat would follow a link and describe its target, and the link test below could never match.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return refuse(QStringLiteral("missing"));
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("not a folder"));
    if (st.st_uid != uid)
        return refuse(QStringLiteral("owned by another user"));
    // Any single group or other bit refuses the folder: 0755 leaves 0055 and fails, 0700 leaves 0
    // and passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        return refuse(QStringLiteral("open to other users"));
    return true;
}

QString socketFolder()
{
    const uid_t uid = ::geteuid();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset, relative or shared runtime folder is no error; the search moves on to the
    // temporary folder.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime, uid))
        return QDir::cleanPath(runtime);

    // The user id in the name gives each user of a shared temporary folder a separate one, such as
    // /tmp/sorquay-1000 for id 1000.
    const QString fallback = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/sorquay-%1").arg(uid);
    // mkdir fails when the name exists; whatever is there must then pass the same check.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // A folder that another user made first, or one since opened up, fails here and gives an empty
    // result, so listen() returns false.
    return isPrivateFolder(fallback, uid) ? fallback : QString();
}

QString socketPath(const QString &service, const QString &topic)
{
    const QString folder = socketFolder();
    if (folder.isEmpty())
        return {};
    // Only the file name is folded, the folder keeps its case: "Sorquay" and "Form_SecScreen" give
    // sorquay.form_secscreen.
    return folder + QLatin1Char('/') + QStringLiteral("%1.%2").arg(service, topic).toLower();
}

std::optional<uid_t> peerUid(int fd)
{
#if defined(SO_PEERCRED)
    struct ucred cred;
    socklen_t length = sizeof cred;
    // A result of another size would leave cred partly unfilled, so it counts as unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred)
        return std::nullopt;
    return cred.uid;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
    uid_t uid;
    gid_t gid;
    if (::getpeereid(fd, &uid, &gid) != 0)
        return std::nullopt;
    return uid;
#else
    (void)fd;
    return std::nullopt;
#endif
}

bool peerIsUser(int fd, uid_t uid)
{
#if defined(SO_PEERCRED) || defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) \
        || defined(__NetBSD__)
    const std::optional<uid_t> peer = peerUid(fd);
    // A failed lookup refuses the peer: where the system offers the check, an unknown user is
    // never taken for a match.
    return peer && *peer == uid;
#else
    (void)fd;
    (void)uid;
    return true;
#endif
}

} // namespace LinkAccess
