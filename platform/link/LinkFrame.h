// Display link: the framed poke message on the wire and its incremental reader.
//
// A frame is a 4-byte big-endian body length, then the body: a 2-byte big-endian length and the
// UTF-8 topic, a 2-byte big-endian length and the UTF-8 item, and the UTF-8 text to the end.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace LinkFrame {

constexpr int HeaderBytes = 4;

struct Poke
{
    QString topic;
    QString item;
    QString text;
};

// The frame of one poke. Topic and item are short names; the text is sent whole (the caller
// bounds it).
QByteArray encode(const Poke &poke);

// Collects the bytes of one peer and hands out its pokes as their frames complete. A body longer
// than maxBodyBytes, a malformed body, or more than a header and maxBodyBytes waiting for a frame
// to complete makes the reader fail for good: the peer is to be dropped.
class Reader
{
public:
    explicit Reader(int maxBodyBytes);

    // Adds received bytes; returns false once the peer broke the protocol.
    bool feed(const QByteArray &bytes);
    // The pokes completed so far, oldest first; taking them empties the list.
    QList<Poke> takePokes();
    bool failed() const { return m_failed; }
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    bool parseBody(const QByteArray &body);

    int m_maxBody;
    QByteArray m_pending;
    QList<Poke> m_pokes;
    bool m_failed = false;
};

} // namespace LinkFrame
