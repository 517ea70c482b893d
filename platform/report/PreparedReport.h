// A prepared report: its pages and every object placed on them with its final text and
// rectangle (mm from the page's top-left corner). The preview, the printer and the tests read it.
#pragma once

#include "ReportTemplate.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// What an item is; its style says (every item of one template object is of the object's kind).
enum class PreparedItemKind : std::uint8_t { Text, Line, Rect, Picture, Barcode };

// What every item placed from one template object shares: its kind and size, the object's name,
// font, colours, frames, alignment and picture. Items refer to it instead of copying it; their
// page keeps it. A report of many rows places hundreds of thousands of items of a few styles.
struct PreparedStyle
{
    PreparedItemKind kind = PreparedItemKind::Text;
    QSizeF size;           // mm; a line's runs from its start to its end (either may be negative)
    QString objectName;    // the template object the items came from
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    ReportFont font;
    int frames = 0;        // ReportObject::Frame bits
    double lineWidth = 0.2;
    QColor color = Qt::black;
    QColor fill;
    QImage image;          // picture
    bool showText = true;  // barcode: the data under the bars

    // The style of a template object, of its kind and size; a picture's image is given decoded.
    // A cross-tab's cells are texts of styles of their own.
    static std::shared_ptr<const PreparedStyle> of(const ReportObject &o, const QImage &image = QImage());
};

// An object placed on a page: its text and where it is; the rest is its style's.
class PreparedItem
{
public:
    using Kind = PreparedItemKind;

    PreparedItem() = default;
    // An item of style (which its page must keep) with its top-left corner at topLeft (mm).
    PreparedItem(const PreparedStyle *style, QPointF topLeft, QString text = QString())
        : text(std::move(text)), m_style(style), m_x(float(topLeft.x())), m_y(float(topLeft.y()))
    {
    }

    QString text;          // text, and the data of a barcode

    Kind kind() const { return look().kind; }
    // mm on the page; a line runs from topLeft to bottomRight. The corner is kept as floats
    // (within 0.0001 mm up to a metre), the size is the style's.
    QRectF rect() const { return QRectF(QPointF(m_x, m_y), look().size); }
    // One of its page's styles, or null for an item made without one.
    const PreparedStyle *style() const { return m_style; }
    const QString &objectName() const;
    // The style, or the template's defaults for an item without one.
    const PreparedStyle &look() const;
    // A barcode's modules (true = bar); empty when its data cannot be encoded.
    std::vector<bool> bars() const;

private:
    const PreparedStyle *m_style = nullptr;
    float m_x = 0;
    float m_y = 0;
};
static_assert(sizeof(PreparedItem) == 40, "a report of 100 000 rows places 800 000 items");

struct PreparedPage
{
    QSizeF size; // mm
    std::vector<PreparedItem> items;
    // The styles its items refer to, shared with the other pages (and copies) that use them.
    std::vector<std::shared_ptr<const PreparedStyle>> styles;

    // Places an item with a style, which the page keeps. An item of another kind or size than
    // the style's gets a copy of the style with its own (so does one without a style).
    PreparedItem &add(PreparedItem::Kind kind, const std::shared_ptr<const PreparedStyle> &style,
                      const QRectF &rect, const QString &text = QString());
};

class PreparedReport
{
public:
    QString name;
    ReportPage page;
    std::vector<PreparedPage> pages;

    int pageCount() const { return int(pages.size()); }
    bool isEmpty() const { return pages.empty(); }
    // The texts of the page's text items, in the order they were placed.
    QStringList texts(int page) const;
    // Every item placed from the named template object, page by page.
    std::vector<const PreparedItem *> itemsOf(const QString &objectName) const;
};
