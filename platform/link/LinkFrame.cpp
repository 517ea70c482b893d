// Display link: the framed poke message on the wire and its incremental reader.
#include "LinkFrame.h"

#include <QtEndian>

namespace {

void appendField(QByteArray &out, const QString &value)
{
    // The cut at 65535 bytes keeps the size within the 16-bit prefix, so the prefix always equals
    // the bytes that follow.
    const QByteArray utf8 = value.toUtf8().left(0xFFFF);
    char length[2];
    qToBigEndian<quint16>(quint16(utf8.size()), length);
    out.append(length, 2);
    out.append(utf8);
}

// Reads one length-prefixed field at pos; false when the body ends before it does.
bool takeField(const QByteArray &body, qsizetype &pos, QString &value)
{
    if (body.size() - pos < 2)
        return false;
    const quint16 length = qFromBigEndian<quint16>(body.constData() + pos);
    pos += 2;
    // On this failure pos has already passed the prefix, so the caller must give up the body, as
    // parseBody() does.
    if (body.size() - pos < length)
        return false;
    value = QString::fromUtf8(body.constData() + pos, length);
    pos += length;
    return true;
}

} // namespace

namespace LinkFrame {

// With topic "ab", item "c" and text "hi" the body is 4 + 3 + 2 = 9 bytes, and the frame is 13
// because the header does not count itself.
QByteArray encode(const Poke &poke)
{
    QByteArray body;
    appendField(body, poke.topic);
    appendField(body, poke.item);
    body.append(poke.text.toUtf8());

    QByteArray frame(HeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    frame.append(body);
    return frame;
}

Reader::Reader(int maxBodyBytes) : m_maxBody(maxBodyBytes) {}

// Chunks may split or join frames anywhere. If 6 bytes of a 13-byte frame arrive, 2 body bytes are
// fewer than the 9 announced, so they wait; the remaining 7 complete it.
bool Reader::feed(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    m_pending.append(bytes);
    while (m_pending.size() >= HeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(m_pending.constData());
        // Judged from the header alone, so an overlong body is refused before it is collected.
        if (length > quint32(m_maxBody)) {
            m_failed = true;
            break;
        }
        if (m_pending.size() - HeaderBytes < qsizetype(length))
            break;
        const QByteArray body = m_pending.mid(HeaderBytes, length);
        m_pending.remove(0, HeaderBytes + length);
        // An empty body fails too, as it lacks even the topic's length. Pokes from earlier frames
        // stay available to takePokes().
        if (!parseBody(body)) {
            m_failed = true;
            break;
        }
    }
    // What waits for its frame to complete never exceeds one whole frame.
    if (m_pending.size() > HeaderBytes + m_maxBody)
        m_failed = true;
    // Failure is final: the early return above keeps later bytes from being collected again.
    if (m_failed)
        m_pending.clear();
    return !m_failed;
}

QList<Poke> Reader::takePokes()
{
    QList<Poke> pokes;
    pokes.swap(m_pokes);
    return pokes;
}

bool Reader::parseBody(const QByteArray &body)
{
    Poke poke;
    qsizetype pos = 0;
    if (!takeField(body, pos, poke.topic) || !takeField(body, pos, poke.item))
        return false;
    // The text has no length of its own; a body that ends right after the item is valid and gives
    // an empty text.
    poke.text = QString::fromUtf8(body.constData() + pos, body.size() - pos);
    // Appended only once both names were read, so a malformed body leaves no partial poke behind.
    m_pokes.append(poke);
    return true;
}

} // namespace LinkFrame
