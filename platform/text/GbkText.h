// GbkText: text taken one character at a time into code page 936 (GBK), through glibc's iconv;
// shared by the mnemonics and the display link's byte bound.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace GbkText {

// The length in UTF-16 units of the character at i (a surrogate pair is one character).
qsizetype characterLength(const QString &text, qsizetype i);

// One conversion from UTF-8 to GBK, reused for every character of a text.
class Encoder
{
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // False when the system has no GBK conversion.
    bool isValid() const;
    // The GBK bytes of one character; empty when GBK has no such character (or no conversion).
    QByteArray encode(QStringView character);

private:
    void *m_cd;
};

} // namespace GbkText
