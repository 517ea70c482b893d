// Data-aware edits over one field of a dataset: edit (also masked), combo box, look-up combo box
// that shows a name and writes a code, date edit that may be empty, check box and label.
#pragma once

#include "DataSet.h"
#include "WidgetSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include <optional>

class DataSet;
class DataSetModel;
class QStandardItemModel;

// An edit bound to a field. What the user types is written into the field at once (the dataset
// goes into editing at the first key); a value that does not fit is written, with its error,
// when the user leaves the edit, and the focus comes back to the edit with the typed text.
// A number field takes only what can be a number. Without the focus the edit shows the field's
// display text (money with two decimals), with it the full stored value.
class DBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit DBEdit(QWidget *parent = nullptr);

    void setDataField(DataSet *dataSet, const QString &field);
    FieldLink &link() { return m_link; }
    // A number field takes a leading '-' (on by default).
    void setNegatives(bool on);

    // Shows nothing of the stored value (a password): empty on every row and after a post or
    // cancel; what the user types is written into the field.
    void setWriteOnly(bool on);
    // Every character shown as "*".
    void setPasswordMask(bool on);
    // The user typed into the edit since the current row was shown.
    bool typed() const { return m_typed; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh(FieldLink::Change why);
    void userEdited(const QString &text);
    void writePending();
    // What the edit shows of the current row: the edit text while it has the focus.
    QString shownText() const;
    void updateValidator();

    FieldLink m_link;
    bool m_writeOnly = false;
    bool m_typed = false;
    bool m_pending = false;
    bool m_negatives = true;
    std::optional<FieldType> m_validatedType; // the field type the validator was made for
    Qt::FocusReason m_focusOutReason = Qt::OtherFocusReason;
};

// A combo box bound to a text field: the chosen item (or, when editable, the typed text) is the
// field's value.
class DBComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DBComboBox(QWidget *parent = nullptr);

    void setDataField(DataSet *dataSet, const QString &field);

private:
    void refresh();
    void userChose(const QString &text);

    FieldLink m_link;
    bool m_refreshing = false;
};

// A drop-down over a list dataset that shows listField of the row whose keyField equals the
// bound field, and writes the chosen row's keyField into the bound field. With several shown
// fields the list shows them side by side ("编码", "名称").
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    ~DBLookupComboBox() override;

    void setDataField(DataSet *dataSet, const QString &field);
    void setListSource(DataSet *list, const QString &keyField, const QString &listField,
                       const QStringList &shownFields = {});
    DataSet *listSource() const { return m_list; }
    // The key of the row shown (an invalid QVariant when none).
    QVariant keyValue() const;

private:
    void refresh();
    void userChose(int row);
    // The list dataset was destroyed: the drop-down lists nothing.
    void listGone();

    FieldLink m_link;
    DataSet *m_list = nullptr;
    QString m_keyField, m_listField;
    // Owned here, never by the combo: QComboBox deletes a replaced model that it parents.
    std::unique_ptr<DataSetModel> m_model;
    std::unique_ptr<QStandardItemModel> m_empty;
    bool m_refreshing = false;
};

// A date edit (date only, "yyyy-MM-dd") that can be empty: Delete or Backspace on the whole text,
// or clear(), empties it.
class DateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateEdit(QWidget *parent = nullptr);

    bool isEmpty() const { return date() == minimumDate(); }
    std::optional<QDate> value() const;
    void setValue(const std::optional<QDate> &date);
    void clear() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Tab steps through the date's parts; from the blank it goes straight on.
    bool focusNextPrevChild(bool next) override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
};

// A date edit bound to a date field; empty is null. The time of day the field holds is kept.
// Only the user's input is written; a date set from code is shown but not stored.
class DBDateEdit : public DateEdit
{
    Q_OBJECT

public:
    explicit DBDateEdit(QWidget *parent = nullptr);

    void setDataField(DataSet *dataSet, const QString &field);

protected:
    bool event(QEvent *event) override;

private:
    void refresh();
    void userChanged();

    FieldLink m_link;
    bool m_refreshing = false;
    int m_userInput = 0; // inside the handling of the user's key, mouse or wheel
};

// A check box bound to a Boolean or whole-number field (1 ticked, 0 clear).
class DBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit DBCheckBox(const QString &text, QWidget *parent = nullptr);

    void setDataField(DataSet *dataSet, const QString &field);

private:
    void refresh();

    FieldLink m_link;
};

// A label showing a field's display text.
class DBLabel : public QLabel
{
    Q_OBJECT

public:
    explicit DBLabel(QWidget *parent = nullptr);

    void setDataField(DataSet *dataSet, const QString &field);

private:
    void refresh();

    FieldLink m_link;
};
