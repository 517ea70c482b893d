// The SQL dataset: parameters, fetching, field types from the result, and the writes of posts
// and cached changes.
#include "Query.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace {

const QString RowidColumn = QStringLiteral("brelvin_rowid_");

QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QVariant toSql(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDouble();
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return dateTimeToSqlText(v.toDateTime());
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool: return QVariant::fromValue<qlonglong>(v.toBool() ? 1 : 0);
    default: return v;
    }
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Skips a quoted text, bracketed name or comment starting at i; returns the index after it, or
// i when nothing is to be skipped there.
qsizetype skipLiteral(const QString &s, qsizetype i)
{
    const QChar c = s[i];
    if (c == u'\'' || c == u'"' || c == u'`') {
        qsizetype j = i + 1;
        while (j < s.size()) {
            if (s[j] == c) {
                if (j + 1 < s.size() && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return s.size();
    }
    if (c == u'[') {
        const qsizetype j = s.indexOf(u']', i + 1);
        return j < 0 ? s.size() : j + 1;
    }
    if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
        const qsizetype j = s.indexOf(u'\n', i);
        return j < 0 ? s.size() : j + 1;
    }
    if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
        const qsizetype j = s.indexOf(QStringLiteral("*/"), i + 2);
        return j < 0 ? s.size() : j + 2;
    }
    return i;
}

struct Token
{
    QString text; // upper-cased words; quoted names unquoted
    qsizetype start;
    int depth;
    bool word;
};

std::vector<Token> tokens(const QString &s)
{
    std::vector<Token> out;
    int depth = 0;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype skip = skipLiteral(s, i);
        if (skip != i) {
            if (c == u'"' || c == u'`' || c == u'[') {
                QString name = s.mid(i + 1, skip - i - 2);
                out.push_back({name, i, depth, true});
            }
            i = skip;
            continue;
        }
        if (isIdentChar(c)) {
            qsizetype j = i;
            while (j < s.size() && isIdentChar(s[j]))
                ++j;
            out.push_back({s.mid(i, j - i), i, depth, true});
            i = j;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        out.push_back({QString(c), i, depth, false});
        ++i;
    }
    return out;
}

struct SelectShape
{
    QString table;        // the one table of a simple select
    qsizetype fromAt = -1; // where the top-level FROM starts
};

// The table of "SELECT [ALL] ... FROM T [alias] [WHERE|ORDER|LIMIT ...]"; empty otherwise.
SelectShape analyseSelect(const QString &sql)
{
    SelectShape shape;
    const auto toks = tokens(sql);
    if (toks.empty() || toks[0].text.compare(u"SELECT", Qt::CaseInsensitive) != 0)
        return shape;
    if (toks.size() > 1 && toks[1].text.compare(u"DISTINCT", Qt::CaseInsensitive) == 0)
        return shape;
    static const QStringList refused = {QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
                                        QStringLiteral("EXCEPT"), QStringLiteral("JOIN"),
                                        QStringLiteral("GROUP"), QStringLiteral("WINDOW"),
                                        QStringLiteral("VALUES")};
    size_t from = 0;
    for (size_t i = 1; i < toks.size(); ++i) {
        if (toks[i].depth != 0 || !toks[i].word)
            continue;
        if (refused.contains(toks[i].text, Qt::CaseInsensitive))
            return shape;
        if (!from && toks[i].text.compare(u"FROM", Qt::CaseInsensitive) == 0)
            from = i;
    }
    if (!from || from + 1 >= toks.size() || !toks[from + 1].word)
        return shape;
    size_t next = from + 2;
    if (next < toks.size() && toks[next].text == u".") // schema.table
        return shape;
    static const QStringList ends = {QStringLiteral("WHERE"), QStringLiteral("ORDER"),
                                     QStringLiteral("LIMIT")};
    auto isEnd = [&](size_t k) {
        return k >= toks.size() || toks[k].text == u";"
               || (toks[k].word && ends.contains(toks[k].text, Qt::CaseInsensitive));
    };
    if (!isEnd(next)) {
        if (toks[next].text.compare(u"AS", Qt::CaseInsensitive) == 0)
            ++next;
        if (next < toks.size() && toks[next].word)
            ++next;
        if (!isEnd(next))
            return shape;
    }
    shape.table = toks[from + 1].text;
    shape.fromAt = toks[from].start;
    return shape;
}

FieldType typeOfColumn(const QMetaType &type, const std::vector<QVariantList> &rows, int column)
{
    switch (type.id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Money;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QString:
        return FieldType::Text;
    default:
        break;
    }
    // An expression without a declared type: decided by its values.
    bool sawInteger = false;
    for (const QVariantList &row : rows) {
        const QVariant &v = row[column];
        if (v.isNull())
            continue;
        switch (v.metaType().id()) {
        case QMetaType::Double: return FieldType::Money;
        case QMetaType::LongLong: case QMetaType::Int: sawInteger = true; break;
        case QMetaType::QByteArray: return FieldType::Blob;
        default: return FieldType::Text;
        }
    }
    return sawInteger ? FieldType::Integer : FieldType::Text;
}

} // namespace

Query::Query(Connection &connection) : m_connection(connection) {}

Query::~Query()
{
    m_connection.forgetTransactionEnd(this);
}

void Query::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_parsedSql.clear();
    m_slots.clear();
    m_paramNames.clear();
    QHash<QString, int> named;
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype skip = skipLiteral(sql, i);
        if (skip != i) {
            m_parsedSql += sql.mid(i, skip - i);
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'?') {
            if (i + 1 < sql.size() && sql[i + 1].isDigit())
                throw DataError(QStringLiteral("Numbered parameters are not supported: %1").arg(sql));
            m_slots.push_back(int(m_paramNames.size()));
            m_paramNames.push_back(QString());
            m_parsedSql += u'?';
            ++i;
            continue;
        }
        if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')
            && (i == 0 || (!isIdentChar(sql[i - 1]) && sql[i - 1] != u':'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && isIdentChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QString key = name.toCaseFolded();
            auto it = named.find(key);
            if (it == named.end()) {
                it = named.insert(key, int(m_paramNames.size()));
                m_paramNames.push_back(name);
            }
            m_slots.push_back(*it);
            m_parsedSql += u'?';
            i = j;
            continue;
        }
        m_parsedSql += c;
        ++i;
    }
    m_paramValues = QVariantList(qsizetype(m_paramNames.size()));
    m_paramSet.assign(m_paramNames.size(), false);
}

void Query::setParams(const QVariantList &values)
{
    if (values.size() != qsizetype(m_paramNames.size()))
        throw DataError(QStringLiteral("The statement has %1 parameters, %2 values were given")
                            .arg(m_paramNames.size())
                            .arg(values.size()));
    m_paramValues = values;
    m_paramSet.assign(m_paramNames.size(), true);
}

void Query::setParam(const QString &name, const QVariant &value)
{
    const QString key = (name.startsWith(u':') ? name.mid(1) : name).toCaseFolded();
    for (size_t i = 0; i < m_paramNames.size(); ++i) {
        if (!m_paramNames[i].isEmpty() && m_paramNames[i].toCaseFolded() == key) {
            m_paramValues[qsizetype(i)] = value;
            m_paramSet[i] = true;
            return;
        }
    }
    throw DataError(QStringLiteral("Parameter '%1' not found").arg(name));
}

QVariantList Query::boundValues() const
{
    QVariantList binds;
    binds.reserve(qsizetype(m_slots.size()));
    for (int p : m_slots) {
        if (!m_paramSet[p]) {
            throw DataError(m_paramNames[p].isEmpty()
                                ? QStringLiteral("No value given for parameter %1").arg(p + 1)
                                : QStringLiteral("No value given for parameter ':%1'")
                                      .arg(m_paramNames[p]));
        }
        binds.append(m_paramValues[p]);
    }
    return binds;
}

QSqlQuery Query::run(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw m_connection.error(q.lastError());
    for (const QVariant &b : binds)
        q.addBindValue(toSql(b));
    if (!q.exec())
        throw m_connection.error(q.lastError());
    return q;
}

int Query::execSql()
{
    if (m_sql.trimmed().isEmpty())
        throw DataError(QStringLiteral("No statement to run"));
    QSqlQuery q = run(m_parsedSql, boundValues());
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

QString Query::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return analyseSelect(m_sql).table;
}

void Query::doOpen()
{
    if (m_sql.trimmed().isEmpty())
        throw DataError(QStringLiteral("No statement to open"));
    const QVariantList binds = boundValues();

    // Without key fields a row is addressed by its rowid, fetched as a hidden last column.
    QString sql = m_parsedSql;
    bool withRowid = false;
    if (m_keyFields.isEmpty()) {
        const SelectShape shape = analyseSelect(m_parsedSql);
        const QString target = updateTable();
        if (!shape.table.isEmpty() && target.compare(shape.table, Qt::CaseInsensitive) == 0) {
            sql = m_parsedSql.left(shape.fromAt).trimmed() + QStringLiteral(", rowid AS ")
                  + RowidColumn + u' ' + m_parsedSql.mid(shape.fromAt);
            withRowid = true;
        }
    }
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    bool prepared = q.prepare(sql);
    if (!prepared && withRowid) { // a view has no rowid
        withRowid = false;
        prepared = q.prepare(m_parsedSql);
    }
    if (!prepared)
        throw m_connection.error(q.lastError());
    for (const QVariant &b : binds)
        q.addBindValue(toSql(b));
    if (!q.exec())
        throw m_connection.error(q.lastError());
    if (!q.isSelect())
        throw DataError(QStringLiteral("The statement returns no rows: %1").arg(m_sql));

    const QSqlRecord record = q.record();
    const int columns = record.count();
    const int rowidAt = withRowid ? columns - 1 : -1;
    std::vector<QVariantList> raw;
    while (q.next()) {
        QVariantList values;
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values.append(q.value(c));
        raw.push_back(std::move(values));
    }
    if (q.lastError().isValid())
        throw m_connection.error(q.lastError());
    q.finish();

    std::vector<ColumnSpec> specs;
    std::vector<int> sourceColumn;
    for (int c = 0; c < columns; ++c) {
        if (c == rowidAt)
            continue;
        const QString name = record.fieldName(c);
        const FieldType type =
            typeOverride(name).value_or(typeOfColumn(record.field(c).metaType(), raw, c));
        specs.push_back({name, type, 0});
        sourceColumn.push_back(c);
    }
    setDataColumns(specs);

    m_rows.reserve(raw.size());
    for (const QVariantList &values : raw) {
        auto row = newRow();
        for (size_t k = 0; k < specs.size(); ++k)
            row->values[k] = convertToFieldType(specs[k].type, values[sourceColumn[k]], specs[k].name);
        if (rowidAt >= 0 && !values[rowidAt].isNull()) {
            row->rowid = values[rowidAt].toLongLong();
            row->hasRowid = true;
        }
        m_rows.push_back(std::move(row));
    }
}

void Query::doClose()
{
    m_connection.forgetTransactionEnd(this);
    m_beforeApply.reset();
}

// ---------------------------------------------------------------------------------------------
// Writing

QString Query::quotedTable() const
{
    return quoted(updateTable());
}

void Query::ensureTable()
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw DataError(QStringLiteral("The dataset has no table to write its rows to"));
    if (m_tableInfoFor.compare(table, Qt::CaseInsensitive) == 0 && !m_tableColumns.isEmpty())
        return;
    QSqlQuery q = run(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)), {});
    m_tableColumns.clear();
    while (q.next()) {
        const QString name = q.value(1).toString();
        m_tableColumns.insert(name.toCaseFolded(), name);
    }
    q.finish();
    if (m_tableColumns.isEmpty()) {
        throw m_connection.error(DatabaseError::ofKind(
            DatabaseErrorKind::MissingTable, QStringLiteral("no such table: %1").arg(table), table));
    }
    m_tableInfoFor = table;
}

template <typename F> void Query::atomically(F f)
{
    // The table's layout is read before the write begins: a transaction that has read cannot
    // wait for the write lock, it fails at once when another connection holds it.
    ensureTable();
    QSqlDatabase db = m_connection.database();
    const bool nested = m_connection.inTransaction();
    {
        // Alone, the write takes the lock at once and waits for another writer up to the busy
        // timeout; inside the caller's transaction (which holds the lock) a savepoint makes it
        // all or nothing.
        QSqlQuery begin(db);
        if (!begin.exec(nested ? QStringLiteral("SAVEPOINT brelvin_write")
                               : QStringLiteral("BEGIN IMMEDIATE")))
            throw m_connection.error(begin.lastError());
    }
    auto undo = [&] {
        QSqlQuery q(db);
        if (nested) {
            q.exec(QStringLiteral("ROLLBACK TO brelvin_write"));
            q.exec(QStringLiteral("RELEASE brelvin_write"));
        } else {
            q.exec(QStringLiteral("ROLLBACK"));
        }
    };
    try {
        f();
    } catch (const DatabaseError &e) {
        undo();
        throw labelled(e);
    } catch (...) {
        undo();
        throw;
    }
    QSqlQuery end(db);
    if (!end.exec(nested ? QStringLiteral("RELEASE brelvin_write") : QStringLiteral("COMMIT"))) {
        const DatabaseError e = m_connection.error(end.lastError());
        undo();
        throw e;
    }
}

DatabaseError Query::labelled(const DatabaseError &error) const
{
    // Only columns of the table this dataset writes are its fields.
    if (error.columns().isEmpty()
        || (!error.table().isEmpty() && error.table().compare(updateTable(), Qt::CaseInsensitive) != 0))
        return error;
    return error.withFieldLabels([this](const QString &column) { return fieldCaption(column); });
}

QString Query::whereClause(const Row &row, const std::vector<QVariant> &loaded, QVariantList &binds)
{
    QStringList terms;
    if (!m_keyFields.isEmpty()) {
        for (const QString &k : m_keyFields) {
            const Field &f = fieldByName(k);
            if (f.kind() != FieldKind::Data)
                throw DataError(QStringLiteral("Key field '%1' is not a data field").arg(k));
            const auto it = m_tableColumns.constFind(f.name().toCaseFolded());
            terms << quoted(it == m_tableColumns.constEnd() ? f.name() : *it) + QStringLiteral(" IS ?");
            binds << loaded[size_t(dataFieldIndex(f))];
        }
    } else if (row.hasRowid) {
        terms << QStringLiteral("rowid = ?");
        binds << QVariant::fromValue<qlonglong>(row.rowid);
    } else {
        throw DataError(QStringLiteral("A row of '%1' cannot be found again: no key fields and "
                                       "no row id").arg(updateTable()));
    }
    return terms.join(QStringLiteral(" AND "));
}

Query::InsertResult Query::insertRow(const Row &row)
{
    ensureTable();
    QStringList columns;
    QVariantList binds;
    for (int slot = 0; slot < dataFieldCount(); ++slot) {
        const auto it = m_tableColumns.constFind(dataField(slot)->name().toCaseFolded());
        if (it == m_tableColumns.constEnd())
            continue;
        const bool assigned = slot < int(row.assigned.size()) && row.assigned[size_t(slot)];
        if (!assigned)
            continue; // the column's default applies
        columns << quoted(*it);
        binds << row.values[size_t(slot)];
    }
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable();
    if (columns.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    }
    sql += QStringLiteral(" RETURNING rowid AS ") + RowidColumn + QStringLiteral(", *");
    QSqlQuery q = run(sql, binds);
    InsertResult result;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int c = 0; c < rec.count(); ++c) {
            if (c == 0) {
                result.rowid = q.value(0).toLongLong();
                result.hasRowid = !q.value(0).isNull();
                continue;
            }
            const Field *f = findField(rec.fieldName(c));
            if (f && f->kind() == FieldKind::Data)
                result.values.emplace_back(dataFieldIndex(*f),
                                           convertToFieldType(f->dataType(), q.value(c), f->name()));
        }
    }
    q.finish();
    return result;
}

void Query::updateRow(const Row &row, const std::vector<QVariant> &before)
{
    ensureTable();
    QStringList sets;
    QVariantList binds;
    for (int slot = 0; slot < dataFieldCount(); ++slot) {
        const auto it = m_tableColumns.constFind(dataField(slot)->name().toCaseFolded());
        if (it == m_tableColumns.constEnd())
            continue;
        if (sameValue(row.values[size_t(slot)], before[size_t(slot)]))
            continue;
        sets << quoted(*it) + QStringLiteral(" = ?");
        binds << row.values[size_t(slot)];
    }
    if (sets.isEmpty())
        return;
    const QString where = whereClause(row, before, binds);
    QSqlQuery q = run(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                          .arg(quotedTable(), sets.join(QStringLiteral(", ")), where),
                      binds);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw DatabaseError::ofKind(DatabaseErrorKind::RowChanged,
                                    QStringLiteral("Row cannot be located for updating. Some values "
                                                   "may have been changed since it was last read."));
    if (affected > 1)
        throw DatabaseError::ofKind(DatabaseErrorKind::AmbiguousRow,
                                    QStringLiteral("The key fields of '%1' match %2 rows instead of one")
                                        .arg(updateTable())
                                        .arg(affected));
}

void Query::deleteRow(const Row &row, const std::vector<QVariant> &loaded)
{
    ensureTable();
    QVariantList binds;
    const QString where = whereClause(row, loaded, binds);
    QSqlQuery q = run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedTable(), where), binds);
    const int affected = q.numRowsAffected();
    q.finish();
    if (affected == 0)
        throw DatabaseError::ofKind(DatabaseErrorKind::RowChanged,
                                    QStringLiteral("Row cannot be located for deleting. Some values "
                                                   "may have been changed since it was last read."));
    if (affected > 1)
        throw DatabaseError::ofKind(DatabaseErrorKind::AmbiguousRow,
                                    QStringLiteral("The key fields of '%1' match %2 rows instead of one")
                                        .arg(updateTable())
                                        .arg(affected));
}

void Query::adopt(Row &row, const InsertResult &result)
{
    if (result.hasRowid) {
        row.rowid = result.rowid;
        row.hasRowid = true;
    }
    for (const auto &[slot, value] : result.values)
        row.values[size_t(slot)] = value;
    row.calcValid = false;
}

void Query::writeInsert(Row &row)
{
    InsertResult result;
    atomically([&] { result = insertRow(row); });
    adopt(row, result);
}

void Query::writeUpdate(Row &row, const std::vector<QVariant> &before)
{
    atomically([&] { updateRow(row, before); });
}

void Query::writeDelete(Row &row)
{
    atomically([&] { deleteRow(row, row.values); });
}

void Query::applyUpdates()
{
    if (!isActive())
        throw DataError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    checkBrowseMode();
    const std::vector<Row *> changes = pendingChanges();
    if (changes.empty())
        return;
    std::vector<std::pair<Row *, InsertResult>> inserted;
    atomically([&] {
        for (Row *row : changes) {
            switch (row->status) {
            case UpdateStatus::Inserted:
                inserted.emplace_back(row, insertRow(*row));
                break;
            case UpdateStatus::Modified:
                updateRow(*row, row->original);
                break;
            case UpdateStatus::Deleted:
                deleteRow(*row, row->original);
                break;
            case UpdateStatus::Unmodified:
                break;
            }
        }
    });
    // Written. Inside the caller's transaction the cache comes back if that transaction rolls back.
    if (m_connection.inTransaction() && !m_beforeApply) {
        m_beforeApply = takeSnapshot();
        m_connection.whenTransactionEnds(this, [this](bool committed) { transactionEnded(committed); });
    }
    for (auto &[row, result] : inserted)
        adopt(*row, result);
    mergeChanges();
    for (auto &[row, result] : inserted)
        notifyRowChanged(row);
}

void Query::transactionEnded(bool committed)
{
    std::shared_ptr<Snapshot> before = std::move(m_beforeApply);
    m_beforeApply.reset();
    if (!committed && before)
        restoreSnapshot(*before);
}
