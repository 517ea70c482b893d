// Un_yscf, Un_selfyscf: the CSV export of a prepared report.
#include "ReportCsvExport.h"

#include "AppError.h"
#include "PreparedReport.h"

#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Quotes are doubled before the outer pair is put round, otherwise that pair would be doubled too.
// With ";" as delimiter, a;b"c becomes "a;b""c"; text without special characters is returned
// unchanged.
QString field(const QString &text, QChar delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString ReportCsvExport::toCsv(const PreparedReport &report) const
{
    QString out;
    for (const PreparedPage &page : report.pages) {
        std::vector<const PreparedItem *> texts;
        for (const PreparedItem &item : page.items)
            if (item.kind() == PreparedItem::Kind::Text)
                texts.push_back(&item);
        // The grouping below runs forward through neighbours, so the texts must be ordered by
        // height first; the stable sort keeps the page's order for equal tops.
        std::stable_sort(texts.begin(), texts.end(), [this](const PreparedItem *a, const PreparedItem *b) {
            return a->rect().top() * scaleY < b->rect().top() * scaleY;
        });
        // Lines of texts whose tops lie within a millimetre of the line's first.
        for (size_t i = 0; i < texts.size();) {
            // The distance is measured from the line's first text, not from the previous one: tops
            // of 10.0, 10.6 and 11.2 give one line with the first two and a new line at 11.2.
            const double top = texts[i]->rect().top() * scaleY;
            size_t end = i;
            while (end < texts.size() && texts[end]->rect().top() * scaleY - top < 1.0)
                ++end;
            std::vector<const PreparedItem *> line(texts.begin() + long(i), texts.begin() + long(end));
            std::stable_sort(line.begin(), line.end(), [this](const PreparedItem *a, const PreparedItem *b) {
                return a->rect().left() * scaleX < b->rect().left() * scaleX;
            });
            QStringList fields;
            for (const PreparedItem *item : line)
                fields << field(item->text, delimiter);
            out += fields.join(delimiter) + QStringLiteral("\r\n");
            i = end;
        }
    }
    return out;
}

void ReportCsvExport::exportToFile(const PreparedReport &report, const QString &path) const
{
    const QByteArray bytes = toCsv(report).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}
