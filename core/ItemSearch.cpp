// Un_ZDCX: the charge-item search's statements: by the columns' indexes, by the trigram index,
// or through the table.
#include "ItemSearch.h"

#include "Connection.h"
#include "Statement.h"

#include <QStringList>

namespace {

const QString kAllItems = QStringLiteral("SELECT * FROM ZD_YP ORDER BY BM");
const QString kMatching =
    QStringLiteral("SELECT * FROM ZD_YP WHERE BM LIKE :P OR ZJF LIKE :P OR MC LIKE :P");
// The index gives the candidates in rowid order as it reads them (no list is built first); the
// pattern decides which of them are rows of the search.
const QString kMatchingByIndex = QStringLiteral(
    "SELECT ZD_YP.* FROM ZD_YP_FTS CROSS JOIN ZD_YP ON ZD_YP.rowid = ZD_YP_FTS.rowid "
    "WHERE ZD_YP_FTS MATCH :Q AND (ZD_YP.BM LIKE :P OR ZD_YP.ZJF LIKE :P OR ZD_YP.MC LIKE :P)");
const QString kFullTextTable = QStringLiteral("ZD_YP_FTS");

bool isWildcard(QChar c)
{
    return c == u'%' || c == u'_';
}

} // namespace

QString ItemSearchPattern(const QString &text, bool anywhere)
{
    return anywhere ? u'%' + text + u'%' : text + u'%';
}

QString TrigramQueryFor(const QString &pattern)
{
    // The trigram index knows every run of three characters of a value; a shorter run finds
    // nothing in it. Characters are code points, as the index counts them.
    QStringList phrases;
    QString run;
    auto endRun = [&] {
        if (run.toUcs4().size() >= 3) {
            QString quoted = run;
            quoted.replace(u'"', QStringLiteral("\"\""));
            phrases << u'"' + quoted + u'"';
        }
        run.clear();
    };
    for (const QChar c : pattern) {
        if (isWildcard(c))
            endRun();
        else
            run += c;
    }
    endRun();
    return phrases.join(QStringLiteral(" AND "));
}

ItemSearchStatement ItemSearchFor(const QString &text, bool anywhere, bool fullTextIndex)
{
    if (text.trimmed().isEmpty())
        return {kAllItems, {}};
    const QString pattern = ItemSearchPattern(text, anywhere);
    // A pattern that starts with a character: each column's index gives the rows that start
    // with what comes before the first wildcard.
    if (fullTextIndex && isWildcard(pattern.front())) {
        const QString query = TrigramQueryFor(pattern);
        if (!query.isEmpty())
            return {kMatchingByIndex, {query, pattern}};
    }
    return {kMatching, {pattern}};
}

bool HasItemFullTextIndex(Connection &connection)
{
    // The answer of the connection's current open (a restore may bring an older database).
    struct Known
    {
        const Connection *connection = nullptr;
        QString path;
        quint64 open = 0;
        bool has = false;
    };
    static Known known;
    connection.handle(); // opens it first, so that this open is the one counted
    if (known.connection == &connection && known.open == connection.openCount()
        && known.path == connection.path())
        return known.has;
    // A statement of its own: a read, so the connection's open lists need not read their rest.
    Statement st(connection);
    st.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.bind({kFullTextTable});
    const bool has = st.step();
    st.reset();
    known = {&connection, connection.path(), connection.openCount(), has};
    return has;
}
