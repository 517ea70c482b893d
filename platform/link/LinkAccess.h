// Display link: who may reach it. The socket lives in a folder of the user's own, and the server
// serves only peers running as the same user.
#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace LinkAccess {

// Whether path is a real folder (no symbolic link) owned by uid that no other user may enter or
// change (no group or other permission bits). On refusal, why says what is wrong.
bool isPrivateFolder(const QString &path, uid_t uid, QString *why = nullptr);

// The folder for the link's socket: $XDG_RUNTIME_DIR when it is a private folder of this user,
// else "sorquay-<uid>" in the temporary folder, created with mode 0700 when missing. Empty when
// neither passes isPrivateFolder: then there is no link.
QString socketFolder();

// The full path of the socket of service and topic (both compared without regard to case, so
// the file name is folded to lower case), or empty when there is no private folder.
QString socketPath(const QString &service, const QString &topic);

// The user id of the process at the other end of the connected local socket fd, where the
// system tells it (SO_PEERCRED, getpeereid).
std::optional<uid_t> peerUid(int fd);

// Whether the peer of fd runs as uid. Where the system cannot tell, the private folder alone
// keeps other users out, and the peer is accepted.
bool peerIsUser(int fd, uid_t uid);

} // namespace LinkAccess
