// Printing prepared reports.
#include "ReportPrinter.h"

#include "AppError.h"
#include "Dialogs.h"
#include "PdfGlyphLabels.h"
#include "ReportRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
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

// Turns a prepared report into paper or a PDF file. A print job takes one of two paths: with a
// print directory set, the pages become a PDF under a fresh name, whose path is kept in the shared
// g_lastFile; otherwise they go to a printer, after an optional dialog and with an optional
// progress window. Both paths run the same page loop, which works out the scale from millimetres
// to device pixels and leaves the drawing to ReportRenderer.
QString g_lastFile;

// The size is stored upright and the rotation as a flag: 297 x 210 mm becomes a 210 x 297 page
// size with Landscape, and a square page counts as Portrait. Zero margins put the painter's origin
// at the paper's corner.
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

// The counter lives across calls, so two jobs of one name in the same millisecond still differ, as
// in -0001.pdf and -0002.pdf. A path that already exists just moves it on.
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
    // Page numbers count from 1 and include both ends; a lastPage of 0 means up to the end. Pages
    // 2 to 3 run as n = 1 and 2.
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
            // Lets a click on the cancel button arrive while this loop holds the thread.
            QCoreApplication::processEvents();
            if (progress->wasCanceled()) {
                painter.end();
                return false;
            }
        }
        const PreparedPage &page = report.pages[size_t(n)];
        if (n > firstPage - 1) {
            // The first page painted uses the layout the caller set before painter.begin. Later
            // layouts are set before newPage, because they take effect with the page it opens.
            device.setPageLayout(layoutOf(page.size));
            device.newPage();
        }
        ReportRenderer::paintPage(painter, page, pxPerMm);
    }
    if (progress)
        progress->setValue(report.pageCount());
    return painter.end();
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
    // Built in memory so that mend gets the finished bytes before anything reaches the disk. The
    // inner scope ends the writer and the buffer, which point at pdf, before that.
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
    PdfGlyphLabels::mend(pdf);
    QSaveFile file(path);
    // The order matters: commit, which puts the new file in place, runs only after a full write.
    // Until then an existing file at path is untouched.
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
        // Set after writePdf has returned, so a job that throws leaves the previous path.
        g_lastFile = path;
        return true;
    }

    if (QPrinterInfo::availablePrinters().isEmpty())
        throw AppError(QStringLiteral("没有可用的打印机"));
    QPrinter printer(QPrinter::HighResolution);
    // Measures from the paper's corner instead of the printable area, to match the zero margins of
    // layoutOf.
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
