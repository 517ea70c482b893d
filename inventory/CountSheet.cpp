// Un_pdsr, Un_pdsh: the count sheets' shared statements and the gain-or-loss rule.
#include "CountSheet.h"

#include "DataSet.h"

const QString BulkLoadSql = QStringLiteral("SELECT BM, DJ AS JJ FROM ZD_YP WHERE BM>=? AND BM<=?");

const QString OpenCountSheetsSql = QStringLiteral("SELECT DISTINCT DH FROM PDSTORE WHERE STATE=0");

// The difference is a quantity shown as it stands: rounded to four decimals in SQL, so no
// binary noise reaches the screen or the colour rule.
const QString CountLinesSql = QStringLiteral(
    "SELECT GOODSID,DNQTY,PRICE,(SJQTY-DNQTY)*PRICE AS JE,SJQTY,ROUND(SJQTY-DNQTY,4) AS YK "
    "FROM PDSTORE WHERE DH=?");

CountDifference DifferenceOf(const QVariant &difference)
{
    if (!difference.isValid() || difference.isNull())
        return CountDifference::Even;
    const Money value = difference.metaType() == QMetaType::fromType<Money>()
                            ? difference.value<Money>()
                            : Money::fromDouble(difference.toDouble());
    const std::int64_t whole = value.roundedToInteger();
    if (whole > 0)
        return CountDifference::Gain;
    if (whole < 0)
        return CountDifference::Loss;
    return CountDifference::Even;
}
