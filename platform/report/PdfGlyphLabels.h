// PDF glyph labels: mends the character labels (ToUnicode maps) of the PDF files that Qt's
// writer makes, so the text taken out of a file (search, copy, pdftotext) is the text printed.
#pragma once

#include <QByteArray>

namespace PdfGlyphLabels {

// Qt labels a glyph that several code points share with the lowest of them: a Kangxi radical
// for 日, 〜 for ～, ∕ for ／, 㬵 for 胶. For each font of the report fonts, every such label
// becomes the code point a Chinese text holds: an ideograph first, then a character of GB2312,
// then one of GBK, else the lowest. The map is rewritten and the file's cross-reference table
// moved along. A file not laid out as the writer lays it out is left as it is.
void mend(QByteArray &pdf);

} // namespace PdfGlyphLabels
