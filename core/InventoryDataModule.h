// Un_DMjxc: the inventory data module: the connection of the inventory datasets, the stored report
// templates and the stock list, and the inventory services.
#pragma once

#include "Connection.h"
#include "Query.h"

#include <QList>
#include <QString>
#include <vector>

class DataSet;
class QComboBox;
class Report;

// What a stock posting reads and how it moves the stock.
enum TPostKind { psIssue, psReceipt, psCharge, psCount, psRefund };

// How a confirmation that first makes sure its voucher is still open ended.
enum class ConfirmOutcome { Posted, NotOpen, Failed };

class TDMjxc
{
public:
    TDMjxc();
    ~TDMjxc();

    Connection ADOConnection1;
    Query aTmpQry; // one-off statements of the inventory services, the purge and initialisation
    Query qry1;    // read while aTmpQry writes a statement per row

    // Stock on hand of one goods code, rounded to a whole number (ties to even); 0 without a
    // row or with an empty quantity. A database error reaches the caller.
    int GetStoreQty(const QString &goodsId);

    // Loads the ZDBB template stored under key into report and, by the row's STATE, previews it
    // (1), prints it at once (2) or does nothing more (any other value, or no row). The caller
    // has attached its datasets and answers the variables. A stored template that cannot be
    // read is shown in an error box and nothing runs; database and layout errors reach the
    // caller.
    void RunStoredReport(Report &report, const QString &key);

    // Writes the cached changes of each dataset, in the given order, in one transaction on
    // this module's connection (the datasets must be queries on it). On any failure nothing of
    // the batch stays written, every change stays pending, the warning "数据有误不能正确保存，
    // 请检查！ " with the database's text is shown, and the result is false: the caller stops
    // its action there, with nothing more to say:
    //     if (!DMjxc->ApplyBatch({&qryHead, &qryLines})) return;
    bool ApplyBatch(const std::vector<DataSet *> &dataSets);

    // The voucher number of kind ("CK", "RK", "PD") from ACCOPTION: with consume off the next
    // number (prefix, login date, sequence of at least four digits), without reserving it;
    // with consume on the counter moves past it and the result is empty. The sequence restarts
    // at 1 when the counter belongs to another day of the month. Errors give an empty text and
    // change nothing; nothing is shown.
    QString NextBillNo(bool consume, const QString &kind);

    // Fills each box with the first column of every row of sql (a statement of the program's
    // own, without outside values), after an empty item when addEmpty is set. An editable
    // box keeps its text. A database error reaches the caller.
    void FillComboBoxes(const QList<QComboBox *> &boxes, const QString &sql, bool addEmpty);

    // Posts a voucher or a charge to the stock (STOREQTY): issue and charge take off, receipt
    // and refund put back, count sets the counted quantity; a receipt also moves the goods'
    // cost price (ZD_YP.JJ) to the moving average, and an issue, receipt or count marks its
    // voucher confirmed. Everything of one call is written in one transaction on this module's
    // connection: true when it committed, false (nothing changed, nothing shown) otherwise.
    // It does not look at the voucher's state: posting twice moves the stock twice.
    bool PostStock(const QString &number, TPostKind kind);

    // Confirms a count sheet as PostStock(number, psCount) does, but only while the sheet is
    // still open: it has lines and none of them is confirmed. The check and the posting run in
    // one transaction that takes the write lock before it reads, so a sheet confirmed at two
    // workstations at once is posted once. NotOpen and Failed (the posting, or the wait for
    // another writer, failed) change nothing; nothing is shown.
    ConfirmOutcome PostCountIfOpen(const QString &number);

private:
    bool postVoucher(const QString &number, TPostKind kind);
    bool postReceiptCosts(const QString &number);
};

extern TDMjxc *DMjxc;
