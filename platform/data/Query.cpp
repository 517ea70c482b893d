// The SQL dataset: parameters, reading rows straight from SQLite into the dataset's rows, field
// types from the result, and the writes of posts and cached changes.
#include "Query.h"

#include <QDate>
#include <QTime>
#include <climits>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

namespace {

// Both uses find this column by position and not by name: it comes last in the select that
// prepareOpenStatement() builds and first in the RETURNING list of insertRow().
const QString RowidColumn = QStringLiteral("brelvin_rowid_");

// Identifiers cannot be bound as parameters, so they go into the SQL text quoted. A quote inside
// the name is doubled: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Digits count as well, so a caller that needs the start of a name has to test for a letter or
// underscore itself, as parseText() does after a colon.
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Skips a quoted text, bracketed name or comment starting at i; returns the index after it, or
// i when nothing is to be skipped there.
qsizetype skipLiteral(const QString &s, qsizetype i)
{
    const QChar c = s[i];
    // A doubled quote stands for the character itself and does not end the text: in 'it''s' the
    // scan passes the pair and stops after the last quote.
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
        // An unclosed quote takes the rest of the text. The result is still greater than i, so the
        // loops of the callers move on and end.
        return s.size();
    }
    // Bracketed names have no escape, so the first closing bracket ends them.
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

// A piece of SQL as analyseSelect() needs it. The text keeps the letter case of the source, which
// is why comparisons there ignore case; start is the offset in the source, and depth counts the
// open parentheses.
struct Token
{
    QString text; // upper-cased words; quoted names unquoted
    qsizetype start;
    int depth;
    bool word;
};

// Splits SQL into words and single characters. String literals and comments leave no token, so a
// FROM inside them cannot be taken for the clause; quoted names come out as words.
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
                // Cuts off the two delimiters: for [ab] at i = 0 skip is 4, and mid(1, 2) gives
                // ab.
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
        // The opening parenthesis already carries the inner depth and the closing one the outer:
        // the three tokens of (a) have the depths 1, 1 and 0.
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        out.push_back({QString(c), i, depth, false});
        ++i;
    }
    return out;
}

// What analyseSelect() found. The two members are set together at its very end, so an empty table
// means that the statement is not a simple select and fromAt is not to be used.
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
    // With DISTINCT, an added rowid would make every row different and so change the result.
    if (toks.size() > 1 && toks[1].text.compare(u"DISTINCT", Qt::CaseInsensitive) == 0)
        return shape;
    // At the top level these words mean that a result row need not come from one row of one table,
    // or that an extra column would not fit: the halves of a UNION must have equal column counts.
    // Inside a subquery they have a depth above 0 and are passed over.
    static const QStringList refused = {QStringLiteral("UNION"), QStringLiteral("INTERSECT"),
                                        QStringLiteral("EXCEPT"), QStringLiteral("JOIN"),
                                        QStringLiteral("GROUP"), QStringLiteral("WINDOW"),
                                        QStringLiteral("VALUES")};
    // Token 0 is SELECT itself, so 0 can stand for "not found". The first top-level FROM is kept;
    // a later one, as in WHERE a IS DISTINCT FROM b, does not replace it.
    size_t from = 0;
    for (size_t i = 1; i < toks.size(); ++i) {
        if (toks[i].depth != 0 || !toks[i].word)
            continue;
        if (refused.contains(toks[i].text, Qt::CaseInsensitive))
            return shape;
        if (!from && toks[i].text.compare(u"FROM", Qt::CaseInsensitive) == 0)
            from = i;
    }
    // A subquery after FROM begins with a parenthesis, which is no word, and ends the analysis
    // here.
    if (!from || from + 1 >= toks.size() || !toks[from + 1].word)
        return shape;
    size_t next = from + 2;
    if (next < toks.size() && toks[next].text == u".") // schema.table
        return shape;
    static const QStringList ends = {QStringLiteral("WHERE"), QStringLiteral("ORDER"),
                                     QStringLiteral("LIMIT")};
    // True past the last token too, so the checks below may be made with an index that has run off
    // the end.
    auto isEnd = [&](size_t k) {
        return k >= toks.size() || toks[k].text == u";"
               || (toks[k].word && ends.contains(toks[k].text, Qt::CaseInsensitive));
    };
    // An alias may follow, with or without AS. Whatever comes after it must end the FROM clause:
    // in "FROM a x, b" next passes x and stops at the comma, so the select with two tables is
    // refused.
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

// The type a declared column type gives, as Qt's driver tells it.
FieldType declaredFieldType(const QString &declared)
{
    // The whole declared text has to match, except that numeric is a prefix and so takes
    // numeric(12,2) too. Other declarations, such as DATE or VARCHAR(20), give Text; doOpen() asks
    // for a type given to the field before it comes here.
    auto is = [&](QLatin1StringView name) { return declared.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(QLatin1StringView("integer")) || is(QLatin1StringView("int")))
        return FieldType::Integer;
    if (is(QLatin1StringView("double")) || is(QLatin1StringView("float")) || is(QLatin1StringView("real"))
        || declared.startsWith(QLatin1StringView("numeric"), Qt::CaseInsensitive))
        return FieldType::Money;
    if (is(QLatin1StringView("blob")))
        return FieldType::Blob;
    if (is(QLatin1StringView("boolean")) || is(QLatin1StringView("bool")))
        return FieldType::Boolean;
    return FieldType::Text;
}

// The type a stored value gives an expression without a declared type.
FieldType storedFieldType(int storage)
{
    // SQLite stores no dates or booleans of their own kind, so an expression yielding one arrives
    // as text or a number and is typed as such. Null falls under the default.
    switch (storage) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Money;
    case SQLITE_BLOB: return FieldType::Blob;
    default: return FieldType::Text;
    }
}

// Reads exactly n decimal digits; a sign, blank or separator gives -1. There is no check for the
// end of the text, so the caller must know that n characters are there.
int digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// 'YYYY-MM-DD' or 'YYYY-MM-DD HH:MM:SS' exactly, as every date is stored; other forms are
// left to the general conversion.
std::optional<QDateTime> storedDateTime(const char *p, int n)
{
    // The length is tested first: it guarantees that the fixed positions read here and below
    // exist.
    if ((n != 10 && n != 19) || p[4] != '-' || p[7] != '-')
        return std::nullopt;
    const QDate d(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
    // A date without a time means midnight.
    QTime t(0, 0);
    if (n == 19) {
        if (p[10] != ' ' || p[13] != ':' || p[16] != ':')
            return std::nullopt;
        t = QTime(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2));
    }
    // A text can have the right shape and still be no date, such as 2023-02-30; it is then left to
    // the general conversion.
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

// One cell of the current row in its field's type, converted once from SQLite's own value.
// Equal texts in a column share one string. Every pair of stored and field type that is not
// read here directly goes through the general conversion, with the value Qt's driver would give.
template <typename Memo>
QVariant readCell(const Statement &st, int column, FieldType type, const QString &name, Memo &memo)
{
    sqlite3_stmt *h = st.handle();
    const int storage = sqlite3_column_type(h, column);
    // Null comes before the field's type: it gives an invalid QVariant for every type, never 0 or
    // an empty text.
    if (storage == SQLITE_NULL)
        return QVariant();
    // A return below is a direct reading; a break leads to the general conversion at the end. A
    // new case must do one or the other.
    switch (type) {
    case FieldType::Text:
        if (storage == SQLITE_TEXT) {
            // The text is asked for before its byte count, since sqlite3_column_bytes() counts in
            // the encoding last fetched. The pointer belongs to SQLite and ends with the next
            // step, so the memo makes its own copy.
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
            const int n = sqlite3_column_bytes(h, column);
            if (!p)
                break;
            return memo.text(p, n);
        }
        if (storage == SQLITE_INTEGER)
            return QString::number(sqlite3_column_int64(h, column));
        break;
    case FieldType::Integer:
        if (storage == SQLITE_INTEGER)
            return QVariant::fromValue<qlonglong>(sqlite3_column_int64(h, column));
        break;
    case FieldType::Money:
        // Every amount read is rounded to four decimals.
        if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(h, column);
            // Infinite values and amounts beyond this bound are not turned into Money here but go
            // to the general conversion.
            if (std::isfinite(d) && std::fabs(d) <= 9.0e14)
                return QVariant::fromValue(Money::fromDouble(d));
        } else if (storage == SQLITE_INTEGER) {
            return QVariant::fromValue(Money::fromYuan(sqlite3_column_int64(h, column)));
        }
        break;
    case FieldType::Float:
        if (storage == SQLITE_FLOAT || storage == SQLITE_INTEGER)
            return sqlite3_column_double(h, column);
        break;
    case FieldType::DateTime:
        // The field is a DateTime by its given type only; SQLite hands over text. A text that
        // storedDateTime() does not accept falls through to the general conversion.
        if (storage == SQLITE_TEXT) {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(h, column));
            if (p) {
                if (const auto dt = storedDateTime(p, sqlite3_column_bytes(h, column)))
                    return *dt;
            }
        }
        break;
    case FieldType::Boolean:
        // Every integer other than 0 counts as true, not just 1.
        if (storage == SQLITE_INTEGER)
            return sqlite3_column_int64(h, column) != 0;
        break;
    case FieldType::Blob:
        if (storage == SQLITE_BLOB)
            return st.value(column);
        break;
    }
    return convertToFieldType(type, st.value(column), name);
}

} // namespace

// Looks a text up among the last few different ones of its column by raw bytes. A hit returns the
// kept QString, which shares its data and saves both decoding and memory; a miss decodes the text
// and keeps it.
QString Query::TextMemo::text(const char *p, int n)
{
    constexpr int Trial = 16;
    // The trial covers 16 looks and needs a quarter of hits. With 3 hits 12 < 16 holds and the
    // memo is bypassed from then on, as nothing counts further; with 4 hits it stays in use.
    // doOpen() sets the counts back to zero.
    if (looks >= Trial && hits * 4 < looks)
        return QString::fromUtf8(p, n); // a column of distinct texts
    if (looks < Trial)
        ++looks;
    for (int i = 0; i < used; ++i) {
        const std::string &b = bytes[i];
        if (b.size() == size_t(n) && std::memcmp(b.data(), p, size_t(n)) == 0) {
            if (hits < Trial)
                ++hits;
            return texts[i];
        }
    }
    // Free slots are filled first, then the slots are overwritten in turn. After the last slot
    // next is 0, so the entry that came in first goes first, however often it was hit.
    const int slot = used < Size ? used++ : next;
    next = (slot + 1) % Size;
    bytes[slot].assign(p, size_t(n));
    texts[slot] = QString::fromUtf8(p, n);
    return texts[slot];
}

Query::Query(Connection &connection)
    : m_connection(connection), m_openStatement(connection)
{
}

// The connection holds the address of m_reader and a callback registered under this object. Both
// must be withdrawn before the object goes, or the connection would call into freed memory.
Query::~Query()
{
    m_connection.removePendingRead(&m_reader);
    m_connection.forgetTransactionEnd(this);
}

// Rewrites named parameters as plain question marks and notes for each mark which parameter it
// takes. "a = :X OR b = :x AND c = ?" gives "a = ? OR b = ? AND c = ?", the names X and an empty
// one, and slotOf 0, 0, 1.
Query::ParsedText Query::parseText(const QString &sql)
{
    ParsedText out;
    out.sql = sql;
    out.parsed.reserve(sql.size());
    QHash<QString, int> named;
    qsizetype copied = 0; // sql[copied, i) is still to be copied as it is
    for (qsizetype i = 0; i < sql.size();) {
        const qsizetype skip = skipLiteral(sql, i);
        // Question marks and colons inside literals and comments are no parameters. The skipped
        // stretch stays behind the copied mark and is taken over unchanged with the next copy.
        if (skip != i) {
            i = skip;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'?') {
            // A number would let SQLite assign the positions itself, while slotOf relies on the
            // marks being counted from left to right.
            if (i + 1 < sql.size() && sql[i + 1].isDigit())
                throw DataError(QStringLiteral("Numbered parameters are not supported: %1").arg(sql));
            out.parsed += QStringView(sql).mid(copied, i - copied);
            // Each bare question mark is a parameter of its own without a name: setParam() cannot
            // reach it, so its value has to come through setParams().
            out.slotOf.push_back(int(out.names.size()));
            out.names.push_back(QString());
            out.parsed += u'?';
            copied = ++i;
            continue;
        }
        // The colon must be followed by a letter or underscore and must not follow an identifier
        // character or another colon. So neither 12:30 nor a::b contains a parameter.
        if (c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_')
            && (i == 0 || (!isIdentChar(sql[i - 1]) && sql[i - 1] != u':'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && isIdentChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QString key = name.toCaseFolded();
            auto it = named.find(key);
            // Names are matched without regard to case. The spelling of the first occurrence is
            // kept for messages, and a repeated name shares the one parameter.
            if (it == named.end()) {
                it = named.insert(key, int(out.names.size()));
                out.names.push_back(name);
            }
            out.parsed += QStringView(sql).mid(copied, i - copied);
            out.slotOf.push_back(*it);
            out.parsed += u'?';
            copied = i = j;
            continue;
        }
        ++i;
    }
    out.parsed += QStringView(sql).mid(copied);
    return out;
}

void Query::setSql(const QString &sql)
{
    // Closing comes first: the rows and the running read belong to the old text.
    close();
    // A scratch query runs a few texts in turn: each is parsed once.
    constexpr size_t Kept = 8;
    auto it = std::find_if(m_parsedTexts.begin(), m_parsedTexts.end(),
                           [&](const ParsedText &t) { return t.sql == sql; });
    if (it == m_parsedTexts.end()) {
        // Parsed before the list is touched. When parseText() throws, the kept texts and the
        // previous statement stay as they were, though the dataset is closed by then.
        ParsedText parsed = parseText(sql);
        if (m_parsedTexts.size() >= Kept)
            m_parsedTexts.pop_back();
        m_parsedTexts.insert(m_parsedTexts.begin(), std::move(parsed));
    } else if (it != m_parsedTexts.begin()) {
        // Moves the text found to the front and keeps the order of the others: A B C D becomes C A
        // B D when C is used. The last one is thus the longest unused and is the one dropped.
        std::rotate(m_parsedTexts.begin(), it, it + 1);
    }
    const ParsedText &text = m_parsedTexts.front();
    m_sql = sql;
    m_parsedSql = text.parsed;
    m_slots = text.slotOf;
    m_paramNames = text.names;
    // Values are forgotten even when the same text is set again; each parameter has to be given
    // anew before open() or execSql().
    m_paramValues = QVariantList(qsizetype(m_paramNames.size()));
    m_paramSet.assign(m_paramNames.size(), false);
}

void Query::setParams(const QVariantList &values)
{
    // One value per parameter, in order of first appearance, not one per question mark: a name
    // used twice takes a single value.
    if (values.size() != qsizetype(m_paramNames.size()))
        throw DataError(QStringLiteral("The statement has %1 parameters, %2 values were given")
                            .arg(m_paramNames.size())
                            .arg(values.size()));
    m_paramValues = values;
    // A null counts as a value given; this flag, not the value, tells a parameter that was never
    // set.
    m_paramSet.assign(m_paramNames.size(), true);
}

void Query::setParam(const QString &name, const QVariant &value)
{
    // The leading colon is optional, and case is ignored in the same way as in parseText().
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

void Query::reopen(const QVariantList &values)
{
    // Runs the same statement again with new values. Controls stay disabled from the close to the
    // end of the open, and the destructor of the local object enables them again when setParams()
    // or open() throws too.
    disableControls();
    struct Enable
    {
        Query &q;
        ~Enable() { q.enableControls(); }
    } enable{*this};
    close();
    setParams(values);
    open();
}

QVariantList Query::boundValues() const
{
    // Spreads the parameter values over the question marks: slots 0, 0, 1 with the values 7 and 9
    // give 7, 7, 9. A parameter never set throws here instead of being bound as null.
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

Statement &Query::writeStatement(const QString &sql)
{
    // A dataset writes with a handful of texts (its inserts, updates, deletes and the
    // transaction's own); each stays prepared.
    constexpr size_t Kept = 16;
    // Returns the statement prepared for a text, with the most recently used at the front.
    // Reordering does not move the Statement objects, as the list holds pointers, but a reference
    // ends when its statement is dropped as the last of 16.
    auto it = std::find_if(m_writeStatements.begin(), m_writeStatements.end(),
                           [&](const auto &st) { return st->sql() == sql; });
    if (it == m_writeStatements.end()) {
        if (m_writeStatements.size() >= Kept)
            m_writeStatements.pop_back();
        m_writeStatements.insert(m_writeStatements.begin(), std::make_unique<Statement>(m_connection));
    } else if (it != m_writeStatements.begin()) {
        std::rotate(m_writeStatements.begin(), it, it + 1);
    }
    Statement &st = *m_writeStatements.front();
    try {
        st.prepare(sql);
    } catch (...) {
        // The failing statement is at the front, where the lines above have put it. It is removed
        // so that no later call finds it in the list.
        m_writeStatements.erase(m_writeStatements.begin());
        throw;
    }
    return st;
}

void Query::execute(const QString &sql, const QVariantList &binds)
{
    writeStatement(sql).exec(binds);
}

int Query::execSql()
{
    if (m_sql.trimmed().isEmpty())
        throw DataError(QStringLiteral("No statement to run"));
    // Values are checked before other reads are made to finish, so a missing parameter has no
    // effect on them.
    const QVariantList binds = boundValues();
    m_connection.finishPendingReads();
    // Kept among the dataset's own statements: a scratch query that runs a few texts in turn
    // (a posting's insert and update per line) prepares each of them once.
    return writeStatement(m_parsedSql).exec(binds);
}

// A table set explicitly wins over the one read from the statement. The result is empty when
// neither gives one, and ensureTable() then refuses to write.
QString Query::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return analyseSelect(m_sql).table;
}

void Query::prepareOpenStatement()
{
    // Without key fields a row is addressed by its rowid, read as a hidden last column.
    const QString key = m_parsedSql + u'\x1f' + (m_keyFields.isEmpty() ? u'r' : u'k') + u'\x1f'
                        + m_updateTable;
    if (key != m_openKey) {
        m_openKey = key;
        m_openSql.clear();
        m_rowidRefused = false;
        if (m_keyFields.isEmpty()) {
            const SelectShape shape = analyseSelect(m_parsedSql);
            const QString target = updateTable();
            // The rowid is added only when the rows come from the table that is written; a rowid
            // of another table would address the wrong rows. "SELECT a FROM t WHERE b" becomes
            // "SELECT a, rowid AS brelvin_rowid_ FROM t WHERE b".
            if (!shape.table.isEmpty() && target.compare(shape.table, Qt::CaseInsensitive) == 0)
                m_openSql = m_parsedSql.left(shape.fromAt).trimmed() + QStringLiteral(", rowid AS ")
                            + RowidColumn + u' ' + m_parsedSql.mid(shape.fromAt);
        }
    }
    if (!m_openSql.isEmpty() && !m_rowidRefused) {
        try {
            m_openStatement.prepare(m_openSql);
            m_rowidAt = m_openStatement.columnCount() - 1;
            return;
        } catch (const DatabaseError &) {
            // The plain text is prepared before the refusal is noted. If it fails as well, the
            // statement itself is at fault: its error goes to the caller, and the rowid is not
            // marked as refused.
            m_openStatement.prepare(m_parsedSql);
            m_rowidRefused = true; // the text is sound without the rowid: a view has none
            m_rowidAt = -1;
            return;
        }
    }
    m_openStatement.prepare(m_parsedSql);
    m_rowidAt = -1;
}

void Query::doOpen()
{
    // Set by openComputed(): the rows are already there and no statement is run.
    if (m_computedPending) {
        takeComputedRows();
        return;
    }
    if (m_sql.trimmed().isEmpty())
        throw DataError(QStringLiteral("No statement to open"));
    // Collected before stopReading(), so that a missing value throws while the previous state is
    // still whole.
    QVariantList binds = boundValues();
    stopReading();
    prepareOpenStatement();
    Statement &st = m_openStatement;
    if (st.columnCount() == 0) // nothing is run that writes
        throw DataError(QStringLiteral("The statement returns no rows: %1").arg(m_sql));
    st.bind(binds);
    // Text and values are kept because resumeRead() may have to run the same read again. They are
    // stored after stopReading(), which clears the values.
    m_openBinds = std::move(binds);
    m_openText = st.sql();
    // Must be set before the first step: stepOpenStatement() reports the end at once when no read
    // is running.
    m_reading = true;
    m_rowsRead = 0;
    // The columns are known after the first step: a statement prepared before the schema
    // changed is prepared again there.
    try {
        // The first row is already fetched here. The flag makes the next stepOpenStatement() hand
        // out this row instead of stepping past it.
        m_rowPending = stepOpenStatement();
    } catch (...) {
        stopReading();
        throw;
    }
    // With an empty result the read ends now; the column names and types can still be asked of the
    // prepared statement below.
    if (!m_rowPending)
        stopReading();
    const int columns = st.columnCount();
    // If the statement was prepared again, a * may have expanded to a different number of columns,
    // so the place of the hidden last column is worked out anew.
    if (m_rowidAt >= 0)
        m_rowidAt = columns - 1;

    // Field types: a declared type, else the type given to the field, else the values decide.
    std::vector<ColumnSpec> specs;
    std::vector<size_t> undecided;
    // Maps each field to its column in the statement. The two can differ because the rowid column
    // gets no field.
    m_sourceColumns.clear();
    for (int c = 0; c < columns; ++c) {
        if (c == m_rowidAt)
            continue;
        const QString name = st.columnName(c);
        FieldType type = FieldType::Text;
        if (const auto given = typeOverride(name)) {
            type = *given;
        } else if (const QString declared = st.declaredType(c); !declared.isEmpty()) {
            type = declaredFieldType(declared);
        } else {
            undecided.push_back(specs.size());
        }
        specs.push_back({name, type, 0});
        m_sourceColumns.push_back(c);
    }
    setDataColumns(specs);
    m_memos.resize(specs.size());
    // With used at 0 the old entries are no longer looked at, and each column goes through its
    // trial again.
    for (TextMemo &memo : m_memos)
        memo.used = memo.next = memo.looks = memo.hits = 0;

    const int limit = fetchOnDemand() ? fetchBlock() : INT_MAX;
    try {
        if (undecided.empty())
            readRows(limit);
        else
            decideTypesAndRead(specs, undecided, limit);
    } catch (...) {
        stopReading();
        throw;
    }
    // A read cut off by the limit stays open, and the connection has to know of it to finish or
    // release it. A result that ends exactly at the limit also gets here; the next fetch then
    // finds no row and ends the read.
    if (m_reading) {
        setMoreRows(true);
        m_connection.addPendingRead(&m_reader);
    }
}

// Gives the next row to read, true when there is one. The readers go through here rather than
// stepping the statement themselves, so that a row fetched ahead is not lost and an aborted read
// is taken up again.
bool Query::stepOpenStatement()
{
    if (m_rowPending) {
        m_rowPending = false;
        return true;
    }
    if (!m_reading)
        return false;
    try {
        return m_openStatement.step();
    } catch (const DatabaseError &) {
        // Other errors, and an abort before any row was kept, go to the caller: without rows read
        // there is no place to go on from.
        if (!m_openStatement.wasAborted() || m_rowsRead == 0)
            throw;
    }
    // A rollback on the connection aborted the read: it starts again past the rows read.
    markLastRead();
    // The flag is true because no database version was noted for this read, as doReleaseRead()
    // does; the place has to be found by the rows themselves.
    resumeRead(true);
    if (m_rowPending) {
        m_rowPending = false;
        return true;
    }
    return m_reading && m_openStatement.step();
}

std::pair<qint64, qint64> Query::databaseVersion()
{
    // PRAGMA data_version changes with every commit of another connection; the total changes
    // count this connection's own.
    Statement &st = writeStatement(QStringLiteral("PRAGMA data_version"));
    st.bind({});
    const qint64 version = st.step() ? st.value(0).toLongLong() : -1;
    st.reset();
    return {version, qint64(sqlite3_total_changes64(m_connection.handle()))};
}

// Lets go of the running statement but keeps the marks, text and values, so that doFetch() can
// continue later through resumeRead(). stopReading(), by contrast, ends the read for good.
void Query::doReleaseRead()
{
    if (!m_reading)
        return;
    // Taken while the statement still holds its view of the database. After the reset another
    // connection could commit first, and its change would be counted as already seen.
    m_releasedVersion = databaseVersion();
    m_releasedOpen = m_connection.openCount();
    m_openStatement.reset();
    m_reading = false;
    m_rowPending = false;
    m_released = true;
    m_connection.removePendingRead(&m_reader);
}

void Query::markLastRead()
{
    // Several rows are marked and not just the last, so that the place can still be found when the
    // last ones have been deleted meanwhile. The values are copied, so later edits in the dataset
    // do not alter the marks.
    constexpr size_t Marks = 4;
    m_lastRead.clear();
    const size_t from = m_rows.size() > Marks ? m_rows.size() - Marks : 0;
    for (size_t i = from; i < m_rows.size(); ++i)
        m_lastRead.push_back({m_rows[i]->values, m_rows[i]->rowid, m_rows[i]->hasRowid});
}

bool Query::resumeAfterMarks()
{
    // The latest of the last rows read that is still there: the read goes on after it. Rows
    // with a rowid are known by it, the others by their values.
    sqlite3_stmt *h = m_openStatement.handle();
    const int n = dataFieldCount();
    // Say rows 5 to 8 are marked and 7 and 8 are gone. Rows 5 and 6 match, then row 9 does not: it
    // is the seventh row of this run, so m_rowsRead becomes 6 and row 9 is held as pending.
    int best = -1;
    qint64 at = 0;
    while (m_openStatement.step()) {
        ++at;
        int match = -1;
        // The marks are tried from the latest back, so that among rows with equal values the
        // latest mark is the one matched.
        for (int m = int(m_lastRead.size()) - 1; m >= 0 && match < 0; --m) {
            const ReadMark &mark = m_lastRead[size_t(m)];
            bool same;
            if (mark.hasRowid && m_rowidAt >= 0) {
                same = sqlite3_column_int64(h, m_rowidAt) == mark.rowid;
            } else {
                // Cells are read with the field's type, as they were for the dataset; the marks
                // hold converted values, and raw ones would not compare equal.
                same = true;
                for (int k = 0; k < n && same; ++k) {
                    TextMemo &memo = m_memos[size_t(k)];
                    same = sameValue(readCell(m_openStatement, m_sourceColumns[size_t(k)],
                                              dataField(k)->dataType(), dataField(k)->name(), memo),
                                     mark.values[size_t(k)]);
                }
            }
            if (same)
                match = m;
        }
        if (match >= 0) {
            best = match;
            // Nothing later is marked, so the search ends here and the next step gives the first
            // unread row.
            if (match == int(m_lastRead.size()) - 1) {
                m_rowsRead = at;
                return true;
            }
        } else if (best >= 0) {
            m_rowsRead = at - 1; // this row is the next one
            m_rowPending = true;
            return true;
        }
    }
    if (best >= 0) {
        // The run ended right behind a marked row. True is still returned: the place was found,
        // there is just nothing left to read.
        stopReading(); // nothing after them
        return true;
    }
    return false;
}

void Query::resumeRead(bool changed)
{
    m_openStatement.prepare(m_openText);
    m_openStatement.bind(m_openBinds);
    m_reading = true;
    m_released = false;
    m_connection.addPendingRead(&m_reader);
    // The version numbers mean something only within one opening of the connection, so a changed
    // open count already means changed. The query for the version is made last and only if it is
    // still needed.
    changed = changed || m_connection.openCount() != m_releasedOpen
              || databaseVersion() != m_releasedVersion;
    if (changed && !m_lastRead.empty()) {
        // The rows read stay as they were; the read goes on after the last of them still there.
        if (resumeAfterMarks())
            return;
        m_openStatement.bind(m_openBinds); // none is: on past as many rows as were read
    }
    // With nothing changed, or no marked row left, the count alone gives the place. If fewer rows
    // exist now than were read, the read is over.
    for (qint64 i = 0; i < m_rowsRead; ++i) {
        if (!m_openStatement.step()) {
            stopReading();
            return;
        }
    }
}

void Query::readRows(int limit)
{
    const int n = dataFieldCount();
    std::vector<FieldType> types(static_cast<size_t>(n));
    std::vector<QString> names(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Type and name are fetched once per column instead of once per cell.
        types[size_t(k)] = dataField(k)->dataType();
        names[size_t(k)] = dataField(k)->name();
    }
    sqlite3_stmt *h = m_openStatement.handle();
    for (int r = 0; r < limit; ++r) {
        if (!stepOpenStatement()) {
            stopReading();
            return;
        }
        // The values go straight into the row's own storage.
        auto row = std::make_unique<Row>();
        row->values.reserve(size_t(n));
        for (int k = 0; k < n; ++k) {
            TextMemo &memo = m_memos[size_t(k)];
            row->values.push_back(readCell(m_openStatement, m_sourceColumns[size_t(k)],
                                           types[size_t(k)], names[size_t(k)], memo));
        }
        // A null rowid leaves hasRowid false; whereClause() then refuses to write the row unless
        // there are key fields.
        if (m_rowidAt >= 0 && sqlite3_column_type(h, m_rowidAt) != SQLITE_NULL) {
            row->rowid = sqlite3_column_int64(h, m_rowidAt);
            row->hasRowid = true;
        }
        m_rows.push_back(std::move(row));
        // Counts the rows taken from the statement, which need not equal the size of m_rows once
        // rows are inserted or removed in the dataset.
        ++m_rowsRead;
    }
    markLastRead(); // rows are left: where the read has come to
}

void Query::decideTypesAndRead(std::vector<ColumnSpec> &specs, const std::vector<size_t> &undecided,
                               int limit)
{
    // A column without a declared type takes the type of its first row's value; when that is
    // null, the first later value that is not an integer decides, else integer (all integers)
    // or text (all null). Its values are kept as read until then and converted after.
    enum class Seen { Nothing, Integer, Decided };
    // The first row decides at once, a later integer does not: 3 then 2.5 gives Integer, while
    // null, 3, 2.5 gives Money, because the 3 is only remembered and the 2.5 decides.
    std::vector<Seen> seen(undecided.size(), Seen::Nothing);
    size_t open = undecided.size();
    std::vector<char> raw(specs.size(), 0);
    for (size_t k : undecided)
        raw[k] = 1;
    sqlite3_stmt *h = m_openStatement.handle();
    const size_t firstRow = m_rows.size();
    // While a column is undecided, reading goes on past the limit, in the extreme to the end of
    // the result, since the fields need their types before the dataset is open.
    for (int r = 0; open > 0 || r < limit; ++r) {
        if (!stepOpenStatement()) {
            stopReading();
            break;
        }
        auto row = newRow();
        for (size_t k = 0; k < specs.size(); ++k) {
            const int c = m_sourceColumns[k];
            // Undecided columns keep SQLite's own value for now; the others are read in their
            // final type right away.
            if (raw[k])
                row->values[k] = m_openStatement.value(c);
            else
                row->values[k] = readCell(m_openStatement, c, specs[k].type, specs[k].name, m_memos[k]);
        }
        for (size_t u = 0; u < undecided.size(); ++u) {
            if (seen[u] == Seen::Decided)
                continue;
            const int storage = sqlite3_column_type(h, m_sourceColumns[undecided[u]]);
            FieldType &type = specs[undecided[u]].type;
            if (r == 0) {
                if (storage == SQLITE_NULL)
                    continue;
                type = storedFieldType(storage);
            } else if (storage == SQLITE_INTEGER) {
                seen[u] = Seen::Integer;
                continue;
            } else if (storage != SQLITE_NULL) {
                type = storedFieldType(storage);
            } else {
                continue;
            }
            seen[u] = Seen::Decided;
            --open;
        }
        if (m_rowidAt >= 0 && sqlite3_column_type(h, m_rowidAt) != SQLITE_NULL) {
            row->rowid = sqlite3_column_int64(h, m_rowidAt);
            row->hasRowid = true;
        }
        m_rows.push_back(std::move(row));
        ++m_rowsRead;
    }
    for (size_t u = 0; u < undecided.size(); ++u) {
        if (seen[u] != Seen::Decided)
            specs[undecided[u]].type = seen[u] == Seen::Integer ? FieldType::Integer : FieldType::Text;
    }
    // Converts just the rows of this read, and in them just the columns that were kept raw, now
    // that each has its type.
    for (size_t i = firstRow; i < m_rows.size(); ++i) {
        for (size_t k : undecided) {
            QVariant &v = m_rows[i]->values[k];
            v = convertToFieldType(specs[k].type, v, specs[k].name);
        }
    }
    // The columns were first set by doOpen() with Text for the undecided ones; this call puts the
    // types found in place.
    setDataColumns(specs);
    // Done after the conversion, because resumeAfterMarks() compares the marks with converted
    // cells.
    if (m_reading)
        markLastRead();
}

// Ends the read for good and can be called in any state, also when no read is running. The rows
// already in the dataset stay, but marks and values are dropped, so the read cannot be resumed.
void Query::stopReading()
{
    m_openStatement.reset();
    m_reading = false;
    m_rowPending = false;
    m_released = false;
    m_lastRead.clear();
    m_openBinds.clear();
    m_connection.removePendingRead(&m_reader);
}

bool Query::doFetch(int count)
{
    try {
        // The read was released in between. Passing false leaves it to resumeRead() to find out
        // whether the database has changed since.
        if (m_released)
            resumeRead(false);
        if (!m_reading)
            return false;
        readRows(count);
    } catch (...) {
        stopReading();
        throw;
    }
    // True while the statement may still have rows: readRows() clears the flag through
    // stopReading() when it meets the end.
    return m_reading;
}

void Query::doClose()
{
    stopReading();
    // After a close, a rollback no longer brings cached changes back: the snapshot belongs to rows
    // that are gone.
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
    // The layout is read once and kept while the table stays the same. The map leads from the
    // case-folded name to the table's own spelling.
    if (m_tableInfoFor.compare(table, Qt::CaseInsensitive) == 0 && !m_tableColumns.isEmpty())
        return;
    m_tableColumns.clear();
    {
        // The statement lives in this block only, so its read has ended before a write begins.
        Statement info(m_connection);
        info.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
        info.bind({});
        while (info.step()) {
            const QString name = info.value(1).toString();
            m_tableColumns.insert(name.toCaseFolded(), name);
        }
    }
    if (m_tableColumns.isEmpty()) {
        throw m_connection.error(DatabaseError::ofKind(
            DatabaseErrorKind::MissingTable, QStringLiteral("no such table: %1").arg(table), table));
    }
    m_tableInfoFor = table;
}

template <typename F> void Query::atomically(F f)
{
    // Reads left open on the connection end first; the table's layout is read before the write
    // begins: a transaction that has read cannot wait for the write lock, it fails at once when
    // another connection holds it.
    m_connection.finishPendingReads();
    ensureTable();
    const bool nested = m_connection.inTransaction();
    // Alone, the write takes the lock at once and waits for another writer up to the busy
    // timeout; inside the caller's transaction (which holds the lock) a savepoint makes it all
    // or nothing.
    execute(nested ? QStringLiteral("SAVEPOINT brelvin_write") : QStringLiteral("BEGIN IMMEDIATE"));
    // Failures while undoing are swallowed so that the caller sees the original error. SQLite may
    // already have rolled back by itself, and ROLLBACK then fails.
    auto undo = [&] {
        auto quietly = [&](const QString &sql) {
            try {
                execute(sql);
            } catch (const AppError &) {
            }
        };
        if (nested) {
            // ROLLBACK TO takes back the changes but leaves the savepoint in place; RELEASE
            // removes it, or it would stay on the caller's transaction.
            quietly(QStringLiteral("ROLLBACK TO brelvin_write"));
            quietly(QStringLiteral("RELEASE brelvin_write"));
        } else {
            quietly(QStringLiteral("ROLLBACK"));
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
    try {
        // A failed COMMIT, for instance on a deferred foreign key, leaves the transaction open, so
        // it is rolled back here too.
        execute(nested ? QStringLiteral("RELEASE brelvin_write") : QStringLiteral("COMMIT"));
    } catch (const DatabaseError &) {
        undo();
        throw;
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
    // Key fields take precedence over the rowid. The values come from the row as loaded, so a row
    // whose key was edited is still found under its old key. IS is used because = never matches a
    // null.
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
        // Fields without a column in the table, such as expressions in the select, are left out of
        // the write.
        const auto it = m_tableColumns.constFind(dataField(slot)->name().toCaseFolded());
        if (it == m_tableColumns.constEnd())
            continue;
        if (!row.assigned(slot))
            continue; // the column's default applies
        columns << quoted(*it);
        binds << row.values[size_t(slot)];
    }
    QString sql = QStringLiteral("INSERT INTO ") + quotedTable();
    // A column list cannot be empty in SQL, so a row without assigned fields needs this form.
    if (columns.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(u','), marks.join(u','));
    }
    // Returns the stored row in the same step, including defaults and a key assigned by SQLite.
    // The rowid comes first, which the loop below relies on with c == 0.
    sql += QStringLiteral(" RETURNING rowid AS ") + RowidColumn + QStringLiteral(", *");
    Statement &st = writeStatement(sql);
    st.bind(binds);
    InsertResult result;
    if (st.step()) {
        for (int c = 0; c < st.columnCount(); ++c) {
            const QVariant v = st.value(c);
            if (c == 0) {
                result.rowid = v.toLongLong();
                result.hasRowid = v.isValid();
                continue;
            }
            // The star returns every column of the table; those the dataset has no data field for
            // are dropped.
            const Field *f = findField(st.columnName(c));
            if (f && f->kind() == FieldKind::Data)
                result.values.emplace_back(dataFieldIndex(*f),
                                           convertToFieldType(f->dataType(), v, f->name()));
        }
        // The statement is run to its end, since an insert left halfway would still be active when
        // the COMMIT comes.
        while (st.step()) {
        }
    }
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
        // Only changed columns are written, so values another writer has put into the other
        // columns meanwhile are kept.
        if (sameValue(row.values[size_t(slot)], before[size_t(slot)]))
            continue;
        sets << quoted(*it) + QStringLiteral(" = ?");
        binds << row.values[size_t(slot)];
    }
    // Nothing to write counts as success; whether the row still exists is not checked.
    if (sets.isEmpty())
        return;
    // Built after the SET list, because it appends its values to binds: for "SET a = ?, b = ?
    // WHERE id IS ?" the order must be a, b, id.
    const QString where = whereClause(row, before, binds);
    const int affected = writeStatement(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                            .arg(quotedTable(), sets.join(QStringLiteral(", ")), where))
                             .exec(binds);
    if (affected == 0)
        throw DatabaseError::ofKind(DatabaseErrorKind::RowChanged,
                                    QStringLiteral("Row cannot be located for updating. Some values "
                                                   "may have been changed since it was last read."));
    // The rows are already changed at this point. The error makes atomically() undo them, so this
    // must run inside it, as must deleteRow().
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
    const int affected =
        writeStatement(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quotedTable(), where)).exec(binds);
    if (affected == 0)
        throw DatabaseError::ofKind(DatabaseErrorKind::RowChanged,
                                    QStringLiteral("Row cannot be located for deleting. Some values "
                                                   "may have been changed since it was last read."));
    // The surplus rows are deleted by now and come back through the undo in atomically().
    if (affected > 1)
        throw DatabaseError::ofKind(DatabaseErrorKind::AmbiguousRow,
                                    QStringLiteral("The key fields of '%1' match %2 rows instead of one")
                                        .arg(updateTable())
                                        .arg(affected));
}

// Takes the rowid and stored values into the row after an insert. Calculated fields may depend on
// them, so their results are marked as out of date.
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
    // The result is adopted only after the commit; if the write fails, the row stays as the user
    // left it.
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
    // Results are collected and adopted after the whole batch is written. A failure at the third
    // row undoes the first two in the database, and the cache still holds every change for another
    // try.
    std::vector<std::pair<Row *, InsertResult>> inserted;
    atomically([&] {
        for (Row *row : changes) {
            switch (row->status) {
            case UpdateStatus::Inserted:
                inserted.emplace_back(row, insertRow(*row));
                break;
            case UpdateStatus::Modified:
                // The original values serve both to find the row and to tell which columns have
                // changed.
                updateRow(*row, row->original());
                break;
            case UpdateStatus::Deleted:
                deleteRow(*row, row->original());
                break;
            case UpdateStatus::Unmodified:
                break;
            }
        }
    });
    // Written. Inside the caller's transaction the cache comes back if that transaction rolls back.
    if (m_connection.inTransaction() && !m_beforeApply) {
        // By now a transaction of atomically() itself is over, so an open one is the caller's. The
        // snapshot is taken before the rows are altered below, and a second call in the same
        // transaction keeps the first one: a rollback returns to the state before both.
        m_beforeApply = takeSnapshot();
        m_connection.whenTransactionEnds(this, [this](bool committed) { transactionEnded(committed); });
    }
    for (auto &[row, result] : inserted)
        adopt(*row, result);
    mergeChanges();
    // Only inserted rows have taken values back from the database, so only they are reported as
    // changed.
    for (auto &[row, result] : inserted)
        notifyRowChanged(row);
}

void Query::transactionEnded(bool committed)
{
    // Taken out of the member before anything is restored, so that the next applyUpdates() in a
    // transaction takes its own snapshot and registers again.
    std::shared_ptr<Snapshot> before = std::move(m_beforeApply);
    m_beforeApply.reset();
    if (!committed && before)
        restoreSnapshot(*before);
}

// ---------------------------------------------------------------------------------------------
// Rows the program worked out

void Query::openComputed(const std::vector<ComputedColumn> &columns, std::vector<std::vector<QVariant>> rows)
{
    close();
    // Without a statement there is no table to derive and nothing to run: a later plain open()
    // throws until setSql() is called or new rows are given.
    m_sql.clear();
    m_parsedSql.clear();
    m_slots.clear();
    m_paramNames.clear();
    m_paramValues.clear();
    m_paramSet.clear();
    m_computedColumns = columns;
    m_computedRows = std::move(rows);
    m_computedPending = true;
    try {
        open();
    } catch (...) {
        // If the flag stayed set after a failure, the next open() of a real statement would take
        // these rows instead.
        m_computedPending = false;
        m_computedRows.clear();
        throw;
    }
}

void Query::takeComputedRows()
{
    // Cleared first, so the rows serve for a single open. They are moved out, not copied, and the
    // member is left empty.
    m_computedPending = false;
    std::vector<std::vector<QVariant>> rows = std::move(m_computedRows);
    m_computedRows.clear();
    std::vector<ColumnSpec> specs;
    specs.reserve(m_computedColumns.size());
    for (const ComputedColumn &c : m_computedColumns)
        specs.push_back({c.name, c.type, c.size});
    setComputedRows(specs, std::move(rows));
}
