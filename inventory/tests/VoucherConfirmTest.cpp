// Confirming a voucher into the stock: only an open voucher is posted, in one transaction with
// the check of its state; a confirming window killed with -9 at random points leaves each voucher's stock
// and state both changed or both unchanged, and two workstations confirming the same vouchers at
// once post each of them once.
#include "ReceiptVoucherWindow.h"

#include "ChargingDataModule.h"
#include "ChooseOrTypeDialog.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <random>

namespace {

struct Posted
{
    QVariant state;
    double stock;
    double cost;
};

class VoucherConfirmTest : public ::testing::Test
{
protected:
    Posted posted(const QString &header, const QString &number, const QString &code)
    {
        return {db.scalar(QStringLiteral("SELECT STATE FROM %1 WHERE DH=?").arg(header), {number}),
                db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {code}).toDouble(),
                db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM=?"), {code}).toDouble()};
    }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
};

} // namespace

TEST_F(VoucherConfirmTest, OnlyAnOpenVoucherIsPostedAndMarkedConfirmed)
{
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ) VALUES ('G1', '甲药', 5, 2)"));
    db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('G1', 30)"));
    db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, STATE) VALUES ('R-OPEN', 0), ('R-DONE', 1)"));
    db.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('R-OPEN', 'G1', 10, 3), "
                           "('R-DONE', 'G1', 10, 3)"));
    db.exec(QStringLiteral("INSERT INTO OUTMSTORE (DH, STATE) VALUES ('C-OPEN', 0)"));
    db.exec(QStringLiteral("INSERT INTO OUTDSTORE (DH, GOODSID, QTY) VALUES ('C-OPEN', 'G1', 4)"));
    // A count sheet is open while none of its lines is confirmed.
    db.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, SJQTY, STATE) VALUES ('P-OPEN', 'G1', 50, 0), "
                           "('P-DONE', 'G1', 7, 1), ('P-PART', 'G1', 8, 0), ('P-PART', 'G1', 9, 1)"));

    struct Case
    {
        const char *number;
        TPostKind kind;
        ConfirmOutcome result;
        double stock, cost; // G1 afterwards
    };
    const Case cases[] = {
        {"R-DONE", psReceipt, ConfirmOutcome::NotOpen, 30, 2},
        {"R-NONE", psReceipt, ConfirmOutcome::NotOpen, 30, 2},
        {"R-OPEN", psReceipt, ConfirmOutcome::Posted, 40, 2.25}, // 10 at 3.00 into 30 at 2.00
        {"R-OPEN", psReceipt, ConfirmOutcome::NotOpen, 40, 2.25},
        {"C-OPEN", psIssue, ConfirmOutcome::Posted, 36, 2.25},
        {"C-OPEN", psIssue, ConfirmOutcome::NotOpen, 36, 2.25},
        {"R-OPEN", psIssue, ConfirmOutcome::NotOpen, 36, 2.25}, // another kind's table
        {"P-DONE", psCount, ConfirmOutcome::NotOpen, 36, 2.25},
        {"P-PART", psCount, ConfirmOutcome::NotOpen, 36, 2.25},
        {"P-OPEN", psCount, ConfirmOutcome::Posted, 50, 2.25},
        {"P-OPEN", psCount, ConfirmOutcome::NotOpen, 50, 2.25},
        {"R-DONE", psCharge, ConfirmOutcome::Failed, 50, 2.25}, // no voucher kind
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.number) + " kind " + std::to_string(int(c.kind)));
        EXPECT_EQ(dmjxc.PostIfOpen(QLatin1String(c.number), c.kind), c.result);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID='G1'")).toDouble(), c.stock);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM='G1'")).toDouble(), c.cost);
        EXPECT_FALSE(dmjxc.ADOConnection1.inTransaction());
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(STATE) FROM PDSTORE WHERE DH='P-OPEN'")).toString(), "1");

    // A posting that fails leaves the voucher open and everything as it was.
    db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, STATE) VALUES ('R-LATE', 0)"));
    db.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('R-LATE', 'G1', 10, 9), "
                           "('R-LATE', 'G9', 1, 1)"));
    db.exec(QStringLiteral("CREATE TRIGGER StockLocked BEFORE UPDATE ON STOREQTY BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_EQ(dmjxc.PostIfOpen(QStringLiteral("R-LATE"), psReceipt), ConfirmOutcome::Failed);
    const Posted late = posted(QStringLiteral("INMSTORE"), QStringLiteral("R-LATE"), QStringLiteral("G1"));
    EXPECT_EQ(late.state.toInt(), 0);
    EXPECT_EQ(late.stock, 50);
    EXPECT_EQ(late.cost, 2.25);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM STOREQTY WHERE GOODSID='G9'")).toInt(), 0)
        << "the stock row made for the posting is gone with it";
}

// ---------------------------------------------------------------------------------------------
// The confirming window in a process of its own: this test binary started again with
// BRELVIN_VOUCHER_CHILD set to the database folder. It reopens and confirms the receipts
// RK202403050001 onwards, one after another, as the pharmacist would.

namespace {

constexpr int kVouchers = 40;
constexpr int kLines = 12; // each of its own goods: the posting is a good part of the run

QString voucherNumber(int i) { return QStringLiteral("RK20240305%1").arg(i, 4, 10, QLatin1Char('0')); }
QString goodsOf(int i, int line) { return QStringLiteral("K%1-%2").arg(i, 3, 10, QLatin1Char('0')).arg(line); }

} // namespace

TEST(VoucherConfirmChild, Run)
{
    const QString folder = qEnvironmentVariable("BRELVIN_VOUCHER_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of the confirmation tests";
    SystemName = QStringLiteral("test");
    DatabasePath = folder + u'/';
    LoginYear = 2024;
    LoginMonth = 3;
    LoginDay = 5;
    OperatorCode = QStringLiteral("admin");
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    Tfrm_rksr window;
    window.show();
    QApplication::processEvents();
    auto *reopen = window.findChild<QPushButton *>(QStringLiteral("RzBitBtn5"));
    auto *confirm = window.findChild<QPushButton *>(QStringLiteral("RzBitBtn6"));
    ASSERT_TRUE(reopen && confirm);
    // The parent kills from this line on.
    std::fputs("confirm-begin\n", stdout);
    std::fflush(stdout);
    for (int i = 1; i <= kVouchers; ++i) {
        const QString number = voucherNumber(i);
        messages.onModal([number](QDialog &d) {
            auto *select = qobject_cast<Tfrm_select *>(&d);
            if (!select)
                return int(QDialog::Rejected);
            select->RzComboBox1->setEditText(number);
            return int(QDialog::Accepted);
        });
        reopen->click();
        confirm->click();
    }
    ASSERT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
    for (const QString &text : messages.messageTexts())
        ASSERT_TRUE(text == Tfrm_rksr::AlreadyConfirmedText || text == Tfrm_rksr::NoOpenVoucherText)
            << text.toStdString();
    std::fputs("confirm-end\n", stdout);
    std::fflush(stdout);
}

namespace {

class KilledVoucherConfirmation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Receipts with lines of 10 at 3.00, each line of its own goods with 100 on hand at 2.00.
        db.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= kVouchers; ++i) {
            db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, SRRQ, SRRY, STATE) VALUES (?, '2024-03-05 09:00:00', 'admin', 0)"),
                    {voucherNumber(i)});
            for (int line = 1; line <= kLines; ++line) {
                const QString goods = goodsOf(i, line);
                db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ) VALUES (?, '药', 5, 2)"), {goods});
                db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES (?, 100)"), {goods});
                db.exec(QStringLiteral("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES (?, ?, 10, 3)"),
                        {voucherNumber(i), goods});
            }
        }
        db.exec(QStringLiteral("COMMIT"));
    }
    void reset()
    {
        db.exec(QStringLiteral("UPDATE INMSTORE SET STATE=0"));
        db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=100"));
        db.exec(QStringLiteral("UPDATE ZD_YP SET JJ=2"));
    }

    bool start(QProcess &child)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRELVIN_VOUCHER_CHILD"), db.folder());
        env.insert(QStringLiteral("BRELVIN_WINDIR"), db.settingsFolder());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VoucherConfirmChild.Run")});
        return child.waitForStarted(10000);
    }
    static bool waitForLine(QProcess &child, const QByteArray &line, QByteArray &output)
    {
        while (!output.contains(line)) {
            if (!child.waitForReadyRead(60000))
                return false;
            output += child.readAll();
        }
        return true;
    }
    // Waits for a child to end its run well.
    static void finishes(QProcess &child, QByteArray &output)
    {
        EXPECT_TRUE(waitForLine(child, "confirm-end", output)) << output.toStdString();
        EXPECT_TRUE(child.waitForFinished(60000));
        output += child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    }

    // How many vouchers are confirmed; every one has the stock and cost of all its goods moved
    // exactly when it is marked confirmed.
    int confirmedConsistently()
    {
        int confirmed = 0;
        for (int i = 1; i <= kVouchers; ++i) {
            SCOPED_TRACE(voucherNumber(i).toStdString());
            const int state = db.scalar(QStringLiteral("SELECT STATE FROM INMSTORE WHERE DH=?"), {voucherNumber(i)}).toInt();
            // Each goods' stock and cost: received (110 at (10 x 3.00 + 100 x 2.00) / 110) or not.
            const QString goods = goodsOf(i, 0).chopped(1) + u'%';
            const QString moved = db.scalar(QStringLiteral("SELECT group_concat(DISTINCT S.QTY || '@' || Y.JJ) FROM STOREQTY AS S "
                                                           "JOIN ZD_YP AS Y ON Y.BM = S.GOODSID WHERE S.GOODSID LIKE ?"),
                                            {goods})
                                      .toString();
            EXPECT_TRUE(state == 0 || state == 1) << state;
            EXPECT_EQ(moved, state == 1 ? QStringLiteral("110.0@2.09") : QStringLiteral("100.0@2.0"));
            confirmed += state == 1;
        }
        return confirmed;
    }

    TestDatabase db;
};

} // namespace

TEST_F(KilledVoucherConfirmation, AKilledConfirmationLeavesStockAndStateTogether)
{
    QElapsedTimer timer;
    int runMs = 0;
    {
        QProcess child;
        ASSERT_TRUE(start(child));
        QByteArray output;
        ASSERT_TRUE(waitForLine(child, "confirm-begin", output)) << output.toStdString();
        timer.start();
        finishes(child, output);
        runMs = int(timer.elapsed());
    }
    ASSERT_EQ(confirmedConsistently(), kVouchers);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, std::max(1, runMs));
    int partly = 0;
    for (int round = 0; round < 8; ++round) {
        reset();
        const int ms = delay(random);
        SCOPED_TRACE(QStringLiteral("killed after %1 ms of %2").arg(ms).arg(runMs).toStdString());
        QProcess child;
        ASSERT_TRUE(start(child));
        QByteArray output;
        ASSERT_TRUE(waitForLine(child, "confirm-begin", output)) << output.toStdString();
        QThread::msleep(ms);
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const int confirmed = confirmedConsistently();
        partly += confirmed > 0 && confirmed < kVouchers;
    }
    RecordProperty("runMs", runMs);
    RecordProperty("killedPartway", partly);
}

TEST_F(KilledVoucherConfirmation, TwoWorkstationsConfirmingTheSameVouchersPostEachOnce)
{
    QProcess first, second;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(start(second));
    QByteArray out1, out2;
    finishes(first, out1);
    finishes(second, out2);
    EXPECT_EQ(confirmedConsistently(), kVouchers);
}
