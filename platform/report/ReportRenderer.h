// Paints a prepared page with QPainter; the one renderer behind the preview, PDF files and printers.
#pragma once

#include "PreparedReport.h"

#include <QFont>

class QPainter;

namespace ReportRenderer {

// The screen or printer font for a template font. Chinese families named in templates
// ("宋体", "黑体", ...) map to the Noto CJK families; every font falls back to a CJK family
// so that Chinese text never prints as empty boxes.
QFont font(const ReportFont &f);

// Paints page with its top-left corner at the painter's origin, pxPerMm device pixels per mm.
void paintPage(QPainter &painter, const PreparedPage &page, double pxPerMm);

} // namespace ReportRenderer
