// The error guard of control actions, the field link of data-aware controls and their release.
#include "WidgetSupport.h"

#include "DataSet.h"
#include "Dialogs.h"
#include "Money.h"
#include "MoneyFormat.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace Widgets {

// The result tells the caller whether to go on, so a follow-up step can depend on it. An exception
// that is neither of the two caught types passes through to the caller.
bool guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const AbortError &) {
        return false;
    } catch (const AppError &error) {
        Dialogs::errorBox(error.text());
        return false;
    }
}

QString displayFormatOf(const Field &field, const QString &controlFormat)
{
    if (!controlFormat.isEmpty())
        return controlFormat;
    if (!field.displayFormat().isEmpty())
        return field.displayFormat();
    // Money is the one type with a fallback. With both formats empty an integer yields an empty
    // string, which formatValue takes as plain text.
    return field.dataType() == FieldType::Money ? MoneyDisplayFormat : QString();
}

QString formatValue(const QVariant &value, const Field &field, const QString &format)
{
    // A null value must leave here as a blank: converted below, it would become zero and show as
    // an amount.
    if (!value.isValid())
        return QString();
    if (!format.isEmpty()) {
        switch (field.dataType()) {
        case FieldType::Money:
            return MoneyFormat::pattern(value.value<Money>(), format);
        case FieldType::Integer:
            // Whole numbers and floats are turned into Money so that one pattern routine serves
            // the three numeric types.
            return MoneyFormat::pattern(Money::fromYuan(value.toLongLong()), format);
        case FieldType::Float:
            return MoneyFormat::pattern(Money::fromDouble(value.toDouble()), format);
        case FieldType::DateTime:
            return formatDateTime(value.toDateTime(), format);
        // A format on a text or boolean field does not apply, so the value goes on to the plain
        // conversion below.
        default:
            break;
        }
    }
    return convertToFieldType(FieldType::Text, value, field.name()).toString();
}

QString displayText(const Field &field, const QString &controlFormat)
{
    // The handler is asked first, so it wins over a format given by the control too.
    if (field.onGetText)
        return field.displayText();
    const QString format = displayFormatOf(field, controlFormat);
    // Formatting here is needed just where the chosen format differs from the field's own. A money
    // field without a format gets "#,##0.00" from displayFormatOf, which differs from its empty
    // one, and so goes on to formatValue.
    if (format.isEmpty() || format == field.displayFormat())
        return field.displayText();
    return formatValue(field.value(), field, format);
}

NumberValidator::NumberValidator(bool decimals, int maxDecimals, bool negatives, QObject *parent)
    : QValidator(parent), m_decimals(decimals), m_maxDecimals(maxDecimals), m_negatives(negatives)
{
}

// Answers Acceptable or Invalid, never Intermediate. QLineEdit holds back its Return signal while
// the text is not acceptable, so an unfinished "-" has to count as acceptable for Enter to report
// it.
QValidator::State NumberValidator::validate(QString &input, int &) const
{
    bool point = false;
    int decimals = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (c == u'-' && i == 0 && m_negatives)
            continue;
        if (c == u'.' && m_decimals && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return Invalid;
        // The digit is counted before the comparison: with a limit of 4, "1.2345" passes and the 6
        // of "1.23456" is refused. A negative limit switches the check off.
        if (point && ++decimals > m_maxDecimals && m_maxDecimals >= 0)
            return Invalid;
    }
    // A key that would make a number too large for the field is refused like a letter: the
    // field could not hold what the edit shows.
    const QStringView digits = QStringView(input).mid(input.startsWith(u'-') ? 1 : 0);
    // With the sign set aside, "", "-", "." and "-." end here, before the range checks, which
    // would refuse them as no number.
    if (digits.isEmpty() || digits == u".")
        return Acceptable;
    bool fits = true;
    // 9223372036854775807 still fits and 9223372036854775808 does not. Four decimals mark a money
    // field here; floats, with a limit of -1, get no range check.
    if (!m_decimals)
        input.toLongLong(&fits);
    else if (m_maxDecimals == 4)
        fits = Money::parse(input).has_value();
    return fits ? Acceptable : Invalid;
}

NumberValidator *numberValidatorFor(const Field &field, bool negatives, QObject *parent)
{
    switch (field.dataType()) {
    case FieldType::Integer:
        return new NumberValidator(false, 0, negatives, parent);
    case FieldType::Money:
        // The 4 also selects the Money range check in validate(), so the two places must change
        // together.
        return new NumberValidator(true, 4, negatives, parent);
    case FieldType::Float:
        return new NumberValidator(true, -1, negatives, parent);
    default:
        return nullptr;
    }
}

namespace {

class ButtonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries the keypad modifier, which is masked out. Enter with Ctrl,
        // Shift or Alt is left to the widget.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button)
            return false;
        if (auto *push = qobject_cast<QPushButton *>(button); push && (push->autoDefault() || push->isDefault()))
            return false; // the button presses itself
        // A disabled button is not clicked, yet the key still counts as handled and goes no
        // further.
        if (button->isEnabled())
            button->click();
        return true;
    }
};

} // namespace

void enterPressesButtons(QWidget *window)
{
    if (!window)
        return;
    static const QString name = QStringLiteral("EnterPressesButtons");
    // The filter is found again by its object name, so repeated calls share one per window. The
    // window is its parent and deletes it.
    QObject *filter = window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    if (!filter) {
        filter = new ButtonKeys(window);
        filter->setObjectName(name);
    }
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (qobject_cast<QPushButton *>(b) || qobject_cast<QToolButton *>(b)) {
            // Calling this again after adding buttons leaves one registration on the older ones,
            // so Enter still clicks them once.
            b->removeEventFilter(filter);
            b->installEventFilter(filter);
        }
    }
}

} // namespace Widgets

class FieldLink::Observer : public DataSetObserver
{
public:
    explicit Observer(FieldLink &link) : m_link(link) {}
    void dataSetReset() override { m_link.changed(Change::Row); }
    void rowInserted(int) override { m_link.changed(Change::Row); }
    void rowRemoved(int) override { m_link.changed(Change::Row); }
    void rowChanged(int pos) override
    {
        // Positions count from 0 and recNo from 1, so position 0 is the current row when recNo is
        // 1. Changes to other rows are ignored.
        if (m_link.m_dataSet && pos == m_link.m_dataSet->recNo() - 1)
            m_link.changed(Change::Data);
    }
    void currentChanged(int) override { m_link.changed(Change::Row); }
    void stateChanged(DataSetState) override { m_link.changed(Change::State); }
    void dataSetDestroyed() override
    {
        // The pointer is cleared before the control is told: its refresh then finds no field, and
        // the link's destructor will not call into the destroyed dataset.
        m_link.m_dataSet = nullptr;
        m_link.m_fieldName.clear();
        m_link.changed(Change::Row);
    }

private:
    FieldLink &m_link;
};

FieldLink::FieldLink(std::function<void(Change)> refresh)
    : m_refresh(std::move(refresh)), m_observer(std::make_unique<Observer>(*this))
{
}

FieldLink::~FieldLink()
{
    // The dataset may outlive the control and must not keep a pointer to the observer freed here.
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
}

void FieldLink::bind(DataSet *dataSet, const QString &fieldName)
{
    if (m_dataSet)
        m_dataSet->removeObserver(m_observer.get());
    m_dataSet = dataSet;
    m_fieldName = fieldName;
    if (m_dataSet)
        m_dataSet->addObserver(m_observer.get());
    // Sent for a release as well, so the control blanks itself once field() returns null.
    changed(Change::Row);
}

Field *FieldLink::field() const
{
    if (!m_dataSet || !m_dataSet->isActive() || m_fieldName.isEmpty())
        return nullptr;
    return m_dataSet->findField(m_fieldName);
}

bool FieldLink::hasRow() const
{
    return m_dataSet && m_dataSet->isActive() && !m_dataSet->isEmpty();
}

void FieldLink::startEdit()
{
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    const DataSetState s = m_dataSet->state();
    if (s == DataSetState::Edit || s == DataSetState::Insert)
        return;
    // Entering the edit state notifies observers. The flag stops that from refreshing the control
    // over what the user is typing, and Reset clears it even when edit() throws.
    m_writing = true;
    struct Reset { bool &w; ~Reset() { w = false; } } reset{m_writing};
    m_dataSet->edit();
}

void FieldLink::write(const QVariant &value)
{
    Field *f = field();
    if (!f)
        return;
    startEdit();
    // Set again because startEdit() has cleared the flag on its way out; without it the control
    // would be refreshed by its own write.
    m_writing = true;
    struct Reset { bool &w; ~Reset() { w = false; } } reset{m_writing};
    f->setValue(value);
}

void FieldLink::changed(Change why)
{
    if (!m_writing && m_refresh)
        m_refresh(why);
}
