// Tests of the command-text bound in code-page-936 bytes.
#include "Cp936Text.h"

#include <gtest/gtest.h>

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

TEST(Cp936Text, CountsBytesOfTheCodePage)
{
    struct Case { QString text; int bytes; };
    const Case cases[] = {
        {QString(), 0},
        {s("XM:"), 3},
        {s("XM:张三"), 7},
        {s("YS:￥1,234.50"), 13},        // U+FFE5 is a double-byte character of the code page
        {s("XM:😀"), 4},                  // outside the code page: one '?'
    };
    for (const Case &c : cases)
        EXPECT_EQ(Cp936Text::byteLength(c.text), c.bytes) << c.text.toStdString();
}

TEST(Cp936Text, CutsAtTheBoundNeverInsideACharacter)
{
    const QString han63 = QString(63, QChar(0x5F20)); // 张 x 63 = 126 bytes
    struct Case { QString text; int max; QString expected; };
    const Case cases[] = {
        {s("XM:张三"), 127, s("XM:张三")},
        {QString(130, QLatin1Char('a')), 127, QString(127, QLatin1Char('a'))},
        {s("X") + han63, 127, s("X") + han63},                 // exactly 127 bytes stays whole
        {s("XY") + han63, 127, s("XY") + han63.left(62)},      // the 63rd would cross the bound
        {s("XM:张"), 4, s("XM:")},
        {s("ab😀c"), 3, s("ab😀")},                           // a surrogate pair is one character
        {s("ab😀c"), 2, s("ab")},
    };
    for (const Case &c : cases) {
        const QString cut = Cp936Text::cutToBytes(c.text, c.max);
        EXPECT_EQ(cut, c.expected) << c.text.toStdString() << " / " << c.max;
        EXPECT_LE(Cp936Text::byteLength(cut), c.max);
    }
}

TEST(Cp936Text, LongestNameSentStaysBelowTheBound)
{
    const QString command = s("XM:") + QString(40, QChar(0x738B)); // 40-character name
    EXPECT_EQ(Cp936Text::byteLength(command), 83);
    EXPECT_EQ(Cp936Text::cutToBytes(command, 127), command);
}

} // namespace
