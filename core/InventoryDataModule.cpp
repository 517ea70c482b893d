// Un_DMjxc: the inventory data module: its connection and the services the windows share.
#include "InventoryDataModule.h"

#include "ChargingDataModule.h"
#include "Dialogs.h"
#include "Report.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"

#include <QComboBox>

TDMjxc *DMjxc = nullptr;

TDMjxc::TDMjxc() : ADOConnection1(QStringLiteral("DMjxc")), aTmpQry(ADOConnection1), qry1(ADOConnection1)
{
    // Like the charging module, the path is taken each time the connection opens.
    ADOConnection1.setPathProvider([] { return DatabaseFileName(); });
    ADOConnection1.setOpenAdvice(DatabaseFileAdvice);
    DMjxc = this;
}

TDMjxc::~TDMjxc()
{
    aTmpQry.close();
    qry1.close();
    if (DMjxc == this)
        DMjxc = nullptr;
}

int TDMjxc::GetStoreQty(const QString &goodsId)
{
    CloseOnExit closer(aTmpQry);
    OpenSql(aTmpQry, QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID = ?"), {goodsId});
    if (aTmpQry.isEmpty())
        return 0;
    aTmpQry.first();
    const Field &qty = aTmpQry.fieldByName(u"QTY");
    if (qty.isNull())
        return 0;
    return int(qty.asMoney().roundedToInteger());
}

void TDMjxc::RunStoredReport(Report &report, const QString &key)
{
    // Everything of the row is read before the report runs: the windows' own queries may use
    // the scratch query while the report asks them for values.
    QByteArray contents;
    qint64 state = 0;
    bool found = false;
    {
        CloseOnExit closer(aTmpQry);
        OpenSql(aTmpQry, QStringLiteral("SELECT * FROM ZDBB WHERE BBFile = ?"), {key});
        if (!aTmpQry.isEmpty()) {
            aTmpQry.first();
            found = true;
            contents = aTmpQry.fieldByName(u"BBNR").asBytes();
            state = aTmpQry.fieldByName(u"STATE").asInteger();
        }
    }
    if (!found)
        return;

    if (!contents.isEmpty()) {
        try {
            report.loadFromBytes(contents);
        } catch (const AppError &e) {
            // The report's own box for a stored template it cannot read; the caller goes on.
            Dialogs::error(e.text());
            return;
        }
        report.setFileName(key);
    }

    if (state == 1) {
        report.prepare();
        report.showPreview();
    } else if (state == 2) {
        report.prepare();
        report.print(false, false);
    }
}

bool TDMjxc::ApplyBatch(const std::vector<DataSet *> &dataSets)
{
    try {
        if (ADOConnection1.inTransaction())
            ADOConnection1.rollback();
        ADOConnection1.beginTransaction();
        for (DataSet *dataSet : dataSets)
            dataSet->applyUpdates();
        ADOConnection1.commit();
        return true;
    } catch (const std::exception &e) {
        // The rollback puts every dataset's changes back to pending, so a retry writes them once.
        ADOConnection1.rollback();
        const auto *appError = dynamic_cast<const AppError *>(&e);
        const QString text = appError ? appError->text() : QString::fromLocal8Bit(e.what());
        Dialogs::warning(QStringLiteral("数据有误不能正确保存，请检查！ ") + text);
        return false;
    }
}

QString TDMjxc::NextBillNo(bool consume, const QString &kind)
{
    CloseOnExit closer(aTmpQry);
    try {
        const int day = LoginDay;
        if (consume) {
            ExecSql(aTmpQry, QStringLiteral("UPDATE ACCOPTION SET OPTIONVALUE=OPTIONVALUE+1 WHERE TS=? AND OPTIONNAME=?"),
                    {day, kind});
            return QString();
        }

        const QString select = QStringLiteral("SELECT PREVALUE,OPTIONVALUE FROM ACCOPTION WHERE TS=? AND OPTIONNAME=?");
        OpenSql(aTmpQry, select, {day, kind});
        if (aTmpQry.isEmpty()) {
            // The counter belongs to another day of the month: today's sequence starts at 1.
            ExecSql(aTmpQry, QStringLiteral("UPDATE ACCOPTION SET OPTIONVALUE=1,TS=? WHERE OPTIONNAME=?"), {day, kind});
            OpenSql(aTmpQry, select, {day, kind});
        }

        QString prefix;
        qint64 sequence = 0;
        if (!aTmpQry.isEmpty()) {
            aTmpQry.first();
            prefix = aTmpQry.fieldByName(u"PREVALUE").asString();
            sequence = aTmpQry.fieldByName(u"OPTIONVALUE").asInteger();
        }
        return prefix + QString::asprintf("%4.4d%2.2d%2.2d%4.4lld", int(LoginYear), int(LoginMonth),
                                          int(LoginDay), static_cast<long long>(sequence));
    } catch (const std::exception &) {
        return QString();
    }
}

void TDMjxc::FillComboBoxes(const QList<QComboBox *> &boxes, const QString &sql, bool addEmpty)
{
    CloseOnExit closer(aTmpQry);
    OpenSql(aTmpQry, sql);
    QStringList items;
    if (addEmpty)
        items << QString();
    if (!aTmpQry.fields().isEmpty()) {
        const Field &column = *aTmpQry.fields().first();
        for (aTmpQry.first(); !aTmpQry.eof(); aTmpQry.next())
            items << column.asString();
    }
    for (QComboBox *box : boxes) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(items);
        if (box->isEditable())
            box->setEditText(text);
    }
}
