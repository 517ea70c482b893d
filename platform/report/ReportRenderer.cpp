// Paints prepared pages.
#include "ReportRenderer.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>

namespace ReportRenderer {

namespace {

// Draws the items of one prepared page in list order, so later items cover earlier ones. Item
// boxes are in millimetres and get multiplied by k, the device pixels per millimetre, while font
// sizes are corrected for the device's own dpi, so a page keeps its proportions on screen, in a
// PDF and on paper. The caller's painter state is saved at the start and restored at the end; in
// between, pen, brush and font carry over from item to item, so each drawing step sets the ones it
// needs.
const QString SerifCjk = QStringLiteral("Noto Serif CJK SC");
const QString SansCjk = QStringLiteral("Noto Sans CJK SC");

// Names outside the table pass through trimmed. The lookup is exact, case included.
QString mappedFamily(const QString &family)
{
    static const QHash<QString, QString> map = {
        {QStringLiteral("宋体"), SerifCjk},   {QStringLiteral("新宋体"), SerifCjk},
        {QStringLiteral("仿宋"), SerifCjk},   {QStringLiteral("仿宋_GB2312"), SerifCjk},
        {QStringLiteral("楷体"), SerifCjk},   {QStringLiteral("楷体_GB2312"), SerifCjk},
        {QStringLiteral("SimSun"), SerifCjk}, {QStringLiteral("NSimSun"), SerifCjk},
        {QStringLiteral("黑体"), SansCjk},    {QStringLiteral("SimHei"), SansCjk},
        {QStringLiteral("微软雅黑"), SansCjk}, {QStringLiteral("Microsoft YaHei"), SansCjk},
    };
    return map.value(family.trimmed(), family.trimmed());
}

void setPen(QPainter &p, const QColor &color, double widthMm, double pxPerMm)
{
    QPen pen(color.isValid() ? color : QColor(Qt::black));
    // A pen is at least one pixel wide so that thin lines stay visible: 0.1 mm at 96 dpi is 0.38
    // pixels and becomes 1, while at 600 dpi it is 2.36 and stays.
    pen.setWidthF(std::max(1.0, widthMm * pxPerMm));
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
}

QRectF scaled(const QRectF &r, double k)
{
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Point size that gives the font its printed size at pxPerMm on this device.
double pointSizeFor(const QPainter &p, double points, double pxPerMm)
{
    // Qt turns points into pixels with the device's dpi, so the formula divides by it again. Where
    // pxPerMm is dpi / 25.4 the size comes out unchanged; a 96 dpi screen drawn at twice that
    // scale gets 20 for a 10-point font.
    const int dpi = p.device() ? p.device()->logicalDpiY() : 96;
    return points * 25.4 * pxPerMm / (dpi > 0 ? dpi : 96);
}

void paintText(QPainter &p, const PreparedItem &i, double k)
{
    const PreparedStyle &s = i.look();
    const QRectF r = scaled(i.rect(), k);
    if (s.fill.isValid())
        p.fillRect(r, s.fill);
    if (!i.text.isEmpty()) {
        QFont f = font(s.font);
        f.setPointSizeF(std::max(0.1, pointSizeFor(p, s.font.size, k)));
        p.setFont(f);
        p.setPen(s.color.isValid() ? s.color : QColor(Qt::black));
        QString text = i.text;
        // CRLF goes first; the other way round, each pair would become two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        const double pad = 0.5 * k;
        const QRectF inner = r.adjusted(pad, 0, -pad, 0);
        int flags = int(s.alignment);
        if (s.wordWrap)
            flags |= Qt::TextWordWrap;
        // The clip is for the text only. The frame lines drawn after restore are centred on the
        // edge of the box and would lose their outer half to it.
        p.save();
        p.setClipRect(r);
        p.drawText(inner, flags, text);
        p.restore();
    }
    if (s.frames) {
        setPen(p, s.color, s.lineWidth, k);
        if (s.frames & ReportObject::FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
        if (s.frames & ReportObject::FrameTop) p.drawLine(r.topLeft(), r.topRight());
        if (s.frames & ReportObject::FrameRight) p.drawLine(r.topRight(), r.bottomRight());
        if (s.frames & ReportObject::FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
    }
}

void paintBarcode(QPainter &p, const PreparedItem &i, double k)
{
    const PreparedStyle &s = i.look();
    const QRectF r = scaled(i.rect(), k);
    double barsHeight = r.height();
    QFont f = font(s.font);
    f.setPointSizeF(std::max(0.1, pointSizeFor(p, s.font.size, k)));
    // The text line takes its height from the bars, but at most half: in a box 100 pixels high a
    // 30-pixel line leaves 70 for the bars, a 60-pixel line leaves 50.
    if (s.showText && !i.text.isEmpty())
        barsHeight = std::max(r.height() * 0.5, r.height() - QFontMetricsF(f, p.device()).height());
    const std::vector<bool> bars = i.bars();
    if (!bars.empty()) {
        constexpr int QuietZone = 10; // blank modules each side, which scanners need
        // 80 modules in a box 200 pixels wide share it with 20 blank ones, so a module is 2 pixels
        // wide and the first starts 20 pixels in.
        const double module = r.width() / double(bars.size() + 2 * QuietZone);
        const double x0 = r.x() + module * QuietZone;
        const QColor c = s.color.isValid() ? s.color : QColor(Qt::black);
        for (size_t m = 0; m < bars.size();) {
            if (!bars[m]) {
                ++m;
                continue;
            }
            // Neighbouring dark modules merge into one rectangle; drawn singly, their antialiased
            // edges could show light seams inside a wide bar.
            size_t end = m;
            while (end < bars.size() && bars[end])
                ++end;
            p.fillRect(QRectF(x0 + module * double(m), r.y(), module * double(end - m), barsHeight), c);
            m = end;
        }
    }
    if (s.showText && !i.text.isEmpty()) {
        p.setFont(f);
        p.setPen(s.color.isValid() ? s.color : QColor(Qt::black));
        p.drawText(QRectF(r.x(), r.y() + barsHeight, r.width(), r.height() - barsHeight),
                   Qt::AlignHCenter | Qt::AlignVCenter, i.text);
    }
}

} // namespace

QFont font(const ReportFont &rf)
{
    QFont f;
    f.setFamilies({mappedFamily(rf.family), SansCjk});
    f.setPointSizeF(rf.size > 0 ? rf.size : 10);
    f.setBold(rf.bold);
    // Chinese, Latin letters and digits need no shaping. Shaped, a Latin run of the CJK fonts
    // takes digit glyphs of their own that no character maps to, and the PDF writer, which labels
    // glyphs by character, leaves such digits out of the file's text.
    f.setStyleHint(QFont::AnyStyle, QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferNoShaping));
    return f;
}

void paintPage(QPainter &p, const PreparedPage &page, double k)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem &i : page.items) {
        const PreparedStyle &s = i.look();
        switch (i.kind()) {
        case PreparedItem::Kind::Text:
            paintText(p, i, k);
            break;
        case PreparedItem::Kind::Line: {
            const QRectF r = i.rect();
            setPen(p, s.color, s.lineWidth, k);
            p.drawLine(QPointF(r.left() * k, r.top() * k), QPointF(r.right() * k, r.bottom() * k));
            break;
        }
        case PreparedItem::Kind::Rect: {
            const QRectF r = scaled(i.rect(), k);
            if (s.fill.isValid())
                p.fillRect(r, s.fill);
            // Width 0 means no outline here; setPen alone would widen it to one pixel.
            if (s.lineWidth > 0) {
                setPen(p, s.color, s.lineWidth, k);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            break;
        }
        case PreparedItem::Kind::Picture: {
            if (s.image.isNull())
                break;
            const QRectF r = scaled(i.rect(), k);
            // The image is fitted whole and centred: 200 x 100 in a box of 100 x 100 is drawn as
            // 100 x 50, 25 below the top.
            const QSizeF size = QSizeF(s.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            const QRectF target(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2,
                                size.width(), size.height());
            p.drawImage(target, s.image);
            break;
        }
        case PreparedItem::Kind::Barcode:
            paintBarcode(p, i, k);
            break;
        }
    }
    p.restore();
}

} // namespace ReportRenderer
