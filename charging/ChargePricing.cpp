// Un_qtsf: line pricing, the look-ups of line entry, the unit percents and the open deposits.
#include "ChargePricing.h"

#include "ContractDiscountWindow.h"
#include "Query.h"
#include "SharedProcedures.h"

namespace {

// Prices a prescription line and finds the items and percents that go into it. MatchLineText and
// LookUpChargeItem turn a typed text or a code into a charge item; DiscountPercent reads the
// item's percent from the work table, whose cache ApplyUnitPercents can fill for a contract unit;
// DiscountedPrice and LineAmount turn percent and quantity into money. The functions keep no
// state: the caller lends the query, and each look-up closes it again on leaving.
const QString kItemByCode =
    QStringLiteral("SELECT BM,MC,DH,DJ,DW,GG,FYLB FROM ZD_YP WHERE BM=?");
// Two rows are enough to tell one item from several.
const QString kItemsByText = QStringLiteral(
    "SELECT BM,MC,DH,DJ,DW,GG,FYLB FROM ZD_YP WHERE DH=:T OR BM=:T OR MC=:T OR ZJF=:T LIMIT 2");

ChargeItem itemOfRow(const Query &q)
{
    ChargeItem item;
    item.code = q.fieldByName(u"BM").asString();
    item.name = q.fieldByName(u"MC").asString();
    item.alternateCode = q.fieldByName(u"DH").asString();
    item.unit = q.fieldByName(u"DW").asString();
    item.packing = q.fieldByName(u"GG").asString();
    item.invoiceItem = q.fieldByName(u"FYLB").asString();
    item.price = q.fieldByName(u"DJ").asMoney();
    return item;
}

} // namespace

Money DiscountedPrice(Money listPrice, std::int64_t percent)
{
    // 1.2345 at 85 percent is 12345 x 85 / 100 = 10493.25 units, rounded to 10493, that is 1.0493.
    // The product is formed in 128 bits so that it cannot overflow before the division.
    return Money::fromUnits(divideHalfEven(__int128(listPrice.units()) * percent, 100));
}

Money LineAmount(Money price, Money quantity)
{
    // units x units is in 1e-8 yuan; cents are 1e-2.
    const std::int64_t cents = divideHalfEven(__int128(price.units()) * quantity.units(),
                                              Money::Scale * Money::Scale / 100);
    return Money::fromFen(cents);
}

bool LineAmountFits(Money price, Money quantity)
{
    // The division truncates, so the 1 added covers an amount that LineAmount would round up.
    const __int128 cents = __int128(price.units()) * quantity.units() / (Money::Scale * Money::Scale / 100) + 1;
    // A fen is 100 money units, so the cents must stay below a hundredth of the 64-bit range.
    const __int128 limit = __int128(INT64_MAX) / 100;
    return cents < limit && cents > -limit;
}

std::optional<ChargeItem> LookUpChargeItem(Query &query, const QString &code)
{
    CloseOnExit closer(query);
    OpenSql(query, kItemByCode, {code});
    if (query.isEmpty())
        return std::nullopt;
    query.first();
    return itemOfRow(query);
}

LineMatch MatchLineText(Query &query, const QString &text)
{
    CloseOnExit closer(query);
    OpenSql(query, kItemsByText, {text});
    LineMatch match;
    match.count = query.recordCount();
    if (match.count == 1) {
        query.first();
        match.item = itemOfRow(query);
    }
    return match;
}

std::int64_t DiscountPercent(bool discountTicked, const DataSet &workTable, const QString &invoiceItem)
{
    if (!discountTicked || !workTable.isActive())
        return 100;
    const QVariant percent = workTable.lookupValue(u"BM", invoiceItem, u"STATE");
    if (!percent.isValid())
        return 100;
    return percent.toLongLong();
}

void ApplyUnitPercents(Query &query, DataSet &workTable, std::int64_t unitId)
{
    CloseOnExit closer(query);
    OpenSql(query, QStringLiteral("select fylb,zk from MZ_DWZK where dwid=?"),
            {QVariant::fromValue<qlonglong>(unitId)});
    for (query.first(); !query.eof(); query.next()) {
        const QVariant percent = WholePercent(query.fieldByName(u"zk").value());
        if (!percent.isValid())
            continue;
        if (!workTable.locate(u"BM", query.fieldByName(u"fylb").asString()))
            continue;
        // The edit works on the row locate has just moved to, so the work table's cursor ends on
        // the last item found.
        workTable.edit();
        workTable.fieldByName(u"STATE").setValue(percent);
        workTable.post();
    }
}

Money OpenDepositTotal(Query &query, const QString &name)
{
    CloseOnExit closer(query);
    // COALESCE keeps charges with an empty STATE in the sum; NULL<>2 is not true in SQL and would
    // drop them.
    OpenSql(query, QStringLiteral("SELECT SUM(FY) AS FY FROM MZ_SF WHERE FPH='0' AND XM=? AND COALESCE(STATE,0)<>2"),
            {name});
    if (query.isEmpty())
        return Money();
    query.first();
    return query.fieldByName(u"FY").asMoney();
}
