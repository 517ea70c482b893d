// A window's dataset as a report's rows.
#include "DataSetSource.h"

#include "DataSet.h"

// Lets a report walk a dataset through the dataset's own cursor. The cursor methods report no row
// while the dataset is inactive, and a field lookup then gives an empty value, as it also does for
// an empty dataset or an unknown field name.
QStringList DataSetSource::fieldNames() const
{
    QStringList names;
    for (const Field *f : m_dataSet.fields())
        names << f->name();
    return names;
}

bool DataSetSource::first()
{
    if (!m_dataSet.isActive())
        return false;
    m_dataSet.first();
    return !m_dataSet.eof();
}

bool DataSetSource::next()
{
    if (!m_dataSet.isActive())
        return false;
    m_dataSet.next();
    return !m_dataSet.eof();
}

bool DataSetSource::eof() const
{
    return !m_dataSet.isActive() || m_dataSet.eof();
}

QVariant DataSetSource::value(const QString &field) const
{
    const Field *f = m_dataSet.isActive() && !m_dataSet.isEmpty() ? m_dataSet.findField(field) : nullptr;
    return f ? f->value() : QVariant();
}

QString DataSetSource::displayText(const QString &field) const
{
    const Field *f = m_dataSet.isActive() && !m_dataSet.isEmpty() ? m_dataSet.findField(field) : nullptr;
    return f ? f->displayText() : QString();
}
