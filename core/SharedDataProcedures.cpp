// Un_proc: the shared procedures that run statements or touch datasets.
#include "SharedProcedures.h"

#include "DataSet.h"
#include "Query.h"

#include <QStringList>

bool RunSql(Query &query, const QString &sql, const QVariantList &params)
{
    try {
        query.close();
        query.setSql(sql);
        if (!params.isEmpty() || query.paramCount() > 0)
            query.setParams(params);
        query.execSql();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void SetDisplayFormats(DataSet &query, const QStringList &fieldNames, bool money)
{
    for (const QString &name : fieldNames) {
        if (Field *f = query.findField(name))
            f->setDisplayFormat(money ? QStringLiteral("#,##0.00") : QStringLiteral("YYYY.MM.DD"));
    }
}
