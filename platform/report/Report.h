// The report a window prints: one template, the datasets attached by name, the window's answer
// to template variables; prepares, previews and prints.
#pragma once

#include "PreparedReport.h"
#include "ReportDataSource.h"
#include "ReportLayout.h"
#include "ReportTemplate.h"

#include <QByteArray>
#include <QString>

class QWidget;

class Report
{
public:
    Report() = default;

    // Loads a template from stored bytes (a ZDBB.BBNR value). Empty bytes leave the report
    // with no template; bytes that are not a template of ours are refused with an AppError and
    // the current template stays.
    void loadFromBytes(const QByteArray &bytes);
    // Loads a template file. A name without a folder is looked up in the current directory;
    // ".rmf" is appended when the name has no extension and no such file exists. A missing file
    // returns false and keeps the current template; an unreadable template is an AppError.
    bool loadFromFile(const QString &fileName);
    QByteArray saveToBytes() const { return m_template.toXml(); }
    // Writes the template to a file, completely or not at all (AppError on failure).
    void saveToFile(const QString &fileName) const;

    void setTemplate(const ReportTemplate &tpl);
    const ReportTemplate &reportTemplate() const { return m_template; }
    ReportTemplate &reportTemplate() { return m_template; }
    bool hasTemplate() const { return !m_template.isEmpty(); }

    // The name shown for the report (its key or file name).
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }

    // Attaches a dataset under name (without regard to case); nullptr detaches it. The report
    // does not own it.
    void attachDataSource(const QString &name, ReportDataSource *source);
    void detachAll() { m_sources.clear(); }

    // Answers the template's variables ("\"XM\"" with its quotes); see ReportVariableHandler.
    ReportVariableHandler onGetValue;

    // Lays the pages out afresh from the template, the datasets and the variables.
    const PreparedReport &prepare();
    const PreparedReport &prepared() const { return m_prepared; }
    int pageCount() const { return m_prepared.pageCount(); }

    // The modal preview window of the prepared pages, from which the user may print.
    void showPreview(QWidget *parent = nullptr);
    // Prints the prepared pages at once; false when there is no page or the user cancelled.
    bool print(bool showDialog = false, bool showProgress = false, QWidget *parent = nullptr);

private:
    ReportTemplate m_template;
    QString m_fileName;
    ReportSources m_sources;
    PreparedReport m_prepared;
};
