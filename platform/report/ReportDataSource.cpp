// The rows a report reads.
#include "ReportDataSource.h"

#include "ReportFormat.h"

// Gives the report a cursor over rows held in memory, with each field looked up by name and turned
// into a raw value or display text. Names resolve to a column number first, and values, formats
// and text handlers are all found by that number. Rows are added first, then first() and next()
// move the cursor; before first() there is no current row and every read comes back empty.
bool ReportDataSource::hasField(const QString &field) const
{
    const QStringList names = fieldNames();
    for (const QString &n : names) {
        if (n.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

MemoryDataSource::MemoryDataSource(const QStringList &fields) : m_fields(fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        m_index.insert(fields[i].toLower(), i);
        m_exact.insert(fields[i], i);
    }
}

void MemoryDataSource::addRow(const QVariantList &values)
{
    QVariantList row = values.mid(0, m_fields.size());
    // Short rows are padded and long ones cut, so value() can index any known column without a
    // check.
    while (row.size() < m_fields.size())
        row.append(QVariant());
    m_rows.push_back(std::move(row));
}

void MemoryDataSource::clear()
{
    m_rows.clear();
    m_current = -1;
    m_eof = true;
}

void MemoryDataSource::setDisplayFormat(const QString &field, const QString &format)
{
    const int i = indexOf(field);
    // An unknown field is ignored.
    if (i >= 0)
        m_formats.insert(i, ReportFormat::Formatter(format));
}

void MemoryDataSource::setGetText(const QString &field, std::function<QString(const QVariant &)> handler)
{
    const int i = indexOf(field);
    if (i >= 0)
        m_getText.insert(i, std::move(handler));
}

bool MemoryDataSource::first()
{
    m_current = m_rows.empty() ? -1 : 0;
    m_eof = m_rows.empty();
    // The handler runs after the cursor is set, even when there are no rows.
    if (afterScroll)
        afterScroll();
    return !m_eof;
}

bool MemoryDataSource::next()
{
    if (m_current + 1 >= int(m_rows.size())) {
        m_eof = true; // the last row stays current, as a dataset's cursor does
        return false;
    }
    ++m_current;
    if (afterScroll)
        afterScroll();
    return true;
}

int MemoryDataSource::indexOf(const QString &field) const
{
    // A report asks for every field of every row: a name as given is found without lowering it.
    const auto exact = m_exact.constFind(field);
    // -1 means that no field matches in either index.
    return exact != m_exact.constEnd() ? *exact : m_index.value(field.toLower(), -1);
}

QVariant MemoryDataSource::value(const QString &field) const
{
    const int i = indexOf(field);
    if (i < 0 || m_current < 0)
        return {};
    return m_rows[size_t(m_current)][i];
}

QString MemoryDataSource::displayText(const QString &field) const
{
    const int i = indexOf(field);
    if (i < 0 || m_current < 0)
        return {};
    const QVariant &v = m_rows[size_t(m_current)][i];
    // A get-text handler wins over a display format; with neither, a default formatter turns the
    // value into text.
    if (const auto h = m_getText.find(i); h != m_getText.end())
        return (*h)(v);
    const auto format = m_formats.constFind(i);
    return format == m_formats.constEnd() ? ReportFormat::Formatter().apply(v) : format->apply(v);
}
