// Tests of the display link's framed messages and their incremental reader.
#include "LinkFrame.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using LinkFrame::Poke;
using LinkFrame::Reader;

constexpr int Max = 64 * 1024;

QByteArray header(quint32 length)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian<quint32>(length, h.data());
    return h;
}

TEST(LinkFrame, PokesComeBackWholeHoweverTheBytesArrive)
{
    const Poke pokes[] = {
        {"Form_SecScreen", "DdeServerItem1", QString::fromUtf8("XM:张三")},
        {"Form_SecScreen", "DdeServerItem1", QString()},                       // an empty poke
        {"Form_SecScreen", "DdeServerItem1", QString::fromUtf8("JF:5\nZH:1")}, // lines kept
    };
    QByteArray wire;
    for (const Poke &p : pokes)
        wire += LinkFrame::encode(p);

    // All at once, and byte by byte.
    for (int chunk : {int(wire.size()), 1}) {
        Reader reader(Max);
        QList<Poke> got;
        for (qsizetype i = 0; i < wire.size(); i += chunk) {
            ASSERT_TRUE(reader.feed(wire.mid(i, chunk)));
            got += reader.takePokes();
        }
        ASSERT_EQ(got.size(), 3) << "chunk " << chunk;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].topic, pokes[i].topic);
            EXPECT_EQ(got[i].item, pokes[i].item);
            EXPECT_EQ(got[i].text, pokes[i].text);
        }
        EXPECT_EQ(reader.pendingBytes(), 0);
    }
}

TEST(LinkFrame, BodyUpToTheLimitIsTakenOneByteMoreFails)
{
    const Poke small{"t", "i", QString()};
    const int overhead = int(LinkFrame::encode(small).size()) - LinkFrame::HeaderBytes;

    Reader atLimit(Max);
    const QByteArray full = LinkFrame::encode({"t", "i", QString(Max - overhead, QLatin1Char('x'))});
    EXPECT_TRUE(atLimit.feed(full.left(full.size() - 1)));   // waiting for its last byte
    EXPECT_TRUE(atLimit.takePokes().isEmpty());
    EXPECT_TRUE(atLimit.feed(full.right(1)));
    EXPECT_EQ(atLimit.takePokes().size(), 1);

    // Refused as soon as the header announces it, before any of the body arrives.
    Reader over(Max);
    EXPECT_FALSE(over.feed(header(Max + 1)));
    EXPECT_TRUE(over.failed());
    EXPECT_EQ(over.pendingBytes(), 0);
    EXPECT_FALSE(over.feed(LinkFrame::encode(small)));       // failed for good
    EXPECT_TRUE(over.takePokes().isEmpty());
}

TEST(LinkFrame, MalformedBodiesFail)
{
    const QByteArray bodies[] = {
        QByteArray(),                                   // no topic field at all
        QByteArray("\x00\x09" "abc", 5),               // topic longer than the body
        QByteArray("\x00\x01" "t" "\x00", 4),          // item length cut short
    };
    for (const QByteArray &body : bodies) {
        Reader reader(Max);
        EXPECT_FALSE(reader.feed(header(quint32(body.size())) + body)) << body.toHex().toStdString();
    }
}

} // namespace
