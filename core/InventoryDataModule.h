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

    // Confirms a voucher (psIssue, psReceipt, psCount) as PostStock does, but only while it is
    // still open: it is stored and none of its rows is confirmed (the header of an issue or a
    // receipt, every line of a count sheet). The check and the posting run in one transaction
    // that takes the write lock before it reads, so a voucher confirmed at two workstations at
    // once is posted once. NotOpen and Failed (the posting, or the wait for another writer,
    // failed) change nothing; nothing is shown. Any other kind fails.
    ConfirmOutcome PostIfOpen(const QString &number, TPostKind kind);
    // PostIfOpen of a count sheet.
    ConfirmOutcome PostCountIfOpen(const QString &number) { return PostIfOpen(number, psCount); }

private:
    bool postVoucher(const QString &number, TPostKind kind);
    bool postReceiptCosts(const QString &number);
};

// Posts a charge's lines (MZ_CF with SFID = number) to the stock inside the transaction that
// the caller holds on connection, so that the charge's own change and its stock commit or roll
// back together: psCharge takes each line's quantity, rounded to a whole number (ties to even),
// off the stock (creating a missing stock row), psRefund puts it back where a stock row exists.
// The lines are read on that connection, so lines written in the same transaction count. A
// database error reaches the caller, who rolls the transaction back; other kinds, or no
// transaction, are refused with an AppError and change nothing.
void PostStockIn(Connection &connection, const QString &number, TPostKind kind);

extern TDMjxc *DMjxc;
