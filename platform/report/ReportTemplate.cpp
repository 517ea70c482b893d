// Reading and writing report templates in our XML format.
#include "ReportTemplate.h"

#include "AppError.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

// Converts report templates between XML and ReportTemplate. Loading checks the size of the input,
// then walks the XML once from start to end with a pull parser, filling page, bands and objects,
// and checks last what can be judged only with all bands known; the first problem ends it with an
// AppError, so no half-read template comes back. Saving writes the same elements and attributes in
// the order the reader accepts. This table ties band types to their XML names for both directions,
// so a band type needs its entry here to be written and read back.
const ReportBandKind ReportBandKinds[8] = {
    {ReportBand::Type::Title, "title"},
    {ReportBand::Type::PageHeader, "page-header"},
    {ReportBand::Type::ColumnHeader, "column-header"},
    {ReportBand::Type::GroupHeader, "group-header"},
    {ReportBand::Type::MasterData, "master-data"},
    {ReportBand::Type::GroupFooter, "group-footer"},
    {ReportBand::Type::Summary, "summary"},
    {ReportBand::Type::PageFooter, "page-footer"},
};

namespace {

const QString RootName = QStringLiteral("brelvin-report");
const QString Version = QStringLiteral("1");
// Upper limit in millimetres for each position, length and margin read from a template. It applies
// to each number alone, so x plus width may exceed it.
constexpr double MaxMm = 5000;

// A type without an entry gives an empty name, which readBand refuses when the file is loaded.
QString bandTypeName(ReportBand::Type t)
{
    for (const auto &b : ReportBandKinds) {
        if (b.type == t)
            return QString::fromLatin1(b.key);
    }
    return {};
}

// Gives the shortest digits that read back as the same double, so 0.1 is written as 0.1 and
// repeated loading and saving doesn't shift positions. The decimal sign is a point whatever the
// user's locale.
QString num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

// Being noreturn, it can end a switch case without a break and a function without a return value;
// callers below rely on both.
[[noreturn]] void refuse(const QString &why)
{
    throw AppError(QStringLiteral("报表模板无法读取：") + why);
}

// A single-use parser whose main state is the position in m_xml. Each method that reads an element
// is called with the parser on its start tag and leaves it on the matching end tag, which is what
// lets nextElement work without counting depth. Attributes belong to the current start tag, so
// they have to be read before the parser moves on.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) {}

    ReportTemplate read()
    {
        ReportTemplate t;
        if (!nextElement())
            refuse(QStringLiteral("不是本系统的报表模板（没有 <brelvin-report> 根元素）"));
        if (m_xml.name() != RootName)
            refuse(QStringLiteral("不是本系统的报表模板（根元素为 <%1>）").arg(m_xml.name().toString()));
        checkAttributes({u"version", u"name"});
        const QString version = m_xml.attributes().value(QStringLiteral("version")).toString();
        // A missing version attribute gives an empty string and is refused here too.
        if (version != Version)
            refuse(QStringLiteral("不支持的模板版本 \"%1\"（本程序读取版本 %2）").arg(version, Version));
        t.name = m_xml.attributes().value(QStringLiteral("name")).toString();

        // Without a page element the template keeps the defaults of ReportPage. A page after a
        // band is refused even if it is the first one.
        bool pageSeen = false;
        while (nextElement()) {
            const QStringView n = m_xml.name();
            if (n == u"page") {
                if (pageSeen || !t.bands.empty())
                    fail(QStringLiteral("<page> 只能出现一次，且在各区之前"));
                pageSeen = true;
                t.page = readPage();
            } else if (n == u"band") {
                // Checked before the band is read, so exactly MaxBands bands are accepted and the
                // next one fails.
                if (int(t.bands.size()) >= ReportTemplate::MaxBands)
                    fail(QStringLiteral("区的数目超过 %1").arg(ReportTemplate::MaxBands));
                t.bands.push_back(readBand());
            } else {
                unknownElement();
            }
        }
        // The loop ended at the root's end tag; the rest of the input still has to be read, or
        // broken or extra content there would go unnoticed.
        finish();
        checkBands(t);
        return t;
    }

private:
    // Advances to the next start element inside the current one; false at its end element.
    bool nextElement()
    {
        // atEnd also turns true on a parser error, so the loop ends and checkError below reports
        // it. Without that call a cut-off file would look like a normal end of the element.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::DTD:
                refuse(QStringLiteral("模板中不允许 DTD 或实体声明"));
            case QXmlStreamReader::EntityReference:
                refuse(QStringLiteral("模板中不允许实体引用"));
            // Line breaks and indentation between elements arrive as characters and are skipped;
            // any other text outside the objects is an error. Comments fall to the default case.
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace())
                    fail(QStringLiteral("此处不允许文字"));
                break;
            default:
                break;
            }
        }
        checkError();
        return false;
    }

    // The text of the current element, which holds no elements.
    QString readText()
    {
        // The text may come in several pieces, for instance around a comment or a CDATA section,
        // so the pieces are joined until the end tag. Whitespace is kept as it is, and it is for
        // the caller to trim it.
        QString text;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                fail(QStringLiteral("<%1> 中不允许元素").arg(m_xml.name().toString()));
            case QXmlStreamReader::DTD:
                refuse(QStringLiteral("模板中不允许 DTD 或实体声明"));
            case QXmlStreamReader::EntityReference:
                refuse(QStringLiteral("模板中不允许实体引用"));
            default:
                break;
            }
        }
        checkError();
        return text;
    }

    // Reads on from the root's end tag to the end of the input. Comments and whitespace may follow
    // the root, while further text or elements may not.
    void finish()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement || (token == QXmlStreamReader::Characters && !m_xml.isWhitespace()))
                fail(QStringLiteral("根元素之后还有内容"));
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                refuse(QStringLiteral("模板中不允许 DTD 或实体声明"));
        }
        checkError();
    }

    // Returns only when the parser has no error. Input that stops too early gets a message of its
    // own, so that a truncated file can be told from malformed XML.
    void checkError()
    {
        if (!m_xml.hasError())
            return;
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            refuse(QStringLiteral("模板不完整（在第 %1 行意外结束）").arg(m_xml.lineNumber()));
        refuse(QStringLiteral("不是有效的 XML（第 %1 行：%2）").arg(m_xml.lineNumber()).arg(m_xml.errorString()));
    }

    [[noreturn]] void fail(const QString &why)
    {
        // A parser error takes precedence, since it may be the real cause of what the caller
        // noticed. Otherwise the message carries the parser's current line.
        checkError();
        refuse(QStringLiteral("第 %1 行：").arg(m_xml.lineNumber()) + why);
    }

    [[noreturn]] void unknownElement()
    {
        fail(QStringLiteral("未知的元素 <%1>").arg(m_xml.name().toString()));
    }

    // Refuses attributes that the element doesn't have. A misspelt one, such as widht, would
    // otherwise be ignored and the default used without notice. The qualified name is compared, so
    // an attribute with a namespace prefix doesn't match either.
    void checkAttributes(std::initializer_list<QStringView> allowed)
    {
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            bool ok = false;
            for (QStringView name : allowed)
                ok = ok || a.qualifiedName() == name;
            if (!ok)
                fail(QStringLiteral("<%1> 没有属性 \"%2\"").arg(m_xml.name().toString(), a.qualifiedName().toString()));
        }
    }

    bool has(QStringView name) const { return m_xml.attributes().hasAttribute(name.toString()); }
    // The default stands in for a missing attribute only; one that is present but empty gives an
    // empty string.
    QString str(QStringView name, const QString &def = {}) const
    {
        return has(name) ? m_xml.attributes().value(name.toString()).toString() : def;
    }

    // The default is returned without a range check; limits apply to values in the file, both ends
    // included.
    double number(QStringView name, double def, double min, double max)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = m_xml.attributes().value(name.toString()).toDouble(&ok);
        // The isfinite test is needed for NaN, which is neither below min nor above max and would
        // pass the two comparisons.
        if (!ok || !std::isfinite(v) || v < min || v > max)
            fail(QStringLiteral("属性 %1 的值 \"%2\" 无效（应为 %3 到 %4 的数）")
                     .arg(name.toString(), m_xml.attributes().value(name.toString()).toString(), num(min), num(max)));
        return v;
    }

    int integer(QStringView name, int def, int min, int max)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const int v = m_xml.attributes().value(name.toString()).toInt(&ok);
        if (!ok || v < min || v > max)
            fail(QStringLiteral("属性 %1 的值 \"%2\" 无效").arg(name.toString(), m_xml.attributes().value(name.toString()).toString()));
        return v;
    }

    // Only the exact words true and false count; 1, yes or True are refused.
    bool boolean(QStringView name, bool def)
    {
        if (!has(name))
            return def;
        const QStringView v = m_xml.attributes().value(name.toString());
        if (v == u"true")
            return true;
        if (v == u"false")
            return false;
        fail(QStringLiteral("属性 %1 的值应为 true 或 false").arg(name.toString()));
    }

    // There are three cases: a missing attribute gives the default, an empty one an invalid
    // QColor, meaning no colour set, and a text that is no colour fails. The empty case is what
    // colorText writes for an invalid colour, so that state survives saving and loading.
    QColor color(QStringView name, const QColor &def)
    {
        if (!has(name))
            return def;
        const QString v = str(name);
        if (v.isEmpty())
            return QColor();
        const QColor c = QColor::fromString(v);
        if (!c.isValid())
            fail(QStringLiteral("属性 %1 的颜色 \"%2\" 无效").arg(name.toString(), v));
        return c;
    }

    // Values the file leaves out keep what ReportPage starts with, so a page element without
    // attributes is valid if those defaults are.
    ReportPage readPage()
    {
        checkAttributes({u"width", u"height", u"orientation", u"paper", u"margin-left", u"margin-top",
                         u"margin-right", u"margin-bottom"});
        ReportPage p;
        p.width = number(u"width", p.width, 10, MaxMm);
        p.height = number(u"height", p.height, 10, MaxMm);
        const QString o = str(u"orientation", QStringLiteral("portrait"));
        if (o == u"portrait")
            p.orientation = ReportPage::Orientation::Portrait;
        else if (o == u"landscape")
            p.orientation = ReportPage::Orientation::Landscape;
        else
            fail(QStringLiteral("页面方向应为 portrait 或 landscape"));
        p.paper = integer(u"paper", p.paper, 1, ReportPage::PaperCustom);
        p.marginLeft = number(u"margin-left", p.marginLeft, 0, MaxMm);
        p.marginTop = number(u"margin-top", p.marginTop, 0, MaxMm);
        p.marginRight = number(u"margin-right", p.marginRight, 0, MaxMm);
        p.marginBottom = number(u"margin-bottom", p.marginBottom, 0, MaxMm);
        // Some printable area has to remain in both directions: on a page 210 wide, margins of 100
        // and 110 are refused, 100 and 109 pass.
        if (p.marginLeft + p.marginRight >= p.width || p.marginTop + p.marginBottom >= p.height)
            fail(QStringLiteral("页边距大于页面"));
        // A page holds no elements. This call also moves the parser to the page's end tag; if it
        // meets a child instead, the parser stands on that child and the message names it.
        if (!nextElementIsEnd())
            unknownElement();
        return p;
    }

    bool nextElementIsEnd() { return !nextElement(); }

    // Takes the band's own attributes first, because the first nextElement call replaces them with
    // those of an object. A missing type is an empty string, which matches no entry and fails as
    // unknown.
    ReportBand readBand()
    {
        checkAttributes({u"type", u"height", u"dataset", u"group-field"});
        ReportBand b;
        const QString type = str(u"type");
        bool known = false;
        for (const auto &bn : ReportBandKinds) {
            if (type == QLatin1String(bn.key)) {
                b.type = bn.type;
                known = true;
            }
        }
        if (!known)
            fail(QStringLiteral("未知的区类型 \"%1\"").arg(type));
        b.height = number(u"height", b.height, 0, MaxMm);
        b.dataset = str(u"dataset");
        b.groupField = str(u"group-field");
        while (nextElement()) {
            // m_objects isn't reset per band, so MaxObjects limits the whole template.
            if (++m_objects > ReportTemplate::MaxObjects)
                fail(QStringLiteral("对象的数目超过 %1").arg(ReportTemplate::MaxObjects));
            b.objects.push_back(readObject());
        }
        return b;
    }

    // A box without attributes sits at 0, 0 and measures 20 x 5 mm. Negative positions and sizes
    // are refused.
    void readBox(ReportObject &o)
    {
        o.rect = QRectF(number(u"x", 0, 0, MaxMm), number(u"y", 0, 0, MaxMm),
                        number(u"width", 20, 0, MaxMm), number(u"height", 5, 0, MaxMm));
    }

    void readFont(ReportObject &o)
    {
        o.font.family = str(u"font-family", o.font.family);
        o.font.size = number(u"font-size", o.font.size, 1, 500);
        o.font.bold = boolean(u"bold", o.font.bold);
    }

    // Reads a comma-separated list into bits. The order is free, spaces around a name and repeats
    // do no harm, and "left, top" sets two bits; a missing or empty attribute means no frame.
    void readFrames(ReportObject &o)
    {
        const QString v = str(u"frames");
        o.frames = 0;
        for (const QString &part : v.split(u',', Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            if (p == u"left") o.frames |= ReportObject::FrameLeft;
            else if (p == u"top") o.frames |= ReportObject::FrameTop;
            else if (p == u"right") o.frames |= ReportObject::FrameRight;
            else if (p == u"bottom") o.frames |= ReportObject::FrameBottom;
            else if (p == u"all") o.frames |= ReportObject::FrameAll;
            else fail(QStringLiteral("未知的边框 \"%1\"").arg(p));
        }
    }

    // The result has exactly one horizontal and one vertical flag; missing attributes mean left
    // and vertically centred.
    void readAlignment(ReportObject &o)
    {
        Qt::Alignment h = Qt::AlignLeft, v = Qt::AlignVCenter;
        const QString a = str(u"align", QStringLiteral("left"));
        if (a == u"left") h = Qt::AlignLeft;
        else if (a == u"center") h = Qt::AlignHCenter;
        else if (a == u"right") h = Qt::AlignRight;
        else fail(QStringLiteral("align 应为 left、center 或 right"));
        const QString va = str(u"valign", QStringLiteral("center"));
        if (va == u"top") v = Qt::AlignTop;
        else if (va == u"center") v = Qt::AlignVCenter;
        else if (va == u"bottom") v = Qt::AlignBottom;
        else fail(QStringLiteral("valign 应为 top、center 或 bottom"));
        o.alignment = h | v;
    }

    // The element name picks the kind, and with it the attributes allowed. The attributes shared
    // by several kinds follow, and the content comes last, because readText moves past the start
    // tag and takes both name and attributes away.
    ReportObject readObject()
    {
        ReportObject o;
        const QStringView n = m_xml.name();
        if (n == u"text") {
            o.kind = ReportObject::Kind::Text;
            checkAttributes({u"name", u"x", u"y", u"width", u"height", u"align", u"valign", u"wrap", u"font-family",
                             u"font-size", u"bold", u"frames", u"line-width", u"color", u"fill", u"format"});
            readBox(o);
            readAlignment(o);
            o.wordWrap = boolean(u"wrap", false);
            readFont(o);
            readFrames(o);
            o.format = str(u"format");
        } else if (n == u"line") {
            o.kind = ReportObject::Kind::Line;
            checkAttributes({u"name", u"x1", u"y1", u"x2", u"y2", u"line-width", u"color"});
            // The rectangle is used as two end points, so its width or height may be negative: a
            // line from 10, 20 to 50, 5 has a height of -15. Normalising it would flip the slope
            // of such a line.
            o.rect = QRectF(QPointF(number(u"x1", 0, 0, MaxMm), number(u"y1", 0, 0, MaxMm)),
                            QPointF(number(u"x2", 0, 0, MaxMm), number(u"y2", 0, 0, MaxMm)));
        } else if (n == u"rect") {
            o.kind = ReportObject::Kind::Rect;
            checkAttributes({u"name", u"x", u"y", u"width", u"height", u"line-width", u"color", u"fill"});
            readBox(o);
        } else if (n == u"picture") {
            o.kind = ReportObject::Kind::Picture;
            checkAttributes({u"name", u"x", u"y", u"width", u"height"});
            readBox(o);
        } else if (n == u"barcode") {
            o.kind = ReportObject::Kind::Barcode;
            checkAttributes({u"name", u"x", u"y", u"width", u"height", u"show-text", u"font-family", u"font-size",
                             u"bold", u"color"});
            readBox(o);
            o.showText = boolean(u"show-text", true);
            readFont(o);
        } else if (n == u"crosstab") {
            o.kind = ReportObject::Kind::CrossTab;
            checkAttributes({u"name", u"x", u"y", u"width", u"height", u"dataset", u"row-field", u"column-field",
                             u"value-field", u"format", u"total-caption", u"row-header-width", u"cell-width",
                             u"cell-height", u"font-family", u"font-size", u"bold", u"line-width", u"color"});
            readBox(o);
            readFont(o);
            ReportCrossTab &c = o.crossTab;
            c.dataset = str(u"dataset");
            c.rowField = str(u"row-field");
            c.columnField = str(u"column-field");
            c.valueField = str(u"value-field");
            // A cross table can't do without these four, so a missing or empty one fails at
            // loading rather than when the report is prepared.
            if (c.dataset.isEmpty() || c.rowField.isEmpty() || c.columnField.isEmpty() || c.valueField.isEmpty())
                fail(QStringLiteral("交叉表需要 dataset、row-field、column-field 和 value-field"));
            c.format = str(u"format", c.format);
            c.totalCaption = str(u"total-caption", c.totalCaption);
            c.rowHeaderWidth = number(u"row-header-width", c.rowHeaderWidth, 1, MaxMm);
            c.cellWidth = number(u"cell-width", c.cellWidth, 1, MaxMm);
            c.cellHeight = number(u"cell-height", c.cellHeight, 1, MaxMm);
        } else {
            unknownElement();
        }
        o.name = str(u"name");
        // These conditions follow the attribute lists above: pictures and barcodes have no
        // line-width, and only text and rectangles have a fill.
        if (o.kind != ReportObject::Kind::Picture && o.kind != ReportObject::Kind::Barcode)
            o.lineWidth = number(u"line-width", o.lineWidth, 0, 50);
        o.color = color(u"color", o.color);
        if (o.kind == ReportObject::Kind::Text || o.kind == ReportObject::Kind::Rect)
            o.fill = color(u"fill", QColor());

        // Ends on the object's end tag, from where readBand looks for the next object.
        const QString text = readText();
        if (o.kind == ReportObject::Kind::Picture) {
            // The strict decoding takes no foreign characters, so the line breaks a file may have
            // around the data are trimmed first. Decoding the image once here refuses damaged or
            // empty data at loading; what is stored is the encoded image file, not its pixels.
            const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded || QImage::fromData(*decoded).isNull())
                refuse(QStringLiteral("图片对象 \"%1\" 的图像数据无法读取").arg(o.name));
            o.picture = *decoded;
        } else if (o.kind == ReportObject::Kind::Line || o.kind == ReportObject::Kind::Rect) {
            if (!text.trimmed().isEmpty())
                refuse(QStringLiteral("线条和矩形不能含文字"));
        } else {
            o.text = text;
        }
        return o;
    }

    // Checks the rules that span several bands. It has to run after all of them are read, since
    // bands may come in any order and a group band may stand before the master data.
    void checkBands(const ReportTemplate &t)
    {
        // Indexed by the band type's value, so the types have to run from 0 to 7.
        int counts[8] = {};
        for (const ReportBand &b : t.bands)
            ++counts[int(b.type)];
        for (const auto &bn : ReportBandKinds) {
            if (counts[int(bn.type)] > 1)
                refuse(QStringLiteral("区 \"%1\" 只能有一个").arg(QLatin1String(bn.key)));
        }
        // band() returns the first match, which is the only one now that repeated types have been
        // refused.
        const ReportBand *master = t.band(ReportBand::Type::MasterData);
        if (master && master->dataset.isEmpty())
            refuse(QStringLiteral("主数据区没有指定数据集（dataset）"));
        // A group header or footer may stand alone, but each needs the master data band and a
        // group field of its own.
        for (const ReportBand &b : t.bands) {
            const bool group = b.type == ReportBand::Type::GroupHeader || b.type == ReportBand::Type::GroupFooter;
            if (group && !master)
                refuse(QStringLiteral("分组区需要主数据区"));
            if (group && b.groupField.isEmpty())
                refuse(QStringLiteral("分组区没有指定分组字段（group-field）"));
        }
        const ReportBand *gh = t.band(ReportBand::Type::GroupHeader);
        const ReportBand *gf = t.band(ReportBand::Type::GroupFooter);
        // With both present they have to name the same field; case is ignored, so City and CITY
        // agree.
        if (gh && gf && gh->groupField.compare(gf->groupField, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("分组头和分组尾的分组字段不同"));
    }

    QXmlStreamReader m_xml;
    // Objects read so far in all bands, compared with MaxObjects in readBand.
    int m_objects = 0;
};

// Character data that reads back unchanged: a carriage return would be normalised away by the
// reader, so it goes as a character reference; other control characters cannot be in XML.
void writeText(QXmlStreamWriter &w, const QString &text)
{
    // Collects characters up to the next carriage return. Writing whole runs keeps the two halves
    // of a surrogate pair in one call.
    QString run;
    for (QChar c : text) {
        if (c == u'\r') {
            // The run goes out before the reference to keep the order: a, CR, b is written as a,
            // the reference, b. On loading, the parser resolves a numeric reference into plain
            // characters, so readText doesn't refuse it as an entity.
            if (!run.isEmpty())
                w.writeCharacters(run);
            run.clear();
            w.writeEntityReference(QStringLiteral("#13"));
        } else if (c.unicode() >= 0x20 || c == u'\n' || c == u'\t') {
            run += c;
        }
    }
    if (!run.isEmpty())
        w.writeCharacters(run);
}

// Like writeBox, this adds attributes to the start tag still open, so it has to be called before
// any text or child element is written.
void writeFont(QXmlStreamWriter &w, const ReportFont &f)
{
    w.writeAttribute(QStringLiteral("font-family"), f.family);
    w.writeAttribute(QStringLiteral("font-size"), num(f.size));
    w.writeAttribute(QStringLiteral("bold"), f.bold ? QStringLiteral("true") : QStringLiteral("false"));
}

void writeBox(QXmlStreamWriter &w, const QRectF &r)
{
    w.writeAttribute(QStringLiteral("x"), num(r.x()));
    w.writeAttribute(QStringLiteral("y"), num(r.y()));
    w.writeAttribute(QStringLiteral("width"), num(r.width()));
    w.writeAttribute(QStringLiteral("height"), num(r.height()));
}

// Opaque colours are written as #rrggbb, others with alpha in front: red with alpha 128 becomes
// #80ff0000. An invalid colour gives an empty text, which color() in the reader turns back into an
// invalid one.
QString colorText(const QColor &c)
{
    if (!c.isValid())
        return {};
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// All four sides are written out as left,top,right,bottom, never as all; both read back to the
// same bits. No frame gives an empty text.
QString framesText(int frames)
{
    QStringList parts;
    if (frames & ReportObject::FrameLeft) parts << QStringLiteral("left");
    if (frames & ReportObject::FrameTop) parts << QStringLiteral("top");
    if (frames & ReportObject::FrameRight) parts << QStringLiteral("right");
    if (frames & ReportObject::FrameBottom) parts << QStringLiteral("bottom");
    return parts.join(u',');
}

// The counterpart of readObject. The attribute names of each kind have to stay within the list
// that readObject allows for it, or a saved template is refused on loading. Attributes come first
// and text last, since writing text closes the start tag.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    using K = ReportObject::Kind;
    switch (o.kind) {
    case K::Text: {
        w.writeStartElement(QStringLiteral("text"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        writeBox(w, o.rect);
        const Qt::Alignment h = o.alignment & Qt::AlignHorizontal_Mask;
        const Qt::Alignment v = o.alignment & Qt::AlignVertical_Mask;
        // The reader knows three values, so an alignment other than centre or right is written as
        // left; below, other than top or bottom becomes center.
        w.writeAttribute(QStringLiteral("align"), h == Qt::AlignHCenter ? QStringLiteral("center")
                                                  : h == Qt::AlignRight ? QStringLiteral("right")
                                                                        : QStringLiteral("left"));
        w.writeAttribute(QStringLiteral("valign"), v == Qt::AlignTop ? QStringLiteral("top")
                                                   : v == Qt::AlignBottom ? QStringLiteral("bottom")
                                                                          : QStringLiteral("center"));
        w.writeAttribute(QStringLiteral("wrap"), o.wordWrap ? QStringLiteral("true") : QStringLiteral("false"));
        writeFont(w, o.font);
        w.writeAttribute(QStringLiteral("frames"), framesText(o.frames));
        w.writeAttribute(QStringLiteral("line-width"), num(o.lineWidth));
        w.writeAttribute(QStringLiteral("color"), colorText(o.color));
        w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        w.writeAttribute(QStringLiteral("format"), o.format);
        writeText(w, o.text);
        break;
    }
    case K::Line:
        w.writeStartElement(QStringLiteral("line"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        // End points instead of a box, so that a line running up or to the left keeps its
        // direction.
        w.writeAttribute(QStringLiteral("x1"), num(o.rect.left()));
        w.writeAttribute(QStringLiteral("y1"), num(o.rect.top()));
        w.writeAttribute(QStringLiteral("x2"), num(o.rect.right()));
        w.writeAttribute(QStringLiteral("y2"), num(o.rect.bottom()));
        w.writeAttribute(QStringLiteral("line-width"), num(o.lineWidth));
        w.writeAttribute(QStringLiteral("color"), colorText(o.color));
        break;
    case K::Rect:
        w.writeStartElement(QStringLiteral("rect"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        writeBox(w, o.rect);
        w.writeAttribute(QStringLiteral("line-width"), num(o.lineWidth));
        w.writeAttribute(QStringLiteral("color"), colorText(o.color));
        w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        break;
    case K::Picture:
        w.writeStartElement(QStringLiteral("picture"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        writeBox(w, o.rect);
        // Base64 has no control characters, so this can do without the filtering in writeText.
        w.writeCharacters(QString::fromLatin1(o.picture.toBase64()));
        break;
    case K::Barcode:
        w.writeStartElement(QStringLiteral("barcode"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        writeBox(w, o.rect);
        w.writeAttribute(QStringLiteral("show-text"), o.showText ? QStringLiteral("true") : QStringLiteral("false"));
        writeFont(w, o.font);
        w.writeAttribute(QStringLiteral("color"), colorText(o.color));
        writeText(w, o.text);
        break;
    case K::CrossTab: {
        const ReportCrossTab &c = o.crossTab;
        w.writeStartElement(QStringLiteral("crosstab"));
        w.writeAttribute(QStringLiteral("name"), o.name);
        writeBox(w, o.rect);
        w.writeAttribute(QStringLiteral("dataset"), c.dataset);
        w.writeAttribute(QStringLiteral("row-field"), c.rowField);
        w.writeAttribute(QStringLiteral("column-field"), c.columnField);
        w.writeAttribute(QStringLiteral("value-field"), c.valueField);
        w.writeAttribute(QStringLiteral("format"), c.format);
        w.writeAttribute(QStringLiteral("total-caption"), c.totalCaption);
        w.writeAttribute(QStringLiteral("row-header-width"), num(c.rowHeaderWidth));
        w.writeAttribute(QStringLiteral("cell-width"), num(c.cellWidth));
        w.writeAttribute(QStringLiteral("cell-height"), num(c.cellHeight));
        writeFont(w, o.font);
        w.writeAttribute(QStringLiteral("line-width"), num(o.lineWidth));
        w.writeAttribute(QStringLiteral("color"), colorText(o.color));
        writeText(w, o.text);
        break;
    }
    }
    w.writeEndElement();
}

} // namespace

// Gives the first band of the type, or null when there is none. The pointer leads into bands, so
// it is good only until that list changes or the template goes away.
const ReportBand *ReportTemplate::band(ReportBand::Type type) const
{
    for (const ReportBand &b : bands) {
        if (b.type == type)
            return &b;
    }
    return nullptr;
}

// The size limit comes before any parsing, and exactly MaxBytes is still accepted. Blank input
// gets its own message instead of a parser error.
ReportTemplate ReportTemplate::fromXml(const QByteArray &bytes)
{
    if (bytes.size() > MaxBytes)
        refuse(QStringLiteral("模板过大（%1 字节，最多 %2 字节）").arg(bytes.size()).arg(MaxBytes));
    if (bytes.trimmed().isEmpty())
        refuse(QStringLiteral("模板为空"));
    ReportTemplate t = Reader(bytes).read();
    // Brings the size in line with the orientation: landscape with 210 x 297 becomes 297 x 210. A
    // landscape page that is already wide stays as it is, so saving and loading again changes
    // nothing. A portrait page is not touched.
    if (t.page.orientation == ReportPage::Orientation::Landscape && t.page.width < t.page.height)
        std::swap(t.page.width, t.page.height);
    return t;
}

// Writes the attributes out in full, defaults included, so a saved file doesn't depend on the
// defaults used at loading. Nothing is validated here; the limits are applied when the XML is
// read.
QByteArray ReportTemplate::toXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The line breaks and indentation this adds between elements are the whitespace that
    // nextElement skips.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(RootName);
    w.writeAttribute(QStringLiteral("version"), Version);
    w.writeAttribute(QStringLiteral("name"), name);

    // Goes before the bands, because the reader refuses a page that follows one.
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), num(page.width));
    w.writeAttribute(QStringLiteral("height"), num(page.height));
    w.writeAttribute(QStringLiteral("orientation"), page.orientation == ReportPage::Orientation::Landscape
                                                        ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("paper"), QString::number(page.paper));
    w.writeAttribute(QStringLiteral("margin-left"), num(page.marginLeft));
    w.writeAttribute(QStringLiteral("margin-top"), num(page.marginTop));
    w.writeAttribute(QStringLiteral("margin-right"), num(page.marginRight));
    w.writeAttribute(QStringLiteral("margin-bottom"), num(page.marginBottom));
    w.writeEndElement();

    // Bands and their objects keep their order in the lists, and loading appends them in the same
    // order.
    for (const ReportBand &b : bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        w.writeAttribute(QStringLiteral("dataset"), b.dataset);
        w.writeAttribute(QStringLiteral("group-field"), b.groupField);
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}
