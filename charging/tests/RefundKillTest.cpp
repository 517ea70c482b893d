// A void and its stock return are one: a process voiding a charge killed at random points leaves
// both done or neither, and two processes voiding the same charge at once return its stock once.
// The child is this test binary started again with BRELVIN_REFUND_CHILD set.
#include "ChargingDataModule.h"
#include "InventoryDataModule.h"
#include "RefundWindow.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>

namespace {

// Parent and child are the same binary, so both name the same charge without passing it along.
const QString kCharge = QStringLiteral("202403050001");
constexpr int kLines = 20000; // enough lines for the void to take a while

} // namespace

// Does the void in the child process and reports by lines on stdout, which the parent reads:
// refund-begin, the outcome, refund-end. In an ordinary run of the tests the variable is not set
// and this one is skipped.
TEST(RefundChild, Run)
{
    if (qEnvironmentVariableIsEmpty("BRELVIN_REFUND_CHILD"))
        GTEST_SKIP() << "only run as the child of the refund kill tests";
    SystemName = QStringLiteral("test");
    DatabasePath = qEnvironmentVariable("BRELVIN_REFUND_FOLDER") + u'/';
    TDM dm;
    TDMjxc dmjxc;
    // Done before the begin line, so this reading is neither in the time the parent measures nor
    // within reach of the kill.
    ASSERT_GE(dm.GetConfigValue(QStringLiteral("MZH")), 0);
    // The parent kills from this line on.
    std::fputs("refund-begin\n", stdout);
    // Output to a pipe is buffered in blocks; without the flush the parent would see the begin
    // line too late to aim its kill.
    std::fflush(stdout);
    // Stays in place if VoidCharge() throws, so a failure is reported as neither voided nor
    // refused.
    const char *outcome = "refund-error";
    try {
        outcome = VoidCharge(dm.ADOConnection1, kCharge) == VoidOutcome::Voided ? "refund-voided" : "refund-refused";
    } catch (const std::exception &) {
    }
    std::fputs(outcome, stdout);
    std::fputs("\nrefund-end\n", stdout);
    std::fflush(stdout);
}

namespace {

// Prepares one charge, starts children that void it, and sums up the tables as one line of text.
// Tests compare that line with before and after(), so a half-done void matches neither: for
// example charge 2 with 5000 goods still at 10.
class KilledRefund : public ::testing::Test
{
protected:
    KilledRefund()
    {
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, STATE) VALUES (?, 1, '张三', 0)"), {kCharge});
        db.exec(QStringLiteral("INSERT INTO MZ_FY (SFID, FYLB, FY, STATE) VALUES (?, '01', 10, 0), (?, '02', 5, 0)"),
                {kCharge, kCharge});
        // Goods G00001 to G20000, each with a stock of 10. Five digits are enough for kLines.
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO STOREQTY (GOODSID, QTY) SELECT printf('G%05d', i), 10 FROM n"),
                {kLines});
        // One line of quantity 1 for each of these goods, so returning the stock once takes each
        // from 10 to 11.
        db.exec(QStringLiteral("INSERT INTO MZ_CF (CFID, SFID, BM, ZL, STATE) "
                               "SELECT 1, ?, GOODSID, 1, 0 FROM STOREQTY WHERE GOODSID LIKE 'G%'"),
                {kCharge});
        before = state();
    }

    // The charge's state, its voided amounts, and the stock: how many goods stand at 10 and 11.
    QString state()
    {
        return QStringLiteral("charge %1, voided amounts %2, stock at 10: %3, at 11: %4")
            .arg(db.scalar(QStringLiteral("SELECT STATE FROM MZ_SF WHERE SFID=?"), {kCharge}).toInt())
            .arg(db.scalar(QStringLiteral("SELECT COUNT(*) FROM MZ_FY WHERE STATE=2")).toInt())
            .arg(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY WHERE QTY=10")).toInt())
            .arg(db.scalar(QStringLiteral("SELECT COUNT(*) FROM STOREQTY WHERE QTY=11")).toInt());
    }
    static QString after() { return QStringLiteral("charge 2, voided amounts 2, stock at 10: 0, at 11: %1").arg(kLines); }
    // Sets the charge, its amounts and the stock back for the next run, then checks that the
    // summary is the first one again.
    void reset()
    {
        db.exec(QStringLiteral("UPDATE MZ_SF SET STATE=0"));
        db.exec(QStringLiteral("UPDATE MZ_FY SET STATE=0"));
        db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=10"));
        ASSERT_EQ(state(), before);
    }

    bool start(QProcess &child)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the parent's environment plus the switch that enables RefundChild.Run and
        // the folders of this test's database and settings.
        env.insert(QStringLiteral("BRELVIN_REFUND_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("BRELVIN_REFUND_FOLDER"), db.folder());
        env.insert(QStringLiteral("BRELVIN_WINDIR"), db.settingsFolder());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RefundChild.Run")});
        return child.waitForStarted(10000);
    }
    // Output is added to the caller's buffer, so a line that arrived together with an earlier one
    // is found at once. The 60 seconds limit a single wait without output, not the whole call.
    static bool waitForLine(QProcess &child, const QByteArray &line, QByteArray &output)
    {
        while (!output.contains(line)) {
            if (!child.waitForReadyRead(60000))
                return false;
            output += child.readAll();
        }
        return true;
    }
    // One whole run: what the child said, and how long its void took.
    QByteArray runWhole(int &ms)
    {
        QProcess child;
        EXPECT_TRUE(start(child));
        QByteArray output;
        EXPECT_TRUE(waitForLine(child, "refund-begin", output)) << output.toStdString();
        QElapsedTimer timer;
        // Started when the begin line has been read, so the child's start-up is not part of the
        // measured void.
        timer.start();
        EXPECT_TRUE(waitForLine(child, "refund-end", output)) << output.toStdString();
        ms = int(timer.elapsed());
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << (output + child.readAll()).toStdString();
        return output;
    }

    TestDatabase db;
    QString before;
};

} // namespace

TEST_F(KilledRefund, AVoidKilledAnywhereLeavesItAndItsStockBothDoneOrNeither)
{
    int runMs = 0;
    // A first whole run proves that the void succeeds undisturbed and measures the time over which
    // the kills are spread.
    EXPECT_TRUE(runWhole(runMs).contains("refund-voided"));
    ASSERT_EQ(state(), after());

    std::mt19937 random(std::random_device{}());
    // Up to a fifth beyond the measured time: with 500 ms the delay is 0 to 600, so a kill can
    // also fall after the void is done.
    std::uniform_int_distribution<int> delay(0, runMs + runMs / 5);
    int whole[2] = {0, 0};
    for (int round = 0; round < 8; ++round) {
        reset();
        const int ms = delay(random);
        SCOPED_TRACE(QStringLiteral("killed after %1 ms of %2").arg(ms).arg(runMs).toStdString());
        QProcess child;
        ASSERT_TRUE(start(child));
        QByteArray output;
        ASSERT_TRUE(waitForLine(child, "refund-begin", output)) << output.toStdString();
        QThread::msleep(ms);
        ::kill(pid_t(child.processId()), SIGKILL);
        // The process must be gone before the tables are read, or the state could still change.
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const QString now = state();
        EXPECT_TRUE(now == before || now == after()) << now.toStdString();
        // The comparison picks the counter: 0 for a void that left nothing, 1 for one that was
        // completed. The totals are recorded, not checked, as they depend on chance.
        ++whole[now == after()];
    }
    RecordProperty("voidMs", runMs);
    RecordProperty("before", whole[0]);
    RecordProperty("after", whole[1]);

    // A void after a killed one goes through once.
    reset();
    EXPECT_TRUE(runWhole(runMs).contains("refund-voided"));
    EXPECT_EQ(state(), after());
}

// Both children are started before either is waited for, so their voids can overlap.
TEST_F(KilledRefund, TwoProcessesVoidingOneChargeReturnItsStockOnce)
{
    QProcess first, second;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(start(second));
    QByteArray out1, out2;
    ASSERT_TRUE(waitForLine(first, "refund-end", out1)) << out1.toStdString();
    ASSERT_TRUE(waitForLine(second, "refund-end", out2)) << out2.toStdString();
    first.waitForFinished(60000);
    second.waitForFinished(60000);
    const int voided = int(out1.contains("refund-voided")) + int(out2.contains("refund-voided"));
    EXPECT_EQ(voided, 1) << out1.toStdString() << out2.toStdString();
    // The other one waited for the first and found the charge voided.
    EXPECT_TRUE(out1.contains("refund-refused") || out2.contains("refund-refused"))
        << out1.toStdString() << out2.toStdString();
    // Stock returned twice would stand at 12, and then neither count in the summary would match.
    EXPECT_EQ(state(), after());
}
