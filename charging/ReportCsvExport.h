// Un_yscf, Un_selfyscf: the report component's CSV export that the prescription analyses hold:
// the texts of a prepared report as lines of fields parted by a delimiter.
#pragma once

#include <QChar>
#include <QString>

class PreparedReport;

class ReportCsvExport
{
public:
    // The field delimiter (";" for the analyses).
    QChar delimiter = u';';
    // Factors on the texts' positions before they are laid into lines and fields (1.0: as
    // placed); texts whose scaled tops lie within one millimetre make one line.
    double scaleX = 1.0;
    double scaleY = 1.0;

    // The report's texts, page by page, top to bottom; each line's fields left to right. A field
    // holding the delimiter, a quote or a line break is quoted, its quotes doubled.
    QString toCsv(const PreparedReport &report) const;
    // Writes toCsv() to path as UTF-8, completely or not at all (AppError on failure).
    void exportToFile(const PreparedReport &report, const QString &path) const;
};
