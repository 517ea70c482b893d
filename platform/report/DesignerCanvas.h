// The designer's drawing of the page: bands stacked to scale with their names beside the page,
// the objects as they print, rulers in millimetres, and the mouse and keyboard editing of objects
// and band heights.
#pragma once

#include "DesignerDocument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>

class DesignerCanvas : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Select moves and resizes; the others place a new object of their kind.
    enum class Tool { Select, Text, Line, Rect, Picture, Barcode, CrossTab };

    explicit DesignerCanvas(DesignerDocument *doc, QWidget *parent = nullptr);

    Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double grid() const { return m_grid; }
    void setGrid(double mm);
    bool snap() const { return m_snap; }
    void setSnap(bool on);
    // The step of the arrow keys: the grid while snapping, else half a millimetre.
    double keyStep() const { return m_snap ? m_grid : 0.5; }

    double pxPerMm() const;
    // Page millimetres (from the page's top-left corner) to viewport pixels and back.
    QPointF pageToView(QPointF mm) const;
    QPointF viewToPage(QPointF px) const;
    // The top of a band on the drawn page, mm; -1 for no such band.
    double bandTop(int band) const;
    // The viewport pixel of a point given in mm from a band's top-left corner.
    QPoint viewPoint(int band, QPointF mm) const;
    // The band under a viewport pixel (its area or its name beside the page), -1 for none.
    int bandAt(QPointF px) const;
    // The topmost object under a viewport pixel.
    DesignerRef objectAt(QPointF px) const;
    // The drawn page's height: the paper's, or more when the bands need more.
    double pageHeightShown() const;

signals:
    // The user placed an object of tool's kind: rect is mm from band's corner (a line's ends).
    void placeRequested(DesignerCanvas::Tool tool, int band, QRectF rect);
    void toolChanged(DesignerCanvas::Tool tool);
    // Where the mouse is: band and mm from its corner (band -1 outside the bands).
    void cursorMoved(int band, QPointF mm);
    // Double-click or F2 on an object: edit its text.
    void editTextRequested();
    // The page got the keyboard: time to say which keys it takes.
    void focusHint();

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    class Ruler;
    enum class Drag { None, PendingMove, Move, Resize, BandHeight, Rubber, Place };
    struct BandBox { int band; double top; double height; };

    std::vector<BandBox> bandBoxes() const;
    QPointF contentOrigin() const; // viewport pixel of the page's top-left corner
    QRectF bandAreaPx(const BandBox &b) const;
    QRectF objectRectPx(DesignerRef ref) const;
    // The handle of a selected object under px: 0..7 round a box from the top-left corner
    // clockwise, 0 and 1 for a line's ends; -1 for none.
    int handleAt(QPointF px, DesignerRef *ref) const;
    QList<QRectF> handleRects(DesignerRef ref) const;
    int bandEdgeAt(QPointF px) const;
    // mm from the band's corner for a viewport pixel, snapped to the grid when asked.
    QPointF bandPoint(int band, QPointF px, bool snapped) const;
    double snapValue(double mm) const;
    void updateScrollBars();
    void updateCursor(QPointF px);
    void scrollToSelection();
    void selectNext(bool forward);
    void selectAdjacentBand(int step);
    void placeAtCurrentBand();
    void finishPlacing(QPointF px);
    void moveGesture(QPointF px);
    void resizeGesture(QPointF px);
    void paintBand(QPainter &p, const BandBox &b);
    void paintObjects(QPainter &p, const BandBox &b);
    void paintSelection(QPainter &p);
    QImage pictureOf(const ReportObject &o) const;

    DesignerDocument *m_doc;
    Ruler *m_hRuler;
    Ruler *m_vRuler;
    QWidget *m_corner;
    Tool m_tool = Tool::Select;
    double m_zoom = 1.0;
    double m_grid = 1.0;
    bool m_snap = true;

    Drag m_drag = Drag::None;
    QPointF m_pressPx;
    QPointF m_mousePx;
    bool m_mouseInside = false;
    DesignerRef m_dragRef;   // the object the drag holds
    int m_dragHandle = -1;
    int m_dragBand = -1;
    QList<DesignerRef> m_rubberBase;

    mutable QHash<QByteArray, QImage> m_pictures;
};
