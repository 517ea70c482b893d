// A prepared report: its pages and every object placed on them with its final text and
// rectangle (mm from the page's top-left corner). The preview, the printer and the tests read it.
#pragma once

#include "ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

struct PreparedItem
{
    enum class Kind { Text, Line, Rect, Picture, Barcode };

    Kind kind = Kind::Text;
    QString objectName;    // the template object it came from
    QRectF rect;           // mm on the page; a line runs from topLeft to bottomRight
    QString text;          // text, and the data of a barcode
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    ReportFont font;
    int frames = 0;        // ReportObject::Frame bits
    double lineWidth = 0.2;
    QColor color = Qt::black;
    QColor fill;
    QImage image;          // picture
    std::vector<bool> bars; // barcode modules (true = bar); empty when the data cannot be encoded
    bool showText = true;
};

struct PreparedPage
{
    QSizeF size; // mm
    std::vector<PreparedItem> items;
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
