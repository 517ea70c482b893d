// What every data-aware control shares: the guard that routes a failed user action to the error
// box and the link of a control to one field of a dataset (which lets go of a destroyed dataset).
#pragma once

#include <QString>
#include <QValidator>
#include <QVariant>
#include <functional>
#include <memory>

class DataSet;
class Field;
class QWidget;

namespace Widgets {

// Runs a control's action on behalf of the user: an AppError goes to the application's error box
// (a silent abort shows nothing). False when the action failed.
bool guarded(const std::function<void()> &action);

// How money shows where neither the control nor the field names a format.
inline const QString MoneyDisplayFormat = QStringLiteral("#,##0.00");

// The format a field's values show with in a control: the control's own, else the field's,
// else two decimals for money; empty for plain text.
QString displayFormatOf(const Field &field, const QString &controlFormat = QString());

// A value of field shown through format (numbers as amount patterns, dates as date patterns);
// the plain text when format is empty or does not apply.
QString formatValue(const QVariant &value, const Field &field, const QString &format);

// The text a control shows for the field of the current row when it is not being edited: the
// field's get-text handler, else its value through displayFormatOf.
QString displayText(const Field &field, const QString &controlFormat = QString());

// Lets through only what can become a number as it is typed: digits, one '.' where the field
// keeps decimals (at most four for money), a leading '-' where negatives are allowed, and no
// more digits than the field's number can hold (money below 10^15, whole numbers of 64 bits).
// Text that is no number yet ("-", ".") passes too: converting it is refused with its message.
class NumberValidator : public QValidator
{
public:
    NumberValidator(bool decimals, int maxDecimals, bool negatives, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

private:
    bool m_decimals;
    int m_maxDecimals; // -1: any number
    bool m_negatives;
};

// A validator for typing into field, or null when the field is no number.
NumberValidator *numberValidatorFor(const Field &field, bool negatives, QObject *parent);

// Enter (and the keypad's Enter) presses the push or tool button that has the focus, as Space
// does, for every such button inside window now. Buttons that are their window's default
// candidates already do so by themselves.
void enterPressesButtons(QWidget *window);

} // namespace Widgets

// The link of one control to one field: tells the control when to show the field again (another
// row, a reset, a change made elsewhere) and writes the user's value, starting an edit first.
class FieldLink
{
public:
    // Why the control should look at its field again: another row (or a reopened dataset), a
    // change of the current row's values made elsewhere, or a change of the editing state.
    enum class Change { Row, Data, State };

    explicit FieldLink(std::function<void(Change)> refresh);
    ~FieldLink();
    FieldLink(const FieldLink &) = delete;
    FieldLink &operator=(const FieldLink &) = delete;

    void bind(DataSet *dataSet, const QString &fieldName);
    void release() { bind(nullptr, QString()); }
    DataSet *dataSet() const { return m_dataSet; }
    const QString &fieldName() const { return m_fieldName; }
    // The bound field while the dataset is open and has it; null otherwise.
    Field *field() const;
    // True when the dataset has a row to show.
    bool hasRow() const;
    // The user changed the value: puts the dataset into editing unless it is, then sets the
    // field (refreshes caused by this write are not passed back to the control). Throws on error.
    void write(const QVariant &value);
    // Puts the dataset into editing without setting anything (a key typed into the control).
    void startEdit();
    bool isWriting() const { return m_writing; }

private:
    class Observer;
    void changed(Change why);

    std::function<void(Change)> m_refresh;
    std::unique_ptr<Observer> m_observer;
    DataSet *m_dataSet = nullptr;
    QString m_fieldName;
    bool m_writing = false;
};
