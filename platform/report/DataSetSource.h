// A dataset of the window as a report's rows: the report moves the dataset's own cursor, so its
// after-scroll handlers run and variables answered from the current row follow the printed row.
#pragma once

#include "ReportDataSource.h"

class DataSet;

class DataSetSource : public ReportDataSource
{
public:
    explicit DataSetSource(DataSet &dataSet) : m_dataSet(dataSet) {}

    QStringList fieldNames() const override;
    bool first() override;
    bool next() override;
    bool eof() const override;
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;

private:
    DataSet &m_dataSet;
};
