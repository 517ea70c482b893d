// The data-aware edits, combo boxes, date edits, check box and label.
#include "DBControls.h"

#include "DataSet.h"
#include "DataSetModel.h"
#include "Dialogs.h"

#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

// ---------------------------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent), m_link([this](FieldLink::Change why) { refresh(why); })
{
    connect(this, &QLineEdit::textEdited, this, &DBEdit::userEdited);
    connect(this, &QLineEdit::editingFinished, this, &DBEdit::writePending);
}

void DBEdit::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBEdit::setNegatives(bool on)
{
    m_negatives = on;
    m_validatedType.reset();
    updateValidator();
}

void DBEdit::setWriteOnly(bool on)
{
    m_writeOnly = on;
    refresh(FieldLink::Change::Row);
}

void DBEdit::setPasswordMask(bool on)
{
    setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
    setStyleSheet(on ? QStringLiteral("lineedit-password-character: 42;") : QString());
}

QString DBEdit::shownText() const
{
    const Field *f = m_link.field();
    if (!f || !m_link.hasRow())
        return QString();
    return hasFocus() ? f->editText() : Widgets::displayText(*f);
}

void DBEdit::updateValidator()
{
    const Field *f = m_link.field();
    const FieldType type = f && !f->onGetText ? f->dataType() : FieldType::Text;
    if (type == m_validatedType)
        return;
    m_validatedType = type;
    const QValidator *old = validator();
    setValidator(type != FieldType::Text ? Widgets::numberValidatorFor(*f, m_negatives, this) : nullptr);
    delete old;
}

void DBEdit::refresh(FieldLink::Change why)
{
    updateValidator();
    if (m_writeOnly) {
        // Only a new row or the end of an edit empties a write-only edit; changes of other
        // fields of the row being edited leave what the user typed.
        const DataSet *ds = m_link.dataSet();
        const bool editing = ds && (ds->state() == DataSetState::Edit
                                    || ds->state() == DataSetState::Insert);
        if (why == FieldLink::Change::Data || (why == FieldLink::Change::State && editing))
            return;
        clear();
        m_typed = false;
        m_pending = false;
        return;
    }
    const Field *f = m_link.field();
    if (why == FieldLink::Change::Row || why == FieldLink::Change::State) {
        m_typed = false;
        m_pending = false;
    }
    if (m_pending && why == FieldLink::Change::Data)
        return; // the user's text that did not fit stays until the edit is left
    if (f && f->dataType() == FieldType::Text && f->size() > 0)
        setMaxLength(f->size());
    const QString shown = shownText();
    if (text() != shown)
        setText(shown);
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    // The full stored value while the user is in the edit (before the edit selects it).
    if (!m_writeOnly && !m_pending) {
        const QString shown = shownText();
        if (text() != shown)
            setText(shown);
    }
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    m_focusOutReason = event->reason();
    QLineEdit::focusOutEvent(event); // writes a pending text
    // A popup of the edit's own (its menu) leaves the text as the user works on it.
    if (!m_writeOnly && !m_pending && event->reason() != Qt::PopupFocusReason) {
        const QString shown = shownText();
        if (text() != shown)
            setText(shown);
    }
}

void DBEdit::userEdited(const QString &text)
{
    m_typed = true;
    try {
        m_link.write(text);
        m_pending = false;
    } catch (const DataError &) {
        m_pending = true; // a number half typed; written with its error when the edit is left
    } catch (const AbortError &) {
    } catch (const AppError &error) {
        Dialogs::errorBox(error.text());
    }
}

void DBEdit::writePending()
{
    if (!m_pending)
        return;
    try {
        m_link.write(text());
        m_pending = false;
        return;
    } catch (const AbortError &) {
        return;
    } catch (const AppError &error) {
        // The text stays, and so does the focus: what the user types next belongs here.
        const QString message = error.text();
        if (hasFocus()) {
            Dialogs::errorBox(message);
            return;
        }
        if (m_focusOutReason == Qt::ActiveWindowFocusReason || m_focusOutReason == Qt::PopupFocusReason)
            return; // another window has the focus for a while; the text waits here
        // Once the focus change in progress is over.
        QTimer::singleShot(0, this, [this, message] {
            if (!isVisible())
                return;
            Dialogs::errorBox(message);
            setFocus(Qt::OtherFocusReason);
        });
    }
}

// ---------------------------------------------------------------------------------------------
// DBComboBox

DBComboBox::DBComboBox(QWidget *parent)
    : QComboBox(parent), m_link([this](FieldLink::Change) { refresh(); })
{
    connect(this, &QComboBox::textActivated, this, &DBComboBox::userChose);
    // Typed text only: text put into the edit by code (or by a refresh) leaves the edit
    // unmodified.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_refreshing && isEditable() && lineEdit() && lineEdit()->isModified())
            userChose(text);
    });
}

void DBComboBox::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBComboBox::refresh()
{
    m_refreshing = true;
    const Field *f = m_link.field();
    const QString value = f && m_link.hasRow() ? f->editText() : QString();
    {
        QSignalBlocker block(this);
        const int at = findText(value);
        setCurrentIndex(at);
        if (isEditable())
            setEditText(value);
    }
    m_refreshing = false;
}

void DBComboBox::userChose(const QString &text)
{
    if (m_refreshing)
        return;
    const Field *f = m_link.field();
    if (f && m_link.hasRow() && f->editText() == text)
        return;
    if (!Widgets::guarded([&] { m_link.write(text); }))
        refresh(); // a refused value is not left on show
}

// ---------------------------------------------------------------------------------------------
// DBLookupComboBox

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), m_link([this](FieldLink::Change) { refresh(); })
{
    m_empty = std::make_unique<QStandardItemModel>();
    setModel(m_empty.get());
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::userChose);
}

DBLookupComboBox::~DBLookupComboBox()
{
    m_link.release();
    if (m_list)
        setListSource(nullptr, QString(), QString());
    // The combo's own destructor still reaches its model: give it one it owns and deletes.
    setModel(new QStandardItemModel(this));
}

void DBLookupComboBox::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBLookupComboBox::setListSource(DataSet *list, const QString &keyField,
                                     const QString &listField, const QStringList &shownFields)
{
    m_refreshing = true;
    setModel(m_empty.get());
    m_model.reset();
    m_list = list;
    m_keyField = keyField;
    m_listField = listField;
    if (list) {
        m_model = std::make_unique<DataSetModel>(*list);
        const QStringList shown = shownFields.isEmpty() ? QStringList{listField} : shownFields;
        for (const QString &f : shown)
            m_model->addColumn(f);
        setModel(m_model.get());
        setModelColumn(std::max<int>(0, int(shown.indexOf(listField))));
        if (shown.size() > 1) {
            auto *view = new QTableView(this);
            view->horizontalHeader()->hide();
            view->verticalHeader()->hide();
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setShowGrid(false);
            view->horizontalHeader()->setStretchLastSection(true);
            setView(view);
            view->setMinimumWidth(240);
        }
        connect(m_model.get(), &QAbstractItemModel::modelReset, this, [this] { refresh(); });
        connect(m_model.get(), &DataSetModel::dataSetGone, this, &DBLookupComboBox::listGone);
    }
    m_refreshing = false;
    refresh();
}

void DBLookupComboBox::listGone()
{
    // The detached model stays until the next list or the end: it is the signal's sender.
    m_refreshing = true;
    setModel(m_empty.get());
    m_list = nullptr;
    m_refreshing = false;
    refresh();
}

QVariant DBLookupComboBox::keyValue() const
{
    const int row = currentIndex();
    if (!m_list || !m_list->isActive() || row < 0)
        return QVariant();
    const Field *key = m_list->findField(m_keyField);
    return key ? m_list->valueAt(row, *key) : QVariant();
}

void DBLookupComboBox::refresh()
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    int found = -1;
    const Field *f = m_link.field();
    if (f && m_link.hasRow() && !f->isNull() && m_list && m_list->isActive()) {
        if (const Field *key = m_list->findField(m_keyField)) {
            const QString wanted = f->asString();
            for (int r = 0; r < m_list->recordCount(); ++r)
                if (m_list->valueAt(r, *key).toString() == wanted) {
                    found = r;
                    break;
                }
        }
    }
    {
        QSignalBlocker block(this);
        setCurrentIndex(found);
    }
    m_refreshing = false;
}

void DBLookupComboBox::userChose(int row)
{
    if (m_refreshing || row < 0 || !m_list || !m_list->isActive())
        return;
    const Field *key = m_list->findField(m_keyField);
    if (!key)
        return;
    const QVariant value = m_list->valueAt(row, *key);
    if (!Widgets::guarded([&] { m_link.write(value); }))
        refresh();
}

// ---------------------------------------------------------------------------------------------
// DateEdit

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The lowest date stands for "empty" and shows as a blank.
    setMinimumDate(QDate(1899, 12, 30));
    setSpecialValueText(QStringLiteral(" "));
    setDate(minimumDate());
}

std::optional<QDate> DateEdit::value() const
{
    if (isEmpty())
        return std::nullopt;
    return date();
}

void DateEdit::setValue(const std::optional<QDate> &value)
{
    setDate(value && value->isValid() ? *value : minimumDate());
}

void DateEdit::clear()
{
    setDate(minimumDate());
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && (lineEdit()->selectedText() == lineEdit()->text() || isEmpty())) {
        clear();
        return;
    }
    // The blank takes no text of its own: a digit starts a date (today's, its year selected to
    // be typed over), anything else that would be typed is refused.
    const QString typed = event->text();
    if (isEmpty() && !typed.isEmpty() && typed.at(0).isPrint()) {
        if (!typed.at(0).isDigit()) {
            event->accept();
            return;
        }
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::YearSection);
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    QDateEdit::keyPressEvent(event);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    if (isEmpty())
        return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

void DateEdit::stepBy(int steps)
{
    // Stepping out of the empty state starts from today, not from the blank's stand-in date.
    if (isEmpty()) {
        setDate(QDate::currentDate());
        return;
    }
    QDateEdit::stepBy(steps);
}

QAbstractSpinBox::StepEnabled DateEdit::stepEnabled() const
{
    if (isEmpty())
        return StepUpEnabled | StepDownEnabled;
    return QDateEdit::stepEnabled();
}

void DateEdit::mousePressEvent(QMouseEvent *event)
{
    // An empty edit opens its calendar on today's month.
    if (isEmpty() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(),
                                         QDate::currentDate().month());
    QDateEdit::mousePressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// DBDateEdit

DBDateEdit::DBDateEdit(QWidget *parent)
    : DateEdit(parent), m_link([this](FieldLink::Change) { refresh(); })
{
    connect(this, &QDateEdit::dateChanged, this, [this] { userChanged(); });
}

void DBDateEdit::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBDateEdit::refresh()
{
    m_refreshing = true;
    const Field *f = m_link.field();
    std::optional<QDate> d;
    if (f && m_link.hasRow() && !f->isNull())
        d = f->asDateTime().date();
    setValue(d);
    m_refreshing = false;
}

bool DBDateEdit::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::FocusOut:
    case QEvent::Timer: { // the held arrow button repeats
        ++m_userInput;
        struct Done { int &n; ~Done() { --n; } } done{m_userInput};
        return DateEdit::event(event);
    }
    default:
        return DateEdit::event(event);
    }
}

void DBDateEdit::userChanged()
{
    if (m_refreshing)
        return;
    // Only the user's input is written: a date set from code is shown, not stored.
    const QCalendarWidget *calendar = calendarWidget();
    const bool fromPopup = calendar && calendar->window() != window()
                           && calendar->window()->isVisible();
    if (m_userInput == 0 && !fromPopup)
        return;
    const Field *f = m_link.field();
    if (!f || !m_link.hasRow())
        return;
    QVariant v;
    if (const auto d = value()) {
        const QTime time = f->isNull() ? QTime(0, 0) : f->asDateTime().time();
        v = QDateTime(*d, time);
    }
    if (!Widgets::guarded([&] { m_link.write(v); }))
        refresh();
}

// ---------------------------------------------------------------------------------------------
// DBCheckBox and DBLabel

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent), m_link([this](FieldLink::Change) { refresh(); })
{
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        const Field *f = m_link.field();
        if (!f)
            return;
        const QVariant v = f->dataType() == FieldType::Boolean ? QVariant(checked)
                                                               : QVariant(qlonglong(checked ? 1 : 0));
        if (!Widgets::guarded([&] { m_link.write(v); }))
            refresh(); // the tick shows the field, not the refused click
    });
}

void DBCheckBox::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBCheckBox::refresh()
{
    const Field *f = m_link.field();
    QSignalBlocker block(this);
    setChecked(f && m_link.hasRow() && !f->isNull()
               && (f->dataType() == FieldType::Boolean ? f->asBoolean() : f->asInteger() != 0));
}

DBLabel::DBLabel(QWidget *parent)
    : QLabel(parent), m_link([this](FieldLink::Change) { refresh(); })
{
}

void DBLabel::setDataField(DataSet *dataSet, const QString &field)
{
    m_link.bind(dataSet, field);
}

void DBLabel::refresh()
{
    const Field *f = m_link.field();
    setText(f && m_link.hasRow() ? Widgets::displayText(*f) : QString());
}
