// Pinyin initials and mnemonics of names.
#include "Mnemonic.h"

#include <gtest/gtest.h>

namespace {

struct InitialCase
{
    const char *gbk;
    char expected; // 0: no letter
};

TEST(PinyinInitial, RangeBoundsAndGaps)
{
    const InitialCase cases[] = {
        {"\xB0\xA1", 'A'}, {"\xB0\xC4", 'A'}, {"\xB0\xC5", 'B'}, {"\xB2\xC1", 'C'},
        {"\xC4\xC3", 'N'}, {"\xC5\xBD", 'O'}, {"\xC8\xF5", 'R'}, {"\xCE\xF3", 'W'},
        {"\xD0\xFE", 'X'}, {"\xD1\x88", 0},   {"\xD1\xA1", 'X'}, {"\xD1\xB8", 'X'},
        {"\xD1\xB9", 'Y'},
        {"\xD7\xF9", 'Z'}, {"\xD7\xFA", 0},   {"\xB0\xA0", 0},   {"\xD9\xE7", 0},
        {"A", 0},          {"\xB0", 0},       {"", 0},
        // a GBK addition (藥) whose code lies inside the S range numerically
        {"\xCB\x8E", 0},
    };
    for (const InitialCase &c : cases) {
        SCOPED_TRACE(QByteArray(c.gbk).toHex().toStdString());
        EXPECT_EQ(PinyinInitial(QByteArrayView(c.gbk)), QChar(c.expected));
    }
}

struct CodeCase
{
    const char *text; // UTF-8
    const char *expected;
};

TEST(PinyinCode, Mnemonics)
{
    const CodeCase cases[] = {
        {"", ""},
        {"A1", "A1"},
        {"阿莫西林", "AMXL"},
        {"张三", "ZS"},
        {"啊座", "AZ"},
        {"维生素C片", "WSSCP"},
        {"0.9%氯化钠注射液(500ml)", "0.9%LHNZSY(500ml)"},
        {"徐压", "XY"},
        // The last row of X (D1A1 to D1B8, 选 to 迅) is X as well.
        {"薛", "X"},
        {"学生", "XS"},
        {"迅速", "XS"},
        {"血常规", "XCG"},
        {"选癣眩绚靴薛学穴雪血勋熏循旬询寻驯巡殉汛训讯逊迅", "XXXXXXXXXXXXXXXXXXXXXXXX"},
        // Level 2, GBK additions (們, 藥), outside GBK: copied whole.
        {"夔牛", "夔N"},
        {"們好", "們H"},
        {"中藥", "Z藥"},
        {"𠀀丸", "𠀀W"},
        // A level-2 character whose second byte with the next lead byte looks like a level-1
        // code (D8B0, then B0A1): the pair across the two characters must not give a letter.
        {"匕啊", "匕A"},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PinyinCode(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

} // namespace
