// PDF glyph labels: the ToUnicode maps of Qt's PDF files rewritten with the characters printed.
#include "PdfGlyphLabels.h"

#include "ReportRenderer.h"

#include <QHash>
#include <QMap>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <cctype>
#include <iconv.h>
#include <optional>
#include <utility>
#include <vector>

namespace PdfGlyphLabels {

namespace {

using Relabelling = QHash<char16_t, char16_t>;

// How likely a Chinese text holds the code point: lower is likelier.
int rank(char16_t c)
{
    // The ideograph test comes first, so 㬵 (U+3B35), which lies outside this range, loses to 胶
    // (U+80F6), which lies inside it.
    if (c >= 0x4E00 && c <= 0x9FFF)
        return 0; // the ideographs
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return 4; // control characters (Qt draws a tab with the space's glyph)
    // One converter is opened on the first call and reused, since relabellingOf may rank thousands
    // of characters per font. If it cannot be opened, every character that gets this far ranks 3,
    // and ties then fall to the lowest code point.
    static const iconv_t cd = iconv_open("GBK", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return 3;
    // Low byte first, to match the UTF-16LE the converter was opened with.
    char in[2] = {char(c & 0xFF), char(c >> 8)};
    char out[4];
    char *inPtr = in;
    char *outPtr = out;
    size_t inLeft = sizeof in, outLeft = sizeof out;
    // Puts the shared converter back into its initial state, so that a failed conversion before
    // this one leaves nothing behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A character that GBK lacks fails here and ranks behind all that GBK can encode.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0)
        return 3;
    const size_t n = sizeof out - outLeft;
    if (n == 1)
        return 1; // ASCII
    // GB2312's rows: both bytes from A1 on, the lead byte up to F7.
    const auto lead = uchar(out[0]), trail = uchar(out[1]);
    // The conditional takes the whole && chain as its test. ／ encodes as A3 AF and gets 1; a
    // two-byte code with a trail byte below A1 belongs to GBK's extension and gets 2.
    return n == 2 && lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 ? 1 : 2;
}

// The PostScript name of a font (its name table, name 6), as the PDF writer names the font.
QByteArray postScriptName(const QRawFont &font)
{
    const QByteArray t = font.fontTable("name");
    // Reads a big-endian 16-bit number, or gives -1 outside the table. With an empty table the
    // count is therefore -1, the loop below does not run and the name comes back empty.
    auto u16 = [&](qsizetype at) {
        return at >= 0 && at + 2 <= t.size() ? int(uchar(t[at]) << 8 | uchar(t[at + 1])) : -1;
    };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        // The header takes 6 bytes and each name record 12, so record 2 starts at byte 30.
        const qsizetype r = 6 + 12 * qsizetype(i);
        const int platform = u16(r), nameId = u16(r + 6), length = u16(r + 8), offset = u16(r + 10);
        if (platform < 0 || nameId != 6 || length <= 0 || offset < 0 || strings + offset + length > t.size())
            continue;
        const QByteArray raw = t.mid(strings + offset, length);
        QByteArray name;
        if (platform == 1) {
            name = raw;
        } else if (platform == 0 || platform == 3) {
            // Takes the low byte of each two-byte unit: 00 53 becomes "S".
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                name += raw[k + 1]; // UTF-16BE of ASCII
        } else {
            continue;
        }
        // A space would end a name in the PDF, and relabelFont cuts /BaseFont at the first
        // delimiter, so the names compared must hold none.
        return name.replace(' ', '_');
    }
    return {};
}

// For one font: the label the writer gives each shared glyph (its lowest code point) -> the
// label a Chinese text holds, where the two differ.
Relabelling relabellingOf(const QRawFont &font)
{
    QString all;
    std::vector<char16_t> codes;
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        // Surrogates are left out because a high and a low one side by side would be read as one
        // character, and the glyph list would no longer run parallel to codes.
        if (u < 0xD800 || u > 0xDFFF) {
            all += QChar(char16_t(u));
            codes.push_back(char16_t(u));
        }
    }
    const QList<quint32> glyphs = font.glyphIndexesForString(all);
    std::vector<std::pair<quint32, char16_t>> byGlyph;
    for (qsizetype i = 0; i < glyphs.size() && i < qsizetype(codes.size()); ++i) {
        // Glyph 0 stands for a missing character. Keeping it would make one huge group of all the
        // characters the font lacks.
        if (glyphs[i])
            byGlyph.emplace_back(glyphs[i], codes[size_t(i)]);
    }
    // Pairs sort by glyph, then by code point, so each glyph's code points lie side by side with
    // the lowest first.
    std::sort(byGlyph.begin(), byGlyph.end());
    Relabelling map;
    for (size_t i = 0; i < byGlyph.size();) {
        size_t end = i + 1;
        while (end < byGlyph.size() && byGlyph[end].first == byGlyph[i].first)
            ++end;
        const char16_t lowest = byGlyph[i].second;
        char16_t best = lowest;
        // A glyph with a single code point has nothing to choose between, so it skips the
        // conversion in rank.
        int bestRank = end - i > 1 ? rank(lowest) : 0;
        for (size_t k = i + 1; k < end; ++k) {
            // The strict comparison lets the lower code point win among equals. For a glyph shared
            // by U+2F47 and 日 (U+65E5), the ideograph's rank 0 beats the radical's, and the map
            // gets 2F47 -> 65E5.
            if (const int r = rank(byGlyph[k].second); r < bestRank) {
                best = byGlyph[k].second;
                bestRank = r;
            }
        }
        if (best != lowest)
            map.insert(lowest, best);
        i = end;
    }
    return map;
}

// The relabelling of a report font by its PostScript name; empty for any other font.
const Relabelling &relabellingFor(const QByteArray &postScript)
{
    // Built once, on the first call: two families in two weights, keyed by PostScript name. Fonts
    // that are invalid or have no readable name are left out, and so are weights whose name is
    // already taken by an equal key, which they replace.
    static QHash<QByteArray, QRawFont> fonts = [] {
        QHash<QByteArray, QRawFont> m;
        for (const char *family : {"宋体", "黑体"}) {
            for (const bool bold : {false, true}) {
                const QRawFont raw = QRawFont::fromFont(ReportRenderer::font({QString::fromUtf8(family), 10, bold}));
                const QByteArray name = raw.isValid() ? postScriptName(raw) : QByteArray();
                if (!name.isEmpty())
                    m.insert(name, raw);
            }
        }
        return m;
    }();
    // Filled on demand, because relabellingOf looks up the whole Basic Multilingual Plane for a
    // font. A font that needs no relabelling is stored too, with an empty map.
    static QHash<QByteArray, Relabelling> maps;
    static const Relabelling none;
    const auto font = fonts.constFind(postScript);
    if (font == fonts.constEnd())
        return none;
    auto it = maps.find(postScript);
    if (it == maps.end())
        it = maps.insert(postScript, relabellingOf(*font));
    // The reference points into maps, and a later insert for another font may move the entries.
    // Callers must be done with it before they ask for the next font.
    return *it;
}

// The six white-space characters of PDF syntax, the null byte among them.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Ends a bare word in parseLabels and the font name in relabelFont.
bool isDelimiter(char c)
{
    return isSpace(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')';
}

// A decimal number at at (spaces skipped); end is set past its last digit.
std::optional<qint64> numberAt(const QByteArray &data, qsizetype at, qsizetype &end)
{
    while (at < data.size() && isSpace(data[at]))
        ++at;
    qint64 value = 0;
    qsizetype p = at;
    // At most 12 digits are read, so the value cannot overflow; a longer run leaves end in the
    // middle of the digits.
    while (p < data.size() && data[p] >= '0' && data[p] <= '9' && p - at < 12)
        value = value * 10 + (data[p++] - '0');
    // Without a digit, end keeps its old value, so callers must test the result before they use
    // it.
    if (p == at)
        return std::nullopt;
    end = p;
    return value;
}

// A ToUnicode map's labels, source code -> text, from its bfchar and bfrange blocks.
std::optional<QMap<quint32, QString>> parseLabels(const QByteArray &body)
{
    // Works in two passes: the text is first cut into tokens, then the blocks are read from them.
    // Anything unexpected gives nullopt, so that a map understood in part is not rewritten with
    // labels lost.
    QList<QByteArray> tokens;
    for (qsizetype i = 0; i < body.size();) {
        const char c = body[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == '<') {
            const qsizetype close = body.indexOf('>', i);
            if (close < 0)
                return std::nullopt;
            // A hex string stays one token with its angle brackets, which hex() checks later.
            tokens.append(body.mid(i, close - i + 1));
            i = close + 1;
        } else if (c == '[' || c == ']') {
            tokens.append(QByteArray(1, c));
            ++i;
        } else {
            qsizetype e = i;
            while (e < body.size() && !isDelimiter(body[e]))
                ++e;
            // A delimiter with no meaning here, such as "/" or "(". Giving up also keeps the loop
            // from standing still.
            if (e == i)
                return std::nullopt;
            tokens.append(body.mid(i, e - i));
            i = e;
        }
    }
    auto hex = [](const QByteArray &t) -> std::optional<QByteArray> {
        if (t.size() < 2 || !t.startsWith('<') || !t.endsWith('>'))
            return std::nullopt;
        const QByteArray digits = t.mid(1, t.size() - 2);
        // Whole UTF-16 units are required, four digits each, so <65E5> passes and <65E> does not.
        if (digits.isEmpty() || digits.size() % 4 != 0)
            return std::nullopt;
        for (char d : digits) {
            if (!std::isxdigit(uchar(d)))
                return std::nullopt;
        }
        return QByteArray::fromHex(digits);
    };
    auto code = [&](const QByteArray &t) -> std::optional<quint32> {
        const auto bytes = hex(t);
        // Source codes must be two bytes long, which keeps every key within FFFF.
        if (!bytes || bytes->size() != 2)
            return std::nullopt;
        return quint32(uchar((*bytes)[0]) << 8 | uchar((*bytes)[1]));
    };
    auto text = [&](const QByteArray &t) -> std::optional<QString> {
        const auto bytes = hex(t);
        if (!bytes)
            return std::nullopt;
        QString s;
        for (qsizetype k = 0; k + 1 < bytes->size(); k += 2)
            s += QChar(char16_t(uchar((*bytes)[k]) << 8 | uchar((*bytes)[k + 1])));
        return s;
    };

    // Ordered by code, so writeLabels puts the labels out in ascending order.
    QMap<quint32, QString> labels;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QByteArray &t = tokens[i];
        if (t == "beginbfchar") {
            // Reads pairs of code and text. The loop stops on "endbfchar", and the outer loop's
            // own step then passes over it.
            for (++i; i < tokens.size() && tokens[i] != "endbfchar"; i += 2) {
                const auto src = code(tokens[i]);
                const auto dst = i + 1 < tokens.size() ? text(tokens[i + 1]) : std::nullopt;
                if (!src || !dst)
                    return std::nullopt;
                labels.insert(*src, *dst);
            }
        } else if (t == "beginbfrange") {
            for (++i; i < tokens.size() && tokens[i] != "endbfrange";) {
                const auto lo = code(tokens[i]);
                const auto hi = i + 1 < tokens.size() ? code(tokens[i + 1]) : std::nullopt;
                // A range needs three parts: the first code, the last code, and a text or an
                // array. A range that runs backwards is refused.
                if (!lo || !hi || *hi < *lo || i + 2 >= tokens.size())
                    return std::nullopt;
                i += 2;
                if (tokens[i] == "[") {
                    quint32 c = *lo;
                    // The array form lists one text per code. More texts than the range has codes
                    // fail; with fewer, the remaining codes get no label.
                    for (++i; i < tokens.size() && tokens[i] != "]"; ++i, ++c) {
                        const auto dst = text(tokens[i]);
                        if (!dst || c > *hi)
                            return std::nullopt;
                        labels.insert(c, *dst);
                    }
                    if (i >= tokens.size())
                        return std::nullopt;
                    ++i;
                } else {
                    // Consecutive codes with consecutive texts: the last unit counts up.
                    const auto first = text(tokens[i]);
                    if (!first || first->isEmpty())
                        return std::nullopt;
                    for (quint32 c = *lo; c <= *hi; ++c) {
                        QString dst = *first;
                        // The range <0010> <0012> <4E00> gives 0010 -> 4E00, 0011 -> 4E01 and 0012
                        // -> 4E02.
                        dst.back() = QChar(char16_t(dst.back().unicode() + (c - *lo)));
                        labels.insert(c, dst);
                    }
                    ++i;
                }
            }
        } else if (t == "endbfchar" || t == "endbfrange") {
            // Both block loops consume their own end word, so one found here has no beginning.
            return std::nullopt;
        } else {
            for (char d : t) {
                if (d < '0' || d > '9')
                    return std::nullopt; // only the counts of the blocks stand between them
            }
        }
    }
    return labels;
}

// bfchar blocks of at most 100 labels each, as the format allows.
QByteArray writeLabels(const QMap<quint32, QString> &labels)
{
    QByteArray out;
    auto it = labels.cbegin();
    while (it != labels.cend()) {
        QByteArray block;
        // The count stands before its block, so the block is gathered first. 250 labels make
        // blocks of 100, 100 and 50.
        int n = 0;
        for (; it != labels.cend() && n < 100; ++it, ++n) {
            // Code 1A with the text 日 becomes "<001A> <65E5>". Ranges are not formed again, so the
            // map may grow well beyond its old length.
            block += '<' + QByteArray::number(it.key(), 16).toUpper().rightJustified(4, '0') + "> <";
            for (QChar ch : it.value())
                block += QByteArray::number(ch.unicode(), 16).toUpper().rightJustified(4, '0');
            block += ">\n";
        }
        out += QByteArray::number(n) + " beginbfchar\n" + block + "endbfchar\n";
    }
    return out;
}

// The map text with the labels relabelled, or nullopt when nothing changes or it cannot be read.
std::optional<QByteArray> relabelledMap(const QByteArray &cmap, const Relabelling &relabel)
{
    const QByteArray afterRanges = "endcodespacerange";
    const qsizetype ranges = cmap.indexOf(afterRanges);
    const qsizetype end = cmap.indexOf("endcmap");
    // Also catches a missing "endcmap", whose -1 is below any position found.
    if (ranges < 0 || end < ranges)
        return std::nullopt;
    qsizetype start = ranges + afterRanges.size();
    while (start < end && isSpace(cmap[start]))
        ++start;
    // Just the part between the code space and "endcmap" is parsed and replaced; the text before
    // and after it is kept byte for byte.
    auto labels = parseLabels(cmap.mid(start, end - start));
    if (!labels)
        return std::nullopt;
    bool changed = false;
    for (auto it = labels->begin(); it != labels->end(); ++it) {
        if (it.key() > 0xFFFF)
            return std::nullopt;
        // A label of several units, such as the letters of a ligature, is not one shared code
        // point and stays as it is.
        if (it->size() == 1) {
            if (const auto r = relabel.constFind(it->at(0).unicode()); r != relabel.constEnd()) {
                *it = QString(QChar(*r));
                changed = true;
            }
        }
    }
    // Without a changed label there is no edit, so the font's map keeps its original form and
    // length.
    if (!changed)
        return std::nullopt;
    return cmap.left(start) + writeLabels(*labels) + cmap.mid(end);
}

// Replaces length bytes at position at with text. Positions refer to the file before any edit, so
// edits can be collected in any order and applied together.
struct Edit
{
    qsizetype at;
    qsizetype length;
    QByteArray text;
};

// The cross-reference table: where it starts, its number after "startxref", and per object
// number the position of its 20-byte entry and the object's offset.
struct Xref
{
    qsizetype at = -1;
    qsizetype numberAt = -1, numberEnd = -1;
    QHash<qint64, std::pair<qsizetype, qsizetype>> objects;
};

std::optional<Xref> readXref(const QByteArray &pdf)
{
    Xref x;
    // The last one counts, since updates to a PDF are appended at its end.
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0)
        return std::nullopt;
    qsizetype end = 0;
    const auto at = numberAt(pdf, sx + 9, end);
    // A file whose cross-references are held in a stream has an object at this place instead of
    // the word "xref", and is left alone.
    if (!at || *at >= pdf.size() || pdf.mid(*at, 4) != "xref")
        return std::nullopt;
    x.at = *at;
    x.numberEnd = end;
    x.numberAt = end;
    // numberAt tells just where the number ends, so its start is found by walking back over the
    // digits.
    while (x.numberAt > 0 && pdf[x.numberAt - 1] >= '0' && pdf[x.numberAt - 1] <= '9')
        --x.numberAt;
    qsizetype p = x.at + 4;
    // Each round reads one section: a line with the first object number and the count, then the
    // entries. The word "trailer" ends the table.
    for (;;) {
        while (p < pdf.size() && isSpace(pdf[p]))
            ++p;
        if (pdf.mid(p, 7) == "trailer")
            return x;
        const auto first = numberAt(pdf, p, p);
        const auto count = first ? numberAt(pdf, p, p) : std::nullopt;
        if (!first || !count)
            return std::nullopt;
        while (p < pdf.size() && pdf[p] == ' ')
            ++p;
        if (p < pdf.size() && pdf[p] == '\r')
            ++p;
        // Entries are addressed by fixed widths, so p must stand exactly on the first byte after
        // the line end.
        if (p >= pdf.size() || pdf[p] != '\n')
            return std::nullopt;
        ++p;
        for (qint64 k = 0; k < *count; ++k, p += 20) {
            if (p + 20 > pdf.size())
                return std::nullopt;
            qsizetype e = 0;
            const auto offset = numberAt(pdf, p, e);
            // An entry such as "0000000015 00000 n" has ten digits of offset, so the number must
            // end at p + 10; mend later overwrites exactly these ten.
            if (!offset || e != p + 10)
                return std::nullopt;
            // The type letter follows ten digits, a space, five digits and a space. Free entries,
            // marked f, point at no object and are skipped.
            if (pdf[p + 17] == 'n')
                x.objects.insert(*first + k, {p, qsizetype(*offset)});
        }
    }
}

// The edits that relabel the ToUnicode map of the font object at offset, if it is a report font.
void relabelFont(const QByteArray &pdf, const Xref &xref, qsizetype offset, std::vector<Edit> &edits)
{
    // The object's dictionary: up to its end or its stream.
    const qsizetype endobj = pdf.indexOf("endobj", offset);
    if (endobj < 0)
        return;
    // A "stream" found beyond "endobj" belongs to a later object.
    qsizetype dictEnd = pdf.indexOf("stream", offset);
    if (dictEnd < 0 || dictEnd > endobj)
        dictEnd = endobj;
    const QByteArray dict = pdf.mid(offset, dictEnd - offset);
    const qsizetype base = dict.indexOf("/BaseFont /");
    const qsizetype toUnicode = dict.indexOf("/ToUnicode ");
    if (!dict.contains("/Subtype /Type0") || base < 0 || toUnicode < 0)
        return;
    // 11 is the length of "/BaseFont /", and "/ToUnicode " below happens to be as long.
    qsizetype nameEnd = base + 11;
    while (nameEnd < dict.size() && !isDelimiter(dict[nameEnd]))
        ++nameEnd;
    const Relabelling &relabel = relabellingFor(dict.mid(base + 11, nameEnd - base - 11));
    if (relabel.isEmpty())
        return;
    qsizetype p = 0;
    const auto number = numberAt(dict, toUnicode + 11, p);
    if (!number || !dict.mid(p).startsWith(" 0 R"))
        return;
    const auto object = xref.objects.constFind(*number);
    if (object == xref.objects.constEnd())
        return;

    // The map's stream: a direct length, no filter.
    const qsizetype at = object->second;
    // Confirms that the table really points at the object before anything is cut out of it.
    if (!pdf.mid(at).startsWith(QByteArray::number(*number) + " 0 obj"))
        return;
    const qsizetype streamAt = pdf.indexOf("stream", at);
    const qsizetype mapEnd = pdf.indexOf("endobj", at);
    if (streamAt < 0 || mapEnd < streamAt)
        return;
    const QByteArray mapDict = pdf.mid(at, streamAt - at);
    const qsizetype lengthKey = mapDict.indexOf("/Length");
    // A compressed map cannot be read as text here, so it is passed over.
    if (lengthKey < 0 || mapDict.contains("/Filter"))
        return;
    qsizetype lengthEnd = 0;
    const auto length = numberAt(mapDict, lengthKey + 7, lengthEnd);
    qsizetype after = lengthEnd;
    // In "/Length 12 0 R" a second number follows the first, which is then an object number and
    // not a length.
    if (!length || numberAt(mapDict, lengthEnd, after))
        return; // an indirect length
    qsizetype data = streamAt + 6;
    if (data < pdf.size() && pdf[data] == '\r')
        ++data;
    // The data starts after the line end that follows "stream", either LF or CR LF.
    if (data >= pdf.size() || pdf[data] != '\n')
        return;
    ++data;
    if (data + *length > mapEnd)
        return;
    const auto map = relabelledMap(pdf.mid(data, *length), relabel);
    if (!map)
        return;
    qsizetype lengthStart = lengthEnd;
    while (lengthStart > 0 && mapDict[lengthStart - 1] >= '0' && mapDict[lengthStart - 1] <= '9')
        --lengthStart;
    // The two edits belong together: a new map with the old /Length would make readers stop too
    // early or too late.
    edits.push_back({at + lengthStart, lengthEnd - lengthStart, QByteArray::number(map->size())});
    edits.push_back({data, qsizetype(*length), *map});
}

} // namespace

// Reads the table, gathers the edits of all fonts, then builds the new file and corrects the
// offsets in it. pdf is assigned at the very end, so each early return leaves the caller's bytes
// as they were.
void mend(QByteArray &pdf)
{
    const auto xref = readXref(pdf);
    if (!xref)
        return;
    std::vector<Edit> edits;
    for (auto it = xref->objects.cbegin(); it != xref->objects.cend(); ++it) {
        if (it->second > 0 && it->second < xref->at)
            relabelFont(pdf, *xref, it->second, edits);
    }
    if (edits.empty())
        return;
    // The table is a hash and yields objects in no fixed order, while the copying below runs from
    // front to back.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) { return a.at < b.at; });
    for (size_t i = 1; i < edits.size(); ++i) {
        // Two fonts that share one map would give the same edits twice. Overlapping edits cannot
        // be applied, so the file then stays unchanged.
        if (edits[i].at < edits[i - 1].at + edits[i - 1].length)
            return;
    }
    // Where an offset of the old file lies in the new one.
    auto moved = [&](qsizetype old) {
        qsizetype shift = 0;
        for (const Edit &e : edits) {
            // An edit moves what lies behind its start, not its start itself. If "98" at 500
            // becomes "1024" and the 98 bytes at 520 become 1024, offset 700 moves by 2 + 926 to
            // 1628.
            if (e.at < old)
                shift += e.text.size() - e.length;
        }
        return old + shift;
    };

    QByteArray out;
    out.reserve(pdf.size() + 4096);
    qsizetype from = 0;
    for (const Edit &e : edits) {
        // Copies the untouched bytes between the previous edit and this one.
        out += QByteArrayView(pdf.constData() + from, e.at - from);
        out += e.text;
        from = e.at + e.length;
    }
    out += QByteArrayView(pdf.constData() + from, pdf.size() - from);
    for (auto it = xref->objects.cbegin(); it != xref->objects.cend(); ++it) {
        const qsizetype entry = moved(it->first);
        // Ten digits replace ten digits, so the positions that moved() gives for the remaining
        // entries still hold.
        out.replace(entry, 10, QByteArray::number(moved(it->second)).rightJustified(10, '0'));
    }
    const qsizetype numberAt = moved(xref->numberAt);
    // Done last because the number may gain digits, which would shift whatever lies behind it.
    out.replace(numberAt, xref->numberEnd - xref->numberAt, QByteArray::number(moved(xref->at)));
    pdf = out;
}

} // namespace PdfGlyphLabels
