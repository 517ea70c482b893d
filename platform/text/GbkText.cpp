// GbkText: characters into code page 936 through glibc's iconv.
#include "GbkText.h"

#include <iconv.h>

namespace GbkText {

namespace {
iconv_t invalid()
{
    // iconv_open reports failure with this value, not with null.
    return reinterpret_cast<iconv_t>(-1);
}
} // namespace

qsizetype characterLength(const QString &text, qsizetype i)
{
    // The bound is tested before i + 1 is read, so a high surrogate that ends the text counts as
    // one unit.
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
               ? 2
               : 1;
}

Encoder::Encoder() : m_cd(iconv_open("GBK", "UTF-8")) {}

Encoder::~Encoder()
{
    if (isValid())
        iconv_close(static_cast<iconv_t>(m_cd));
}

bool Encoder::isValid() const
{
    return static_cast<iconv_t>(m_cd) != invalid();
}

QByteArray Encoder::encode(QStringView character)
{
    if (!isValid())
        return {};
    const auto cd = static_cast<iconv_t>(m_cd);
    QByteArray in = character.toUtf8();
    char out[8];
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out;
    size_t outLeft = sizeof out;
    // Puts the reused descriptor back in its initial state, so a character that failed earlier
    // cannot affect this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // The result is -1 for a character GBK lacks and for output longer than out.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return {};
    return QByteArray(out, qsizetype(sizeof out - outLeft));
}

} // namespace GbkText
