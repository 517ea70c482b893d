// The preview widget and the modal preview window.
#include "ReportPreview.h"

#include "AppError.h"
#include "Dialogs.h"
#include "ReportPrinter.h"
#include "ReportRenderer.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int Gap = 12; // pixels between and around pages
}

// Draws all pages on one tall widget that the scroll area moves. It keeps no state of its own and
// reads report, zoom and positions from the owner, so the owner must resize and update it after a
// change, as relayout() does.
class ReportPreviewWidget::Canvas : public QWidget
{
public:
    explicit Canvas(ReportPreviewWidget *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.fillRect(e->rect(), palette().color(QPalette::Dark));
        const double k = m_owner->pxPerMm();
        const PreparedReport &r = m_owner->m_report;
        for (int n = 0; n < r.pageCount(); ++n) {
            const PreparedPage &page = r.pages[size_t(n)];
            const QRectF area(Gap, m_owner->pageTop(n), page.size.width() * k, page.size.height() * k);
            // Only pages touching the exposed area are painted, which keeps scrolling through long
            // reports quick.
            if (!area.intersects(e->rect()))
                continue;
            // The shadow reaches 3 pixels past the page; relayout() adds the same 3 to the canvas.
            p.fillRect(area.translated(3, 3), QColor(0, 0, 0, 80));
            p.fillRect(area, Qt::white);
            p.save();
            // Puts the origin at the page's corner for paintPage(), then clips so that nothing
            // spills into the gaps. restore() undoes both before the next page.
            p.translate(area.topLeft());
            p.setClipRect(QRectF(QPointF(0, 0), area.size()));
            ReportRenderer::paintPage(p, page, k);
            p.restore();
        }
    }

private:
    ReportPreviewWidget *m_owner;
};

ReportPreviewWidget::ReportPreviewWidget(QWidget *parent) : QScrollArea(parent)
{
    m_canvas = new Canvas(this);
    setWidget(m_canvas);
    // The canvas keeps the size relayout() gives it instead of being fitted to the view.
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar reports each small step; comparing with m_lastPage sends the signal only when
    // another page becomes current.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const int page = currentPage();
        if (page != m_lastPage) {
            m_lastPage = page;
            emit currentPageChanged(page);
        }
    });
    relayout();
}

double ReportPreviewWidget::pxPerMm() const
{
    // At zoom 1 and 96 dpi this is about 3.78, so a page 210 mm wide takes about 794 pixels.
    return m_zoom * logicalDpiX() / 25.4;
}

double ReportPreviewWidget::pageTop(int page) const
{
    // Passing the page count gives the height of all pages with their gaps, which relayout() uses.
    // Two pages of 1000 pixels give 12, 1024 and 2036.
    double y = Gap;
    for (int n = 0; n < page && n < m_report.pageCount(); ++n)
        y += m_report.pages[size_t(n)].size.height() * pxPerMm() + Gap;
    return y;
}

void ReportPreviewWidget::relayout()
{
    double w = 0;
    for (const PreparedPage &p : m_report.pages)
        w = std::max(w, p.size.width() * pxPerMm());
    const double h = pageTop(m_report.pageCount());
    m_canvas->resize(int(w) + 2 * Gap + 3, int(h) + 3);
    m_canvas->update();
}

void ReportPreviewWidget::setReport(const PreparedReport &report)
{
    m_report = report;
    // Forgets the old page, so the signal is sent even if page 0 was current before, and listeners
    // learn of the new report.
    m_lastPage = -1;
    relayout();
    showPage(0);
}

void ReportPreviewWidget::setZoom(double zoom)
{
    // Read before the zoom changes, since page positions depend on it. The view then returns to
    // the top of that page, not to the exact spot.
    const int page = currentPage();
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    relayout();
    showPage(page);
}

void ReportPreviewWidget::zoomToWidth()
{
    if (m_report.isEmpty())
        return;
    const double mm = m_report.pages.front().size.width();
    // The room between the side gaps divided by the first page's width at zoom 1: a view of 900
    // pixels and a page of 794 give about 1.10.
    setZoom((viewport()->width() - 2.0 * Gap) / (mm * logicalDpiX() / 25.4));
}

void ReportPreviewWidget::zoomWholePage()
{
    if (m_report.isEmpty())
        return;
    const QSizeF mm = m_report.pages.front().size;
    const double perMm = logicalDpiX() / 25.4;
    // The smaller factor wins, so both width and height fit.
    setZoom(std::min((viewport()->width() - 2.0 * Gap) / (mm.width() * perMm),
                     (viewport()->height() - 2.0 * Gap) / (mm.height() * perMm)));
}

int ReportPreviewWidget::currentPage() const
{
    const int y = verticalScrollBar()->value();
    int page = 0;
    for (int n = 1; n < m_report.pageCount(); ++n) {
        // A page becomes current when the gap above it enters the top third of the view. With a
        // view 600 high and pages of 1000 pixels, the second page takes over at scroll position
        // 812. Tops only increase, so the last match is the right one.
        if (pageTop(n) - Gap <= y + viewport()->height() / 3)
            page = n;
    }
    return page;
}

void ReportPreviewWidget::showPage(int page)
{
    // Callers may ask for one page too few or too many, as the previous and next buttons do at the
    // ends. The inner max keeps the bounds in order for an empty report.
    page = std::clamp(page, 0, std::max(0, m_report.pageCount() - 1));
    verticalScrollBar()->setValue(int(pageTop(page)) - Gap);
    // When the bar does not move it sends nothing, so the change is announced here.
    if (page != m_lastPage) {
        m_lastPage = page;
        emit currentPageChanged(page);
    }
}

ReportPreview::ReportPreview(const PreparedReport &report, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(report.name.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + report.name);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 700);

    auto *bar = new QHBoxLayout;
    // Adds a button at the end of the bar, so the order of the calls is the order on screen.
    auto button = [&](const QString &text, auto slot) {
        auto *b = new QToolButton(this);
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    m_view = new ReportPreviewWidget(this);
    button(QStringLiteral("首页"), [this] { m_view->showPage(0); });
    button(QStringLiteral("上一页"), [this] { m_view->showPage(m_view->currentPage() - 1); });
    m_pageLabel = new QLabel(this);
    bar->addWidget(m_pageLabel);
    button(QStringLiteral("下一页"), [this] { m_view->showPage(m_view->currentPage() + 1); });
    button(QStringLiteral("末页"), [this] { m_view->showPage(m_view->pageCount() - 1); });
    bar->addSpacing(16);
    m_zoomBox = new QComboBox(this);
    // Negative data marks the two fitting modes, as a fixed zoom is always positive.
    m_zoomBox->addItem(QStringLiteral("页宽"), -1.0);
    m_zoomBox->addItem(QStringLiteral("整页"), -2.0);
    for (int z : {50, 75, 100, 150, 200})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Index 4 is 100%, after the two fitting modes, 50% and 75%, and matches the view's initial
    // zoom.
    m_zoomBox->setCurrentIndex(4);
    // activated is sent only for a choice by the user, not for setCurrentIndex().
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const double z = m_zoomBox->itemData(index).toDouble();
        if (z == -1.0)
            m_view->zoomToWidth();
        else if (z == -2.0)
            m_view->zoomWholePage();
        else
            m_view->setZoom(z);
    });
    bar->addWidget(m_zoomBox);
    bar->addSpacing(16);
    button(QStringLiteral("打印"), &ReportPreview::printReport);
    button(QStringLiteral("保存为PDF"), &ReportPreview::saveAsPdf);
    bar->addStretch();
    button(QStringLiteral("关闭"), &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    // Connected before setReport(), so the label hears the signal for the first page.
    connect(m_view, &ReportPreviewWidget::currentPageChanged, this, &ReportPreview::updatePageLabel);
    m_view->setReport(report);
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    // Pages count from 1 for the reader; an empty report shows 0 of 0.
    m_pageLabel->setText(QStringLiteral("第 %1 页 / 共 %2 页")
                             .arg(m_view->pageCount() ? m_view->currentPage() + 1 : 0)
                             .arg(m_view->pageCount()));
}

void ReportPreview::printReport()
{
    // A failure is shown as a warning and the preview stays open, so the user can try again.
    try {
        ReportPrinter::print(m_view->report(), true, false, this);
    } catch (const AppError &e) {
        Dialogs::warning(e.text(), windowTitle());
    }
}

void ReportPreview::saveAsPdf()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存为PDF"),
                                                m_view->report().name + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    // The path is empty when the user cancels the dialog.
    if (path.isEmpty())
        return;
    // "a" becomes "a.pdf", while "a.PDF" is kept as typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    try {
        ReportPrinter::writePdf(m_view->report(), path);
    } catch (const AppError &e) {
        Dialogs::warning(e.text(), windowTitle());
    }
}
