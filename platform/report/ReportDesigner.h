// The report designer: a modal window over one template, in which the page, its bands and their
// objects are edited, previewed with sample data and handed back to the caller to be saved.
#pragma once

#include "DesignerCanvas.h"
#include "DesignerDocument.h"
#include "ReportTemplate.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <optional>

class DesignerFieldList;
class DesignerPropertyPanel;
class QAction;
class QComboBox;
class QLabel;
class QMenu;

class ReportDesigner : public QDialog
{
    Q_OBJECT
public:
    // Saves the template for the caller; saveAs tells the save-as command from save. Returning
    // false means it was not saved: after save-as the designer then offers its own file dialog.
    // An AppError thrown here goes to the application's error box and nothing counts as saved.
    using SaveHandler = std::function<bool(const ReportTemplate &tpl, bool saveAs)>;
    // The sample value the preview prints for a variable ("\"XM\"", quotes included) or a
    // field (cdsCX."FY"); no value prints the name itself.
    using SampleHandler = std::function<std::optional<QString>(const QString &expression)>;

    explicit ReportDesigner(QWidget *parent = nullptr);
    ~ReportDesigner() override;

    // Loads a stored template (a ZDBB.BBNR value); empty bytes start an empty template. A
    // template the engine cannot read is reported through the message service ("报表模板无法
    // 读取：...") and false returned, the designer keeping what it had.
    bool loadTemplate(const QByteArray &bytes);
    // Starts over on tpl: no undo history, not modified.
    void setTemplate(const ReportTemplate &tpl);
    const ReportTemplate &reportTemplate() const { return m_doc->tpl(); }
    // The page as it stands now (size, orientation, margins, paper number).
    const ReportPage &page() const { return m_doc->tpl().page; }
    // Gives the page a paper number before the window opens (not an edit of the user's).
    void setPaperNumber(int paper);
    // The name shown in the title (the report's key or file name).
    void setReportName(const QString &name);
    QString reportName() const { return m_reportName; }

    // What the calling window offers for insertion into texts: variables by their whole name
    // with the quotes ("\"XM\""), fields as DS."FIELD" (quotes added when left out).
    void offerVariables(const QStringList &variables);
    void offerFields(const QStringList &fields);
    void setSaveHandler(SaveHandler handler) { m_saveHandler = std::move(handler); }
    void setSampleHandler(SampleHandler handler) { m_sampleHandler = std::move(handler); }

    bool isModified() const { return m_doc->isModified(); }
    // The file the template was last written to by the designer itself.
    QString filePath() const { return m_filePath; }

    DesignerDocument *document() const { return m_doc; }
    DesignerCanvas *canvas() const { return m_canvas; }
    DesignerPropertyPanel *properties() const { return m_properties; }
    DesignerFieldList *fieldList() const { return m_fields; }
    // A command of the window by its object name ("save", "undo", "alignLeft", "toolText",
    // "addBand.master-data", ...).
    QAction *action(const QString &name) const;

public slots:
    bool save();
    bool saveAs();
    void preview();
    void pageSetup();
    void addBand(ReportBand::Type type);
    void removeBand();
    void copy();
    void paste();
    void choosePicture();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool saveTemplate(bool saveAs);
    bool saveToFile(const QString &path);
    bool chooseFileAndSave();
    std::optional<QByteArray> askPicture();
    void place(DesignerCanvas::Tool tool, int band, QRectF rect);
    void insertExpression(const QString &expression);
    QStringList datasets() const;
    void updateCommands();
    void updateTitle();
    void updateStatus();
    QAction *addCommand(QMenu *menu, const QString &name, const QString &text, const QKeySequence &key = {});

    DesignerDocument *m_doc;
    DesignerCanvas *m_canvas;
    DesignerPropertyPanel *m_properties;
    DesignerFieldList *m_fields;
    QComboBox *m_zoom;
    QComboBox *m_grid;
    QLabel *m_cursorLabel;
    QLabel *m_selectionLabel;
    QMenu *m_bandMenu;
    QString m_reportName;
    QString m_filePath;
    QStringList m_variableChoices;
    QStringList m_fieldChoices;
    SaveHandler m_saveHandler;
    SampleHandler m_sampleHandler;
    std::vector<ReportObject> m_clipboard;
    int m_clipboardBand = -1;
};
