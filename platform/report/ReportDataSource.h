// The rows a report reads: an abstract cursor over named fields, and an in-memory table of rows.
#pragma once

#include "ReportFormat.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

// A dataset as the report engine sees it. Field names are matched without regard to case.
// Walking a master band calls first() and next(), so a window's own dataset moves its cursor
// (and fires its after-scroll handlers) while the report prints its rows.
class ReportDataSource
{
public:
    virtual ~ReportDataSource() = default;

    virtual QStringList fieldNames() const = 0;
    // Moves to the first row; false when there is none (eof() is then true).
    virtual bool first() = 0;
    // Moves to the next row; false, with eof() true, when the last row was current.
    virtual bool next() = 0;
    virtual bool eof() const = 0;
    // The raw value of a field of the current row; an invalid value for an unknown field.
    virtual QVariant value(const QString &field) const = 0;
    // The text a grid would show: through the field's get-text handler or display format.
    virtual QString displayText(const QString &field) const = 0;

    bool hasField(const QString &field) const;
};

// Rows held in memory; for tests, benchmarks and windows that build their rows themselves.
class MemoryDataSource : public ReportDataSource
{
public:
    explicit MemoryDataSource(const QStringList &fields);

    // One row, its values in the order of the fields (missing values are null).
    void addRow(const QVariantList &values);
    void clear();
    int rowCount() const { return int(m_rows.size()); }
    // The current row (0-based), or -1 before the first move or when empty.
    int recNo() const { return m_current; }

    void setDisplayFormat(const QString &field, const QString &format);
    void setGetText(const QString &field, std::function<QString(const QVariant &)> handler);
    // Called after every move of the cursor, like a dataset's after-scroll event.
    std::function<void()> afterScroll;

    QStringList fieldNames() const override { return m_fields; }
    bool first() override;
    bool next() override;
    bool eof() const override { return m_eof; }
    QVariant value(const QString &field) const override;
    QString displayText(const QString &field) const override;

private:
    int indexOf(const QString &field) const;

    QStringList m_fields;
    QHash<QString, int> m_index; // lower-case name -> column
    QHash<QString, int> m_exact; // name as given -> column
    std::vector<QVariantList> m_rows;
    QHash<int, ReportFormat::Formatter> m_formats;
    QHash<int, std::function<QString(const QVariant &)>> m_getText;
    int m_current = -1;
    bool m_eof = true;
};
