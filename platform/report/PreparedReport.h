// A prepared report: its pages and every object placed on them with its final text and
// rectangle (mm from the page's top-left corner). The preview, the printer and the tests read it.
#pragma once

#include "ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// What every item placed from one template object shares: the object's name, font, colours,
// frames, alignment and picture. Items refer to it instead of copying it; their page keeps it.
struct PreparedStyle
{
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

    // The style of a template object; a picture's image is given decoded.
    static std::shared_ptr<const PreparedStyle> of(const ReportObject &o, const QImage &image = QImage());
};

struct PreparedItem
{
    enum class Kind { Text, Line, Rect, Picture, Barcode };

    Kind kind = Kind::Text;
    const PreparedStyle *style = nullptr; // one of its page's styles
    QRectF rect;           // mm on the page; a line runs from topLeft to bottomRight
    QString text;          // text, and the data of a barcode

    const QString &objectName() const;
    // The style, or the template's defaults for an item without one.
    const PreparedStyle &look() const;
    // A barcode's modules (true = bar); empty when its data cannot be encoded.
    std::vector<bool> bars() const;
};

struct PreparedPage
{
    QSizeF size; // mm
    std::vector<PreparedItem> items;
    // The styles its items refer to, shared with the other pages (and copies) that use them.
    std::vector<std::shared_ptr<const PreparedStyle>> styles;

    // Places an item with a style, which the page keeps.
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
