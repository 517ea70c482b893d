// ComputedDataSet: a read-only dataset over rows the program has worked out itself.
#include "ComputedDataSet.h"

#include <utility>

ComputedDataSet::ComputedDataSet(std::vector<Column> columns) : m_columns(std::move(columns))
{
    setReadOnly(true);
}

void ComputedDataSet::setRows(std::vector<std::vector<QVariant>> rows)
{
    close();
    m_pending = std::move(rows);
    open();
}

void ComputedDataSet::doOpen()
{
    std::vector<ColumnSpec> specs;
    specs.reserve(m_columns.size());
    for (const Column &c : m_columns)
        specs.push_back({c.name, c.type, c.size});
    setComputedRows(specs, std::move(m_pending));
    m_pending.clear();
}
