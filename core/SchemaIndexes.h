// SchemaIndexes: the indexes of the database schema (with the full-text index of the item search
// and its triggers), and the start-up step that adds those a database made before them lacks.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// Splits an SQL script into its statements, comments dropped: a semicolon ends a statement only
// where SQLite would end it (not inside quotes, comments or a trigger's body).
QStringList SplitSqlScript(const QString &script);

// A statement of the schema that makes an index, a virtual table or a trigger.
struct SchemaIndex
{
    QString name; // of the object it makes
    QString sql;  // the statement, made conditional: "CREATE ... IF NOT EXISTS name ..."
    enum class Kind { Index, FullText, Trigger };
    // FullText: a full-text index over a table's columns, filled from the table when made;
    // Trigger: one that keeps such an index in step.
    Kind kind = Kind::Index;
};

// The index statements of a schema script, in the script's order: one list for the database
// tool (which runs the whole script) and the start-up step.
std::vector<SchemaIndex> SchemaIndexStatements(const QString &schema);

// The schema the program was built with (db/schema.sql).
QString BuiltInSchema();

// The start-up step: adds to the connection's database every index, full-text index and trigger
// of the schema that it lacks (a new full-text index filled from its table), all in one
// transaction, and nothing else; returns the names added. Nothing is written, and no write lock
// taken, when none is missing. A database error reaches the caller, with nothing added.
QStringList AddMissingIndexes(Connection &connection, const QString &schema = BuiltInSchema());
