// Display link: command texts bounded in code-page-936 bytes, through glibc's iconv.
#include "Cp936Text.h"

#include "GbkText.h"

namespace {

// Bytes of one character in GBK; 1 when GBK has no such character, as the code page writes '?'
// for it. Without the conversion, a guess by the character's range.
int bytesOf(GbkText::Encoder &encoder, QStringView character)
{
    if (!encoder.isValid())
        return character.front().unicode() < 0x80 ? 1 : 2;
    const QByteArray bytes = encoder.encode(character);
    return bytes.isEmpty() ? 1 : int(bytes.size());
}

} // namespace

namespace Cp936Text {

int byteLength(const QString &text)
{
    GbkText::Encoder encoder;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = GbkText::characterLength(text, i);
        bytes += bytesOf(encoder, QStringView(text).mid(i, length));
        i += length;
    }
    return bytes;
}

QString cutToBytes(const QString &text, int maxBytes)
{
    GbkText::Encoder encoder;
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length = GbkText::characterLength(text, i);
        const int more = bytesOf(encoder, QStringView(text).mid(i, length));
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        i += length;
    }
    return text.left(i);
}

} // namespace Cp936Text
