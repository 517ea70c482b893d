// Un_DM: the charging data module, its dataset procedures, GetConfigValue and SetConfigValue.
#include "ChargingDataModule.h"

#include "MemDataSet.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"

// Holds the charging connection with its two queries and publishes the newest TDM through DM. The
// configuration procedures and EnsureOtherFeeItem share tmpqry, so each call replaces the result
// the previous one left there. The two copy procedures match fields by name and move the cursor of
// their source to its end.
TDM *DM = nullptr;

TDM::TDM() : ADOConnection1(QStringLiteral("DM")), tmpqry(ADOConnection1), aQry(ADOConnection1)
{
    // The file name is built when the connection opens, from the settings of that moment.
    ADOConnection1.setPathProvider([] { return DatabaseFileName(); });
    ADOConnection1.setOpenAdvice(DatabaseFileAdvice);
    DM = this;
}

TDM::~TDM()
{
    tmpqry.close();
    aQry.close();
    // A TDM made later may have taken DM over; its pointer must survive this destructor.
    if (DM == this)
        DM = nullptr;
}

QString DatabaseFileAdvice()
{
    return QStringLiteral("请检查设置文件“%1”中[%2]一节的“DBPath”（数据库文件所在的文件夹）。")
        .arg(WinIniPath(), SystemName);
}

std::int32_t TDM::GetConfigValue(const QString &key)
{
    OpenSql(tmpqry, QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ=?"), {key});
    if (tmpqry.isEmpty())
        return 10;
    tmpqry.first();
    const Field &id = tmpqry.fieldByName(u"ID");
    return id.isNull() ? 0 : std::int32_t(id.asInteger());
}

bool SetConfigValue(const QString &key, std::int32_t value)
{
    // Needs a living TDM, as DM is dereferenced unchecked.
    Query &q = DM->tmpqry;
    bool ok = true;
    if (!HasRows(q, QStringLiteral("SELECT *  FROM ZD_CONFIG WHERE BZ=?"), {key}))
        ok = RunSql(q, QStringLiteral("INSERT INTO ZD_CONFIG(ID,BZ) VALUES(1,?)"), {key});
    // RunSql stands left of && so that the UPDATE runs even after a failed INSERT; the result
    // still reports that failure. A new row starts with ID 1 and gets value here.
    ok = RunSql(q, QStringLiteral("UPDATE ZD_CONFIG set ID=? where BZ=?"), {value, key}) && ok;
    return ok;
}

void TDM::QueryToClientDataSet(DataSet &query, MemDataSet &table)
{
    if (!table.isActive())
        table.createDataSet();
    query.disableControls();
    // Enables the controls again on every way out, including an exception during the copy.
    struct Enable { DataSet &q; ~Enable() { q.enableControls(); } } enable{query};
    query.first();
    while (!query.eof()) {
        table.append();
        for (Field *f : table.fields()) {
            if (f->kind() != FieldKind::Data)
                continue;
            // Only a missing source field gives 0; a null in an existing one is passed on through
            // setValue.
            if (const Field *src = query.findField(f->name()))
                f->setValue(src->value());
            else
                f->setInteger(0);
        }
        table.post();
        query.next();
    }
}

void TDM::ClientDataSetToQuery(MemDataSet &table, DataSet &query)
{
    table.first();
    while (!table.eof()) {
        query.append();
        for (Field *f : query.fields()) {
            if (f->kind() != FieldKind::Data)
                continue;
            // Without a match the field keeps what append and its events put there.
            if (const Field *src = table.findField(f->name()))
                f->setValue(src->value());
        }
        query.post();
        table.next();
    }
}

void TDM::EnsureOtherFeeItem()
{
    if (HasRows(tmpqry, QStringLiteral("SELECT BM FROM ZD_YP WHERE BM='90001'")))
        return;
    // Takes the code of the last row in the order the database returns them, or an empty string
    // from an empty table.
    auto lastCode = [this](const QString &sql) {
        OpenSql(tmpqry, sql);
        if (tmpqry.isEmpty())
            return QString();
        tmpqry.last();
        return tmpqry.fieldByName(u"BM").asString();
    };
    const QString statistics = lastCode(QStringLiteral("SELECT BM FROM ZD_TJXM "));
    const QString invoice = lastCode(QStringLiteral("SELECT BM FROM ZD_FYLB "));
    ExecSql(tmpqry, QStringLiteral("INSERT INTO ZD_YP(BM,MC,STATE,TJLB,FYLB) VALUES('90001','其他费',0,?,?)"),
            {statistics, invoice});
}
