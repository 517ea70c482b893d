// The counters of outpatients, prescriptions and charges: the charge number's day rule, the
// widths, giving a number back, a missing or refusing counter, and two drawers at once.
#include "ChargeNumbers.h"
#include "ChargingDataModule.h"
#include "Connection.h"
#include "Query.h"
#include "TestDatabase.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Counters live in ZD_CONFIG, one row per key in BZ, with the last number in ID and a day of the
// month in TS. Tests write and read that row through db while DrawNumber and GiveNumberBack work
// through query, so an expectation checks what reached the table and not just what was returned.
// query is built from dm's connection, so dm has to stay declared before it.
class ChargeNumbersTest : public ::testing::Test
{
protected:
    // An UPDATE only: a key without a row stays missing, so the counters used here must already be
    // in the test database. The values are listed in the order of the question marks, not of the
    // parameters.
    void setCounter(const QString &key, const QVariant &id, const QVariant &day)
    {
        db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=?, TS=? WHERE BZ=?"), {id, day, key});
    }
    // A column name cannot be a bound value, so it is put into the text; callers pass only
    // literals.
    QVariant stored(const char *column, const QString &key)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM ZD_CONFIG WHERE BZ=?").arg(QLatin1String(column)), {key});
    }

    TestDatabase db;
    TDM dm;
    Query query{dm.ADOConnection1};
};

// Only the day of the month is compared. A stored 4 against the 5th starts again at 1, while a
// stored 5 with 7 counts on to 8.
TEST_F(ChargeNumbersTest, TheChargeSequenceRestartsWhenTheStoredDayOfTheMonthIsNotTodays)
{
    struct Case
    {
        const char *what;
        // QVariant lets a case store NULL as well as a number; the empty counter must count as 0
        // and give 0001.
        QVariant id, day; // the counter before
        QDate today;
        QString number;
        qlonglong idAfter;
    };
    const QDate march5(2024, 3, 5);
    // From 5 March to 5 May the stored day is 5 both times, so the sequence goes on from 7 to 8
    // although the date in front changes.
    const Case cases[] = {
        {"first charge of a new day", 57, 4, march5, QStringLiteral("202403050001"), 1},
        {"the day goes on", 7, 5, march5, QStringLiteral("202403050008"), 8},
        {"a gap of whole months landing on the same day", 7, 5, QDate(2024, 5, 5),
         QStringLiteral("202405050008"), 8},
        {"the 10000th charge of a day", 9999, 5, march5, QStringLiteral("2024030510000"), 10000},
        {"a counter never drawn", 0, 0, march5, QStringLiteral("202403050001"), 1},
        {"an empty counter", QVariant(), 5, march5, QStringLiteral("202403050001"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same row, so none depends on the one before it.
        setCounter(QStringLiteral("SFID"), c.id, c.day);
        const DrawnNumber drawn = DrawNumber(query, QStringLiteral("SFID"), c.today);
        ASSERT_TRUE(drawn.ok) << drawn.error.toStdString();
        EXPECT_EQ(drawn.number, c.number);
        EXPECT_EQ(stored("ID", QStringLiteral("SFID")).toLongLong(), c.idAfter);
        // A draw writes the day along with the count; without it a restarted counter would start
        // again at the next draw.
        EXPECT_EQ(stored("TS", QStringLiteral("SFID")).toLongLong(), c.today.day());
    }
    // Eight digits of date and at least four of sequence: 10000 takes five, making 13. The four
    // are a minimum width, never a cut.
    EXPECT_EQ(ChargeNumber(march5, 10000).size(), 13);
}

// Both counters hold day 0 while today is the 5th and still count on, so the day rule does not
// touch them. Their numbers carry neither date nor leading zeros.
TEST_F(ChargeNumbersTest, OutpatientAndPrescriptionNumbersCountOnAndAGivenBackNumberComesAgain)
{
    setCounter(QStringLiteral("MZH"), 41, 0);
    setCounter(QStringLiteral("CFID"), 9, 0);
    const QDate today(2024, 3, 5);
    EXPECT_EQ(DrawNumber(query, QStringLiteral("MZH"), today).number, QStringLiteral("42"));
    EXPECT_EQ(DrawNumber(query, QStringLiteral("MZH"), today).number, QStringLiteral("43"));
    EXPECT_EQ(DrawNumber(query, QStringLiteral("CFID"), today).number, QStringLiteral("10"));
    // Without a number the count simply drops by one, 10 to 9, and the next draw gives 10 again.
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("CFID")));
    EXPECT_EQ(DrawNumber(query, QStringLiteral("CFID"), today).number, QStringLiteral("10"));

    // Giving back the first charge of a day leaves 0 with today's day: the next is 0001 again.
    setCounter(QStringLiteral("SFID"), 12, 4);
    EXPECT_EQ(DrawNumber(query, QStringLiteral("SFID"), today).number, QStringLiteral("202403050001"));
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("SFID")));
    EXPECT_EQ(stored("ID", QStringLiteral("SFID")).toLongLong(), 0);
    EXPECT_EQ(DrawNumber(query, QStringLiteral("SFID"), today).number, QStringLiteral("202403050001"));
}

// Two front desks: one closes its charge unsaved after the other drew the next number. Giving
// back by the count alone would hand the other's number out again; the number itself goes
// back only while it is still the counter's last.
TEST_F(ChargeNumbersTest, ANumberGoesBackOnlyWhileNoOtherWorkstationDrewAfterIt)
{
    setCounter(QStringLiteral("CFID"), 9, 0);
    setCounter(QStringLiteral("SFID"), 4, 5);
    const QDate today(2024, 3, 5);
    // From 9, mine is 10 and theirs is 11.
    const QString mine = DrawNumber(query, QStringLiteral("CFID"), today).number;
    const QString theirs = DrawNumber(query, QStringLiteral("CFID"), today).number;
    // Nothing is put back here, yet the result is true: a number that is no longer the last is no
    // failure.
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("CFID"), mine));
    EXPECT_EQ(stored("ID", QStringLiteral("CFID")).toLongLong(), 11) << "the other's number stays the last";
    EXPECT_NE(DrawNumber(query, QStringLiteral("CFID"), today).number, theirs);
    // The last number drawn goes back and comes again.
    const QString last = DrawNumber(query, QStringLiteral("CFID"), today).number;
    // The draw above gave 12, so last is 13; it is still the counter's last and the count drops to
    // 12.
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("CFID"), last));
    EXPECT_EQ(DrawNumber(query, QStringLiteral("CFID"), today).number, last);

    // Charge numbers: the same, and one of another day never moves today's sequence.
    const QString charge = DrawNumber(query, QStringLiteral("SFID"), today).number;
    ASSERT_EQ(charge, QStringLiteral("202403050005"));
    // The same sequence 0005 under the date of the 4th: the whole number must match, not just its
    // last digits, so the counter stays at 5.
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("SFID"), QStringLiteral("202403040005")));
    EXPECT_EQ(stored("ID", QStringLiteral("SFID")).toLongLong(), 5);
    EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("SFID"), charge));
    EXPECT_EQ(DrawNumber(query, QStringLiteral("SFID"), today).number, charge);
    // Text that is no number, such as abc, is accepted and leaves the counter at 13, where the
    // last draw put it.
    for (const char *none : {"", "abc"})
        EXPECT_TRUE(GiveNumberBack(query, QStringLiteral("CFID"), QLatin1String(none)));
    EXPECT_EQ(stored("ID", QStringLiteral("CFID")).toLongLong(), 13);
}

TEST_F(ChargeNumbersTest, AMissingOrRefusingCounterDrawsNothingAndNamesTheCounter)
{
    db.exec(QStringLiteral("DELETE FROM ZD_CONFIG WHERE BZ='CFID'"));
    DrawnNumber drawn = DrawNumber(query, QStringLiteral("CFID"), QDate(2024, 3, 5));
    EXPECT_FALSE(drawn.ok);
    EXPECT_TRUE(drawn.number.isEmpty());
    // The message carries both the key and the name the user knows the number by.
    EXPECT_TRUE(drawn.error.contains(QStringLiteral("“CFID”"))) << drawn.error.toStdString();
    EXPECT_TRUE(drawn.error.contains(QStringLiteral("处方号")));
    // A draw must not create the missing row, or a lost counter would quietly begin again at 1.
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_CONFIG WHERE BZ='CFID'")).toLongLong());

    // The increment itself fails: the counter stays where it was.
    setCounter(QStringLiteral("SFID"), 7, 5);
    // SQLite's ABORT undoes the statement and hands its text to the caller. The WHEN clause limits
    // it to SFID, and reading the row still works.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZD_CONFIG WHEN OLD.BZ='SFID' "
                           "BEGIN SELECT RAISE(ABORT, 'counter locked'); END"));
    drawn = DrawNumber(query, QStringLiteral("SFID"), QDate(2024, 3, 5));
    EXPECT_FALSE(drawn.ok);
    EXPECT_TRUE(drawn.error.contains(QStringLiteral("收费号"))) << drawn.error.toStdString();
    EXPECT_TRUE(drawn.error.contains(QStringLiteral("counter locked")));
    EXPECT_EQ(stored("ID", QStringLiteral("SFID")).toLongLong(), 7);
    // Giving back is an UPDATE as well, so the trigger stops it. False means the database refused,
    // unlike the true for an outdated number above.
    EXPECT_FALSE(GiveNumberBack(query, QStringLiteral("SFID")));
}

// Two threads draw from both counters in turn, each through a connection of its own to the same
// database file.
TEST_F(ChargeNumbersTest, TwoDrawersOnTheirOwnConnectionsNeverGetOneNumberTwice)
{
    setCounter(QStringLiteral("CFID"), 0, 0);
    // The stored day equals the day drawn for, so the charge counter never restarts and must end
    // at the full 300.
    setCounter(QStringLiteral("SFID"), 0, 5);
    constexpr int kDraws = 150;
    const QString file = db.databaseFile();
    // Each thread fills only its own Drawer, so no lock is needed, and the results are judged
    // after both have joined.
    struct Drawer
    {
        QStringList prescriptions, charges;
        QStringList errors;
    };
    std::vector<Drawer> drawers(2);
    auto run = [&file](Drawer &drawer, int n) {
        // The connection is made inside the thread that uses it, under a name made different by n.
        Connection connection(QStringLiteral("race%1").arg(n));
        connection.setPathProvider([file] { return file; });
        Query q(connection);
        for (int i = 0; i < kDraws; ++i) {
            for (auto [key, into] : {std::pair{QStringLiteral("CFID"), &drawer.prescriptions},
                                     std::pair{QStringLiteral("SFID"), &drawer.charges}}) {
                const DrawnNumber drawn = DrawNumber(q, key, QDate(2024, 3, 5));
                if (drawn.ok)
                    into->append(drawn.number);
                else
                    drawer.errors.append(drawn.error);
            }
        }
        connection.close();
    };
    std::thread first(run, std::ref(drawers[0]), 1);
    std::thread second(run, std::ref(drawers[1]), 2);
    first.join();
    second.join();

    // A draw that fails because the other thread holds the database lands here, so waiting for the
    // lock has to happen below DrawNumber.
    for (const Drawer &d : drawers)
        EXPECT_TRUE(d.errors.isEmpty()) << d.errors.join(u'\n').toStdString();
    // 300 numbers in the list and 300 in the set mean that none came twice.
    for (auto list : {&Drawer::prescriptions, &Drawer::charges}) {
        const QStringList all = drawers[0].*list + drawers[1].*list;
        EXPECT_EQ(all.size(), 2 * kDraws);
        EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    }
    // The final count equals the number of draws, so no increment was lost and none was made
    // without a number.
    EXPECT_EQ(stored("ID", QStringLiteral("CFID")).toLongLong(), 2 * kDraws);
    EXPECT_EQ(stored("ID", QStringLiteral("SFID")).toLongLong(), 2 * kDraws);
}

} // namespace
