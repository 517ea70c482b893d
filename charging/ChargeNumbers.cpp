// Un_qtsf: the counters of outpatients, prescriptions and charges, and the charging clock.
#include "ChargeNumbers.h"

#include "AppError.h"
#include "Query.h"
#include "SharedProcedures.h"

namespace {

// The increment and the read are one statement: no other drawer can come between them. A
// counter left empty counts from 0.
const QString kDraw = QStringLiteral("UPDATE ZD_CONFIG SET ID=COALESCE(ID,0)+1 WHERE BZ=:KEY RETURNING ID");
// The charge counter restarts when its stored day of the month is not today's.
const QString kDrawOfDay = QStringLiteral(
    "UPDATE ZD_CONFIG SET ID=CASE WHEN TS=:DAY THEN COALESCE(ID,0)+1 ELSE 1 END, TS=:DAY "
    "WHERE BZ=:KEY RETURNING ID");

std::function<QDateTime()> &clockOverride()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QString ChargeNumber(const QDate &day, qint64 sequence)
{
    return QStringLiteral("%1%2%3%4")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(sequence, 4, 10, QLatin1Char('0'));
}

QString CounterName(const QString &key)
{
    if (key.compare(u"MZH", Qt::CaseInsensitive) == 0)
        return QStringLiteral("门诊号");
    if (key.compare(u"CFID", Qt::CaseInsensitive) == 0)
        return QStringLiteral("处方号");
    if (key.compare(u"SFID", Qt::CaseInsensitive) == 0)
        return QStringLiteral("收费号");
    return QStringLiteral("编号");
}

DrawnNumber DrawNumber(Query &query, const QString &key, const QDate &today)
{
    const bool ofDay = key.compare(u"SFID", Qt::CaseInsensitive) == 0;
    DrawnNumber drawn;
    qint64 id = 0;
    bool found = false;
    try {
        // Closed at once: the statement's write is over only when it is finished.
        CloseOnExit closer(query);
        if (ofDay)
            OpenSql(query, kDrawOfDay, {QVariant::fromValue<qlonglong>(today.day()), key});
        else
            OpenSql(query, kDraw, {key});
        found = !query.isEmpty();
        if (found) {
            query.first();
            id = query.fieldByName(u"ID").asInteger();
        }
    } catch (const AppError &error) {
        drawn.error =
            QStringLiteral("取%1失败（计数器“%2”）：%3").arg(CounterName(key), key, error.text());
        return drawn;
    }
    if (!found) {
        drawn.error =
            QStringLiteral("取%1失败：参数表ZD_CONFIG中没有计数器“%2”。").arg(CounterName(key), key);
        return drawn;
    }
    drawn.ok = true;
    drawn.number = ofDay ? ChargeNumber(today, id) : QString::number(id);
    return drawn;
}

bool GiveNumberBack(Query &query, const QString &key)
{
    return RunSql(query, QStringLiteral("UPDATE ZD_CONFIG SET ID=ID-1 WHERE BZ=?"), {key});
}

bool GiveNumberBack(Query &query, const QString &key, const QString &number)
{
    bool whole = false;
    if (key.compare(u"SFID", Qt::CaseInsensitive) != 0) {
        const qlonglong id = number.toLongLong(&whole);
        if (!whole)
            return true; // no number of this counter: nothing to give back
        return RunSql(query, QStringLiteral("UPDATE ZD_CONFIG SET ID=ID-1 WHERE BZ=? AND ID=?"),
                      {key, QVariant::fromValue(id)});
    }
    // "202403050001": the day of the month and the day's sequence.
    const int day = number.mid(6, 2).toInt(&whole);
    bool sequenceWhole = false;
    const qlonglong sequence = number.mid(8).toLongLong(&sequenceWhole);
    if (number.size() < 12 || !whole || !sequenceWhole)
        return true;
    return RunSql(query, QStringLiteral("UPDATE ZD_CONFIG SET ID=ID-1 WHERE BZ=? AND ID=? AND TS=?"),
                  {key, QVariant::fromValue(sequence), day});
}

QDateTime ChargeClockNow()
{
    if (const auto &clock = clockOverride())
        return clock();
    return QDateTime::currentDateTime();
}

void SetChargeClock(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}
