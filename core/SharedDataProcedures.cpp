// Un_proc: the shared procedures that run statements or touch datasets.
#include "SharedProcedures.h"

#include "DataSet.h"
#include "Query.h"

#include <QStringList>

namespace {

// The statement and its values on the scratch query, nothing run yet.
void prepare(Query &query, const QString &sql, const QVariantList &params)
{
    query.close();
    query.setSql(sql);
    // Asked after setSql, so the count is that of the new text. A statement with parameters but an
    // empty list still goes through setParams; only one with neither skips it.
    if (!params.isEmpty() || query.paramCount() > 0)
        query.setParams(params);
}

} // namespace

bool RunSql(Query &query, const QString &sql, const QVariantList &params)
{
    try {
        ExecSql(query, sql, params);
        return true;
    } catch (const std::exception &) {
        // Any std::exception ends here, not only a database error.
        return false;
    }
}

int ExecSql(Query &query, const QString &sql, const QVariantList &params)
{
    prepare(query, sql, params);
    return query.execSql();
}

void OpenSql(Query &query, const QString &sql, const QVariantList &params)
{
    prepare(query, sql, params);
    query.open();
}

bool HasRows(Query &query, const QString &sql, const QVariantList &params)
{
    // Made before OpenSql so that a failing open also closes the query; the return value is worked
    // out before the destructor runs.
    CloseOnExit closer(query);
    OpenSql(query, sql, params);
    return !query.isEmpty();
}

CloseOnExit::~CloseOnExit()
{
    m_query.close();
}

void SetDisplayFormats(DataSet &query, const QStringList &fieldNames, bool money)
{
    // One call sets one kind of format, so a dataset with both amounts and dates takes two calls.
    for (const QString &name : fieldNames) {
        if (Field *f = query.findField(name))
            f->setDisplayFormat(money ? QStringLiteral("#,##0.00") : QStringLiteral("YYYY.MM.DD"));
    }
}
