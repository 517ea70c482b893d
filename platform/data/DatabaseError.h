// DatabaseError: a failure of the database, sorted by kind and told in a short Chinese sentence
// with the database's own text after it for support.
#pragma once

#include "AppError.h"

#include <QString>
#include <QStringList>
#include <functional>

class QSqlError;

enum class DatabaseErrorKind {
    Other,
    Duplicate,    // a unique key already holds the value
    TooLong,      // a text longer than its column
    NotANumber,   // a text in a number column
    MissingValue, // an empty required column
    InvalidValue, // any other check of a column
    Busy,         // another connection holds the lock past the busy timeout
    DiskFull,
    ReadOnly,
    FileMissing,
    CannotOpen,   // the file is there but cannot be opened
    NotADatabase,
    Damaged,
    MissingTable, // the file lacks a table of the system
    RowChanged,   // the row to write is no longer as it was read
    AmbiguousRow, // the key of the row to write matches more than one row
};

class DatabaseError : public AppError
{
public:
    // An error whose text is given as the user is to read it (kind Other).
    explicit DatabaseError(const QString &text);
    // An error the database reported: its result code (extended or primary; -1 when unknown)
    // and its own text, from which the kind and the columns are told.
    DatabaseError(int code, const QString &databaseText);
    static DatabaseError fromSqlError(const QSqlError &error);
    // Failures the data layer finds itself; detail is its own (English) text for support.
    static DatabaseError ofKind(DatabaseErrorKind kind, const QString &detail,
                                const QString &table = QString());

    DatabaseErrorKind kind() const { return m_kind; }
    // The database's own words (empty for an error given as text).
    const QString &databaseText() const { return m_databaseText; }
    // The table and the columns the database named ("ZD_YP", {"BM"} of "ZD_YP.BM").
    const QString &table() const { return m_table; }
    const QStringList &columns() const { return m_columns; }
    const QString &file() const { return m_file; }

    // The same error naming its columns by label(column), a window's caption where it has one.
    DatabaseError withFieldLabels(const std::function<QString(const QString &column)> &label) const;
    // The same error naming the database file it concerns and what the user should check; an
    // open that failed on a file that is not there becomes FileMissing.
    DatabaseError withFile(const QString &file, const QString &advice) const;
    // True for the kinds that concern the database file as a whole.
    bool concernsFile() const;

private:
    QString message() const;

    DatabaseErrorKind m_kind = DatabaseErrorKind::Other;
    QString m_databaseText;
    QString m_table;
    QStringList m_columns;
    QStringList m_labels;
    int m_maxLength = 0;
    QString m_file;
    QString m_advice;
};
