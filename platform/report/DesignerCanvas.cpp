// The designer's page view with its rulers.
#include "DesignerCanvas.h"

#include "Code128.h"
#include "PreparedReport.h"
#include "ReportRenderer.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

namespace {

constexpr int Gap = 16;        // pixels round the page
constexpr int Gutter = 96;     // the column of band names left of the page
constexpr int RulerSize = 24;
constexpr int HandleSize = 7;
constexpr double MinSize = 0.5; // mm, the smallest box a handle makes
// The upper bound for dragged edges and band heights.
constexpr double MaxMm = 5000;

// Projects p onto the line through a and b, then measures to the nearest point that still lies
// between them.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // t is 0 at a and 1 at b. A segment without length would divide by zero, so it is treated as
    // the point a.
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d - p;
    return std::sqrt(q.x() * q.x() + q.y() * q.y());
}

} // namespace

// A ruler along the top or the left of the view, in millimetres from the page's corner; the
// margins are shaded, the selection's extent and the mouse are marked.
class DesignerCanvas::Ruler : public QWidget
{
public:
    Ruler(Qt::Orientation o, DesignerCanvas *canvas) : QWidget(canvas), m_o(o), m_canvas(canvas)
    {
        // Qt does not erase the background with this attribute set, so paintEvent has to fill the
        // whole rectangle itself, which it does first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const bool h = m_o == Qt::Horizontal;
        p.fillRect(rect(), QColor(0xd4, 0xd4, 0xd4));
        const ReportTemplate &t = m_canvas->m_doc->tpl();
        const double k = m_canvas->pxPerMm();
        const double length = h ? t.page.width : m_canvas->pageHeightShown();
        // resizeEvent lines the ruler up with the viewport, so along the ruler's axis a viewport
        // coordinate is also a ruler coordinate and needs no offset.
        auto at = [&](double mm) {
            const QPointF v = m_canvas->pageToView(h ? QPointF(mm, 0) : QPointF(0, mm));
            return h ? v.x() : v.y();
        };
        auto span = [&](double from, double to, const QColor &c) {
            const double a = at(from), b = at(to);
            p.fillRect(h ? QRectF(a, 2, b - a, height() - 4) : QRectF(2, a, width() - 4, b - a), c);
        };
        span(0, length, QColor(0xee, 0xee, 0xee));
        // On the vertical ruler the end is held at or below the top margin, so margins larger than
        // the page give an empty span and not a negative one.
        if (h)
            span(t.page.marginLeft, t.page.width - t.page.marginRight, Qt::white);
        else
            span(t.page.marginTop, std::max(t.page.marginTop, length - t.page.marginBottom), Qt::white);

        // The selection's extent.
        bool any = false;
        double lo = 0, hi = 0;
        // The marked range runs from the smallest to the largest edge over the whole selection,
        // including gaps between the objects. The any flag lets the first object set both ends,
        // because zero would be a real position.
        for (const DesignerRef &r : m_canvas->m_doc->selectedObjects()) {
            const QRectF px = m_canvas->objectRectPx(r);
            const double a = h ? px.left() : px.top(), b = h ? px.right() : px.bottom();
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
        // An upright or level line has no extent in one direction, so at least one pixel is drawn.
        if (any)
            p.fillRect(h ? QRectF(lo, 2, std::max(1.0, hi - lo), height() - 4)
                         : QRectF(2, lo, width() - 4, std::max(1.0, hi - lo)), QColor(0x9c, 0xc3, 0xee));

        // Ticks every millimetre when there is room, longer every 5 and 10, figures every 10
        // (or 20, 50 when zoomed out).
        const int tickStep = k >= 3 ? 1 : k >= 1 ? 5 : 10;
        int labelStep = 10;
        // Steps go 10, 20, 50, 100, 200 and so on until figures stand at least 28 pixels apart. At
        // 1 pixel per millimetre, 10 and 20 are too close and 50 is taken.
        while (labelStep * k < 28 && labelStep < 500)
            labelStep = labelStep == 10 ? 20 : labelStep == 20 ? 50 : labelStep * 2;
        QFont f = font();
        f.setPointSizeF(7);
        p.setFont(f);
        p.setPen(QColor(0x40, 0x40, 0x40));
        const int thickness = h ? height() : width();
        for (int mm = 0; mm <= int(length); mm += tickStep) {
            const double pos = at(mm);
            // The 20 pixels of slack keep the figure of a tick that has just left the view, since
            // its text reaches back into it.
            if (pos < -20 || pos > (h ? width() : height()) + 20)
                continue;
            const int len = mm % 10 == 0 ? thickness / 2 : mm % 5 == 0 ? thickness / 3 : thickness / 6;
            if (h)
                p.drawLine(QPointF(pos, thickness - len), QPointF(pos, thickness));
            else
                p.drawLine(QPointF(thickness - len, pos), QPointF(thickness, pos));
            if (mm % labelStep == 0) {
                const QString s = QString::number(mm);
                if (h) {
                    p.drawText(QRectF(pos + 2, 0, 40, thickness / 2 + 2), Qt::AlignLeft | Qt::AlignVCenter, s);
                } else {
                    p.drawText(QRectF(1, pos + 1, thickness - 2, 12), Qt::AlignLeft | Qt::AlignTop, s);
                }
            }
        }
        if (m_canvas->m_mouseInside) {
            p.setPen(QColor(0xc0, 0x20, 0x20));
            const double pos = h ? m_canvas->m_mousePx.x() : m_canvas->m_mousePx.y();
            if (h)
                p.drawLine(QPointF(pos, 0), QPointF(pos, thickness));
            else
                p.drawLine(QPointF(0, pos), QPointF(thickness, pos));
        }
        p.setPen(QColor(0x90, 0x90, 0x90));
        if (h)
            p.drawLine(0, height() - 1, width(), height() - 1);
        else
            p.drawLine(width() - 1, 0, width() - 1, height());
    }

private:
    Qt::Orientation m_o;
    DesignerCanvas *m_canvas;
};

// The document owns the template and the selection; the canvas keeps view state such as zoom, tool
// and drag. Edits go to the document, whose signals bring the repaint back here, so a change made
// elsewhere in the document shows in the same way.
DesignerCanvas::DesignerCanvas(DesignerDocument *doc, QWidget *parent) : QAbstractScrollArea(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("DesignerCanvas"));
    // The viewport is moved in by the width of the rulers. They are children of the canvas, not of
    // the viewport, and so stay in place while the page scrolls.
    setViewportMargins(RulerSize, RulerSize, 0, 0);
    m_hRuler = new Ruler(Qt::Horizontal, this);
    m_vRuler = new Ruler(Qt::Vertical, this);
    m_corner = new QWidget(this);
    m_corner->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only with a button held, and neither the cursor shape
    // nor the mouse mark on the rulers could follow the mouse.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // An edit may change the page size or push the bands further down, so the scroll ranges are
    // worked out again before repainting. A new selection alters no size and needs the repaint
    // alone.
    connect(m_doc, &DesignerDocument::changed, this, [this] {
        updateScrollBars();
        viewport()->update();
        m_hRuler->update();
        m_vRuler->update();
    });
    connect(m_doc, &DesignerDocument::selectionChanged, this, [this] {
        viewport()->update();
        m_hRuler->update();
        m_vRuler->update();
    });
    updateScrollBars();
}

void DesignerCanvas::setTool(Tool tool)
{
    // Returning early keeps toolChanged from being emitted when nothing changes, so a listener may
    // call back with the same tool without starting a loop.
    if (tool == m_tool)
        return;
    m_tool = tool;
    m_drag = Drag::None;
    viewport()->setCursor(tool == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
    emit toolChanged(tool);
}

void DesignerCanvas::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.25, 4.0);
    updateScrollBars();
    viewport()->update();
    m_hRuler->update();
    m_vRuler->update();
}

void DesignerCanvas::setGrid(double mm)
{
    m_grid = std::clamp(mm, 0.1, 50.0);
    viewport()->update();
}

void DesignerCanvas::setSnap(bool on)
{
    m_snap = on;
    viewport()->update();
}

double DesignerCanvas::pxPerMm() const
{
    // There are 25.4 mm in an inch: at 96 dpi and zoom 1 a millimetre takes about 3.78 pixels.
    return m_zoom * logicalDpiX() / 25.4;
}

QPointF DesignerCanvas::contentOrigin() const
{
    // The page's top left corner in viewport pixels. Unscrolled it lies at (112, 16): the caption
    // column and gap to its left, one gap above.
    return QPointF(Gutter + Gap - horizontalScrollBar()->value(), Gap - verticalScrollBar()->value());
}

QPointF DesignerCanvas::pageToView(QPointF mm) const
{
    // The inverse of viewToPage. Painting and hit tests both derive from this pair, so what is
    // drawn and what can be clicked agree at each zoom and scroll position.
    return contentOrigin() + mm * pxPerMm();
}

QPointF DesignerCanvas::viewToPage(QPointF px) const
{
    return (px - contentOrigin()) / pxPerMm();
}

// Stacks the bands from the top margin down in display order, which may differ from their order in
// the template. Each box therefore carries the band's template index, and callers must use that,
// not the box's position in the list.
std::vector<DesignerCanvas::BandBox> DesignerCanvas::bandBoxes() const
{
    const ReportTemplate &t = m_doc->tpl();
    std::vector<BandBox> out;
    double y = t.page.marginTop;
    for (int i : DesignerDocument::displayOrder(t)) {
        const ReportBand &b = t.bands[size_t(i)];
        const double h = std::max(0.0, b.height);
        // The page footer prints at the foot of the page.
        if (b.type == ReportBand::Type::PageFooter)
            y = std::max(y, t.page.height - t.page.marginBottom - h);
        out.push_back({i, y, h});
        y += h;
    }
    return out;
}

// Grows past the paper when the bands need more room. With a 297 mm page, a 10 mm bottom margin
// and bands ending at 300 mm, 310 mm is shown.
double DesignerCanvas::pageHeightShown() const
{
    const ReportTemplate &t = m_doc->tpl();
    double bottom = 0;
    for (const BandBox &b : bandBoxes())
        bottom = std::max(bottom, b.top + b.height);
    return std::max(t.page.height, bottom + t.page.marginBottom);
}

// Gives -1 for a band that is not found, so callers pass an index they know to exist.
double DesignerCanvas::bandTop(int band) const
{
    for (const BandBox &b : bandBoxes()) {
        if (b.band == band)
            return b.top;
    }
    return -1;
}

QPoint DesignerCanvas::viewPoint(int band, QPointF mm) const
{
    // Object coordinates count from the left margin and the band's top, not from the page's
    // corner.
    const QPointF v = pageToView(QPointF(m_doc->tpl().page.marginLeft + mm.x(), bandTop(band) + mm.y()));
    return QPoint(int(std::lround(v.x())), int(std::lround(v.y())));
}

QRectF DesignerCanvas::bandAreaPx(const BandBox &b) const
{
    const ReportPage &pg = m_doc->tpl().page;
    const double k = pxPerMm();
    return QRectF(pageToView(QPointF(pg.marginLeft, b.top)), QSizeF(m_doc->bandWidth() * k, b.height * k));
}

int DesignerCanvas::bandAt(QPointF px) const
{
    const QPointF o = contentOrigin();
    const double right = o.x() + m_doc->tpl().page.width * pxPerMm();
    // The hit area starts at the caption column, so a click on a band's name finds the band as
    // well.
    if (px.x() < o.x() - Gap - Gutter || px.x() > right)
        return -1;
    for (const BandBox &b : bandBoxes()) {
        const QRectF a = bandAreaPx(b);
        // The bottom edge belongs to the next band, so a point on the border of two touching bands
        // matches just one. A band without height is never hit.
        if (px.y() >= a.top() && px.y() < a.bottom())
            return b.band;
    }
    return -1;
}

QRectF DesignerCanvas::objectRectPx(DesignerRef ref) const
{
    const ReportObject *o = m_doc->object(ref);
    // An unknown reference gives an empty rectangle, which lets callers hold a reference that no
    // longer resolves.
    if (!o)
        return {};
    const QRectF box = DesignerDocument::objectBox(*o);
    const double k = pxPerMm();
    const QPointF tl = pageToView(QPointF(m_doc->tpl().page.marginLeft + box.x(), bandTop(ref.band) + box.y()));
    return QRectF(tl, QSizeF(box.width() * k, box.height() * k));
}

// Searches bands and objects in the reverse of their painting order, so where objects overlap the
// one seen on top is found first. Callers take a negative band as nothing hit.
DesignerRef DesignerCanvas::objectAt(QPointF px) const
{
    const ReportTemplate &t = m_doc->tpl();
    const auto boxes = bandBoxes();
    const double k = pxPerMm();
    for (auto b = boxes.rbegin(); b != boxes.rend(); ++b) {
        const auto &objects = t.bands[size_t(b->band)].objects;
        for (int i = int(objects.size()) - 1; i >= 0; --i) {
            const ReportObject &o = objects[size_t(i)];
            const DesignerRef ref{b->band, i};
            if (o.kind == ReportObject::Kind::Line) {
                const QPointF a = viewPoint(b->band, o.rect.topLeft());
                const QPointF e = viewPoint(b->band, o.rect.bottomRight());
                // A line is tested by distance because the box of a slanting line covers much
                // empty space. At least 4 pixels either side are allowed, so that hairlines can be
                // caught.
                if (distanceToSegment(px, a, e) <= std::max(4.0, o.lineWidth * k / 2))
                    return ref;
            } else if (objectRectPx(ref).adjusted(-1, -1, 1, 1).contains(px)) {
                return ref;
            }
        }
    }
    return {};
}

// The order of the result is a contract: from 0 at the top left corner clockwise to 7 at the
// middle of the left side. resizeGesture picks the edges to move by these numbers and updateCursor
// its shapes. A line has two handles, 0 at its first point and 1 at its second.
QList<QRectF> DesignerCanvas::handleRects(DesignerRef ref) const
{
    const ReportObject *o = m_doc->object(ref);
    QList<QRectF> out;
    // A cross table gets no handles and so cannot be resized by dragging; paintSelection marks its
    // corners instead.
    if (!o || o->kind == ReportObject::Kind::CrossTab)
        return out;
    auto square = [](QPointF c) {
        return QRectF(c.x() - HandleSize / 2.0, c.y() - HandleSize / 2.0, HandleSize, HandleSize);
    };
    if (o->kind == ReportObject::Kind::Line) {
        out << square(viewPoint(ref.band, o->rect.topLeft())) << square(viewPoint(ref.band, o->rect.bottomRight()));
        return out;
    }
    const QRectF r = objectRectPx(ref);
    const QPointF c = r.center();
    out << square(r.topLeft()) << square(QPointF(c.x(), r.top())) << square(r.topRight())
        << square(QPointF(r.right(), c.y())) << square(r.bottomRight()) << square(QPointF(c.x(), r.bottom()))
        << square(r.bottomLeft()) << square(QPointF(r.left(), c.y()));
    return out;
}

int DesignerCanvas::handleAt(QPointF px, DesignerRef *ref) const
{
    // Handles act on a single selected object. *ref is written only when a handle is hit, so
    // callers must check the result before reading it.
    if (m_doc->selectedObjects().size() != 1)
        return -1;
    const DesignerRef r = m_doc->selectedObjects().front();
    const QList<QRectF> handles = handleRects(r);
    for (int i = 0; i < handles.size(); ++i) {
        // The catch area is 2 pixels larger on each side than the square drawn.
        if (handles[i].adjusted(-2, -2, 2, 2).contains(px)) {
            *ref = r;
            return i;
        }
    }
    return -1;
}

int DesignerCanvas::bandEdgeAt(QPointF px) const
{
    const QPointF o = contentOrigin();
    const ReportTemplate &t = m_doc->tpl();
    const double right = o.x() + t.page.width * pxPerMm();
    if (px.x() < o.x() - Gap - Gutter || px.x() > right)
        return -1;
    for (const BandBox &b : bandBoxes()) {
        const QRectF a = bandAreaPx(b);
        const bool footerAtFoot = t.bands[size_t(b.band)].type == ReportBand::Type::PageFooter
                                  && b.top > t.page.height - t.page.marginBottom - b.height - 1e-6;
        // A page footer is anchored at its bottom, so its top edge is the one that can be dragged;
        // other bands are dragged by the bottom edge.
        const double edge = footerAtFoot ? a.top() : a.bottom();
        if (std::abs(px.y() - edge) <= 3)
            return b.band;
    }
    return -1;
}

double DesignerCanvas::snapValue(double mm) const
{
    if (!m_snap || m_grid <= 0)
        return mm;
    // With a 5 mm grid, 12 goes to 10 and 13 to 15.
    return std::round(mm / m_grid) * m_grid;
}

QPointF DesignerCanvas::bandPoint(int band, QPointF px, bool snapped) const
{
    const QPointF page = viewToPage(px);
    QPointF mm(page.x() - m_doc->tpl().page.marginLeft, page.y() - bandTop(band));
    // Snapping follows the conversion to band coordinates, so the grid starts at the band's own
    // corner, just where paintBand starts its dots.
    if (snapped)
        mm = QPointF(snapValue(mm.x()), snapValue(mm.y()));
    return mm;
}

void DesignerCanvas::updateScrollBars()
{
    const double k = pxPerMm();
    // The width covers the caption column, the page and a gap on either side, in step with
    // contentOrigin.
    const int w = int(std::ceil(Gutter + 2 * Gap + m_doc->tpl().page.width * k));
    const int h = int(std::ceil(2 * Gap + pageHeightShown() * k));
    const QSize vp = viewport()->size();
    // Content smaller than the viewport gives a range of zero, which pins the page to its
    // unscrolled place.
    horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
    horizontalScrollBar()->setPageStep(vp.width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setSingleStep(20);
}

void DesignerCanvas::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    const QRect vp = viewport()->geometry();
    // The rulers fill the strips that the viewport margins leave free, above and to the left of
    // the viewport.
    m_hRuler->setGeometry(vp.x(), vp.y() - RulerSize, vp.width(), RulerSize);
    m_vRuler->setGeometry(vp.x() - RulerSize, vp.y(), RulerSize, vp.height());
    m_corner->setGeometry(vp.x() - RulerSize, vp.y() - RulerSize, RulerSize, RulerSize);
    updateScrollBars();
}

// Positions are computed from the scroll bars at paint time, so a full repaint replaces shifting
// the pixels already shown.
void DesignerCanvas::scrollContentsBy(int, int)
{
    viewport()->update();
    m_hRuler->update();
    m_vRuler->update();
}

void DesignerCanvas::scrollToSelection()
{
    QRectF r;
    for (const DesignerRef &ref : m_doc->selectedObjects())
        r = r.isNull() ? objectRectPx(ref) : r.united(objectRectPx(ref));
    if (r.isNull())
        return;
    // A border of 10 pixels keeps the selection and its handles off the very edge.
    const QRectF vp = QRectF(viewport()->rect()).adjusted(10, 10, -10, -10);
    // The left edge has priority. A selection wider than the view is not followed to its right
    // end, which would push its start out of sight; the vertical case works alike.
    if (r.left() < vp.left())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(vp.left() - r.left()));
    else if (r.right() > vp.right() && r.width() < vp.width())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(r.right() - vp.right()));
    if (r.top() < vp.top())
        verticalScrollBar()->setValue(verticalScrollBar()->value() - int(vp.top() - r.top()));
    else if (r.bottom() > vp.bottom() && r.height() < vp.height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(r.bottom() - vp.bottom()));
}

// ---- painting

QImage DesignerCanvas::pictureOf(const ReportObject &o) const
{
    // Decoding happens during painting, so images are kept, keyed by the picture's own bytes. A
    // replaced picture has another key and cannot show the old image. Data that fails to decode is
    // cached too, as a null image.
    auto it = m_pictures.find(o.picture);
    if (it != m_pictures.end())
        return *it;
    // The cache is emptied as a whole once it holds more than 32 images; those still in use are
    // decoded again at the next paint.
    if (m_pictures.size() > 32)
        m_pictures.clear();
    const QImage img = QImage::fromData(o.picture);
    m_pictures.insert(o.picture, img);
    return img;
}

// Paints from back to front: backdrop, paper, guides, bands, objects, selection, then the drag
// outline and the focus frame. Later layers rely on lying over the earlier ones.
void DesignerCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0x8c, 0x8c, 0x8c));
    const ReportTemplate &t = m_doc->tpl();
    const double k = pxPerMm();
    const QRectF page(pageToView(QPointF(0, 0)), QSizeF(t.page.width * k, pageHeightShown() * k));
    p.fillRect(page.translated(3, 3), QColor(0, 0, 0, 70));
    p.fillRect(page, Qt::white);

    // Margins, and the paper's foot when the bands run past it.
    QPen guide(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DashLine);
    p.setPen(guide);
    p.drawRect(QRectF(pageToView(QPointF(t.page.marginLeft, t.page.marginTop)),
                      pageToView(QPointF(t.page.width - t.page.marginRight, pageHeightShown() - t.page.marginBottom))));
    // The dash-dotted line shows where the real paper ends when the page has been drawn longer to
    // hold its bands.
    if (pageHeightShown() > t.page.height + 1e-6) {
        p.setPen(QPen(QColor(0xd0, 0x40, 0x40), 1, Qt::DashDotLine));
        const double y = pageToView(QPointF(0, t.page.height)).y();
        p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
    }

    const auto boxes = bandBoxes();
    // All bands are filled before any object is drawn; otherwise the fill of a lower band would
    // cover an object reaching down from the one above. The clip to the page is set afterwards
    // because the band captions lie outside it.
    for (const BandBox &b : boxes)
        paintBand(p, b);
    p.save();
    p.setClipRect(page);
    for (const BandBox &b : boxes)
        paintObjects(p, b);
    p.restore();
    paintSelection(p);

    if (m_drag == Drag::Rubber || m_drag == Drag::Place) {
        p.setPen(QPen(QColor(0x20, 0x60, 0xc0), 1, Qt::DashLine));
        p.setBrush(QColor(0x20, 0x60, 0xc0, 30));
        // A line is shown from the press to the mouse, as its direction matters; everything else
        // is shown as a box.
        if (m_drag == Drag::Place && m_tool == Tool::Line)
            p.drawLine(m_pressPx, m_mousePx);
        else
            p.drawRect(QRectF(m_pressPx, m_mousePx).normalized());
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(viewport()->rect()).adjusted(1, 1, -1, -1));
    }
}

void DesignerCanvas::paintBand(QPainter &p, const BandBox &b)
{
    const ReportTemplate &t = m_doc->tpl();
    const ReportBand &band = t.bands[size_t(b.band)];
    const bool current = b.band == m_doc->currentBand();
    const QRectF area = bandAreaPx(b);
    p.fillRect(area, current ? QColor(0xe8, 0xf0, 0xfb) : QColor(0xf7, 0xf7, 0xf4));

    // Grid dots: every grid step, or every 2nd, 5th or 10th where the steps lie too close.
    const double k = pxPerMm();
    if (m_snap && m_grid > 0) {
        double step = m_grid;
        // The step is widened until dots are at least 8 pixels apart. A 1 mm grid at 3.78 pixels
        // per millimetre gives 3.8, then 7.6, then 18.9, so every fifth step is dotted. The
        // snapping itself keeps to the finer grid.
        for (int times : {1, 2, 5, 10, 20}) {
            step = m_grid * times;
            if (step * k >= 8)
                break;
        }
        p.setPen(QColor(0xa8, 0xa8, 0xbc));
        QList<QPointF> dots;
        // The small tolerance keeps the last row when the summed steps end a hair past the band's
        // height.
        for (double y = 0; y <= b.height + 1e-6; y += step) {
            const double py = area.top() + y * k;
            // Rows outside the view are passed over before their dots are collected, which bounds
            // the work on tall bands.
            if (py < -1 || py > viewport()->height() + 1)
                continue;
            for (double x = 0; x <= m_doc->bandWidth() + 1e-6; x += step)
                dots << QPointF(area.left() + x * k, py);
        }
        p.drawPoints(dots.constData(), int(dots.size()));
    }
    p.setPen(QPen(QColor(0x70, 0x88, 0xa8), 1));
    const double pageLeft = pageToView(QPointF(0, 0)).x();
    const double pageRight = pageToView(QPointF(t.page.width, 0)).x();
    p.drawLine(QPointF(pageLeft, area.bottom()), QPointF(pageRight, area.bottom()));
    if (band.type == ReportBand::Type::PageFooter)
        p.drawLine(QPointF(pageLeft, area.top()), QPointF(pageRight, area.top()));

    // The band's name beside the page, with its dataset or group field.
    const QRectF tab(pageLeft - Gap - Gutter + 4, area.top(), Gutter + Gap - 8, std::max(area.height(), 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(current ? palette().color(QPalette::Highlight) : QColor(0xdc, 0xe3, 0xec));
    p.drawRect(tab);
    QString detail = band.type == ReportBand::Type::MasterData ? band.dataset
                     : (band.type == ReportBand::Type::GroupHeader || band.type == ReportBand::Type::GroupFooter) ? band.groupField
                                                                                                                 : QString();
    QFont f = font();
    f.setPointSizeF(9);
    f.setBold(true);
    p.setFont(f);
    p.setPen(current ? palette().color(QPalette::HighlightedText) : QColor(0x20, 0x30, 0x48));
    const QFontMetricsF fm(f);
    const QRectF textArea = tab.adjusted(5, 1, -3, 0);
    p.save();
    // Captions are cut at the band's height, so the name of a low band does not run into the next
    // one.
    p.setClipRect(tab);
    // Name and detail take two lines if the band is high enough for both; otherwise they share one
    // line, shortened with an ellipsis.
    if (!detail.isEmpty() && textArea.height() >= 2 * fm.height()) {
        p.drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   Designer::bandCaption(band.type));
        QFont small = f;
        small.setBold(false);
        p.setFont(small);
        p.drawText(QRectF(textArea.left(), textArea.top() + fm.height(), textArea.width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(detail, Qt::ElideRight, textArea.width()));
    } else {
        const QString s = detail.isEmpty() ? Designer::bandCaption(band.type) : Designer::bandCaption(band.type) + u' ' + detail;
        p.drawText(QRectF(textArea.left(), textArea.top(), textArea.width(), std::max(textArea.height(), fm.height())),
                   Qt::AlignLeft | Qt::AlignTop, fm.elidedText(s, Qt::ElideRight, textArea.width()));
    }
    p.restore();
}

// Turns the band's objects into prepared items in page millimetres and lets ReportRenderer draw
// them. The canvas adds just the dotted outlines that make otherwise invisible boxes findable.
void DesignerCanvas::paintObjects(QPainter &p, const BandBox &b)
{
    const ReportTemplate &t = m_doc->tpl();
    const ReportBand &band = t.bands[size_t(b.band)];
    const double k = pxPerMm();
    const QPointF origin(t.page.marginLeft, b.top);
    PreparedPage page;
    QList<QRectF> outlines;
    for (const ReportObject &o : band.objects) {
        const QRectF rect = o.rect.translated(origin);
        switch (o.kind) {
        case ReportObject::Kind::Text:
            page.add(PreparedItem::Kind::Text, PreparedStyle::of(o), rect, o.text);
            // A text without frame lines may show nothing at all, so its box is outlined.
            if (!o.frames)
                outlines << rect;
            break;
        case ReportObject::Kind::Line:
            page.add(PreparedItem::Kind::Line, PreparedStyle::of(o), rect);
            break;
        case ReportObject::Kind::Rect:
            page.add(PreparedItem::Kind::Rect, PreparedStyle::of(o), rect);
            if (o.lineWidth <= 0)
                outlines << rect;
            break;
        case ReportObject::Kind::Picture:
            page.add(PreparedItem::Kind::Picture, PreparedStyle::of(o, pictureOf(o)), rect);
            outlines << rect;
            break;
        case ReportObject::Kind::Barcode:
            page.add(PreparedItem::Kind::Barcode, PreparedStyle::of(o), rect, o.text);
            outlines << rect;
            break;
        case ReportObject::Kind::CrossTab: {
            // An outline of the table: corner and column values, one row, the totals.
            const ReportCrossTab &c = o.crossTab;
            const double widths[3] = {c.rowHeaderWidth, c.cellWidth, c.cellWidth};
            const QString cells[3][3] = {
                {o.text, QStringLiteral("列：") + c.columnField, c.totalCaption},
                {QStringLiteral("行：") + c.rowField, QStringLiteral("Σ ") + c.valueField, QString()},
                {c.totalCaption, QString(), QString()},
            };
            for (int row = 0; row < 3; ++row) {
                double x = o.rect.x() + origin.x();
                for (int col = 0; col < 3; ++col) {
                    // Each cell starts from a copy of the object's style, because frames, weight,
                    // alignment and size differ from cell to cell and must not change the object.
                    PreparedStyle cell = *PreparedStyle::of(o);
                    cell.frames = ReportObject::FrameAll;
                    // The first row and first column are headings and are bold even where the
                    // object's font is not.
                    cell.font.bold = o.font.bold || row == 0 || col == 0;
                    cell.alignment = (col == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
                    cell.size = QSizeF(widths[col], c.cellHeight);
                    page.add(PreparedItem::Kind::Text, std::make_shared<const PreparedStyle>(std::move(cell)),
                             QRectF(x, o.rect.y() + origin.y() + row * c.cellHeight, widths[col], c.cellHeight),
                             cells[row][col]);
                    x += widths[col];
                }
            }
            break;
        }
        }
    }
    // Outlines are drawn before the items so that the objects' own lines and text stay on top of
    // them.
    p.save();
    p.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    for (const QRectF &r : outlines)
        p.drawRect(QRectF(pageToView(r.topLeft()), QSizeF(r.width() * k, r.height() * k)));
    p.restore();
    p.save();
    // The prepared page counts from the paper's corner, so the painter's origin is moved there
    // before the renderer scales by k.
    p.translate(pageToView(QPointF(0, 0)));
    ReportRenderer::paintPage(p, page, k);
    p.restore();
}

void DesignerCanvas::paintSelection(QPainter &p)
{
    const QColor blue(0x1f, 0x5f, 0xbf);
    // One selected object has full-size white handles that can be dragged. In a larger selection
    // they are smaller and filled, since handleAt ignores them there.
    const bool single = m_doc->selectedObjects().size() == 1;
    for (const DesignerRef &ref : m_doc->selectedObjects()) {
        const ReportObject *o = m_doc->object(ref);
        if (!o)
            continue;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(blue, 1, Qt::DashLine));
        if (o->kind != ReportObject::Kind::Line)
            p.drawRect(objectRectPx(ref).adjusted(-1, -1, 1, 1));
        p.setPen(QPen(blue, 1));
        p.setBrush(single ? QBrush(Qt::white) : QBrush(blue));
        const QList<QRectF> handles = handleRects(ref);
        // Without handles, small squares at the corners show that the object is selected.
        if (handles.isEmpty()) {
            const QRectF r = objectRectPx(ref);
            for (QPointF c : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                p.drawRect(QRectF(c.x() - 2.5, c.y() - 2.5, 5, 5));
        }
        for (const QRectF &h : handles) {
            if (single)
                p.drawRect(h);
            else
                p.drawRect(h.adjusted(1.5, 1.5, -1.5, -1.5));
        }
    }
}

// ---- mouse

void DesignerCanvas::updateCursor(QPointF px)
{
    // The tests below run in the same order as in mousePressEvent: handle, object, band edge. The
    // cursor shown must match what a press would start, so the two orders have to be changed
    // together.
    if (m_tool != Tool::Select) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    DesignerRef ref;
    const int h = handleAt(px, &ref);
    if (h >= 0) {
        const ReportObject *o = m_doc->object(ref);
        if (o->kind == ReportObject::Kind::Line) {
            viewport()->setCursor(Qt::CrossCursor);
        } else {
            // Indexed by the handle numbers of handleRects, clockwise from the top left, so
            // opposite handles share a shape.
            static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                     Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                     Qt::SizeBDiagCursor, Qt::SizeHorCursor};
            viewport()->setCursor(shapes[h]);
        }
    } else if (objectAt(px).band >= 0) {
        viewport()->setCursor(Qt::SizeAllCursor);
    } else if (bandEdgeAt(px) >= 0) {
        viewport()->setCursor(Qt::SizeVerCursor);
    } else {
        viewport()->setCursor(Qt::ArrowCursor);
    }
}

void DesignerCanvas::mousePressEvent(QMouseEvent *e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF px = e->position();
    // The press point stays fixed for the whole drag; the gestures measure their offset from it.
    m_pressPx = m_mousePx = px;
    const bool add = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);

    if (m_tool != Tool::Select) {
        const int band = bandAt(px);
        // bandAt also accepts the caption column and the side margins, so the press is tested
        // against the band's own area before placing starts.
        if (band >= 0 && bandAreaPx({band, bandTop(band), m_doc->tpl().bands[size_t(band)].height}).adjusted(0, 0, 1, 1).contains(px)) {
            m_doc->selectBand(band);
            m_drag = Drag::Place;
            m_dragBand = band;
        }
        return;
    }
    DesignerRef ref;
    // Handles come before objects because they lie over their own object and may cover a
    // neighbour, which would otherwise take the press.
    const int handle = handleAt(px, &ref);
    if (handle >= 0) {
        m_drag = Drag::Resize;
        m_dragRef = ref;
        m_dragHandle = handle;
        m_doc->beginGesture();
        return;
    }
    ref = objectAt(px);
    if (ref.band >= 0) {
        QList<DesignerRef> sel = m_doc->selectedObjects();
        // With Ctrl or Shift held a press just adds or removes the object and starts no drag.
        if (add) {
            if (sel.contains(ref))
                sel.removeAll(ref);
            else
                sel << ref;
            m_doc->select(sel);
            m_drag = Drag::None;
            return;
        }
        // Pressing an object that is already selected leaves the selection as it is, so a group
        // can be dragged by any of its members.
        if (!sel.contains(ref))
            m_doc->select({ref});
        // The gesture is not begun yet: a plain click would otherwise open one with nothing to
        // record. mouseMoveEvent begins it once the mouse has gone far enough.
        m_drag = Drag::PendingMove;
        m_dragRef = ref;
        return;
    }
    const int edge = bandEdgeAt(px);
    if (edge >= 0) {
        m_doc->selectBand(edge);
        m_drag = Drag::BandHeight;
        m_dragBand = edge;
        m_doc->beginGesture();
        return;
    }
    // With Ctrl or Shift the earlier selection becomes the base that the rubber band adds to.
    // Without them the drag starts from an empty base.
    const int band = bandAt(px);
    if (add) {
        m_rubberBase = m_doc->selectedObjects();
    } else {
        m_rubberBase.clear();
        if (band >= 0)
            m_doc->selectBand(band);
        else
            m_doc->select({});
    }
    m_drag = Drag::Rubber;
}

// Works from the template as it was when the gesture began, not from the last mouse move. Snapping
// errors therefore do not add up, and going back with the mouse restores the first layout exactly.
void DesignerCanvas::moveGesture(QPointF px)
{
    const ReportTemplate &t0 = m_doc->gestureStart();
    const ReportObject &held = t0.bands[size_t(m_dragRef.band)].objects[size_t(m_dragRef.object)];
    const QRectF b0 = DesignerDocument::objectBox(held);
    const QPointF want = b0.topLeft() + (px - m_pressPx) / pxPerMm();
    // Only the held object's corner is snapped. The others take the same offset, which preserves
    // the distances between them even if they lie off the grid.
    double dx = snapValue(want.x()) - b0.left();
    double dy = snapValue(want.y()) - b0.top();
    const double width = m_doc->bandWidth();
    for (const DesignerRef &r : m_doc->selectedObjects()) {
        const QRectF box = DesignerDocument::objectBox(t0.bands[size_t(r.band)].objects[size_t(r.object)]);
        const double height = std::max(0.0, t0.bands[size_t(r.band)].height);
        // A box at 10 mm in a band 190 mm wide may move by -10 to 180, so its left edge stays
        // inside the band. Each range contains zero, so clamping for one object can only shrink
        // the offset and cannot break the limit of an earlier one. An object already outside may
        // move back but not further out.
        dx = std::clamp(dx, std::min(0.0, -box.left()), std::max(0.0, width - box.left()));
        dy = std::clamp(dy, std::min(0.0, -box.top()), std::max(0.0, height - box.top()));
    }
    ReportTemplate t = t0;
    for (const DesignerRef &r : m_doc->selectedObjects())
        t.bands[size_t(r.band)].objects[size_t(r.object)].rect.translate(dx, dy);
    m_doc->updateGesture(t);
}

void DesignerCanvas::resizeGesture(QPointF px)
{
    const ReportTemplate &t0 = m_doc->gestureStart();
    ReportTemplate t = t0;
    ReportObject &o = t.bands[size_t(m_dragRef.band)].objects[size_t(m_dragRef.object)];
    QPointF at = bandPoint(m_dragRef.band, px, true);
    at = QPointF(std::clamp(at.x(), 0.0, MaxMm), std::clamp(at.y(), 0.0, MaxMm));
    // The two ends are set independently and the rectangle is not normalized, so a line may cross
    // over itself and keep its direction.
    if (o.kind == ReportObject::Kind::Line) {
        o.rect = m_dragHandle == 0 ? QRectF(at, o.rect.bottomRight()) : QRectF(o.rect.topLeft(), at);
    } else {
        QRectF r = o.rect;
        const int h = m_dragHandle;
        // Corner handles appear in two of these tests and move two edges; side handles appear in
        // one. Each edge stops MinSize short of the opposite one, so the box cannot turn inside
        // out.
        if (h == 0 || h == 6 || h == 7)
            r.setLeft(std::min(at.x(), r.right() - MinSize));
        if (h == 2 || h == 3 || h == 4)
            r.setRight(std::max(at.x(), r.left() + MinSize));
        if (h == 0 || h == 1 || h == 2)
            r.setTop(std::min(at.y(), r.bottom() - MinSize));
        if (h == 4 || h == 5 || h == 6)
            r.setBottom(std::max(at.y(), r.top() + MinSize));
        if (r.left() < 0)
            r.setLeft(0);
        if (r.top() < 0)
            r.setTop(0);
        o.rect = r;
    }
    m_doc->updateGesture(t);
}

void DesignerCanvas::mouseMoveEvent(QMouseEvent *e)
{
    const QPointF px = e->position();
    m_mousePx = px;
    m_mouseInside = true;
    m_hRuler->update();
    m_vRuler->update();
    // Listeners get the unsnapped position within the band, or -1 with a zero point when the mouse
    // is over no band.
    const int band = bandAt(px);
    emit cursorMoved(band, band >= 0 ? bandPoint(band, px, false) : QPointF());

    // A key command during the drag has ended its gesture.
    if ((m_drag == Drag::Move || m_drag == Drag::Resize || m_drag == Drag::BandHeight) && !m_doc->inGesture())
        m_drag = Drag::None;
    switch (m_drag) {
    case Drag::None:
        updateCursor(px);
        return;
    case Drag::PendingMove:
        // Small movements during a click stay below the system's drag distance and leave the
        // object where it is.
        if ((px - m_pressPx).manhattanLength() < QApplication::startDragDistance())
            return;
        if (!m_doc->selectedObjects().contains(m_dragRef)) { // deleted or unselected meanwhile
            m_drag = Drag::None;
            return;
        }
        // beginGesture must come before moveGesture, which reads the template saved at the
        // gesture's start. Falling through applies this first movement at once.
        m_doc->beginGesture();
        m_drag = Drag::Move;
        [[fallthrough]];
    case Drag::Move:
        moveGesture(px);
        return;
    case Drag::Resize:
        resizeGesture(px);
        return;
    case Drag::BandHeight: {
        const ReportTemplate &t0 = m_doc->gestureStart();
        const ReportBand &b0 = t0.bands[size_t(m_dragBand)];
        // The top is computed from the starting template because the band boxes on screen already
        // reflect the height being dragged.
        double top = -1;
        {
            // The band's place when the drag began: the page footer keeps its foot.
            double y = t0.page.marginTop;
            for (int i : DesignerDocument::displayOrder(t0)) {
                const ReportBand &b = t0.bands[size_t(i)];
                if (b.type == ReportBand::Type::PageFooter)
                    y = std::max(y, t0.page.height - t0.page.marginBottom - std::max(0.0, b.height));
                if (i == m_dragBand)
                    top = y;
                y += std::max(0.0, b.height);
            }
        }
        const double mouse = viewToPage(px).y();
        const bool footerAtFoot = b0.type == ReportBand::Type::PageFooter
                                  && top > t0.page.height - t0.page.marginBottom - b0.height - 1e-6;
        // A footer at the foot grows upward: with its top at 270, a height of 10 and the mouse at
        // 265, the new height is 15. Other bands simply reach from their top to the mouse.
        const double h = footerAtFoot ? top + b0.height - mouse : mouse - top;
        ReportTemplate t = t0;
        t.bands[size_t(m_dragBand)].height = std::clamp(snapValue(h), 0.0, MaxMm);
        m_doc->updateGesture(t);
        return;
    }
    case Drag::Rubber: {
        const QRectF r = QRectF(m_pressPx, px).normalized();
        // Starting again from the base at each move lets objects drop out when the rubber band
        // shrinks away from them.
        QList<DesignerRef> sel = m_rubberBase;
        const ReportTemplate &t = m_doc->tpl();
        for (int b = 0; b < int(t.bands.size()); ++b) {
            for (int i = 0; i < int(t.bands[size_t(b)].objects.size()); ++i) {
                const DesignerRef ref{b, i};
                // QRectF finds no intersection with an empty rectangle, so the half pixel on each
                // side is what makes level and upright lines catchable.
                if (!sel.contains(ref) && r.intersects(objectRectPx(ref).adjusted(-0.5, -0.5, 0.5, 0.5)))
                    sel << ref;
            }
        }
        m_doc->select(sel);
        viewport()->update();
        return;
    }
    case Drag::Place:
        viewport()->update();
        return;
    }
}

void DesignerCanvas::finishPlacing(QPointF px)
{
    const int band = m_dragBand;
    const ReportBand &b = m_doc->tpl().bands[size_t(band)];
    // The start is kept inside the band so that the new object belongs to it. The far end is
    // limited merely by MaxMm and may reach beyond the band.
    auto inBand = [&](QPointF mm) {
        return QPointF(std::clamp(mm.x(), 0.0, m_doc->bandWidth()), std::clamp(mm.y(), 0.0, std::max(0.0, b.height)));
    };
    const QPointF a = inBand(bandPoint(band, m_pressPx, true));
    const bool dragged = (px - m_pressPx).manhattanLength() >= QApplication::startDragDistance();
    QRectF rect;
    if (dragged) {
        const QPointF e = bandPoint(band, px, true);
        const QPointF end(std::clamp(e.x(), 0.0, MaxMm), std::clamp(e.y(), 0.0, MaxMm));
        // Boxes are normalized so that dragging up or left works as well; a line keeps its first
        // and second point.
        rect = m_tool == Tool::Line ? QRectF(a, end) : QRectF(a, end).normalized();
    } else {
        rect = QRectF(a, QSizeF(-1, -1)); // the kind's own size
    }
    // setTool resets m_tool, so the tool is saved first. Switching before the signal means that
    // its receivers already find the canvas back in selection mode.
    const Tool tool = m_tool;
    setTool(Tool::Select);
    emit placeRequested(tool, band, rect);
}

void DesignerCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The state is cleared before the drag is completed, so code run by the resulting signals sees
    // no drag in progress.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    switch (drag) {
    case Drag::Move:
        m_doc->endGesture(QStringLiteral("移动"));
        break;
    case Drag::Resize:
        m_doc->endGesture(QStringLiteral("改变大小"));
        break;
    case Drag::BandHeight:
        m_doc->endGesture(QStringLiteral("区高度"));
        break;
    case Drag::Place:
        finishPlacing(e->position());
        break;
    // A pending move and a rubber band opened no gesture and have nothing to close.
    default:
        break;
    }
    viewport()->update();
    updateCursor(e->position());
}

void DesignerCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_tool == Tool::Select && objectAt(e->position()).band >= 0)
        emit editTextRequested();
}

// ---- keyboard

bool DesignerCanvas::event(QEvent *e)
{
    // Tab walks through the objects; Ctrl+Tab leaves the page as in a text editor.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        // QWidget::event uses Tab to move the focus before keyPressEvent is called, so the key has
        // to be taken here.
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab)
            && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            bool any = false;
            for (const ReportBand &b : m_doc->tpl().bands)
                any = any || !b.objects.empty();
            // With no object to walk to, Tab keeps its usual meaning and the focus can leave the
            // canvas.
            if (any) {
                // Shift+Tab may arrive as Backtab or as Tab with Shift; both go backward.
                selectNext(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
                return true;
            }
        }
    }
    if (e->type() == QEvent::FocusIn)
        emit focusHint();
    if (e->type() == QEvent::Leave) {
        m_mouseInside = false;
        m_hRuler->update();
        m_vRuler->update();
    }
    return QAbstractScrollArea::event(e);
}

bool DesignerCanvas::viewportEvent(QEvent *e)
{
    // The object under the mouse by its name and whole text, which its box may cut short.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        // Tooltip positions from the viewport are in the coordinates that objectAt expects, so no
        // mapping is needed.
        const ReportObject *o = m_doc->object(objectAt(help->pos()));
        if (o) {
            QString tip = Designer::kindCaption(o->kind) + QStringLiteral("：") + o->name;
            if (!o->text.isEmpty())
                tip += u'\n' + o->text.left(500);
            QToolTip::showText(help->globalPos(), tip, viewport());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

// Walks the objects band by band in display order and wraps at both ends. From a selection of
// several it goes on from the last one in the list.
void DesignerCanvas::selectNext(bool forward)
{
    const ReportTemplate &t = m_doc->tpl();
    QList<DesignerRef> all;
    for (int b : DesignerDocument::displayOrder(t)) {
        for (int i = 0; i < int(t.bands[size_t(b)].objects.size()); ++i)
            all << DesignerRef{b, i};
    }
    if (all.isEmpty())
        return;
    int at = m_doc->selectedObjects().isEmpty() ? -1 : int(all.indexOf(m_doc->selectedObjects().back()));
    // With nothing selected, these starts make forward arrive at the first object and backward at
    // the last.
    if (at < 0)
        at = forward ? -1 : 0;
    // Adding the size keeps the remainder from being negative: with 5 objects, back from 0 is (0 -
    // 1 + 5) % 5 = 4.
    at = (at + (forward ? 1 : -1) + int(all.size())) % int(all.size());
    m_doc->select({all[at]});
    scrollToSelection();
}

void DesignerCanvas::selectAdjacentBand(int step)
{
    const QList<int> order = DesignerDocument::displayOrder(m_doc->tpl());
    if (order.isEmpty())
        return;
    int at = int(order.indexOf(m_doc->currentBand()));
    // Stops at the first and last band without wrapping; with no current band the first one is
    // chosen.
    at = at < 0 ? 0 : std::clamp(at + step, 0, int(order.size()) - 1);
    m_doc->selectBand(order[at]);
    const QRectF r = bandAreaPx({order[at], bandTop(order[at]), m_doc->tpl().bands[size_t(order[at])].height});
    // Scrolls only if the band's top is above the view or within 20 pixels of its lower end, and
    // then puts it about 40 pixels below the top of the view.
    if (r.top() < 0 || r.top() > viewport()->height() - 20)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + int(r.top()) - 40);
}

// The keyboard's counterpart of finishPlacing: the object goes to the band's corner, and the size
// of -1 asks for the kind's own size, as after a click without a drag.
void DesignerCanvas::placeAtCurrentBand()
{
    const int band = m_doc->currentBand();
    if (band < 0)
        return;
    const Tool tool = m_tool;
    setTool(Tool::Select);
    emit placeRequested(tool, band, QRectF(0, 0, -1, -1));
    scrollToSelection();
}

void DesignerCanvas::keyPressEvent(QKeyEvent *e)
{
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
        focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        // With no object selected, Up and Down choose a band. Left and Right are consumed without
        // effect, so they do not scroll the view.
        if (m_doc->selectedObjects().isEmpty()) {
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                selectAdjacentBand(key == Qt::Key_Up ? -1 : 1);
            return;
        }
        // Arrows move by the grid step (Ctrl: 0.1 mm); with Shift they resize.
        const double step = (mods & Qt::ControlModifier) ? 0.1 : keyStep();
        const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const double dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        // Both calls go straight to the document and need no gesture, as each key press is a
        // change complete in itself.
        if (mods & Qt::ShiftModifier)
            m_doc->resizeSelection(dx, dy);
        else
            m_doc->moveSelection(dx, dy);
        scrollToSelection();
        return;
    }
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (mods == Qt::NoModifier) {
            selectAdjacentBand(key == Qt::Key_PageUp ? -1 : 1);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A waiting tool takes Enter before the text editor does, so an object can be placed while
        // others are still selected.
        if (m_tool != Tool::Select) {
            placeAtCurrentBand();
            return;
        }
        if (!m_doc->selectedObjects().isEmpty()) {
            emit editTextRequested();
            return;
        }
        break;
    case Qt::Key_F2:
        if (!m_doc->selectedObjects().isEmpty()) {
            emit editTextRequested();
            return;
        }
        break;
    case Qt::Key_Escape:
        // Escape undoes one level at a time: first the drag, then the tool, then the selection.
        // With none of these left the key is passed on. A rubber band or placing has no gesture to
        // cancel, hence the inner test.
        if (m_drag != Drag::None) {
            if (m_doc->inGesture())
                m_doc->cancelGesture();
            m_drag = Drag::None;
            viewport()->update();
            return;
        }
        if (m_tool != Tool::Select) {
            setTool(Tool::Select);
            return;
        }
        if (!m_doc->selectedObjects().isEmpty()) {
            m_doc->select({});
            return;
        }
        break;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier && m_doc->currentBand() >= 0) {
            QList<DesignerRef> all;
            const int b = m_doc->currentBand();
            for (int i = 0; i < int(m_doc->tpl().bands[size_t(b)].objects.size()); ++i)
                all << DesignerRef{b, i};
            m_doc->select(all);
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used here are handed on to the parent widget.
    e->ignore();
}

void DesignerCanvas::focusInEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusInEvent(e);
    // paintEvent draws the focus frame, so gaining focus must repaint the viewport, and losing it
    // likewise.
    viewport()->update();
}

void DesignerCanvas::focusOutEvent(QFocusEvent *e)
{
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
}
