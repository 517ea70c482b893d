// Two workstations on one database, each a process of its own started at the same moment: a
// front desk charging while the back office confirms receipts and counts, adjusts prices, runs
// the statistics and holds the write lock for two seconds; and two front desks charging at once.
// No write is lost, no number is drawn twice, and no workstation fails or shows a box while
// the other holds the lock for less than the busy timeout.
#include "ChildProcess.h"
#include "DatabaseFiles.h"
#include "DatabaseMaker.h"
#include "PriceAdjustWindow.h"
#include "WorkstationJobs.h"

#include <QDir>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>

namespace {

struct Desk
{
    const char *job;
    int rounds;
    int desk; // tells two front desks' patients apart
};

struct Pairing
{
    const char *name;
    Desk first, second;
};

void PrintTo(const Pairing &p, std::ostream *os)
{
    *os << p.name;
}

// Rounds enough that each workstation still works while the other holds the lock.
const Pairing kPairings[] = {
    {"AFrontDeskAndTheBackOffice", {"FrontDesk", 200, 1}, {"BackOffice", 20, 0}},
    {"TwoFrontDesks", {"FrontDesk", 150, 1}, {"FrontDesk", 150, 2}},
};

class TwoWorkstations : public ::testing::TestWithParam<Pairing>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_work = m_root.filePath(QStringLiteral("work"));
        m_settings = m_work + QStringLiteral("/settings");
        ASSERT_TRUE(QDir().mkpath(m_settings));
        m_hadWindir = qEnvironmentVariableIsSet("BRELVIN_WINDIR");
        m_oldWindir = qgetenv("BRELVIN_WINDIR");
        qputenv("BRELVIN_WINDIR", QFile::encodeName(m_settings));
        MakeOptions make;
        make.folder = m_work;
        make.systemName = QStringLiteral("test");
        makeDatabase(make);

        SqlFile sql(database());
        sql.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('D1', '王医生', '医生')"));
        sql.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100), ('02', '检查费', 100)"));
        for (const QString &g : ChargedGoods()) {
            sql.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ, FYLB) VALUES (?, '药品', 2.5, 2, '01')"), {g});
            sql.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES (?, ?)"), {g, kStockAtStart});
        }
        const QStringList services = AdjustedServices();
        for (int i = 0; i < services.size(); ++i) {
            const Money price = Money::fromUnits(100000 + i * 3700);
            m_prices[services[i]] = price;
            sql.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, FYLB) VALUES (?, '检查', ?, '02')"),
                     {services[i], price.toDouble()});
        }
        // Open receipts and count sheets for the back office, one of each per round.
        for (int round = 1; round <= 40; ++round) {
            sql.exec(QStringLiteral("INSERT INTO INMSTORE (DH, SRRQ, STATE) VALUES (?, '2024-03-05 08:00:00', 0)"),
                     {ReceiptOfRound(round)});
            sql.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES (?, ?, ?, 2)"),
                     {ReceiptOfRound(round), ChargedGoods()[round % 10], kReceivedQuantity});
            sql.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, SRRQ, STATE) "
                                    "VALUES (?, ?, 0, ?, 1, '2024-03-05 08:00:00', 0)"),
                     {CountOfRound(round), CountedGoodsOfRound(round), CountedQuantityOfRound(round)});
        }
        // A day of earlier charges for the statistics to sum.
        sql.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                "INSERT INTO MZ_SF (SFID, CFID, XM, YS, RQ, FY, STATE) "
                                "SELECT 'X' || i, 0, '老病人' || (i % 300), 'D1', '2024-03-05 09:00:00', 12, 0 FROM n"));
        sql.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY) SELECT SFID, '01', 12 FROM MZ_SF"));
    }
    void TearDown() override
    {
        if (m_hadWindir)
            qputenv("BRELVIN_WINDIR", m_oldWindir);
        else
            qunsetenv("BRELVIN_WINDIR");
    }

    QString database() const { return m_work + QStringLiteral("/test.mdb"); }

    std::unique_ptr<ChildProcess> workstation(const Desk &desk) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRELVIN_WINDIR"), m_settings);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return std::make_unique<ChildProcess>(
            QStringLiteral(BRELVIN_WORKSTATION),
            QStringList{QLatin1String(desk.job), m_work, QString::number(desk.rounds), QString::number(desk.desk)}, env);
    }

    QMap<QString, Money> m_prices; // the services' prices at the start

private:
    QTemporaryDir m_root;
    QString m_work, m_settings;
    bool m_hadWindir = false;
    QByteArray m_oldWindir;
};

// What the workstations told, in the order each did it.
struct Told
{
    struct Charge
    {
        QString sfid, cfid, mzh;
        QMap<QString, int> moved;
        qint64 at; // when it was saved
    };
    QList<Charge> charges;
    QStringList receipts, counts, failures;
    QList<std::pair<bool, int>> adjustments; // up, percent
    int statistics = 0;
    QList<std::pair<qint64, qint64>> holds; // from, to

    void read(const QByteArrayList &lines)
    {
        for (const QByteArray &raw : lines) {
            const QStringList w = QString::fromUtf8(raw).split(u' ');
            const QString &kind = w.first();
            if (kind == u"charge" && w.size() == 6) {
                Charge c{w[1], w[2], w[3], {}, w[5].toLongLong()};
                for (const QString &m : w[4].split(u','))
                    c.moved[m.section(u':', 0, 0)] += m.section(u':', 1).toInt();
                charges << c;
            } else if (kind == u"receipt") {
                receipts << w.value(1);
            } else if (kind == u"count") {
                counts << w.value(1);
            } else if (kind == u"adjust") {
                adjustments.append({w.value(1) == u"up", w.value(2).toInt()});
            } else if (kind == u"statistics") {
                ++statistics;
            } else if (kind == u"held") {
                holds.append({w.value(1).toLongLong(), w.value(2).toLongLong()});
            } else if (kind == u"failed") {
                failures << QString::fromUtf8(raw);
            }
        }
    }
};

TEST_P(TwoWorkstations, LoseNoWriteDrawNoNumberTwiceAndWaitForEachOtherUnseen)
{
    const Pairing &pairing = GetParam();
    std::unique_ptr<ChildProcess> first = workstation(pairing.first), second = workstation(pairing.second);
    for (ChildProcess *p : {first.get(), second.get()}) {
        ASSERT_TRUE(p->start()) << p->transcript().toStdString();
        ASSERT_EQ(p->waitForLine({"ready", "failed"}), QByteArray("ready")) << p->transcript().toStdString();
    }
    // Both at once.
    first->send("go");
    second->send("go");
    Told told;
    for (ChildProcess *p : {first.get(), second.get()}) {
        ASSERT_EQ(p->waitForLine({"done"}, 240000), QByteArray("done")) << p->transcript().toStdString();
        ASSERT_TRUE(p->waitForExit());
        EXPECT_TRUE(p->succeeded()) << p->transcript().toStdString();
        told.read(p->linesStartingWith(""));
    }
    EXPECT_TRUE(told.failures.isEmpty()) << told.failures.join(u'\n').toStdString();

    // Every job did all its rounds.
    int expectedCharges = 0, expectedRounds = 0;
    for (const Desk &d : {pairing.first, pairing.second}) {
        if (QLatin1String(d.job) == u"FrontDesk")
            expectedCharges += d.rounds - d.rounds / 4;
        else
            expectedRounds += d.rounds;
    }
    ASSERT_EQ(told.charges.size(), expectedCharges);
    EXPECT_EQ(told.receipts.size(), expectedRounds);
    EXPECT_EQ(told.counts.size(), expectedRounds);
    EXPECT_EQ(told.adjustments.size(), expectedRounds);
    EXPECT_EQ(told.statistics, expectedRounds);
    ASSERT_EQ(told.holds.size(), expectedRounds > 0 ? 1 : 0);
    for (const auto &[from, to] : told.holds) {
        // The front desk was charging when the lock was taken and waited for it, unseen.
        QList<qint64> times;
        for (const Told::Charge &c : told.charges)
            times << c.at;
        std::sort(times.begin(), times.end());
        const auto after = std::upper_bound(times.begin(), times.end(), to - 1);
        ASSERT_TRUE(after != times.begin() && after != times.end()) << "no charge on both sides of the held lock " << from << ".." << to << " charges " << times.first() << ".." << times.last();
        // A charge's time is taken after its commit, so one that committed just before the lock was
        // taken may be told a moment later on a loaded machine; none can end deep inside the hold.
        constexpr qint64 toldLate = 500;
        for (qint64 at : times)
            EXPECT_FALSE(at >= from + toldLate && at < to) << "a charge saved while the lock was held: " << at;
        // That it waited unseen is told by the failures above: a save past the busy timeout reports
        // "database is locked". How soon after the release it finished depends on the machine's load.
    }

    SqlFile sql(database());
    EXPECT_EQ(IntegrityOf(database()), QStringLiteral("ok"));

    // No number twice, and the counters stand past every number in use.
    QSet<QString> sfids, cfids, mzhs;
    qlonglong lastCfid = 0, lastMzh = 0;
    for (const Told::Charge &c : told.charges) {
        EXPECT_FALSE(sfids.contains(c.sfid)) << "charge number twice: " << c.sfid.toStdString();
        EXPECT_FALSE(cfids.contains(c.cfid)) << "prescription number twice: " << c.cfid.toStdString();
        EXPECT_FALSE(mzhs.contains(c.mzh)) << "outpatient number twice: " << c.mzh.toStdString();
        sfids << c.sfid;
        cfids << c.cfid;
        mzhs << c.mzh;
        lastCfid = std::max(lastCfid, c.cfid.toLongLong());
        lastMzh = std::max(lastMzh, c.mzh.toLongLong());
    }
    EXPECT_GE(sql.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ='CFID'")).toLongLong(), lastCfid);
    EXPECT_GE(sql.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ='MZH'")).toLongLong(), lastMzh);

    // Every charge told is there whole, and nothing else.
    QStringList toldRows, storedRows;
    for (const Told::Charge &c : told.charges)
        toldRows << c.sfid + u' ' + c.cfid + u' ' + c.mzh;
    {
        QSqlQuery q(sql.db());
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT SFID, CFID, MZH, (SELECT count(*) FROM MZ_CF L WHERE L.SFID=S.SFID), "
                                          "(SELECT count(*) FROM MZ_FY A WHERE A.SFID=S.SFID) FROM MZ_SF S WHERE SFID NOT GLOB 'X*'")));
        while (q.next()) {
            storedRows << q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString();
            EXPECT_EQ(q.value(3).toInt(), 2) << q.value(0).toString().toStdString();
            EXPECT_EQ(q.value(4).toInt(), 1) << q.value(0).toString().toStdString();
        }
    }
    toldRows.sort();
    storedRows.sort();
    EXPECT_EQ(storedRows, toldRows);

    // The stock: what was there, less what was charged, plus what was received.
    QMap<QString, qlonglong> expected;
    for (const QString &g : ChargedGoods())
        expected[g] = kStockAtStart;
    for (const Told::Charge &c : told.charges) {
        for (auto it = c.moved.begin(); it != c.moved.end(); ++it)
            expected[it.key()] -= it.value();
    }
    for (int round = 1; round <= told.receipts.size(); ++round)
        expected[ChargedGoods()[round % 10]] += kReceivedQuantity;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {it.key()}).toDouble(), double(it.value()))
            << it.key().toStdString();

    // Each voucher and sheet confirmed once, with the counted stock; the others still open.
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM INMSTORE WHERE STATE=1")).toInt(), told.receipts.size());
    for (int round = 1; round <= told.counts.size(); ++round) {
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT min(STATE) FROM PDSTORE WHERE DH=?"), {CountOfRound(round)}).toInt(), 1);
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {CountedGoodsOfRound(round)}).toInt(),
                  CountedQuantityOfRound(round));
    }
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM PDSTORE WHERE STATE=1")).toInt(), told.counts.size());

    // Every price adjusted by every adjustment, in order.
    for (auto it = m_prices.begin(); it != m_prices.end(); ++it) {
        Money price = it.value();
        for (const auto &[up, percent] : told.adjustments)
            price = AdjustedPrice(price, percent, up);
        EXPECT_EQ(Money::fromDouble(sql.scalar(QStringLiteral("SELECT DJ FROM ZD_YP WHERE BM=?"), {it.key()}).toDouble()),
                  price)
            << it.key().toStdString();
    }
    RecordProperty("charges", int(told.charges.size()));
    RecordProperty("confirmations", int(told.receipts.size() + told.counts.size()));
}

INSTANTIATE_TEST_SUITE_P(OneDatabase, TwoWorkstations, ::testing::ValuesIn(kPairings),
                         [](const ::testing::TestParamInfo<Pairing> &info) { return std::string(info.param.name); });

} // namespace
