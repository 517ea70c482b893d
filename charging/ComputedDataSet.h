// ComputedDataSet: a read-only dataset over rows the program has worked out itself (totals), for
// grids and reports like any other dataset.
#pragma once

#include "DataSet.h"

#include <QString>
#include <QVariant>
#include <vector>

class ComputedDataSet : public DataSet
{
public:
    struct Column
    {
        QString name;
        FieldType type;
        int size = 0;
    };

    explicit ComputedDataSet(std::vector<Column> columns);

    // Reopens the dataset with these rows, each value in its column's type (null: invalid).
    void setRows(std::vector<std::vector<QVariant>> rows);

protected:
    void doOpen() override;

private:
    std::vector<Column> m_columns;
    std::vector<std::vector<QVariant>> m_pending;
};
