// Display link: the names both ends agree on and the limits of what travels between them.
#pragma once

#include <QString>

namespace DisplayLink {

// The display program's service (also its file name), its topic and its one item.
inline QString service() { return QStringLiteral("Sorquay"); }
inline QString topic() { return QStringLiteral("Form_SecScreen"); }
inline QString item() { return QStringLiteral("DdeServerItem1"); }

// A command line is cut to this many bytes of code page 936 before it is sent.
constexpr int MaxCommandBytes = 127;

// The largest message body a peer may announce; a longer one drops the peer.
constexpr int MaxFrameBytes = 64 * 1024;

// How long opening the link waits for a display program it started to listen.
constexpr int StartWaitMs = 5000;

} // namespace DisplayLink
