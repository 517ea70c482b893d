// Un_Interface: the pinyin mnemonics of Chinese names, by the GB2312 order of their characters.
#include "Mnemonic.h"

#include "AppError.h"

#include "GbkText.h"

#include <QByteArray>

namespace {

// The GB2312 level-1 block is sorted by pinyin: each letter owns one range of codes (first byte
// times 256 plus second byte, both ends included). I, U and V have none.
struct InitialRange
{
    char letter;
    unsigned from;
    unsigned to;
};

constexpr InitialRange Ranges[] = {
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
};

} // namespace

QChar PinyinInitial(QByteArrayView gbk)
{
    if (gbk.isEmpty())
        return QChar(0);
    const unsigned lead = static_cast<unsigned char>(gbk[0]);
    const unsigned trail = gbk.size() > 1 ? static_cast<unsigned char>(gbk[1]) : 0u;
    // GBK's own additions have trail bytes below A1; their codes fall inside the ranges
    // numerically but they are not level-1 characters.
    if (trail < 0xA1 || trail > 0xFE)
        return QChar(0);
    const unsigned code = lead * 256 + trail;
    for (const InitialRange &r : Ranges) {
        if (code >= r.from && code <= r.to)
            return QChar(r.letter);
    }
    return QChar(0);
}

QString PinyinCode(const QString &text)
{
    // Character by character, so that a character without an initial is copied whole (both
    // of its GBK bytes) and the scan never starts inside a character.
    GbkText::Encoder encoder;
    if (!encoder.isValid())
        throw AppError(QStringLiteral("The GBK conversion is not available on this system"));
    QString code;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = GbkText::characterLength(text, i);
        const QStringView character = QStringView(text).mid(i, length);
        const QChar initial = PinyinInitial(encoder.encode(character));
        if (initial.isNull())
            code += character;
        else
            code += initial;
        i += length;
    }
    return code;
}
