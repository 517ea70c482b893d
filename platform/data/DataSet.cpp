// The dataset base: fields, cursor, editing states with their events, calculated and lookup
// fields, filters and the cache of changes.
#include "DataSet.h"

#include "MoneyFormat.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

// Lets QVariant turn a Money into a double or a text, as badValue() needs when it quotes the
// value. call_once keeps the registration single, however many datasets are built and on whatever
// threads.
void registerMoneyConversions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<Money, double>(&Money::toDouble);
        QMetaType::registerConverter<Money, QString>(&Money::toDecimalText);
    });
}

// Changes of any dataset that feeds lookup fields; looked-up values older than this are stale.
std::uint64_t s_lookupEpoch = 0;

// cell() returns a reference, so the null it gives when there is no row must outlive the call.
const QVariant &nullValue()
{
    static const QVariant null;
    return null;
}

// Makes the key for the maps of fields, captions and type overrides, so that "Amount" and "AMOUNT"
// mean the same field.
QString foldName(QStringView name)
{
    return name.toString().toCaseFolded();
}

// A value that does not fit its field, told naming the field by its label (caption or name).
[[noreturn]] void badValue(const QVariant &value, FieldType type, const QString &field,
                           bool tooLarge = false)
{
    // Without a field name the message speaks of "this item" instead.
    const QString label = field.isEmpty() ? QStringLiteral("这一项") : field;
    const QString v = value.toString();
    if (tooLarge)
        throw DataError(QStringLiteral("%1的数值“%2”太大。").arg(label, v));
    switch (type) {
    case FieldType::Integer:
        throw DataError(QStringLiteral("%1必须是整数，“%2”不是整数。").arg(label, v));
    case FieldType::Money:
    case FieldType::Float:
        throw DataError(QStringLiteral("%1必须是数字，“%2”不是数字。").arg(label, v));
    case FieldType::DateTime:
        throw DataError(QStringLiteral("%1必须是日期（如 2024-03-05），“%2”不是日期。").arg(label, v));
    default:
        throw DataError(QStringLiteral("%1的值“%2”无效。").arg(label, v));
    }
}

// Tries each accepted form in turn and gives nullopt when none fits. A form without hours yields
// midnight of that day.
std::optional<QDateTime> parseDateTime(QStringView text)
{
    const QString t = text.trimmed().toString();
    static const char *const forms[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy-MM-ddTHH:mm:ss",
                                        "yyyy-MM-dd HH:mm", "yyyy-MM-dd HH:mm:ss.zzz"};
    for (const char *form : forms) {
        const QString f = QString::fromLatin1(form);
        // The length must match exactly, so "2024-03-05" is tried against the date form alone and
        // "2024-3-5" is refused for its missing zeros.
        if (f.length() != t.length())
            continue;
        if (f.contains(u'H')) {
            const QDateTime dt = QDateTime::fromString(t, f);
            if (dt.isValid())
                return dt;
        } else {
            const QDate d = QDate::fromString(t, f);
            if (d.isValid())
                return QDateTime(d, QTime(0, 0));
        }
    }
    return std::nullopt;
}

// True for integer types only. Bool, float and double are left out, because the conversions round,
// limit or refuse them in their own ways.
bool isNumericType(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

// These names are read back by fieldTypeFromName(), which compares with this function's results,
// so a new type needs its name here and an entry in the list there.
QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text: return QStringLiteral("text");
    case FieldType::Integer: return QStringLiteral("integer");
    case FieldType::Money: return QStringLiteral("money");
    case FieldType::Float: return QStringLiteral("float");
    case FieldType::DateTime: return QStringLiteral("datetime");
    case FieldType::Blob: return QStringLiteral("blob");
    case FieldType::Boolean: return QStringLiteral("boolean");
    }
    return QString();
}

// The match is exact, including case: "money" is found, "Money" gives nullopt.
std::optional<FieldType> fieldTypeFromName(QStringView name)
{
    for (FieldType t : {FieldType::Text, FieldType::Integer, FieldType::Money, FieldType::Float,
                        FieldType::DateTime, FieldType::Blob, FieldType::Boolean})
        if (name == fieldTypeName(t))
            return t;
    return std::nullopt;
}

// Whole seconds, without a time zone. The fixed width and the falling order of units make such
// texts sort as the times do. parseDateTime() reads the same form back.
QString dateTimeToSqlText(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Walks the format in runs of one repeated letter and replaces each run by a part of the value.
// For 2024-03-05 14:07, "yyyy-mm-dd hh:mm" gives "2024-03-05 14:07": the first "mm" is the month,
// the second follows an hour and is the minutes.
QString formatDateTime(const QDateTime &value, QStringView format)
{
    // Date format letters, case-insensitive: yyyy yy mm m dd d hh h nn n
    // ss s; "mm" right after an hour means minutes. Quoted text is copied.
    QString out;
    const QDate d = value.date();
    const QTime t = value.time();
    // Set by an hour and cleared by the next 'm' run. Separators such as ':' leave it alone, which
    // is what lets "hh:mm" work.
    bool afterHour = false;
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i].toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run].toLower() == c)
            ++run;
        if (c == u'\'' || c == u'"') {
            // The closing mark must be the same character as the opening one. When it is missing,
            // the rest of the format is copied as text.
            const qsizetype end = format.indexOf(format[i], i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        switch (c.unicode()) {
        case 'y':
            // Four or more letters give the full year, fewer give two digits: 2024 with "yy"
            // becomes "24".
            out += run >= 4 ? QString::number(d.year()) : two(d.year() % 100);
            break;
        case 'm':
            if (afterHour)
                out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            else
                out += run >= 2 ? two(d.month()) : QString::number(d.month());
            afterHour = false;
            break;
        case 'd':
            out += run >= 2 ? two(d.day()) : QString::number(d.day());
            break;
        case 'h':
            out += run >= 2 ? two(t.hour()) : QString::number(t.hour());
            afterHour = true;
            i += run;
            continue;
        case 'n':
            out += run >= 2 ? two(t.minute()) : QString::number(t.minute());
            break;
        case 's':
            out += run >= 2 ? two(t.second()) : QString::number(t.second());
            break;
        default:
            // Anything that is not a format letter is copied as it stands, in its original case.
            out += format.mid(i, run);
            i += run;
            continue;
        }
        i += run;
    }
    return out;
}

// The one gate through which field values pass: setCell(), the typed getters, lookups and searches
// all use it. Null stays null for each type. A value that cannot be represented throws DataError
// through badValue(), with the field's name in the message.
QVariant convertToFieldType(FieldType type, const QVariant &value, const QString &fieldName)
{
    registerMoneyConversions();
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.metaType().id();
    const bool isText = id == QMetaType::QString || id == QMetaType::QByteArray;
    const bool isMoney = value.metaType() == QMetaType::fromType<Money>();
    // Blank text means null for the types other than Text and Blob: "  " set on an Integer field
    // clears it, while a Text field keeps the two spaces.
    if (type != FieldType::Text && type != FieldType::Blob && id == QMetaType::QString
        && value.toString().trimmed().isEmpty())
        return QVariant();

    switch (type) {
    case FieldType::Text:
        if (isMoney)
            return value.value<Money>().toDecimalText();
        if (id == QMetaType::QDateTime)
            return dateTimeToSqlText(value.toDateTime());
        if (id == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Fifteen significant digits hide binary noise, so the sum of 0.1 and 0.2 reads "0.3".
        if (id == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return value.toString();
    case FieldType::Integer:
        if (isNumericType(id))
            return QVariant::fromValue<qlonglong>(value.toLongLong());
        if (id == QMetaType::Bool)
            return QVariant::fromValue<qlonglong>(value.toBool() ? 1 : 0);
        if (isMoney)
            return QVariant::fromValue<qlonglong>(value.value<Money>().roundedToInteger());
        if (id == QMetaType::Double || id == QMetaType::Float) {
            // Rounds to a whole number; with the default rounding mode a half goes to the even
            // side, so 2.5 gives 2 and 3.5 gives 4. The bound of 9.2e18 lies just under the
            // qlonglong limit of about 9.22e18, so the cast below stays in range.
            const double d = std::nearbyint(value.toDouble());
            if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
                badValue(value, type, fieldName, std::isfinite(d));
            return QVariant::fromValue<qlonglong>(qlonglong(d));
        }
        if (isText) {
            bool ok = false;
            // Text must already be a whole number: "12" passes, "12.5" is refused and not rounded
            // as a double would be.
            const qlonglong n = value.toString().trimmed().toLongLong(&ok);
            if (!ok)
                badValue(value, type, fieldName);
            return QVariant::fromValue(n);
        }
        // badValue() does not return, so control cannot run on into the next case. The same holds
        // for the other cases that end with it.
        badValue(value, type, fieldName);
    case FieldType::Money:
        if (isMoney)
            return value;
        if (isNumericType(id))
            return QVariant::fromValue(Money::fromYuan(value.toLongLong()));
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // The last argument picks the message: a finite value over the bound is told as too
            // large, while infinity and NaN are told as not a number.
            if (!std::isfinite(d) || std::fabs(d) > 9.0e14)
                badValue(value, type, fieldName, std::isfinite(d));
            return QVariant::fromValue(Money::fromDouble(d));
        }
        if (isText) {
            const auto m = Money::parse(value.toString().trimmed());
            if (!m)
                badValue(value, type, fieldName);
            return QVariant::fromValue(*m);
        }
        badValue(value, type, fieldName);
    case FieldType::Float:
        if (isMoney)
            return value.value<Money>().toDouble();
        if (isNumericType(id) || id == QMetaType::Double || id == QMetaType::Float)
            return value.toDouble();
        if (isText) {
            bool ok = false;
            const double d = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                badValue(value, type, fieldName);
            return d;
        }
        badValue(value, type, fieldName);
    case FieldType::DateTime:
        if (id == QMetaType::QDateTime) {
            QDateTime dt = value.toDateTime();
            const QTime t = dt.time();
            // Dropping the milliseconds keeps a value in memory equal to its stored text:
            // 10:15:30.750 becomes 10:15:30.
            dt.setTime(QTime(t.hour(), t.minute(), t.second())); // whole seconds, as stored
            return dt;
        }
        if (id == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        if (isText) {
            const auto dt = parseDateTime(value.toString());
            if (!dt)
                badValue(value, type, fieldName);
            return *dt;
        }
        badValue(value, type, fieldName);
    case FieldType::Blob:
        if (id == QMetaType::QByteArray)
            return value;
        if (id == QMetaType::QString)
            return value.toString().toUtf8();
        badValue(value, type, fieldName);
    case FieldType::Boolean:
        if (id == QMetaType::Bool)
            return value;
        // Any integer other than zero is true, but text is accepted only as "true", "1", "false"
        // or "0", in any case, so "2" as text is refused.
        if (isNumericType(id))
            return value.toLongLong() != 0;
        if (isText) {
            const QString t = value.toString().trimmed().toLower();
            if (t == u"true" || t == u"1")
                return true;
            if (t == u"false" || t == u"0")
                return false;
        }
        badValue(value, type, fieldName);
    }
    badValue(value, type, fieldName);
}

// ---------------------------------------------------------------------------------------------
// Field

Field::Field(DataSet *dataSet, QString name, FieldType type, FieldKind kind, int size)
    : m_dataSet(dataSet), m_name(std::move(name)), m_type(type), m_kind(kind), m_size(size)
{
}

// Captions live in the dataset under the folded name, not in the field, so they can be set before
// the field exists.
QString Field::caption() const
{
    return m_dataSet->fieldCaption(m_name);
}

void Field::setCaption(const QString &caption)
{
    m_dataSet->setFieldCaption(m_name, caption);
}

QString Field::displayLabel() const
{
    const QString c = caption();
    return c.isEmpty() ? m_name : c;
}

// Reads the dataset's active row, so the same Field object gives another value when the cursor
// moves or a TempRow is in force.
QVariant Field::value() const
{
    return m_dataSet->cell(*this);
}

// The value before the edit in progress. During an insert there is none, so it is null. Under a
// TempRow the backup belongs to another row, so the current value is returned; so it is for
// calculated and lookup fields, which have no backup.
QVariant Field::oldValue() const
{
    if (m_kind == FieldKind::Data && m_dataSet->m_state == DataSetState::Edit && !m_dataSet->m_tempRow
        && m_slot < int(m_dataSet->m_editBackup.size()))
        return m_dataSet->m_editBackup[m_slot];
    if (m_kind == FieldKind::Data && m_dataSet->m_state == DataSetState::Insert && !m_dataSet->m_tempRow)
        return QVariant();
    return value();
}

// The value as loaded, before any cached change. Say a row was loaded with 5, posted to the cache
// as 7 and is now being edited to 9: value() gives 9, oldValue() 7 and storedValue() 5. An
// inserted row has nothing stored and gives null.
QVariant Field::storedValue() const
{
    const DataSet::Row *row = m_kind == FieldKind::Data ? m_dataSet->activeRow() : nullptr;
    if (!row)
        return value();
    if (row->status == UpdateStatus::Inserted
        || (m_dataSet->m_state == DataSetState::Insert && !m_dataSet->m_tempRow))
        return QVariant();
    if (row->status == UpdateStatus::Modified && m_slot < int(row->original().size()))
        return row->original()[m_slot];
    return oldValue();
}

// Plain text without display format or onGetText, with null as the empty text. Booleans give
// "True" and "False", which the Boolean conversion reads back, as it ignores case.
QString Field::asString() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QString();
    switch (m_type) {
    case FieldType::Money: return v.value<Money>().toDecimalText();
    case FieldType::DateTime: return dateTimeToSqlText(v.toDateTime());
    case FieldType::Float: return QString::number(v.toDouble(), 'g', 15);
    case FieldType::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Blob: return QString::fromUtf8(v.toByteArray());
    default: return v.toString();
    }
}

// Null reads as 0, so a caller that must tell null from zero has to look at value(). The other
// typed getters likewise turn null into an empty or zero value. A text that is not a number throws
// DataError.
qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    return convertToFieldType(FieldType::Integer, v, displayLabel()).toLongLong();
}

Money Field::asMoney() const
{
    const QVariant v = value();
    if (!v.isValid())
        return Money();
    // Goes through the common conversion, so a text or integer field can be read as money too, and
    // a failure names the field's label.
    return convertToFieldType(FieldType::Money, v, displayLabel()).value<Money>();
}

double Field::asDouble() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0.0;
    return convertToFieldType(FieldType::Float, v, displayLabel()).toDouble();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QDateTime();
    return convertToFieldType(FieldType::DateTime, v, displayLabel()).toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (!v.isValid())
        return QByteArray();
    return convertToFieldType(FieldType::Blob, v, displayLabel()).toByteArray();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (!v.isValid())
        return false;
    return convertToFieldType(FieldType::Boolean, v, displayLabel()).toBool();
}

// An onGetText handler decides alone. Otherwise the display format is applied where the type
// allows it, and the plain text is the fallback.
QString Field::displayText() const
{
    if (onGetText)
        return onGetText(*this);
    const QVariant v = value();
    if (!v.isValid())
        return QString();
    if (!m_displayFormat.isEmpty()) {
        switch (m_type) {
        case FieldType::Money:
        case FieldType::Integer:
        case FieldType::Float:
            // Integer and Float values pass through Money to reach the pattern formatter, so the
            // range limit of the Money conversion holds for them too.
            return MoneyFormat::pattern(asMoney(), m_displayFormat);
        case FieldType::DateTime:
            return formatDateTime(v.toDateTime(), m_displayFormat);
        case FieldType::Text:
            // A date kept in a text column still shows in a date format.
            if (const auto dt = parseDateTime(v.toString()))
                return formatDateTime(*dt, m_displayFormat);
            break;
        default:
            break;
        }
    }
    // A time of exactly midnight is taken as a date without a time and shown as the date alone.
    if (m_type == FieldType::DateTime) {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dateTimeToSqlText(dt);
    }
    if (m_type == FieldType::Blob)
        return QStringLiteral("(BLOB)");
    return asString();
}

// Leaves the display format out, so an editor starts from the plain value and not from its
// formatted look. An onGetText handler still takes precedence.
QString Field::editText() const
{
    if (onGetText)
        return onGetText(*this);
    return asString();
}

void Field::setValue(const QVariant &value)
{
    m_dataSet->setCell(*this, value);
}

// ---------------------------------------------------------------------------------------------
// DataSet helpers

struct DataSet::Snapshot
{
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::unique_ptr<Row>> deleted;
    int pos = -1;
};

// Makes a row the one the fields read, for calculations, filters and other rows' display.
class DataSet::TempRow
{
public:
    // The earlier temporary row is remembered and put back by the destructor, so these can nest: a
    // filter's row may be calculated while the filter runs. The destructor also restores it when
    // an exception passes.
    TempRow(const DataSet &ds, Row *row) : m_ds(ds), m_saved(ds.m_tempRow) { ds.m_tempRow = row; }
    ~TempRow() { m_ds.m_tempRow = m_saved; }

private:
    const DataSet &m_ds;
    Row *m_saved;
};

// Silent while controls are disabled; enableControls() makes up for that with one reset.
template <typename F> void DataSet::notify(F f)
{
    if (m_disabled > 0)
        return;
    // A copy is walked, since an observer may add or remove observers while it is being told.
    const auto observers = m_observers;
    for (DataSetObserver *o : observers)
        f(o);
}

DataSet::DataSet()
{
    registerMoneyConversions();
}

DataSet::~DataSet()
{
    // Each observer leaves the list before it is told, so one freed meanwhile (a model its
    // grid drops) is never told twice, and one that removes itself finds the list intact.
    while (!m_observers.empty()) {
        DataSetObserver *observer = m_observers.back();
        m_observers.pop_back();
        observer->dataSetDestroyed();
    }
}

// Guards the operations that need an open dataset and throws DataError otherwise.
void DataSet::checkActive() const
{
    if (!isActive())
        throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::fire(const Event &event)
{
    if (event)
        event(*this);
}

// A real change of state also clears m_modified, so a new edit starts unmodified. Observers hear
// of it before the onStateChange handler. Setting the state already held does nothing and leaves
// m_modified as it is.
void DataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_modified = false;
    notify([&](DataSetObserver *o) { o->stateChanged(state); });
    fire(onStateChange);
}

// The row that fields read and write: the temporary row if there is one, else the row at the
// cursor, else null for an empty or closed dataset.
DataSet::Row *DataSet::activeRow() const
{
    if (m_tempRow)
        return m_tempRow;
    if (m_pos >= 0 && m_pos < int(m_view.size()))
        return m_view[m_pos];
    return nullptr;
}

// Gives an empty list when the row has no change record, so callers test for empty or check the
// size before they index it.
const std::vector<QVariant> &DataSet::Row::original() const
{
    static const std::vector<QVariant> none;
    return changes.get() ? changes.get()->original : none;
}

// False both for a slot out of range and for a row without a change record.
bool DataSet::Row::assigned(int slot) const
{
    const RowChanges *c = changes.get();
    return c && slot >= 0 && slot < int(c->assigned.size()) && c->assigned[size_t(slot)];
}

// Fills the dataset with rows made in memory instead of read. The columns are set first, and each
// row must bring exactly one value per column in the same order, or DataError is thrown.
void DataSet::setComputedRows(const std::vector<ColumnSpec> &columns, std::vector<std::vector<QVariant>> rows)
{
    setDataColumns(columns);
    m_rows.reserve(rows.size());
    for (std::vector<QVariant> &values : rows) {
        if (values.size() != columns.size())
            throw DataError(QStringLiteral("A computed row has %1 values for %2 fields").arg(values.size()).arg(columns.size()));
        auto row = std::make_unique<Row>();
        row->values = std::move(values);
        row->calc.resize(m_calcCount);
        m_rows.push_back(std::move(row));
    }
}

// The resized vectors hold invalid variants, which is how null is represented here. The caller
// places the row in m_rows and m_view.
std::unique_ptr<DataSet::Row> DataSet::newRow() const
{
    auto row = std::make_unique<Row>();
    row->values.resize(m_dataFields.size());
    row->calc.resize(m_calcCount);
    return row;
}

// Two nulls are the same, and a null differs from any value. Values of different types differ even
// when they look equal, such as the integer 1 and the double 1.0.
bool DataSet::sameValue(const QVariant &a, const QVariant &b) const
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<Money>())
        return a.value<Money>() == b.value<Money>();
    return a == b;
}

// To be called after a change to rows or view. The raised version makes lookupValue() drop its
// indexes, and for a dataset that feeds lookups the raised epoch makes rows elsewhere recalculate.
void DataSet::touchData() const
{
    ++m_dataVersion;
    if (m_lookupSource)
        ++s_lookupEpoch;
}

// Calculates only when needed: the row was marked stale or, with lookup fields, some lookup source
// changed since. While a calculation runs it does nothing, so a handler that reads calculated
// fields does not start another one.
void DataSet::ensureCalculated(Row *row) const
{
    if (!row || m_calculating || m_calcCount == 0)
        return;
    if (!row->calcValid || (m_hasLookups && row->calcEpoch != s_lookupEpoch))
        calculate(row);
}

// Fills the lookup fields first and then runs onCalcFields, so the handler can use looked-up
// values. The row becomes the active one, and the state becomes CalcFields, in which setCell()
// accepts calculated fields but refuses data fields.
void DataSet::calculate(Row *row) const
{
    auto *self = const_cast<DataSet *>(this);
    TempRow temp(*this, row);
    m_calculating = true;
    // Kept apart from m_state so that Restore can put it back on each way out, including an
    // exception from a lookup or the handler.
    m_stateBeforeCalc = m_state;
    self->m_state = DataSetState::CalcFields;
    struct Restore
    {
        const DataSet *ds;
        ~Restore()
        {
            const_cast<DataSet *>(ds)->m_state = ds->m_stateBeforeCalc;
            ds->m_calculating = false;
        }
    } restore{this};
    // Starts from nulls, so a field the handler leaves alone shows nothing from the previous
    // calculation.
    std::fill(row->calc.begin(), row->calc.end(), QVariant());
    for (const auto &f : m_fields) {
        if (f->m_kind != FieldKind::Lookup || !f->m_lookup.lookup)
            continue;
        const Field *key = findField(f->m_lookup.keyField);
        // A missing key field, a key that is not a data field, a null key or a closed lookup
        // dataset leaves the field null without an error.
        if (!key || key->m_kind != FieldKind::Data || !row->values[key->m_slot].isValid())
            continue;
        const DataSet *lookup = f->m_lookup.lookup;
        if (!lookup->isActive())
            continue;
        row->calc[f->m_slot] = convertToFieldType(
            f->m_type,
            lookup->lookupValue(f->m_lookup.lookupKeyField, row->values[key->m_slot],
                                f->m_lookup.resultField),
            f->displayLabel());
    }
    row->calcValid = true;
    // Taken after the lookups, because a lookup may read further rows of its source and thereby
    // raise the epoch.
    row->calcEpoch = s_lookupEpoch;
    if (onCalcFields)
        onCalcFields(*self);
}

// Data fields index the row's values and the other kinds its calc list; the two slot numberings
// are separate. Reading a calculated field may trigger the calculation.
const QVariant &DataSet::cell(const Field &field) const
{
    Row *row = activeRow();
    if (!row)
        return nullValue();
    if (field.m_kind == FieldKind::Data)
        return row->values[field.m_slot];
    ensureCalculated(row);
    return row->calc[field.m_slot];
}

// Writes one field of the active row. Data fields can be set only in Edit or Insert; calculated
// ones also while they are being calculated, when even a read-only one may be filled.
void DataSet::setCell(Field &field, const QVariant &value)
{
    const bool calcField = field.m_kind != FieldKind::Data;
    const bool writable = m_state == DataSetState::Edit || m_state == DataSetState::Insert
                          || (calcField && m_state == DataSetState::CalcFields);
    if (!writable)
        throw DataError(QStringLiteral("Dataset not in edit or insert mode"));
    if (field.m_readOnly && !(calcField && m_state == DataSetState::CalcFields))
        throw DataError(QStringLiteral("Field '%1' cannot be modified").arg(field.m_name));
    Row *row = activeRow();
    if (!row)
        throw DataError(QStringLiteral("Dataset not in edit or insert mode"));

    QVariant v = convertToFieldType(field.m_type, value, field.displayLabel());
    // Text longer than the field's size is cut without an error: with size 4, "abcdef" is kept as
    // "abcd". Size 0 means no limit.
    if (field.m_type == FieldType::Text && field.m_size > 0 && v.toString().size() > field.m_size)
        v = v.toString().left(field.m_size);

    if (calcField) {
        row->calc[field.m_slot] = v;
        // During a calculation no observer is told for each field; the change that caused the
        // calculation tells them once.
        if (m_state != DataSetState::CalcFields)
            notifyRowChanged(row);
        return;
    }
    row->values[field.m_slot] = v;
    // Remembers which fields of a new row were set at all, so that a field set to null can be told
    // from one left alone.
    if (row->status == UpdateStatus::Inserted || m_state == DataSetState::Insert) {
        std::vector<bool> &assigned = row->changes.make().assigned;
        if (assigned.size() != m_dataFields.size())
            assigned.resize(m_dataFields.size(), false);
        assigned[field.m_slot] = true;
    }
    m_modified = true;
    touchData();
    row->calcValid = false;
    // Calculated fields follow each keystroke's worth of change at once, so observers told below
    // already see the new results. Under a TempRow the row is just left stale.
    if (m_calcCount > 0 && !m_tempRow)
        calculate(row);
    notifyRowChanged(row);
}

// Searches for the row only when somebody listens. A row the filter hides has no position and is
// not told.
void DataSet::notifyRowChanged(Row *row)
{
    if (m_disabled > 0 || m_observers.empty())
        return;
    const int pos = viewIndexOf(row);
    if (pos >= 0)
        notify([&](DataSetObserver *o) { o->rowChanged(pos); });
}

int DataSet::viewIndexOf(const Row *row) const
{
    // The row asked for is usually the one at the cursor, so that is checked before the linear
    // search.
    if (m_pos >= 0 && m_pos < int(m_view.size()) && m_view[m_pos] == row)
        return m_pos;
    const auto it = std::find(m_view.begin(), m_view.end(), row);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// A place in m_rows, which holds filtered-out rows too, so it can differ from the place in m_view.
int DataSet::storageIndexOf(const Row *row) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == row)
            return int(i);
    return -1;
}

bool DataSet::rowPasses(Row *row) const
{
    if (!m_filter)
        return true;
    // The filter gets the dataset, not the row, so its field reads must be directed to the row
    // under test.
    TempRow temp(*this, row);
    return m_filter(*this);
}

// Collects pointers to the rows that pass the filter, in storage order. m_pos is not adjusted, so
// the caller has to set it afterwards.
void DataSet::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (const auto &r : m_rows)
        if (rowPasses(r.get()))
            m_view.push_back(r.get());
    touchData();
}

// ---------------------------------------------------------------------------------------------
// Fields

Field *DataSet::findField(QStringView name) const
{
    // Grids and reports ask by the name as the field spells it, for every cell: that is found
    // without folding the name.
    for (Field *f : m_fieldList)
        if (QStringView(f->m_name) == name)
            return f;
    return m_byName.value(foldName(name), nullptr);
}

// The throwing form of findField(), for names that must exist.
Field &DataSet::fieldByName(QStringView name) const
{
    if (Field *f = findField(name))
        return *f;
    throw DataError(QStringLiteral("Field '%1' not found").arg(name.toString()));
}

// The type set by setFieldType() for this column, or nullopt when none was set.
std::optional<FieldType> DataSet::typeOverride(const QString &name) const
{
    if (m_typeOverrides.isEmpty())
        return std::nullopt;
    const auto it = m_typeOverrides.constFind(foldName(name));
    if (it == m_typeOverrides.constEnd())
        return std::nullopt;
    return *it;
}

void DataSet::setFieldCaption(const QString &name, const QString &caption)
{
    // An empty caption removes the entry, after which displayLabel() falls back to the field's
    // name.
    if (caption.isEmpty())
        m_captions.remove(foldName(name));
    else
        m_captions.insert(foldName(name), caption);
}

void DataSet::setFieldCaptions(const QList<std::pair<QString, QString>> &captions)
{
    for (const auto &[name, caption] : captions)
        setFieldCaption(name, caption);
}

QString DataSet::fieldCaption(QStringView name) const
{
    return m_captions.value(foldName(name));
}

void DataSet::setFieldType(const QString &name, FieldType type)
{
    // Remembered by name even when no such field exists yet, so typeOverride() can supply it
    // later.
    m_typeOverrides.insert(foldName(name), type);
    Field *f = findField(name);
    if (!f || f->m_kind != FieldKind::Data || f->m_type == type)
        return;
    // Convert every stored value first, so a value that does not fit changes nothing.
    std::vector<QVariant> converted;
    // Deleted rows are included, because cancelUpdates() may bring them back and their values must
    // then match the field's type.
    std::vector<Row *> all;
    for (auto &r : m_rows)
        all.push_back(r.get());
    for (auto &r : m_deleted)
        all.push_back(r.get());
    for (Row *r : all)
        converted.push_back(convertToFieldType(type, r->values[f->m_slot], f->displayLabel()));
    for (size_t i = 0; i < all.size(); ++i) {
        all[i]->values[f->m_slot] = converted[i];
        if (!all[i]->original().empty()) {
            // The loaded values of changed rows are converted as well, so a comparison with the
            // current value does not fail on the type alone.
            QVariant &before = all[i]->changes.make().original[f->m_slot];
            before = convertToFieldType(type, before, f->displayLabel());
        }
    }
    f->m_type = type;
    touchData();
}

// Refused on an open dataset, since the rows already loaded have their calc lists sized for the
// earlier count. The slot is the field's index in that list.
Field &DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    if (isActive())
        throw DataError(QStringLiteral("Cannot add field '%1' to an open dataset").arg(name));
    if (findField(name))
        throw DataError(QStringLiteral("Duplicate field name '%1'").arg(name));
    auto f = std::unique_ptr<Field>(new Field(this, name, type, FieldKind::Calculated, size));
    f->m_slot = m_calcCount++;
    Field &ref = *f;
    m_byName.insert(foldName(name), f.get());
    m_fieldList.append(f.get());
    m_fields.push_back(std::move(f));
    return ref;
}

// Built as a calculated field and then turned into a lookup. When keyField holds a value, the
// lookup dataset's row whose lookupKeyField equals it supplies resultField.
Field &DataSet::addLookupField(const QString &name, const QString &keyField, DataSet *lookup,
                               const QString &lookupKeyField, const QString &resultField)
{
    Field &f = addCalculatedField(name, FieldType::Text, 0);
    f.m_kind = FieldKind::Lookup;
    f.m_lookup = {keyField, lookup, lookupKeyField, resultField};
    m_hasLookups = true;
    if (lookup) {
        // Marks the source so that touchData() on it makes the looked-up values here stale.
        lookup->m_lookupSource = true;
        // The type can be copied only if the source already has its fields; otherwise it stays
        // Text and results are converted to text.
        if (Field *r = lookup->findField(resultField))
            f.m_type = r->dataType();
    }
    return f;
}

// Makes the data fields match the given columns, whose order becomes the slot order in each row's
// values. Calculated and lookup fields are kept and listed after the data fields.
void DataSet::setDataColumns(const std::vector<ColumnSpec> &columns)
{
    // Opened again on the same columns: the fields stay as they are, with the types given now.
    if (columns.size() == m_dataFields.size()
        && std::equal(columns.begin(), columns.end(), m_dataFields.begin(),
                      [](const ColumnSpec &c, const Field *f) { return c.name == f->m_name; })) {
        for (size_t i = 0; i < columns.size(); ++i) {
            m_dataFields[i]->m_type = columns[i].type;
            // A size of 0 says nothing about the size, so the one known from before stays.
            if (columns[i].size > 0)
                m_dataFields[i]->m_size = columns[i].size;
        }
        return;
    }
    // Data fields of the same name keep their object (windows hold references to them);
    // the others retire but stay alive.
    QHash<QString, Field *> old;
    for (Field *f : m_dataFields)
        old.insert(foldName(f->m_name), f);
    std::vector<std::unique_ptr<Field>> calcs;
    std::vector<std::unique_ptr<Field>> datas;
    for (auto &f : m_fields) {
        if (f->m_kind == FieldKind::Data)
            datas.push_back(std::move(f));
        else
            calcs.push_back(std::move(f));
    }
    m_fields.clear();
    m_dataFields.clear();
    m_byName.clear();
    m_fieldList.clear();
    QHash<QString, bool> seen;
    for (const ColumnSpec &c : columns) {
        const QString key = foldName(c.name);
        // A data column may repeat neither another column nor a calculated field, compared without
        // regard to case.
        if (seen.contains(key) || std::any_of(calcs.begin(), calcs.end(), [&](const auto &f) {
                return foldName(f->m_name) == key;
            }))
            throw DataError(QStringLiteral("Duplicate field name '%1'").arg(c.name));
        seen.insert(key, true);
        std::unique_ptr<Field> field;
        for (auto &d : datas) {
            if (d && foldName(d->m_name) == key) {
                field = std::move(d);
                break;
            }
        }
        if (!field)
            field.reset(new Field(this, c.name, c.type, FieldKind::Data, c.size));
        field->m_type = c.type;
        if (c.size > 0)
            field->m_size = c.size;
        field->m_slot = int(m_dataFields.size());
        m_dataFields.push_back(field.get());
        m_fields.push_back(std::move(field));
    }
    // What is left in datas has no column any more. m_retired keeps those objects alive for
    // holders of references, but lookups by name no longer find them.
    for (auto &d : datas)
        if (d)
            m_retired.push_back(std::move(d));
    // Appended after the data fields, and m_byName and m_fieldList are then rebuilt from the final
    // order.
    for (auto &c : calcs)
        m_fields.push_back(std::move(c));
    for (auto &f : m_fields) {
        m_byName.insert(foldName(f->m_name), f.get());
        m_fieldList.append(f.get());
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void DataSet::open()
{
    if (isActive())
        return;
    // From here the observers expect a dataSetReset(), which is why the failure path below sends
    // it too before it rethrows.
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    try {
        m_rows.clear();
        m_deleted.clear();
        m_moreRows = false;
        m_nextOrder = 0;
        doOpen();
        // Needed before the view is built, since a filter may read calculated fields and those
        // need their slots.
        prepareLoadedRows(0);
        rebuildView();
        ensureRows(1); // the first visible row, past rows a filter hides
    } catch (...) {
        m_rows.clear();
        m_view.clear();
        m_pos = -1;
        // m_moreRows still set means a read is open, and it has to be ended here because close()
        // does nothing on a dataset that never became active.
        if (m_moreRows) {
            m_moreRows = false;
            doClose();
        }
        notify([](DataSetObserver *o) { o->dataSetReset(); });
        throw;
    }
    m_pos = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    // The dataset counts as active from this point, with cursor and flags already in place for the
    // handlers that run next.
    setState(DataSetState::Browse);
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    fire(afterOpen);
    if (!m_view.empty())
        fire(afterScroll);
}

// Ends without posting: an edit still open after beforeClose has run is dropped together with the
// cached changes. Closing a closed dataset does nothing.
void DataSet::close()
{
    if (!isActive())
        return;
    fire(beforeClose);
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    doClose();
    m_moreRows = false;
    m_rows.clear();
    m_deleted.clear();
    m_view.clear();
    m_editBackup.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    // Makes rows elsewhere that looked up values here stale.
    touchData();
    setState(DataSetState::Inactive);
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    fire(afterClose);
}

// ---------------------------------------------------------------------------------------------
// Rows read on demand

void DataSet::setFetchOnDemand(bool onDemand, int blockRows)
{
    m_fetchOnDemand = onDemand;
    m_fetchBlock = std::max(blockRows, 1);
    if (!onDemand)
        fetchAll();
}

// Gives rows from the index on their place number and brings their lists to the field counts. The
// numbers continue over later blocks, and cancelUpdates() sorts by them to put deleted rows back.
void DataSet::prepareLoadedRows(size_t from)
{
    for (size_t i = from; i < m_rows.size(); ++i) {
        Row &r = *m_rows[i];
        r.order = m_nextOrder++;
        r.values.resize(m_dataFields.size());
        r.calc.assign(m_calcCount, QVariant());
        r.calcValid = false;
    }
}

// Reads one more block and appends its visible rows to the view. True means progress was made,
// even if the filter hid every new row; false means there was nothing more or a fetch is already
// running.
bool DataSet::fetchRows(int count) const
{
    if (!m_moreRows || m_fetching)
        return false;
    // One read at a time: observers told of the rows may ask for more (a view does).
    struct Guard
    {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_fetching};
    m_fetching = true;
    auto *self = const_cast<DataSet *>(this);
    const size_t before = m_rows.size();
    bool more = false;
    try {
        more = self->doFetch(count);
    } catch (...) {
        // A read that failed is over; the rows of its last block go with it.
        self->m_moreRows = false;
        self->m_rows.resize(before);
        throw;
    }
    self->m_moreRows = more;
    self->prepareLoadedRows(before);
    std::vector<Row *> visible;
    visible.reserve(m_rows.size() - before);
    for (size_t i = before; i < m_rows.size(); ++i)
        if (rowPasses(m_rows[i].get()))
            visible.push_back(m_rows[i].get());
    if (visible.empty())
        return m_rows.size() > before;
    // With 40 rows in view and a block of which 30 pass the filter, the observers are told of
    // positions 40 to 69. Both ends are inclusive.
    const int first = int(m_view.size());
    const int last = first + int(visible.size()) - 1;
    // Told only while open and outside a reset, which tells everything at its end.
    const bool tell = isActive() && !m_inReset;
    if (tell)
        self->notify([&](DataSetObserver *o) { o->rowsAboutToBeAppended(first, last); });
    self->m_view.insert(self->m_view.end(), visible.begin(), visible.end());
    touchData();
    if (tell)
        self->notify([&](DataSetObserver *o) { o->rowsAppended(first, last); });
    return true;
}

// Brings the view to at least count rows if there are that many, and tells whether it got there.
// It loops because a filter may hide a whole block.
bool DataSet::ensureRows(int count) const
{
    while (int(m_view.size()) < count && m_moreRows && !m_fetching)
        fetchRows(std::max(m_fetchBlock, count - int(m_view.size())));
    return int(m_view.size()) >= count;
}

// For use between dataSetAboutToReset() and dataSetReset(). The flag keeps fetchRows() from
// announcing appended rows inside the reset, and a failing read ends the reset before the error
// goes on.
void DataSet::firstRowInReset()
{
    m_inReset = true;
    try {
        ensureRows(1);
    } catch (...) {
        m_inReset = false;
        notify([](DataSetObserver *o) { o->dataSetReset(); });
        throw;
    }
    m_inReset = false;
}

void DataSet::fetchMore()
{
    fetchRows(m_fetchBlock);
}

// Does nothing when a fetch is already under way, so an observer that calls it during the fetch
// gets no full view.
void DataSet::fetchAll()
{
    while (m_moreRows && !m_fetching)
        fetchRows(INT_MAX);
}

// Called to give up the open read. With an edit or cached changes the rows in memory must stay, so
// the rest is read instead; otherwise doReleaseRead() decides how to let go.
void DataSet::releaseRead()
{
    if (!m_moreRows || m_fetching)
        return;
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert || hasPendingUpdates())
        fetchAll();
    else
        doReleaseRead();
}

// Has to read every remaining row first, which can be costly on a large table. Rows hidden by the
// filter are not counted.
int DataSet::recordCount() const
{
    const_cast<DataSet *>(this)->fetchAll();
    return int(m_view.size());
}

// ---------------------------------------------------------------------------------------------
// Cursor

void DataSet::moveTo(int pos, bool scrollEvent)
{
    const int old = m_pos;
    m_pos = pos;
    // A row is calculated afresh when the cursor arrives on it.
    if (Row *row = activeRow())
        row->calcValid = false;
    if (old != m_pos)
        notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    if (scrollEvent)
        fire(afterScroll);
}

// Like the other cursor moves, it first posts a modified edit or cancels an untouched one, and an
// error from that post stops the move.
void DataSet::first()
{
    checkActive();
    checkBrowseMode();
    ensureRows(1);
    const int target = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    moveTo(target, true);
}

void DataSet::last()
{
    checkActive();
    checkBrowseMode();
    // The last row is known only when all have been read.
    fetchAll();
    const int target = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    moveTo(target, true);
}

// Moves by the distance and returns how far the cursor really went. With 6 rows and the cursor at
// index 3, a distance of 5 aims at 8, stops at 5, sets m_eof and returns 2.
int DataSet::moveBy(int distance)
{
    checkActive();
    checkBrowseMode();
    // Once a flag is set, a further move that way does nothing. Landing exactly on the last row
    // leaves m_eof unset; only the step beyond it sets the flag, which is what ends a loop over
    // the rows.
    if (distance == 0 || (distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    // Computed in 64 bits, as the sum could pass the int range, and then capped.
    if (distance > 0)
        ensureRows(int(std::min<qint64>(qint64(m_pos) + distance + 1, INT_MAX)));
    m_bof = m_eof = false;
    const int count = int(m_view.size());
    int target = m_pos + distance;
    if (target >= count) {
        target = count - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = count > 0 ? 0 : -1;
        m_bof = true;
    }
    if (count == 0)
        m_bof = m_eof = true;
    const int moved = target - m_pos;
    moveTo(target, true);
    return moved;
}

// Record numbers start at 1 while positions start at 0. A number out of range goes to the nearest
// row: 9 among 6 rows gives index 5.
void DataSet::setRecNo(int recNo)
{
    checkActive();
    checkBrowseMode();
    if (!ensureRows(std::max(recNo, 1)) && m_view.empty())
        return;
    const int target = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    if (target == m_pos)
        return;
    m_bof = m_eof = false;
    moveTo(target, true);
}

// Turns a value into a text by which equal values of one field compare equal. Null gives the empty
// text, whereas an empty string gives "v", so the two stay apart.
QString DataSet::valueKey(const Field &field, const QVariant &v) const
{
    if (!v.isValid())
        return QString();
    switch (field.m_type) {
    case FieldType::Money: return QStringLiteral("m") + QString::number(v.value<Money>().units());
    case FieldType::DateTime: return QStringLiteral("d") + dateTimeToSqlText(v.toDateTime());
    case FieldType::Blob: return QStringLiteral("x") + QString::fromLatin1(v.toByteArray().toBase64());
    // Seventeen digits tell any two different doubles apart.
    case FieldType::Float: return QStringLiteral("f") + QString::number(v.toDouble(), 'g', 17);
    default: return QStringLiteral("v") + v.toString();
    }
}

// Gives calculated fields numbers far from the data slots, since both numberings start at 0 and
// share m_index.
int DataSet::keyIndexOf(const Field &field) const
{
    return field.m_kind == FieldKind::Data ? field.m_slot : 100000 + field.m_slot;
}

// Moves the cursor to the first visible row with the value and returns true. If none matches, or
// the value is null or does not fit the field, it returns false and leaves the cursor where it is.
bool DataSet::locate(QStringView fieldName, const QVariant &value)
{
    checkActive();
    checkBrowseMode();
    const Field &field = fieldByName(fieldName);
    QVariant wanted;
    try {
        wanted = convertToFieldType(field.m_type, value, field.m_name);
    } catch (const DataError &) {
        return false;
    }
    if (!wanted.isValid())
        return false;
    const QString key = valueKey(field, wanted);
    // Rows are fetched as the search reaches them, so a match near the top does not read the whole
    // table.
    for (int i = 0; ensureRows(i + 1); ++i) {
        TempRow temp(*this, m_view[i]);
        if (valueKey(field, cell(field)) == key) {
            m_bof = m_eof = false;
            moveTo(i, true);
            return true;
        }
    }
    return false;
}

// Finds the first visible row with the key and returns its result field without moving the cursor.
// A closed dataset, a null or unfitting key and a missing row give null; an unknown field name
// throws.
QVariant DataSet::lookupValue(QStringView keyFieldName, const QVariant &keyValue,
                              QStringView resultFieldName) const
{
    if (!isActive())
        return QVariant();
    const Field *keyField = findField(keyFieldName);
    const Field *resultField = findField(resultFieldName);
    if (!keyField || !resultField)
        throw DataError(QStringLiteral("Field '%1' not found")
                            .arg((keyField ? resultFieldName : keyFieldName).toString()));
    QVariant wanted;
    try {
        wanted = convertToFieldType(keyField->m_type, keyValue, keyField->m_name);
    } catch (const DataError &) {
        return QVariant();
    }
    if (!wanted.isValid())
        return QVariant();
    // The index must cover every row, and this comes before the version check because fetching
    // raises the version.
    const_cast<DataSet *>(this)->fetchAll();
    if (m_indexVersion != m_dataVersion) {
        m_index.clear();
        m_indexVersion = m_dataVersion;
    }
    auto it = m_index.find(keyIndexOf(*keyField));
    if (it == m_index.end()) {
        QHash<QString, int> index;
        index.reserve(int(m_view.size()));
        // Runs backwards because insert() replaces an earlier entry: with the same key at rows 2
        // and 5, row 2 is stored last and wins.
        for (int i = int(m_view.size()) - 1; i >= 0; --i) {
            TempRow temp(*this, m_view[i]);
            index.insert(valueKey(*keyField, cell(*keyField)), i);
        }
        it = m_index.insert(keyIndexOf(*keyField), index);
    }
    const auto hit = it->constFind(valueKey(*keyField, wanted));
    if (hit == it->constEnd())
        return QVariant();
    // The result may be a calculated field, so the row found is made active while it is read.
    TempRow temp(*this, m_view[*hit]);
    return cell(*resultField);
}

// Installs the filter and, on an open dataset, rebuilds the view. The cursor stays on its row if
// that still passes and otherwise goes to the first one. An empty function shows all rows.
void DataSet::setFilter(std::function<bool(const DataSet &)> filter)
{
    if (isActive())
        checkBrowseMode();
    m_filter = std::move(filter);
    if (!isActive())
        return;
    // Stays valid over the rebuild, since only the view changes while m_rows keeps owning the
    // rows.
    Row *current = activeRow();
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    rebuildView();
    firstRowInReset();
    const int pos = viewIndexOf(current);
    m_pos = pos >= 0 ? pos : (m_view.empty() ? -1 : 0);
    m_bof = m_pos <= 0;
    m_eof = m_view.empty();
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    fire(afterScroll);
}

// Reads a row away from the cursor, fetching up to it if needed; a position outside the rows gives
// null. No event fires for the cursor, as it does not move.
QVariant DataSet::valueAt(int pos, const Field &field) const
{
    if (pos < 0 || !ensureRows(pos + 1))
        return QVariant();
    TempRow temp(*this, m_view[pos]);
    return field.value();
}

QString DataSet::displayTextAt(int pos, const Field &field) const
{
    if (pos < 0 || !ensureRows(pos + 1))
        return QString();
    TempRow temp(*this, m_view[pos]);
    return field.displayText();
}

QString DataSet::editTextAt(int pos, const Field &field) const
{
    if (pos < 0 || !ensureRows(pos + 1))
        return QString();
    TempRow temp(*this, m_view[pos]);
    return field.editText();
}

// ---------------------------------------------------------------------------------------------
// Editing

UpdateStatus DataSet::updateStatus() const
{
    const Row *row = activeRow();
    return row ? row->status : UpdateStatus::Unmodified;
}

// Ends an edit in progress before an operation that needs a settled row: a modified one is posted,
// an untouched one is cancelled. post() may throw, and then the caller's operation does not take
// place.
void DataSet::checkBrowseMode()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        if (m_modified)
            post();
        else
            cancel();
    }
}

void DataSet::append()
{
    doInsert(true);
}

void DataSet::insert()
{
    doInsert(false);
}

// Adds an empty row to storage and view, moves the cursor to it and enters Insert. append() puts
// it at the end, insert() before the current row.
void DataSet::doInsert(bool atEnd)
{
    checkActive();
    checkBrowseMode();
    if (m_readOnly)
        throw DataError(QStringLiteral("Cannot modify a read-only dataset"));
    if (atEnd)
        fetchAll(); // the new row goes after every row
    fire(beforeInsert);
    auto row = newRow();
    row->changes.make().assigned.assign(m_dataFields.size(), false);
    Row *raw = row.get();
    int viewPos;
    int storePos;
    if (atEnd || m_pos < 0) {
        viewPos = atEnd ? int(m_view.size()) : 0;
        // The view may hide rows, so the place in storage is found through the row that will
        // follow the new one, not from the view's index.
        storePos = atEnd ? int(m_rows.size()) : (m_view.empty() ? 0 : storageIndexOf(m_view[0]));
    } else {
        viewPos = m_pos;
        storePos = storageIndexOf(m_view[m_pos]);
    }
    // cancel() uses it to return the cursor to where it was.
    m_posBeforeInsert = m_pos;
    notify([&](DataSetObserver *o) { o->rowAboutToBeInserted(viewPos); });
    m_rows.insert(m_rows.begin() + storePos, std::move(row));
    m_view.insert(m_view.begin() + viewPos, raw);
    touchData();
    m_pos = viewPos;
    m_bof = m_eof = false;
    notify([&](DataSetObserver *o) { o->rowInserted(viewPos); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    setState(DataSetState::Insert);
    if (m_calcCount > 0)
        calculate(raw);
    fire(onNewRecord);
    // Defaults filled in by onNewRecord do not count as changes, so a new row nobody touched is
    // cancelled and not posted when the cursor leaves it.
    m_modified = false;
    fire(afterInsert);
    fire(afterScroll);
}

// Starts editing the current row; on an empty dataset it starts an insert instead. Already editing
// or inserting, it does nothing.
void DataSet::edit()
{
    checkActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (!ensureRows(1)) {
        insert();
        return;
    }
    checkBrowseMode();
    if (m_readOnly)
        throw DataError(QStringLiteral("Cannot modify a read-only dataset"));
    fire(beforeEdit);
    // The copy serves cancel(), which puts it back, post(), which hands it to writeUpdate() as the
    // values before the edit, and oldValue().
    m_editBackup = activeRow()->values;
    setState(DataSetState::Edit);
    fire(afterEdit);
}

// Writes the row, or only records the change when updates are cached, and returns to Browse. Until
// the write succeeds the dataset stays in Edit or Insert with the values entered, so the user can
// correct them.
void DataSet::post()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    fire(beforePost);
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return; // the handler cancelled or posted itself
    Row *row = activeRow();
    const bool inserting = m_state == DataSetState::Insert;
    // Runs again only when onPostError asks for a retry.
    for (;;) {
        try {
            if (!m_cached) {
                if (inserting)
                    writeInsert(*row);
                else
                    writeUpdate(*row, m_editBackup);
            }
            break;
        } catch (const AbortError &) {
            throw;
        } catch (const AppError &error) {
            // Without a handler, or if it leaves the action alone, the original error goes on to
            // the caller. Abort replaces it by an AbortError, and an AbortError from the write
            // itself bypasses the handler.
            PostErrorAction action = PostErrorAction::Fail;
            if (onPostError)
                onPostError(*this, error, action);
            if (action == PostErrorAction::Retry)
                continue;
            if (action == PostErrorAction::Abort)
                throw AbortError();
            throw;
        }
    }
    if (m_cached) {
        if (inserting) {
            row->status = UpdateStatus::Inserted;
            row->changes.make().changeSeq = ++m_changeSeq;
        } else if (row->status == UpdateStatus::Unmodified) {
            // Only the first change of a loaded row is recorded. A second edit keeps the original
            // from before the first, so a value going from 5 to 7 to 9 still has 5 as its
            // original. An inserted row that is edited again stays Inserted.
            row->status = UpdateStatus::Modified;
            RowChanges &changes = row->changes.make();
            changes.original = m_editBackup;
            changes.changeSeq = ++m_changeSeq;
        }
    } else if (row->changes.get()) {
        // Written at once: the fields set since the insert are no longer needed.
        if (row->original().empty() && row->changeSeq() == 0)
            row->changes.reset();
        else
            row->changes.make().assigned.clear();
    }
    m_editBackup.clear();
    touchData();
    row->calcValid = false;
    setState(DataSetState::Browse);
    // The filter is applied only now, so a row does not vanish while it is being typed into. One
    // that no longer passes leaves the view but stays in m_rows.
    if (!rowPasses(row)) {
        const int pos = viewIndexOf(row);
        notify([&](DataSetObserver *o) { o->rowAboutToBeRemoved(pos); });
        m_view.erase(m_view.begin() + pos);
        notify([&](DataSetObserver *o) { o->rowRemoved(pos); });
        // Fetches the row that should move up into the gap. If there is none, the cursor goes to
        // the row before: after removing index 4 of 5 it stands at 3.
        ensureRows(pos + 1);
        m_pos = std::min(pos, int(m_view.size()) - 1);
        notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    } else {
        notifyRowChanged(row);
    }
    fire(afterPost);
}

// Removes the row being inserted from the view and then from m_rows, which frees it. The caller
// must set m_pos afterwards.
void DataSet::dropInsertedRow()
{
    Row *row = activeRow();
    const int pos = m_pos;
    notify([&](DataSetObserver *o) { o->rowAboutToBeRemoved(pos); });
    m_view.erase(m_view.begin() + pos);
    m_rows.erase(m_rows.begin() + storageIndexOf(row));
    touchData();
    notify([&](DataSetObserver *o) { o->rowRemoved(pos); });
}

// Drops an inserted row or restores an edited one from the backup. It does nothing outside Edit
// and Insert.
void DataSet::cancel()
{
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    const bool inserting = m_state == DataSetState::Insert;
    if (inserting) {
        dropInsertedRow();
        // Brought into the range of the remaining rows, because the view may have changed since
        // the insert began.
        int back = m_posBeforeInsert;
        if (back >= int(m_view.size()))
            back = int(m_view.size()) - 1;
        m_pos = m_view.empty() ? -1 : std::max(back, 0);
        m_bof = m_eof = m_view.empty();
        notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    } else {
        Row *row = activeRow();
        row->values = m_editBackup;
        row->calcValid = false;
        touchData();
        notifyRowChanged(row);
    }
    m_editBackup.clear();
    setState(DataSetState::Browse);
    fire(afterCancel);
    if (inserting)
        fire(afterScroll);
}

// Deletes the current row, at once or into the cache. During an insert, deleting just means
// cancelling it.
void DataSet::remove()
{
    checkActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        throw DataError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (m_readOnly)
        throw DataError(QStringLiteral("Cannot modify a read-only dataset"));
    fire(beforeDelete);
    Row *row = activeRow();
    if (m_state == DataSetState::Edit) {
        // The row goes as it was loaded; the edit is dropped only once the delete succeeded.
        std::swap(row->values, m_editBackup);
        if (!m_cached) {
            try {
                // If the delete fails, the swap is undone and the dataset is still in Edit with
                // the user's values.
                writeDelete(*row);
            } catch (...) {
                std::swap(row->values, m_editBackup);
                throw;
            }
        }
        m_editBackup.clear();
    } else if (!m_cached) {
        writeDelete(*row);
    }
    const int pos = viewIndexOf(row);
    const int store = storageIndexOf(row);
    notify([&](DataSetObserver *o) { o->rowAboutToBeRemoved(pos); });
    // Held here so the row outlives its removal from both lists until the observers have been
    // told.
    std::unique_ptr<Row> owned = std::move(m_rows[store]);
    m_rows.erase(m_rows.begin() + store);
    m_view.erase(m_view.begin() + pos);
    touchData();
    // A cached insert that is deleted again was not written yet, so it leaves no trace. Other rows
    // go to m_deleted with their loaded values; a Modified row already has those and its place in
    // the change order.
    if (m_cached && owned->status != UpdateStatus::Inserted) {
        if (owned->status == UpdateStatus::Unmodified) {
            RowChanges &changes = owned->changes.make();
            changes.original = owned->values;
            changes.changeSeq = ++m_changeSeq;
        }
        owned->status = UpdateStatus::Deleted;
        m_deleted.push_back(std::move(owned));
    }
    notify([&](DataSetObserver *o) { o->rowRemoved(pos); });
    ensureRows(pos + 1);
    m_pos = std::min(pos, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    if (m_state == DataSetState::Edit)
        setState(DataSetState::Browse);
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    fire(afterDelete);
    fire(afterScroll);
}

// ---------------------------------------------------------------------------------------------
// Cache

void DataSet::setCachedUpdates(bool cached)
{
    if (cached == m_cached)
        return;
    if (hasPendingUpdates())
        throw DataError(QStringLiteral("The dataset has cached changes not yet written"));
    m_cached = cached;
}

// In cached mode an edit that has been modified but not yet posted counts as pending too.
bool DataSet::hasPendingUpdates() const
{
    if (!m_deleted.empty())
        return true;
    if (m_cached && m_modified
        && (m_state == DataSetState::Insert || m_state == DataSetState::Edit))
        return true;
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const auto &r) { return r->status != UpdateStatus::Unmodified; });
}

// Gathers changed and deleted rows in the order in which each was first changed, so dependent
// changes can be written in sequence. The pointers still belong to the dataset.
std::vector<DataSet::Row *> DataSet::pendingChanges()
{
    std::vector<Row *> out;
    for (auto &r : m_rows)
        if (r->status != UpdateStatus::Unmodified)
            out.push_back(r.get());
    for (auto &r : m_deleted)
        out.push_back(r.get());
    std::stable_sort(out.begin(), out.end(),
                     [](const Row *a, const Row *b) { return a->changeSeq() < b->changeSeq(); });
    return out;
}

// Accepts the current rows as the loaded state: records and deleted rows are dropped, and the
// places are numbered anew from 0, so a later cancelUpdates() returns to this point.
void DataSet::mergeChanges()
{
    std::uint64_t order = 0;
    for (auto &r : m_rows) {
        r->order = order++;
        r->status = UpdateStatus::Unmodified;
        r->changes.reset();
    }
    m_nextOrder = order;
    m_deleted.clear();
    touchData();
}

// Posts an open edit and then accepts all changes. Nothing here writes the cached rows to storage.
void DataSet::applyUpdates()
{
    checkActive();
    checkBrowseMode();
    mergeChanges();
}

// Returns to the loaded rows: inserted ones are dropped, modified and deleted ones get their
// original values back, and the cursor goes to the first row.
void DataSet::cancelUpdates()
{
    if (!isActive())
        return;
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        cancel();
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    std::vector<std::unique_ptr<Row>> kept;
    for (auto &r : m_rows) {
        if (r->status == UpdateStatus::Inserted)
            continue;
        if (r->status == UpdateStatus::Modified)
            r->values = r->original();
        kept.push_back(std::move(r));
    }
    for (auto &r : m_deleted) {
        r->values = r->original();
        kept.push_back(std::move(r));
    }
    // Deleted rows go back to their places.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a->order < b->order; });
    m_rows = std::move(kept);
    m_deleted.clear();
    for (auto &r : m_rows) {
        r->status = UpdateStatus::Unmodified;
        if (r->changes.get()) {
            RowChanges &changes = r->changes.make();
            changes.original.clear();
            changes.assigned.clear();
        }
        r->calcValid = false;
    }
    rebuildView();
    firstRowInReset();
    m_pos = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
    fire(afterScroll);
}

// Copies every row into new objects, so later edits do not reach the snapshot.
std::shared_ptr<DataSet::Snapshot> DataSet::takeSnapshot() const
{
    auto s = std::make_shared<Snapshot>();
    for (const auto &r : m_rows)
        s->rows.push_back(std::make_unique<Row>(*r));
    for (const auto &r : m_deleted)
        s->deleted.push_back(std::make_unique<Row>(*r));
    s->pos = m_pos;
    return s;
}

void DataSet::restoreSnapshot(const Snapshot &snapshot)
{
    if (!isActive())
        return;
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    m_rows.clear();
    m_deleted.clear();
    // Copied again and not moved, so the same snapshot can be restored more than once.
    for (const auto &r : snapshot.rows)
        m_rows.push_back(std::make_unique<Row>(*r));
    for (const auto &r : snapshot.deleted)
        m_deleted.push_back(std::make_unique<Row>(*r));
    // Lookup sources may have changed since the snapshot, so the calculated values are made anew.
    for (auto &r : m_rows)
        r->calcValid = false;
    m_editBackup.clear();
    rebuildView();
    m_pos = m_view.empty() ? -1 : std::clamp(snapshot.pos, 0, int(m_view.size()) - 1);
    m_bof = m_eof = m_view.empty();
    // Set directly, so onStateChange does not fire; observers learn of the restore from the reset.
    m_state = DataSetState::Browse;
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
}

// Empties the dataset but leaves it open in Browse, dropping cached changes and any edit.
void DataSet::clearRows()
{
    if (!isActive())
        return;
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    m_rows.clear();
    m_deleted.clear();
    m_view.clear();
    m_editBackup.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    // Rows not yet read must not turn up later, so the open read is ended as well.
    if (m_moreRows) {
        m_moreRows = false;
        doClose();
    }
    touchData();
    setState(DataSetState::Browse);
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
}

// ---------------------------------------------------------------------------------------------
// Observers

void DataSet::enableControls()
{
    if (m_disabled == 0)
        return;
    if (--m_disabled > 0)
        return;
    notify([](DataSetObserver *o) { o->dataSetAboutToReset(); });
    notify([](DataSetObserver *o) { o->dataSetReset(); });
    notify([&](DataSetObserver *o) { o->currentChanged(m_pos); });
}

// Adding an observer twice has no effect, so each is told once. The list does not own its
// observers: they must remove themselves before they are destroyed.
void DataSet::addObserver(DataSetObserver *observer)
{
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

// Removing one that is not in the list does nothing.
void DataSet::removeObserver(DataSetObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}
