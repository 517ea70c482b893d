// WorkstationJobs: the front desk's charges (numbers drawn, the charge written from cached
// datasets in one transaction, its lines posted off the stock) and the back office's receipt and
// count confirmations, price adjustments, statistics and a long hold of the write lock.
#include "WorkstationJobs.h"

#include "ChargeNumbers.h"
#include "DoctorStatistics.h"
#include "PriceAdjustWindow.h"
#include "Query.h"
#include "SharedProcedures.h"
#include "Workstation.h"

#include <QDate>
#include <QDateTime>
#include <QThread>

#include <exception>
#include <optional>

namespace {

// Drawn numbers, the charge's RQ column, the statistics and the daily report all take their day
// from here, so the charges fall inside the period reported on whatever the machine's clock says.
QDate WorkDay()
{
    return QDate(kWorkYear, kWorkMonth, kWorkDay);
}

// The result is false on every call, so a job can tell its failure and leave in one return
// statement. Line breaks in the reason become spaces because the test reads one message per line.
bool Failed(const QString &what, const QString &why)
{
    Tell((QStringLiteral("failed ") + what + QStringLiteral(": ") + why).toUtf8().replace('\n', ' '));
    return false;
}

// An AppError hands over its text as a QString; for other exceptions the bytes of what() are read
// in the local 8-bit encoding.
QString TextOf(const std::exception &e)
{
    const auto *error = dynamic_cast<const AppError *>(&e);
    return error ? error->text() : QString::fromLocal8Bit(e.what());
}

// The price is for one unit; SaveCharge multiplies it by the quantity to get the line's fee.
struct ChargeLine
{
    QString goods;
    int quantity;
    Money price;
};

// The charge as the charging window's save writes it: the charge row, its lines and its amount
// per invoice item, from cached datasets, in one transaction on the charging connection.
// Empty when it committed, else the database's words.
QString SaveCharge(Workstation &w, const QString &sfid, const QString &cfid, const QString &mzh, int desk,
                   const QList<ChargeLine> &chargeLines)
{
    Connection &connection = w.dm.ADOConnection1;
    Query head(connection), lines(connection), amounts(connection);
    try {
        // The table name is put into the SQL text because a table cannot be a bound parameter,
        // while SFID is bound. With cached updates on, the posts below stay in the datasets until
        // applyUpdates.
        for (auto [query, table] : {std::pair{&head, "MZ_SF"}, std::pair{&lines, "MZ_CF"}, std::pair{&amounts, "MZ_FY"}}) {
            query->setSql(QStringLiteral("SELECT * FROM %1 WHERE SFID=?").arg(QLatin1String(table)));
            query->setParams({sfid});
            query->setCachedUpdates(true);
            query->open();
        }
        // The fees are summed here so that the amount row and the charge row carry the same total
        // as the lines. In round 1 that is 2 x 25000 + 2 x 12500 = 75000 money units.
        Money total;
        for (const ChargeLine &line : chargeLines) {
            const Money fee = line.price * line.quantity;
            lines.append();
            lines.fieldByName(u"CFID").setInteger(cfid.toLongLong());
            lines.fieldByName(u"SFID").setString(sfid);
            lines.fieldByName(u"BM").setString(line.goods);
            lines.fieldByName(u"ZL").setInteger(line.quantity);
            lines.fieldByName(u"DJ").setMoney(line.price);
            lines.fieldByName(u"YDJ").setMoney(line.price);
            lines.fieldByName(u"FY").setMoney(fee);
            lines.fieldByName(u"STATE").setInteger(0);
            lines.post();
            total += fee;
        }
        amounts.append();
        amounts.fieldByName(u"SFID").setString(sfid);
        amounts.fieldByName(u"FYLB").setString(QStringLiteral("01"));
        amounts.fieldByName(u"FY").setMoney(total);
        amounts.fieldByName(u"STATE").setInteger(0);
        amounts.post();
        head.append();
        head.fieldByName(u"SFID").setString(sfid);
        head.fieldByName(u"CFID").setInteger(cfid.toLongLong());
        head.fieldByName(u"MZH").setString(mzh);
        head.fieldByName(u"XM").setString(QStringLiteral("病人%1-%2").arg(desk).arg(mzh));
        head.fieldByName(u"YS").setString(QStringLiteral("D1"));
        head.fieldByName(u"CZRY").setString(QStringLiteral("admin"));
        head.fieldByName(u"RQ").setString(WorkDay().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 10:00:00"));
        head.fieldByName(u"SFFS").setString(QStringLiteral("现金"));
        head.fieldByName(u"FY").setMoney(total);
        head.fieldByName(u"SSFY").setMoney(total);
        head.fieldByName(u"ZK").setInteger(100);
        head.fieldByName(u"STATE").setInteger(0);
        head.post();

        // The transaction starts after all rows are filled in, so the other workstation is kept
        // waiting just for the three writes. A failure in one of them undoes the others too,
        // leaving no charge without its lines or amount.
        connection.beginTransaction();
        head.applyUpdates();
        lines.applyUpdates();
        amounts.applyUpdates();
        connection.commit();
        return {};
    } catch (const std::exception &e) {
        // An exception from opening or filling the datasets arrives before the transaction has
        // begun, and then there is nothing to roll back. One from the writes must be rolled back,
        // or the connection would stay inside the transaction.
        if (connection.inTransaction())
            connection.rollback();
        return TextOf(e);
    }
}

// Draws the numbers, saves the charge, posts its stock and then tells it, stopping at the first
// failure. Every fourth round is given back instead: 8 rounds make 6 charges and 2 returns.
bool FrontDesk(Workstation &w, int rounds, int desk)
{
    Query counters(w.dm.ADOConnection1);
    const QStringList goods = ChargedGoods();
    for (int round = 1; round <= rounds; ++round) {
        // A new charge on the screen: its prescription and charge numbers.
        const DrawnNumber cfid = DrawNumber(counters, QStringLiteral("CFID"), WorkDay());
        const DrawnNumber sfid = DrawNumber(counters, QStringLiteral("SFID"), WorkDay());
        if (!cfid.ok || !sfid.ok)
            return Failed(QStringLiteral("numbers"), cfid.error + sfid.error);
        // The cashier types the prescription while the other workstation goes on.
        QThread::msleep(2);
        // The outpatient number is not drawn yet, so just two numbers go back, in the reverse
        // order of drawing. If the first return fails the second is not tried.
        if (round % 4 == 0) {
            // The cashier closes the charge unsaved: its numbers go back.
            if (!GiveNumberBack(counters, QStringLiteral("SFID"), sfid.number)
                || !GiveNumberBack(counters, QStringLiteral("CFID"), cfid.number))
                return Failed(QStringLiteral("numbers given back"), sfid.number);
            Tell(QStringLiteral("returned %1 %2").arg(sfid.number, cfid.number).toUtf8());
            continue;
        }
        // The patient's name typed: the outpatient number.
        const DrawnNumber mzh = DrawNumber(counters, QStringLiteral("MZH"), WorkDay());
        if (!mzh.ok)
            return Failed(QStringLiteral("outpatient number"), mzh.error);
        // The offset of 3 keeps the two lines on different goods while there are ten of them.
        // Round 1 at desk 1 takes 2 of G2 and 2 of G5; the first quantity runs 2, 3, 1 over the
        // rounds.
        const QList<ChargeLine> lines = {
            {goods[(round + desk) % goods.size()], 1 + round % 3, Money::fromUnits(25000)},
            {goods[(round + desk + 3) % goods.size()], 2, Money::fromUnits(12500)},
        };
        const QString refused = SaveCharge(w, sfid.number, cfid.number, mzh.number, desk, lines);
        if (!refused.isEmpty())
            return Failed(QStringLiteral("charge ") + sfid.number, refused);
        // Posting comes after SaveCharge has committed, so a failure here leaves the charge saved.
        // The charge line is told after both steps, which lets the test count its goods as moved.
        if (!w.dmjxc.PostStock(sfid.number, psCharge))
            return Failed(QStringLiteral("stock posting of ") + sfid.number, QStringLiteral("not posted"));
        QStringList moved;
        for (const ChargeLine &line : lines)
            moved << line.goods + u':' + QString::number(line.quantity);
        // The four strings are filled in together, then the time goes into the remaining %5. It is
        // read after the posting, so a wait for the lock shows in it.
        Tell(QStringLiteral("charge %1 %2 %3 %4 %5")
                 .arg(sfid.number, cfid.number, mzh.number, moved.join(u','))
                 .arg(QDateTime::currentMSecsSinceEpoch())
                 .toUtf8());
    }
    return true;
}

// Runs a receipt, a count, a price adjustment and the statistics in each round, telling each as it
// succeeds and ending at the first failure. The voucher and count sheet of every round must
// already be in the database under the names built below.
bool BackOffice(Workstation &w, int rounds, int)
{
    Connection &charging = w.dm.ADOConnection1;
    for (int round = 1; round <= rounds; ++round) {
        if (!w.dmjxc.PostStock(ReceiptOfRound(round), psReceipt))
            return Failed(QStringLiteral("receipt ") + ReceiptOfRound(round), QStringLiteral("not confirmed"));
        Tell(("receipt " + ReceiptOfRound(round)).toUtf8());

        const ConfirmOutcome counted = w.dmjxc.PostCountIfOpen(CountOfRound(round));
        if (counted != ConfirmOutcome::Posted)
            return Failed(QStringLiteral("count ") + CountOfRound(round), QStringLiteral("not confirmed"));
        Tell(("count " + CountOfRound(round)).toUtf8());

        // Odd rounds raise the prices and even rounds lower them, so an even number of rounds has
        // as many steps up as down.
        const bool up = round % 2 == 1;
        if (!AdjustPrices(QStringLiteral("02"), 3, up))
            return Failed(QStringLiteral("price adjustment"), QStringLiteral("not adjusted"));
        Tell(up ? "adjust up 3" : "adjust down 3");

        try {
            Query rows(charging), tmpRQ(charging), daily(charging);
            OpenStatisticRows(rows, Statistic::DoctorIncome, WorkDay(), WorkDay().addDays(1), std::nullopt);
            rows.last();
            RunDailyReport(charging, tmpRQ, daily, WorkDay().addDays(-6), WorkDay(), std::nullopt);
            Tell(QByteArray("statistics ") + QByteArray::number(rows.recordCount()));
        } catch (const std::exception &e) {
            return Failed(QStringLiteral("statistics"), TextOf(e));
        }

        if (round == 2) {
            // A long save of the back office once the front desk is at work: the front desk
            // waits for it.
            qint64 from = 0;
            try {
                Query charges(w.dmjxc.ADOConnection1);
                // Waits until ten charges are saved, leaving out those whose SFID begins with X. A
                // single front desk gets there in round 13, since rounds 4, 8 and 12 save nothing.
                // After 2000 tries, at least 10 seconds of sleep, the lock is taken anyway.
                for (int wait = 0; wait < 2000; ++wait) {
                    OpenSql(charges, QStringLiteral("SELECT count(*) AS N FROM MZ_SF WHERE SFID NOT GLOB 'X*'"), {});
                    const qint64 saved = charges.fieldByName(u"N").asInteger();
                    // Closed before the sleep so that no read stays open between tries or into the
                    // transaction below on the same connection.
                    charges.close();
                    if (saved >= 10)
                        break;
                    QThread::msleep(5);
                }
                // No statement runs inside this transaction, so the hold rests on beginTransaction
                // taking the write lock itself. The start time is read after it returns, which
                // keeps the wait for the lock out of the interval told.
                w.dmjxc.ADOConnection1.beginTransaction();
                from = QDateTime::currentMSecsSinceEpoch();
                QThread::msleep(kLockHeldMs);
                w.dmjxc.ADOConnection1.commit();
            } catch (const std::exception &e) {
                return Failed(QStringLiteral("holding the lock"), TextOf(e));
            }
            Tell(QByteArray("held ") + QByteArray::number(from) + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
        }
    }
    return true;
}

} // namespace

// FrontDesk picks from this list modulo its size, so it must not be empty.
QStringList ChargedGoods()
{
    QStringList goods;
    for (int i = 0; i < 10; ++i)
        goods << QStringLiteral("G%1").arg(i);
    return goods;
}

// Gives S00 to S49, padded with a zero to two digits.
QStringList AdjustedServices()
{
    QStringList services;
    for (int i = 0; i < 50; ++i)
        services << QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0'));
    return services;
}

// Three digits are the minimum width: round 7 gives R007, round 1000 gives R1000.
QString ReceiptOfRound(int round)
{
    return QStringLiteral("R%1").arg(round, 3, 10, QLatin1Char('0'));
}

QString CountOfRound(int round)
{
    return QStringLiteral("P%1").arg(round, 3, 10, QLatin1Char('0'));
}

QString CountedGoodsOfRound(int round)
{
    return QStringLiteral("K%1").arg(round, 3, 10, QLatin1Char('0'));
}

// Round 1 counts 101 and round 7 counts 107, so no two rounds share a quantity.
int CountedQuantityOfRound(int round)
{
    return 100 + round;
}

// The name must match exactly, including case. The table is static, so the pointer returned stays
// valid while the process runs; an unknown name gives null, which the caller has to check.
const WorkstationJob *FindWorkstationJob(const QString &name)
{
    static const WorkstationJob jobs[] = {
        {"FrontDesk", FrontDesk},
        {"BackOffice", BackOffice},
    };
    for (const WorkstationJob &job : jobs) {
        if (name == QLatin1String(job.name))
            return &job;
    }
    return nullptr;
}
