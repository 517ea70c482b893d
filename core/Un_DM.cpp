// The charging data module, GetConfigValue and SetConfigValue.
#include "Un_DM.h"

#include "Pub_Var.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Reads and writes the integer parameters of ZD_CONFIG by their BZ key, over the connection a TDM
// owns. Reads let database errors through as exceptions, while the writes turn them into false.
// SetConfigValue reaches the connection through DM, so a TDM must exist before it is called.
TDM *DM = nullptr;

namespace {

QSqlQuery prepared(Connection &c, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(c.database());
    if (!q.prepare(sql))
        throw DatabaseError(q.lastError().text());
    for (const QVariant &p : params)
        q.addBindValue(p);
    return q;
}

// A statement that cannot be prepared and one that fails to run both come out as false.
bool execQuietly(Connection &c, const QString &sql, const QVariantList &params)
{
    try {
        QSqlQuery q = prepared(c, sql, params);
        return q.exec();
    } catch (const DatabaseError &) {
        return false;
    }
}

} // namespace

TDM::TDM() : ADOConnection1(QStringLiteral("DM"))
{
    // The file name is built when the connection opens, from the settings of that moment.
    ADOConnection1.setPathProvider([] { return DatabaseFileName(); });
    DM = this;
}

TDM::~TDM()
{
    // A TDM made later has taken DM over, and must keep it.
    if (DM == this)
        DM = nullptr;
}

std::int32_t TDM::GetConfigValue(const QString &key)
{
    QSqlQuery q = prepared(ADOConnection1, QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ=?"), {key});
    if (!q.exec())
        throw DatabaseError(q.lastError().text());
    // ReadParameters tests for > 0, so a switch without a row counts as on.
    if (!q.next())
        return 10;
    return q.value(0).isNull() ? 0 : q.value(0).toInt();
}

bool SetConfigValue(const QString &key, std::int32_t value)
{
    QSqlQuery q = prepared(DM->ADOConnection1, QStringLiteral("SELECT * FROM ZD_CONFIG WHERE BZ=?"), {key});
    if (!q.exec())
        throw DatabaseError(q.lastError().text());
    const bool exists = q.next();
    // Ends the SELECT before the writes use the same connection.
    q.finish();
    bool ok = true;
    if (!exists)
        ok = execQuietly(DM->ADOConnection1, QStringLiteral("INSERT INTO ZD_CONFIG(ID,BZ) VALUES(1,?)"), {key});
    // An UPDATE that matches no row still succeeds, so after a failed INSERT only "&& ok" keeps
    // the result false.
    ok = execQuietly(DM->ADOConnection1, QStringLiteral("UPDATE ZD_CONFIG set ID=%1 where BZ=?").arg(value), {key}) && ok;
    return ok;
}
