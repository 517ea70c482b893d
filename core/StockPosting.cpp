// Un_DMjxc: stock posting: the one place where stock quantities change, and the receipts'
// moving-average cost price.
#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"

#include "AppError.h"
#include "Money.h"

#include <optional>
#include <vector>

namespace {

struct VoucherTables
{
    QString lines;    // the voucher's lines
    QString header;   // the table whose STATE marks the voucher confirmed
};

VoucherTables tablesOf(TPostKind kind)
{
    switch (kind) {
    case psIssue: return {QStringLiteral("OUTDSTORE"), QStringLiteral("OUTMSTORE")};
    case psReceipt: return {QStringLiteral("INDSTORE"), QStringLiteral("INMSTORE")};
    default: return {QStringLiteral("PDSTORE"), QStringLiteral("PDSTORE")};
    }
}

// One line of a charge as the stock sees it.
struct ChargeLine
{
    QString goodsId;
    std::int64_t quantity; // whole units, ties to even (0.5 -> 0, 1.5 -> 2, 2.5 -> 2)
};

// The lines of charge number (MZ_CF by SFID), read on qry; a database error reaches the caller.
std::vector<ChargeLine> readChargeLines(Query &qry, const QString &number)
{
    std::vector<ChargeLine> lines;
    OpenSql(qry, QStringLiteral("SELECT BM, ZL FROM MZ_CF WHERE SFID = ?"), {number});
    const Field &bm = qry.fieldByName(u"BM");
    const Field &zl = qry.fieldByName(u"ZL");
    for (qry.first(); !qry.eof(); qry.next()) {
        if (bm.isNull())
            continue; // a line without an item has no stock to move
        lines.push_back({bm.asString(), zl.isNull() ? 0 : zl.asMoney().roundedToInteger()});
    }
    qry.close();
    return lines;
}

// Takes the lines off the stock (a charge) or puts them back (a refund), through writer inside
// the transaction of its connection; a database error reaches the caller.
void moveStockByLines(Query &writer, const std::vector<ChargeLine> &lines, bool charge)
{
    for (const ChargeLine &line : lines) {
        // A charge creates a missing stock row; a refund puts back only where a row exists.
        if (charge)
            ExecSql(writer,
                    QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) SELECT ?, 0 "
                                   "WHERE NOT EXISTS (SELECT 1 FROM STOREQTY WHERE GOODSID = ?)"),
                    {line.goodsId, line.goodsId});
        const qint64 delta = charge ? -line.quantity : line.quantity;
        ExecSql(writer, QStringLiteral("UPDATE STOREQTY SET QTY = ROUND(COALESCE(QTY, 0) + ?, 4) WHERE GOODSID = ?"),
                {delta, line.goodsId});
    }
}

} // namespace

bool TDMjxc::PostStock(const QString &number, TPostKind kind)
{
    switch (kind) {
    case psIssue:
    case psReceipt:
    case psCount:
        return ADOConnection1.runInTransaction([&] { return postVoucher(number, kind); });
    case psCharge:
    case psRefund:
        break;
    default:
        return true; // no such kind: nothing to post
    }

    // The charge lines are read on the charging connection, from what its save (or the
    // refund) has already committed, before the posting's own transaction begins.
    std::vector<ChargeLine> lines;
    if (!DM)
        return false;
    try {
        lines = readChargeLines(DM->aQry, number);
    } catch (const std::exception &) {
        DM->aQry.close();
        return false;
    }
    return ADOConnection1.runInTransaction([&] {
        moveStockByLines(aTmpQry, lines, kind == psCharge);
        return true;
    });
}

ConfirmOutcome TDMjxc::PostIfOpen(const QString &number, TPostKind kind)
{
    if (kind != psIssue && kind != psReceipt && kind != psCount)
        return ConfirmOutcome::Failed;
    const VoucherTables t = tablesOf(kind);
    std::optional<bool> open; // known once the check has run inside the transaction
    const bool committed = ADOConnection1.runInTransaction([&] {
        {
            CloseOnExit closer(aTmpQry);
            OpenSql(aTmpQry,
                    QStringLiteral("SELECT COUNT(*) AS N, COUNT(CASE WHEN STATE<>0 THEN 1 END) AS C "
                                   "FROM %1 WHERE DH = ?")
                        .arg(t.header),
                    {number});
            aTmpQry.first();
            open = aTmpQry.fieldByName(u"N").asInteger() > 0 && aTmpQry.fieldByName(u"C").asInteger() == 0;
        }
        return *open && postVoucher(number, kind);
    });
    if (committed)
        return ConfirmOutcome::Posted;
    return open.has_value() && !*open ? ConfirmOutcome::NotOpen : ConfirmOutcome::Failed;
}

void PostStockIn(Connection &connection, const QString &number, TPostKind kind)
{
    if (kind != psCharge && kind != psRefund)
        throw AppError(QStringLiteral("PostStockIn posts charges and refunds only"));
    if (!connection.inTransaction())
        throw AppError(QStringLiteral("PostStockIn needs the caller's transaction"));
    Query read(connection);
    const std::vector<ChargeLine> lines = readChargeLines(read, number);
    Query write(connection);
    moveStockByLines(write, lines, kind == psCharge);
}

bool TDMjxc::postVoucher(const QString &number, TPostKind kind)
{
    const VoucherTables t = tablesOf(kind);

    // 1. A stock row with 0 for every goods of the voucher that has none yet.
    if (!RunSql(aTmpQry,
                QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) SELECT DISTINCT L.GOODSID, 0 FROM %1 AS L "
                               "WHERE L.DH = ? AND L.GOODSID IS NOT NULL "
                               "AND NOT EXISTS (SELECT 1 FROM STOREQTY AS S WHERE S.GOODSID = L.GOODSID)")
                    .arg(t.lines),
                {number}))
        return false;

    // 2. The receipt's cost prices, from the stock before it changes.
    if (kind == psReceipt && !postReceiptCosts(number))
        return false;

    // 3. The stock, by the sum of each goods' lines; lines without a quantity move nothing,
    //    and a goods counted without any counted quantity keeps its stock.
    QString update;
    if (kind == psCount) {
        update = QStringLiteral("UPDATE STOREQTY SET QTY = ROUND(L.Q, 4) "
                                "FROM (SELECT GOODSID, SUM(SJQTY) AS Q FROM PDSTORE "
                                "WHERE DH = ? AND GOODSID IS NOT NULL AND SJQTY IS NOT NULL GROUP BY GOODSID) AS L "
                                "WHERE STOREQTY.GOODSID = L.GOODSID");
    } else {
        update = QStringLiteral("UPDATE STOREQTY SET QTY = ROUND(COALESCE(STOREQTY.QTY, 0) %1 L.Q, 4) "
                                "FROM (SELECT GOODSID, SUM(QTY) AS Q FROM %2 "
                                "WHERE DH = ? AND GOODSID IS NOT NULL AND QTY IS NOT NULL GROUP BY GOODSID) AS L "
                                "WHERE STOREQTY.GOODSID = L.GOODSID")
                     .arg(kind == psIssue ? QStringLiteral("-") : QStringLiteral("+"), t.lines);
    }
    if (!RunSql(aTmpQry, update, {number}))
        return false;

    // 4. The voucher is confirmed.
    return RunSql(aTmpQry, QStringLiteral("UPDATE %1 SET STATE = 1 WHERE DH = ?").arg(t.header), {number});
}

// Moving-average cost of each goods of a receipt, over all its lines:
// (sum of qty x price + JJ x stock) / (sum of qty + stock), held as a currency value and then
// rounded to two decimals, ties to even. Without a previous cost, or with no stock on hand, the
// lines' own weighted price; lines without a quantity or a price do not count; a goods whose
// average has no value (nothing priced, a zero denominator) keeps its cost price.
bool TDMjxc::postReceiptCosts(const QString &number)
{
    struct Goods
    {
        QString code;
        std::optional<Money> cost;
        Money stock;
        __int128 value = 0;     // sum of qty x price, in ten-thousandths squared
        std::int64_t qty = 0;   // sum of qty, in ten-thousandths
        bool priced = false;
    };
    std::vector<Goods> goods;
    try {
        OpenSql(qry1,
                QStringLiteral("SELECT Y.BM AS BM, Y.JJ AS JJ, S.QTY AS STOCK, L.QTY AS QTY, L.PRICE AS PRICE "
                               "FROM INDSTORE AS L JOIN ZD_YP AS Y ON Y.BM = L.GOODSID "
                               "LEFT JOIN STOREQTY AS S ON S.GOODSID = L.GOODSID "
                               "WHERE L.DH = ? ORDER BY Y.BM"),
                {number});
        const Field &bm = qry1.fieldByName(u"BM");
        const Field &jj = qry1.fieldByName(u"JJ");
        const Field &stock = qry1.fieldByName(u"STOCK");
        const Field &qty = qry1.fieldByName(u"QTY");
        const Field &price = qry1.fieldByName(u"PRICE");
        for (qry1.first(); !qry1.eof(); qry1.next()) {
            if (goods.empty() || goods.back().code != bm.asString()) {
                Goods g;
                g.code = bm.asString();
                if (!jj.isNull())
                    g.cost = jj.asMoney();
                g.stock = stock.asMoney(); // an empty stock counts as none
                goods.push_back(g);
            }
            if (qty.isNull() || price.isNull())
                continue;
            Goods &g = goods.back();
            g.value += __int128(qty.asMoney().units()) * price.asMoney().units();
            g.qty += qty.asMoney().units();
            g.priced = true;
        }
        qry1.close();
    } catch (const std::exception &) {
        qry1.close();
        return false;
    }

    for (const Goods &g : goods) {
        if (!g.priced)
            continue;
        __int128 value = g.value;
        std::int64_t qty = g.qty;
        if (g.cost && g.stock > Money()) {
            value += __int128(g.cost->units()) * g.stock.units();
            qty += g.stock.units();
        }
        if (qty == 0)
            continue;
        const Money average = Money::fromUnits(divideHalfEven(value, qty)).roundedHalfEven(2);
        if (!RunSql(aTmpQry, QStringLiteral("UPDATE ZD_YP SET JJ = ? WHERE BM = ?"),
                    {QVariant::fromValue(average), g.code}))
            return false;
    }
    return true;
}
