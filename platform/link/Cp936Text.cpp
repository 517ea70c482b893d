// Display link: command texts bounded in code-page-936 bytes, through glibc's iconv.
#include "Cp936Text.h"

#include <QByteArray>
#include <iconv.h>

namespace {

// One conversion from UTF-8 to GBK, reused for every character of a text.
class Cp936Counter
{
public:
    Cp936Counter() : m_cd(iconv_open("GBK", "UTF-8")) {}
    ~Cp936Counter()
    {
        if (m_cd != invalid())
            iconv_close(m_cd);
    }
    Cp936Counter(const Cp936Counter &) = delete;
    Cp936Counter &operator=(const Cp936Counter &) = delete;

    // Bytes of one character (one code point, a surrogate pair included) in GBK; 1 when GBK has
    // no such character or the conversion is missing, as the code page writes '?' for it.
    int bytesOf(QStringView character)
    {
        if (m_cd == invalid())
            return character.front().unicode() < 0x80 ? 1 : 2;
        QByteArray in = character.toUtf8();
        char out[8];
        char *inPtr = in.data();
        size_t inLeft = size_t(in.size());
        char *outPtr = out;
        size_t outLeft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
            return 1;
        return int(sizeof out - outLeft);
    }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
    iconv_t m_cd;
};

qsizetype characterLength(const QString &text, qsizetype i)
{
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
}

} // namespace

namespace Cp936Text {

int byteLength(const QString &text)
{
    Cp936Counter counter;
    int bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = characterLength(text, i);
        bytes += counter.bytesOf(QStringView(text).mid(i, length));
        i += length;
    }
    return bytes;
}

QString cutToBytes(const QString &text, int maxBytes)
{
    Cp936Counter counter;
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length = characterLength(text, i);
        const int more = counter.bytesOf(QStringView(text).mid(i, length));
        if (bytes + more > maxBytes)
            break;
        bytes += more;
        i += length;
    }
    return text.left(i);
}

} // namespace Cp936Text
