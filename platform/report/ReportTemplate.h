// A report template: page setup, bands and the objects placed on them, in millimetres; read from
// and written to our own XML format (root <brelvin-report version="1">).
//
// Texts mix literal text with expressions in square brackets:
//   ["NAME"]           a variable, asked of the calling window by its name with the quotes
//   [DS."FIELD"]       a field of the current row of the dataset attached as DS
//   [SUM(DS."FIELD")]  the sum of the field over the master band's rows (report, group or page)
//   [COUNT]            the number of master rows in the same scope
//   [PAGE#] [TOTALPAGES]  the page number and the number of pages
//   [DATE]             the day of printing, "YYYY-MM-DD"
// A bracket that is none of these prints as it stands.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

struct ReportFont
{
    QString family = QStringLiteral("宋体");
    double size = 10;  // points
    bool bold = false;
    bool operator==(const ReportFont &) const = default;
};

struct ReportCrossTab
{
    QString dataset;
    QString rowField;
    QString columnField;
    QString valueField;
    QString format = QStringLiteral("#,##0.00");
    QString totalCaption = QStringLiteral("合计");
    double rowHeaderWidth = 30; // mm, the first column with the row values
    double cellWidth = 25;      // mm
    double cellHeight = 6;      // mm
    bool operator==(const ReportCrossTab &) const = default;
};

struct ReportObject
{
    enum class Kind { Text, Line, Rect, Picture, Barcode, CrossTab };
    enum Frame { FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

    Kind kind = Kind::Text;
    QString name;
    QRectF rect;          // mm from the band's top-left; a line runs from topLeft to bottomRight
    QString text;         // text objects and the barcode's data, with expressions
    QString format;       // display format of the fields and aggregates in the text
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    ReportFont font;
    int frames = 0;       // Frame bits
    double lineWidth = 0.2; // mm, frames, lines and rectangle borders
    QColor color = Qt::black;
    QColor fill;          // invalid: no fill
    QByteArray picture;   // the encoded image (PNG, JPEG) of a picture object
    bool showText = true; // barcode: print the data under the bars
    ReportCrossTab crossTab;
    bool operator==(const ReportObject &) const = default;
};

struct ReportBand
{
    enum class Type { Title, PageHeader, ColumnHeader, GroupHeader, MasterData, GroupFooter, Summary, PageFooter };

    Type type = Type::MasterData;
    double height = 10;   // mm
    QString dataset;      // master data: the attached dataset walked, one band per row
    QString groupField;   // group header/footer: the master dataset's field that forms groups
    std::vector<ReportObject> objects;
    bool operator==(const ReportBand &) const = default;
};

// Every band type in print order, with the name a template file gives it.
struct ReportBandKind { ReportBand::Type type; const char *key; };
extern const ReportBandKind ReportBandKinds[8];

struct ReportPage
{
    enum class Orientation { Portrait, Landscape };
    static constexpr int PaperA4 = 9;
    static constexpr int PaperCustom = 256;

    double width = 210;  // mm, of the page as laid out (landscape: the long side)
    double height = 297;
    Orientation orientation = Orientation::Portrait;
    int paper = PaperA4;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    bool operator==(const ReportPage &) const = default;
};

class ReportTemplate
{
public:
    static constexpr qsizetype MaxBytes = 8 * 1024 * 1024;
    static constexpr int MaxObjects = 10000;
    static constexpr int MaxBands = 100;

    QString name;
    ReportPage page;
    std::vector<ReportBand> bands;

    bool isEmpty() const { return bands.empty(); }
    // The first band of the type, or nullptr.
    const ReportBand *band(ReportBand::Type type) const;

    // Reads a template; anything that is not a well-formed template of our format (another
    // program's template, truncated or oversized data, a DTD) is refused with an AppError.
    static ReportTemplate fromXml(const QByteArray &bytes);
    // Writes every property explicitly, so that a designer can read and write it back unchanged.
    QByteArray toXml() const;

    bool operator==(const ReportTemplate &) const = default;
};
