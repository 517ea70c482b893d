// Printing prepared reports: to the default printer, or, with BRELVIN_PRINT_DIR set, to a PDF
// file per print job in that folder (machines without a printer, and the tests).
#pragma once

#include "PreparedReport.h"

#include <QString>

class QPagedPaintDevice;
class QWidget;

namespace ReportPrinter {

// The folder named by BRELVIN_PRINT_DIR, or empty when print jobs go to the printer.
QString printDirectory();

// Writes the report as a PDF file at path, completely or not at all; AppError on failure.
void writePdf(const PreparedReport &report, const QString &path);

// Prints every page. Returns false, printing nothing, when the report has no page or the user
// cancels the print dialog or the progress window. With BRELVIN_PRINT_DIR set the job becomes
// a new PDF file there and no dialog or progress window opens. AppError when there is no
// printer or a file cannot be written.
bool print(const PreparedReport &report, bool showDialog, bool showProgress, QWidget *parent = nullptr);

// The path of the last PDF file written into BRELVIN_PRINT_DIR by print(), for the tests.
QString lastPrintFile();

} // namespace ReportPrinter
