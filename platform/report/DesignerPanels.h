// The designer's side panels: the properties of the selected objects or the current band, and
// the variables and fields that the calling window offers for insertion into texts.
#pragma once

#include "DesignerDocument.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class DesignerPropertyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerPropertyPanel(DesignerDocument *doc, QWidget *parent = nullptr);

    // The datasets and their fields offered in the dataset and field boxes.
    void setFieldChoices(const QStringList &datasets, const QStringList &fields);
    // Inserts an expression at the text cursor of the selected object's text; false when the
    // selection has no text (nothing, several objects, a line, a rectangle, a picture).
    bool insertExpression(const QString &expression);
    // Puts the keyboard into the selected object's text.
    void focusText();
    // Takes over values typed into number boxes but not yet confirmed with Enter.
    void commitPending();
    void setGridStep(double mm);

signals:
    void choosePictureRequested();
    void removeBandRequested();
    void pageSetupRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshObject();
    void refreshBand();
    void setSpin(QDoubleSpinBox *spin, double value);
    void setCombo(QComboBox *combo, const QString &text);
    void setRow(QWidget *field, bool visible);
    void changeObjects(const QString &what, const QString &key, const std::function<void(ReportObject &)> &change);
    void changeGeometry(int which, double value);
    void changeBand(const QString &what, const QString &key, const std::function<void(ReportTemplate &, int)> &change);
    QDoubleSpinBox *spin(const char *name, double min, double max, double step, int decimals);
    QComboBox *combo(const char *name, const QStringList &items, bool editable);

    DesignerDocument *m_doc;
    bool m_updating = false;
    QStringList m_datasets;
    QStringList m_fields;

    QLabel *m_pageInfo;
    QStackedWidget *m_stack;
    QLabel *m_emptyInfo;
    // object
    QFormLayout *m_objForm;
    QLabel *m_objTitle;
    QLineEdit *m_name;
    QPlainTextEdit *m_text;
    QDoubleSpinBox *m_geo[4];
    QComboBox *m_family;
    QDoubleSpinBox *m_size;
    QCheckBox *m_bold;
    QComboBox *m_hAlign;
    QComboBox *m_vAlign;
    QCheckBox *m_wrap;
    QWidget *m_framesRow;
    QCheckBox *m_frames[4];
    QDoubleSpinBox *m_lineWidth;
    QComboBox *m_format;
    QCheckBox *m_showText;
    QComboBox *m_ctDataset, *m_ctRow, *m_ctColumn, *m_ctValue;
    QLineEdit *m_ctTotal;
    QDoubleSpinBox *m_ctRowHeader, *m_ctCellWidth, *m_ctCellHeight;
    QPushButton *m_picture;
    // band
    QFormLayout *m_bandForm;
    QLabel *m_bandTitle;
    QDoubleSpinBox *m_bandHeight;
    QComboBox *m_bandDataset;
    QComboBox *m_bandGroup;
};

class DesignerFieldList : public QWidget
{
    Q_OBJECT
public:
    explicit DesignerFieldList(QWidget *parent = nullptr);

    // Variables by their whole name with the quotes ("\"XM\""); fields as DS."FIELD".
    void setChoices(const QStringList &variables, const QStringList &fields);
    QTreeWidget *tree() const { return m_tree; }

signals:
    // The bracketed expression to insert: ["XM"], [DS."FIELD"], [SUM(DS."FIELD")], [PAGE#] ...
    void insertRequested(const QString &expression);

private:
    void insertCurrent(bool sum);

    QTreeWidget *m_tree;
    QPushButton *m_insert;
    QPushButton *m_insertSum;
};
