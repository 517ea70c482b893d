// Display link: command texts bounded in code-page-936 bytes, shared by Brelvin and Sorquay.
#pragma once

#include <QString>

namespace Cp936Text {

// The bytes that text takes in code page 936 (GBK). A character that the code page cannot hold
// counts as one byte, the '?' that stands for it there.
int byteLength(const QString &text);

// The longest head of text that fits in maxBytes bytes of code page 936, made of whole
// characters only: a character that would cross the bound is left out with all that follows.
QString cutToBytes(const QString &text, int maxBytes);

} // namespace Cp936Text
