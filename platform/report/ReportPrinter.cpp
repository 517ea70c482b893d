// Printing prepared reports.
#include "ReportPrinter.h"

#include "AppError.h"
#include "Dialogs.h"
#include "ReportRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QRawFont>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QSaveFile>

namespace ReportPrinter {

namespace {

QString g_lastFile;

QPageLayout layoutOf(const QSizeF &pageMm)
{
    const QSizeF portrait(std::min(pageMm.width(), pageMm.height()), std::max(pageMm.width(), pageMm.height()));
    const auto orientation = pageMm.width() > pageMm.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// A file name from the report's name: letters, digits and CJK kept, everything else '_'.
QString safeName(const QString &name)
{
    QString out;
    for (QChar c : name) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_')
            out += c;
        else
            out += u'_';
    }
    out = out.left(40);
    return out.isEmpty() ? QStringLiteral("report") : out;
}

QString uniquePath(const QString &dir, const QString &name)
{
    static int counter = 0;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (;;) {
        const QString path = QDir(dir).filePath(
            QStringLiteral("%1-%2-%3.pdf").arg(safeName(name), stamp).arg(++counter, 4, 10, QChar(u'0')));
        if (!QFileInfo::exists(path))
            return path;
    }
}

// Paints the pages on device; false when the progress window was cancelled.
bool paintAll(const PreparedReport &report, QPagedPaintDevice &device, double resolution, QProgressDialog *progress,
              int firstPage = 1, int lastPage = 0)
{
    if (lastPage <= 0 || lastPage > report.pageCount())
        lastPage = report.pageCount();
    firstPage = std::max(1, firstPage);
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(QStringLiteral("无法开始打印"));
    const double pxPerMm = resolution / 25.4;
    for (int n = firstPage - 1; n < lastPage; ++n) {
        if (progress) {
            progress->setValue(n);
            QCoreApplication::processEvents();
            if (progress->wasCanceled()) {
                painter.end();
                return false;
            }
        }
        const PreparedPage &page = report.pages[size_t(n)];
        if (n > firstPage - 1) {
            device.setPageLayout(layoutOf(page.size));
            device.newPage();
        }
        ReportRenderer::paintPage(painter, page, pxPerMm);
    }
    if (progress)
        progress->setValue(report.pageCount());
    return painter.end();
}

// Radical code points (U+2E80 to U+2FDF) that the CJK fonts draw with the glyph of an ideograph,
// mapped to that ideograph (U+2F47 -> U+65E5 "日", U+2EDA -> U+9875 "页").
const QHash<ushort, ushort> &radicalIdeographs()
{
    static const QHash<ushort, ushort> map = [] {
        QHash<ushort, ushort> m;
        for (ushort r = 0x2F00; r <= 0x2FD5; ++r) {
            const QString n = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
            if (n.size() == 1 && n[0].unicode() >= 0x3400)
                m.insert(r, n[0].unicode());
        }
        const QRawFont font = QRawFont::fromFont(ReportRenderer::font(ReportFont{QStringLiteral("黑体"), 10, false}));
        if (font.isValid()) {
            QString ideographs;
            for (ushort u = 0x4E00; u <= 0x9FFF; ++u)
                ideographs += QChar(u);
            const QList<quint32> glyphs = font.glyphIndexesForString(ideographs);
            QHash<quint32, ushort> byGlyph;
            for (int i = glyphs.size() - 1; i >= 0; --i) {
                if (glyphs[i])
                    byGlyph.insert(glyphs[i], ushort(0x4E00 + i));
            }
            QString radicals;
            for (ushort r = 0x2E80; r <= 0x2FDF; ++r)
                radicals += QChar(r);
            const QList<quint32> rg = font.glyphIndexesForString(radicals);
            for (int i = 0; i < rg.size(); ++i) {
                const auto it = byGlyph.find(rg[i]);
                if (rg[i] && it != byGlyph.end())
                    m.insert(ushort(0x2E80 + i), *it);
            }
        }
        return m;
    }();
    return map;
}

// Qt's PDF writer names a glyph that several code points share by the lowest of them, so text
// copied out of the file (and pdftotext) would read Kangxi radicals instead of the characters
// printed. The ToUnicode maps are plain text with fixed-width codes: they are mended in place,
// which keeps every byte offset of the file.
void mendToUnicode(QByteArray &pdf)
{
    const auto &map = radicalIdeographs();
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    for (const char *kind : {"bfrange", "bfchar"}) {
        const QByteArray begin = QByteArray("begin") + kind, end = QByteArray("end") + kind;
        const int sources = qstrcmp(kind, "bfrange") == 0 ? 2 : 1;
        for (qsizetype at = pdf.indexOf(begin); at >= 0; at = pdf.indexOf(begin, at)) {
            const qsizetype stop = pdf.indexOf(end, at);
            if (stop < 0)
                break;
            int token = 0;
            for (qsizetype i = at + begin.size(); i + 5 < stop; ++i) {
                const char c = pdf[i];
                if (c == '\n')
                    token = 0;
                if (c != '<')
                    continue;
                const bool code = hex(pdf[i + 1]) && hex(pdf[i + 2]) && hex(pdf[i + 3]) && hex(pdf[i + 4]) && pdf[i + 5] == '>';
                if (code && token++ >= sources) {
                    const ushort u = ushort(pdf.mid(i + 1, 4).toUInt(nullptr, 16));
                    if (const auto it = map.find(u); it != map.end())
                        pdf.replace(i + 1, 4, QByteArray::number(*it, 16).toUpper().rightJustified(4, '0'));
                }
            }
            at = stop;
        }
    }
}

} // namespace

QString printDirectory()
{
    return qEnvironmentVariable("BRELVIN_PRINT_DIR");
}

QString lastPrintFile()
{
    return g_lastFile;
}

void writePdf(const PreparedReport &report, const QString &path)
{
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(report.name);
        writer.setCreator(QStringLiteral("Brelvin"));
        writer.setPageLayout(layoutOf(report.isEmpty() ? QSizeF(report.page.width, report.page.height)
                                                       : report.pages.front().size));
        paintAll(report, writer, 600, nullptr);
    }
    mendToUnicode(pdf);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        throw AppError(QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString()));
}

bool print(const PreparedReport &report, bool showDialog, bool showProgress, QWidget *parent)
{
    if (report.isEmpty())
        return false;

    const QString dir = printDirectory();
    if (!dir.isEmpty()) {
        if (!QDir().mkpath(dir))
            throw AppError(QStringLiteral("无法创建打印目录 %1").arg(dir));
        const QString path = uniquePath(dir, report.name);
        writePdf(report, path);
        g_lastFile = path;
        return true;
    }

    if (QPrinterInfo::availablePrinters().isEmpty())
        throw AppError(QStringLiteral("没有可用的打印机"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(report.name);
    printer.setPageLayout(layoutOf(report.pages.front().size));
    if (showDialog) {
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(1, report.pageCount());
        if (Dialogs::runModal(dialog) != QDialog::Accepted)
            return false;
    }
    std::unique_ptr<QProgressDialog> progress;
    if (showProgress) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在打印..."), QStringLiteral("取消"), 0,
                                                     report.pageCount(), parent);
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
    }
    int first = 1, last = 0;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    if (!paintAll(report, printer, printer.resolution(), progress.get(), first, last)) {
        printer.abort();
        return false;
    }
    return true;
}

} // namespace ReportPrinter
