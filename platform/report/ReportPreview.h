// Showing prepared reports on screen: a preview widget that a window can embed, and the modal
// preview window with page buttons, zoom, print and save as PDF.
#pragma once

#include "PreparedReport.h"

#include <QDialog>
#include <QScrollArea>

class QLabel;
class QComboBox;

// The pages one below the other, scrollable both ways, at a zoom factor (1.0 = real size).
class ReportPreviewWidget : public QScrollArea
{
    Q_OBJECT
public:
    explicit ReportPreviewWidget(QWidget *parent = nullptr);

    // Shows a copy of report; an empty report shows an empty preview.
    void setReport(const PreparedReport &report);
    const PreparedReport &report() const { return m_report; }
    void clear() { setReport(PreparedReport()); }

    double zoom() const { return m_zoom; }
    void setZoom(double zoom);   // 0.1 to 8
    void zoomToWidth();          // the page's width fills the view
    void zoomWholePage();        // one whole page fits the view

    int pageCount() const { return m_report.pageCount(); }
    // The page at the top of the view (0-based).
    int currentPage() const;
    void showPage(int page);

signals:
    void currentPageChanged(int page);

private:
    class Canvas;
    void relayout();
    double pxPerMm() const;
    double pageTop(int page) const;

    PreparedReport m_report;
    Canvas *m_canvas = nullptr;
    double m_zoom = 1.0;
    int m_lastPage = -1;
    friend class Canvas;
};

// The modal preview window of a prepared report.
class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    explicit ReportPreview(const PreparedReport &report, QWidget *parent = nullptr);

    ReportPreviewWidget *previewWidget() const { return m_view; }

public slots:
    void printReport();
    void saveAsPdf();

private:
    void updatePageLabel();

    ReportPreviewWidget *m_view;
    QLabel *m_pageLabel;
    QComboBox *m_zoomBox;
};
