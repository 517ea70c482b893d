// A dataset over one SQL statement on a named connection: bound parameters, rows read at open
// (or on demand), and posts written at once or cached until applyUpdates(). Its statements stay
// prepared while their text is unchanged: opening again or running again only binds.
#pragma once

#include "Connection.h"
#include "DataSet.h"
#include "Statement.h"

#include <QVariantList>
#include <memory>
#include <string>

class Query : public DataSet
{
public:
    explicit Query(Connection &connection);
    ~Query() override;

    Connection &connection() const { return m_connection; }

    // Setting the statement closes the dataset and forgets every parameter value.
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }

    // Parameters: each "?" is one parameter, each distinct ":name" one (a name used twice gets
    // its value in both places), in the order of their first appearance in the statement.
    int paramCount() const { return int(m_paramNames.size()); }
    // All values in parameter order; the count must match.
    void setParams(const QVariantList &values);
    // The value of ":name" (with or without the colon, case-insensitive).
    void setParam(const QString &name, const QVariant &value);
    // Closes, takes these parameter values and opens again, the statement as it is; the
    // dataset's observers hear of it once, as one reset, not of the close and the open apart.
    void reopen(const QVariantList &values);

    // Runs a statement without a result set; returns the number of rows it changed. Datasets
    // reading on demand on the connection read their rest first.
    int execSql();

    // Target of posts and applyUpdates: by default the one table of "SELECT ... FROM T ...".
    void setUpdateTable(const QString &table) { m_updateTable = table; }
    QString updateTable() const;
    // Rows are addressed by these fields' loaded values; without them by SQLite's rowid.
    void setKeyFields(const QStringList &fields) { m_keyFields = fields; }
    const QStringList &keyFields() const { return m_keyFields; }

    // Writes every cached insert, change and delete in the order they happened, all or nothing
    // (a transaction of its own that takes the write lock at once, waiting for another writer
    // up to the busy timeout; or a savepoint inside the caller's transaction). On failure it
    // throws DatabaseError, naming the fields by their captions, and every change stays pending. Inside a transaction of the connection the changes count
    // as written only when it commits: after a rollback they are pending again, so a retry
    // writes each row exactly once. Inserted rows learn their rowid and the database's values.
    void applyUpdates() override;

    // --- rows the program worked out ---
    // One column of such rows: its field's name, type and size (0: the field's size as it was).
    struct ComputedColumn
    {
        QString name;
        FieldType type;
        int size = 0;
    };
    // Opens the dataset (closed first) on rows the program worked out itself instead of a
    // statement's: the fields are these columns, each row's values already in their fields'
    // types (null: an invalid value), taken into the dataset's rows as they are. The statement
    // and its parameters are forgotten: opening again needs a statement set again.
    void openComputed(const std::vector<ComputedColumn> &columns, std::vector<std::vector<QVariant>> rows);

protected:
    void doOpen() override;
    void doClose() override;
    bool doFetch(int count) override;
    void doReleaseRead() override;
    void writeInsert(Row &row) override;
    void writeUpdate(Row &row, const std::vector<QVariant> &before) override;
    void writeDelete(Row &row) override;

private:
    struct InsertResult
    {
        std::int64_t rowid = 0;
        bool hasRowid = false;
        std::vector<std::pair<int, QVariant>> values; // data slot -> value from the database
    };

    struct Reader : Connection::PendingRead
    {
        explicit Reader(Query &q) : query(q) {}
        void readRest() override { query.fetchAll(); }
        void release() override { query.releaseRead(); }
        Query &query;
    };
    // The last few distinct texts of a column, whose strings equal texts read later share (codes
    // of units and categories repeat row after row); a column whose texts hardly repeat stops.
    struct TextMemo
    {
        static constexpr int Size = 8;
        std::string bytes[Size];
        QString texts[Size];
        int used = 0;
        int next = 0;
        int looks = 0;
        int hits = 0;
        QString text(const char *p, int n);
    };

    Statement &writeStatement(const QString &sql);
    void execute(const QString &sql, const QVariantList &binds = {});
    QVariantList boundValues() const;
    void prepareOpenStatement();
    void decideTypesAndRead(std::vector<ColumnSpec> &specs, const std::vector<size_t> &undecided,
                            int limit);
    void readRows(int limit);
    bool stepOpenStatement();
    void resumeRead(bool changed);
    std::pair<qint64, qint64> databaseVersion();
    void stopReading();
    void ensureTable();
    QString quotedTable() const;
    InsertResult insertRow(const Row &row);
    void updateRow(const Row &row, const std::vector<QVariant> &before);
    void deleteRow(const Row &row, const std::vector<QVariant> &loaded);
    QString whereClause(const Row &row, const std::vector<QVariant> &loaded, QVariantList &binds);
    void adopt(Row &row, const InsertResult &result);
    template <typename F> void atomically(F f);
    DatabaseError labelled(const DatabaseError &error) const;
    void transactionEnded(bool committed);

    // A statement's text with its parameters found.
    struct ParsedText
    {
        QString sql;
        QString parsed;              // every parameter as "?"
        std::vector<int> slotOf;     // parameter of each "?"
        std::vector<QString> names;  // empty for a "?" parameter
    };
    static ParsedText parseText(const QString &sql);

    Connection &m_connection;
    std::vector<ParsedText> m_parsedTexts; // the latest set first
    QString m_sql;
    QString m_parsedSql;              // the statement with every parameter as "?"
    std::vector<int> m_slots;         // parameter of each "?" of m_parsedSql
    std::vector<QString> m_paramNames; // empty for a "?" parameter
    QVariantList m_paramValues;
    std::vector<bool> m_paramSet;

    QString m_updateTable;
    QStringList m_keyFields;
    QString m_tableInfoFor;
    QHash<QString, QString> m_tableColumns; // case-folded -> column name

    std::shared_ptr<Snapshot> m_beforeApply; // rows before a write that awaits its commit

    Statement m_openStatement;
    QString m_openKey;       // what the open statement's text was made for
    QString m_openSql;       // the statement with the hidden rowid column, when it has one
    bool m_rowidRefused = false; // the statement reads a view: no rowid
    int m_rowidAt = -1;
    std::vector<int> m_sourceColumns; // result column of each data field
    std::vector<TextMemo> m_memos;
    bool m_reading = false;  // rows are left in the open statement
    bool m_rowPending = false; // the statement is on a row not yet taken
    qint64 m_rowsRead = 0;   // rows taken from this run of the statement
    QVariantList m_openBinds;
    QString m_openText;      // the text of the open statement, to run it again
    // A released read: the database as it was then (data version and this connection's
    // changes, the open it was on). The last rows read, as read, by which a run again finds
    // where it had come to.
    struct ReadMark
    {
        std::vector<QVariant> values;
        std::int64_t rowid = 0;
        bool hasRowid = false;
    };
    void markLastRead();
    bool resumeAfterMarks();
    bool m_released = false;
    std::pair<qint64, qint64> m_releasedVersion;
    quint64 m_releasedOpen = 0;
    std::vector<ReadMark> m_lastRead; // the latest last
    Reader m_reader{*this};
    // The texts it writes and runs (execSql), the latest used first.
    std::vector<std::unique_ptr<Statement>> m_writeStatements;

    // Rows given to openComputed, taken by the open it makes.
    void takeComputedRows();
    bool m_computedPending = false;
    std::vector<ComputedColumn> m_computedColumns;
    std::vector<std::vector<QVariant>> m_computedRows;
};
