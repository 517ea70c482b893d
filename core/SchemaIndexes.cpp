// SchemaIndexes: the schema's index statements and the start-up step that adds the missing ones.
#include "SchemaIndexes.h"

#include "AppError.h"
#include "Connection.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <sqlite3.h>

// Resources of a static library are registered by hand, outside any namespace.
static void initSchemaResource()
{
    // Without this call the linker may drop the resource data from the static library, and the
    // schema file could not be opened.
    Q_INIT_RESOURCE(core);
}

// Walks the script one character at a time, with a state telling code, quoted text and comments
// apart. Only a semicolon met in code can end a statement; quoted text is copied unchanged.
QStringList SplitSqlScript(const QString &script)
{
    QStringList out;
    QString current;
    enum { Code, Quote, DoubleQuote, Bracket, LineComment, BlockComment } state = Code;
    auto emitIfComplete = [&] {
        // SQLite's own judgement of a statement's end: a trigger's body holds semicolons.
        if (!sqlite3_complete(current.toUtf8().constData()))
            return;
        // Runs just after a semicolon was appended, so the last character is that semicolon. A
        // lone one leaves nothing and is dropped. In a trigger "BEGIN ...; END;" the inner
        // semicolon is not yet complete, so the text keeps growing until the one after END.
        current.chop(1);
        if (!current.trimmed().isEmpty())
            out << current.trimmed();
        current.clear();
    };
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'-' && next == u'-') {
                state = LineComment;
                ++i;
                continue;
            }
            if (c == u'/' && next == u'*') {
                state = BlockComment;
                ++i;
                continue;
            }
            current += c;
            if (c == u'\'')
                state = Quote;
            else if (c == u'"')
                state = DoubleQuote;
            else if (c == u'[')
                state = Bracket;
            else if (c == u';')
                emitIfComplete();
            break;
        case Quote:
        case DoubleQuote:
        case Bracket:
            current += c;
            // A doubled quote re-enters the quote at the next character.
            if (c == (state == Quote ? u'\'' : state == DoubleQuote ? u'"' : u']'))
                state = Code;
            break;
        case LineComment:
            if (c == u'\n') {
                state = Code;
                // The line break is kept so that the words on either side of the comment stay
                // apart.
                current += c;
            }
            break;
        case BlockComment:
            if (c == u'*' && next == u'/') {
                state = Code;
                ++i;
                current += u' ';
            }
            break;
        }
    }
    // A last statement without a semicolon is still returned.
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// The pattern is anchored at the start, which works because SplitSqlScript returns statements
// trimmed and free of comments. Other statements, such as plain CREATE TABLE, are passed over.
std::vector<SchemaIndex> SchemaIndexStatements(const QString &schema)
{
    // "CREATE [UNIQUE] INDEX", "CREATE VIRTUAL TABLE" or "CREATE TRIGGER", then the object's
    // name, perhaps after "IF NOT EXISTS".
    static const QRegularExpression made(
        QStringLiteral("^CREATE\\s+((?:UNIQUE\\s+)?INDEX|VIRTUAL\\s+TABLE|TRIGGER)\\s+"
                       "(IF\\s+NOT\\s+EXISTS\\s+)?([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fts5(QStringLiteral("\\bUSING\\s+fts5\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::vector<SchemaIndex> out;
    for (const QString &statement : SplitSqlScript(schema)) {
        const QRegularExpressionMatch m = made.match(statement);
        if (!m.hasMatch())
            continue;
        SchemaIndex index;
        index.name = m.captured(3);
        index.sql = statement;
        // Inserted right before the name: in "CREATE INDEX A ON T(X)" the name starts at offset
        // 13, giving "CREATE INDEX IF NOT EXISTS A ON T(X)".
        if (!m.hasCaptured(2))
            index.sql.insert(m.capturedStart(3), QStringLiteral("IF NOT EXISTS "));
        // The first letter is enough to tell the kinds apart. A virtual table that does not use
        // fts5 keeps the default Kind::Index and so never causes a refill.
        const QString kind = m.captured(1);
        if (kind.startsWith(u'T', Qt::CaseInsensitive))
            index.kind = SchemaIndex::Kind::Trigger;
        else if (kind.startsWith(u'V', Qt::CaseInsensitive) && fts5.match(statement).hasMatch())
            index.kind = SchemaIndex::Kind::FullText;
        out.push_back(index);
    }
    return out;
}

QString BuiltInSchema()
{
    // The static initialiser registers the resource once, however often the schema is read.
    static const bool registered = [] {
        initSchemaResource();
        return true;
    }();
    Q_UNUSED(registered);
    QFile f(QStringLiteral(":/core/schema.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The program lacks its database schema."));
    return QString::fromUtf8(f.readAll());
}

// Compares the schema's names with those in sqlite_master, then creates what is missing in script
// order. Only names are compared, so an existing object with a different definition is left as it
// is.
QStringList AddMissingIndexes(Connection &connection, const QString &schema)
{
    const std::vector<SchemaIndex> indexes = SchemaIndexStatements(schema);
    QSqlDatabase db = connection.database();
    auto run = [&](const QString &sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw connection.error(q.lastError());
        // Ends the statement at once, so none is still active when the transaction commits or
        // rolls back.
        q.finish();
    };

    // What the database has: schema objects by name, as SQLite compares names.
    QSet<QString> present;
    {
        // The inner block destroys this query before the transaction begins, so no read stays open
        // on the schema table.
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master")))
            throw connection.error(q.lastError());
        while (q.next())
            present.insert(q.value(0).toString().toCaseFolded());
    }
    // The pointers refer into indexes, which must stay unchanged while they are in use.
    std::vector<const SchemaIndex *> missing;
    for (const SchemaIndex &index : indexes)
        if (!present.contains(index.name.toCaseFolded()))
            missing.push_back(&index);
    if (missing.empty())
        return {};

    QStringList added;
    // Stands outside the try block: if the transaction cannot begin, there is nothing to roll
    // back.
    connection.beginTransaction();
    try {
        // A full-text index is only whole with every trigger that keeps it in step: when
        // either is new, the index is filled afresh from its table.
        bool refill = false;
        for (const SchemaIndex *index : missing) {
            run(index->sql);
            added << index->name;
            refill = refill || index->kind != SchemaIndex::Kind::Index;
        }
        if (refill) {
            // Goes through all indexes, not just the missing ones: when only a trigger was absent,
            // its full-text table already exists but may have missed changes to the source table.
            for (const SchemaIndex &index : indexes)
                if (index.kind == SchemaIndex::Kind::FullText)
                    run(QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(index.name));
        }
        connection.commit();
    } catch (...) {
        // Checked first because a failure may already have ended the transaction. SQLite also
        // undoes CREATE statements on rollback, so none of the new objects remain.
        if (connection.inTransaction())
            connection.rollback();
        throw;
    }
    return added;
}
