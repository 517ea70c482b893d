// The charging window's compute (F3) and its payment confirmation at the keyboard: the totals per
// invoice item, the rounding line, the deposit, the header, what the customer display is told,
// the lines the compute refuses, and the payment dialog's amounts, keys and life.
#include "ChargingWindowFixture.h"
#include "ChargingWindows.h"
#include "DisplayLink.h"
#include "DisplayLinkServer.h"
#include "FunctionWindows.h"
#include "PaymentConfirmDialog.h"
#include "SharedProcedures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>

namespace {

Money yuan(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

class ChargeComputeTest : public ChargingWindowFixture
{
protected:
    void SetUp() override
    {
        ChargingWindowFixture::SetUp();
        // Items whose prices make any total from a typed quantity.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, DJ, FYLB) VALUES "
                               "('P01', 'P01', '一分药', 0.01, '01'), ('P12', 'P12', '一角二药', 0.12, '01'), "
                               "('T10', 'T10', '十元药', 10, '01'), ('T55', 'T55', '五元五检查', 5.5, '04')"));
    }

    // Every line gone, and a new one in the grid's code cell.
    void freshLines()
    {
        lineRows().checkBrowseMode();
        while (!lineRows().isEmpty()) {
            lineRows().first();
            lineRows().remove();
        }
        toTheLines();
        if (lineRows().isEmpty())
            lineRows().append();
        lines()->setSelectedIndex(0);
    }
    // A new line after the last, its code cell selected.
    void newLine()
    {
        toTheLines();
        lineRows().append();
        lines()->setSelectedIndex(0);
    }
    // The amount of each rounding line, in order.
    QList<Money> roundingAmounts() const
    {
        QList<Money> found;
        DataSet &rows = lineRows();
        const Field &code = rows.fieldByName(u"BM");
        const Field &quantity = rows.fieldByName(u"ZL");
        const Field &amount = rows.fieldByName(u"CL_FY");
        for (int pos = 0; pos < rows.recordCount(); ++pos) {
            if (rows.valueAt(pos, code).toString() == QLatin1String("90001")) {
                EXPECT_EQ(Money::fromDouble(rows.valueAt(pos, quantity).toDouble()),
                          Money::fromDouble(rows.valueAt(pos, amount).toDouble()));
                found << Money::fromDouble(rows.valueAt(pos, amount).toDouble());
            }
        }
        return found;
    }
    // The running amount of an invoice item in the work table on screen.
    Money invoiceAmount(const char *item) const
    {
        return Money::fromDouble(invoiceItems().lookupValue(u"BM", QString::fromLatin1(item), u"FY").toDouble());
    }
    QString invoicePercent(const char *item) const
    {
        return invoiceItems().lookupValue(u"BM", QString::fromLatin1(item), u"STATE").toString();
    }
    QString total() const { return control<QLabel>("bsSkinHJJE")->text(); }
    Money headerAmount(const char16_t *field) const { return header().fieldByName(field).asMoney(); }
};

TEST_F(ChargeComputeTest, TheRoundingLineAndTheTotalByModeAndUnit)
{
    ChargeRounding = true; // the rounding item exists from the opening on
    open();
    struct Case
    {
        bool on;
        int mode;
        int unit; // fen
        const char *code;
        const char *quantity;
        const char *rounding; // the rounding line's amount, none when null
        const char *total;
    };
    const Case cases[] = {
        {true, 0, 10, "P01", "1234", "-0.04", "12.30"},
        {true, 0, 10, "P01", "1235", "0.05", "12.40"},
        {true, 1, 10, "P01", "1231", "0.09", "12.40"},
        {true, 2, 10, "P01", "1239", "-0.09", "12.30"},
        {true, 0, 10, "P01", "1230", nullptr, "12.30"},
        {true, 1, 10, "P01", "1230", nullptr, "12.30"},
        {true, 0, 100, "P01", "1250", "0.50", "13.00"},
        {true, 0, 100, "P01", "1249", "-0.49", "12.00"},
        // 37 x 0.12 = 4.44
        {true, 0, 10, "P12", "37", "-0.04", "4.40"},
        {true, 1, 10, "P12", "37", "0.06", "4.50"},
        {true, 2, 10, "P12", "37", "-0.04", "4.40"},
        // negative totals round their magnitude: towards the nearer, away from and towards zero
        {true, 0, 10, "P01", "-1234", "0.04", "-12.30"},
        {true, 1, 10, "P01", "-1231", "-0.09", "-12.40"},
        {true, 2, 10, "P01", "-1239", "0.09", "-12.30"},
        // rounding off, or a mode that is none (a missing parameter reads 10)
        {false, 0, 10, "P01", "1234", nullptr, "12.34"},
        {true, 10, 10, "P01", "1234", nullptr, "12.34"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " x " << c.quantity << " mode " << c.mode << " unit " << c.unit);
        ChargeRounding = c.on;
        RoundingMode = c.mode;
        ChargePrecision = c.unit;
        freshLines();
        enterLine(QString::fromLatin1(c.code), QString::fromLatin1(c.quantity));
        display.sent.clear();
        messages.clearRecords();
        compute();

        const Money expectedTotal = yuan(c.total);
        const Money rounding = c.rounding ? yuan(c.rounding) : Money();
        EXPECT_EQ(roundingAmounts(), c.rounding ? QList<Money>{rounding} : QList<Money>{});
        const QString shown = QString::fromLatin1(c.total);
        EXPECT_EQ(total(), QStringLiteral("￥") + shown);
        EXPECT_EQ(headerAmount(u"FY"), expectedTotal);
        EXPECT_EQ(headerAmount(u"SSFY"), expectedTotal);
        // The lines' invoice item and the rounding item's ("其他费", the last invoice item).
        EXPECT_EQ(invoiceAmount("01"), expectedTotal - rounding);
        EXPECT_EQ(invoiceAmount("09"), rounding);
        EXPECT_EQ(display.sent, (QStringList{QStringLiteral("XM:"), QStringLiteral("YS:") + shown}));
        ASSERT_NE(Form_MZSFSure, nullptr);
        EXPECT_EQ(field(*Form_MZSFSure, "EditYSJE")->text(), shown);
        EXPECT_EQ(modalsOf("TForm_MZSFSure"), 1);
        expectNoBoxes();
    }
}

TEST_F(ChargeComputeTest, ComputingAgainAddsAFurtherRoundingLineOnlyForATotalOffTheUnitAgain)
{
    ChargeRounding = true;
    RoundingMode = 0;
    ChargePrecision = 10;
    open();
    toTheLines();
    control<QLabel>("Label1")->setText(QStringLiteral("当前库存：9"));
    enterLine(QStringLiteral("P01"), QStringLiteral("1234"));
    compute();
    EXPECT_EQ(roundingAmounts(), QList<Money>{yuan("-0.04")});
    EXPECT_EQ(total(), QStringLiteral("￥12.30"));
    EXPECT_TRUE(control<QLabel>("Label1")->text().isEmpty());

    // Nothing changed: the same total, the rounding line counted once, no second one.
    compute();
    EXPECT_EQ(roundingAmounts(), QList<Money>{yuan("-0.04")});
    EXPECT_EQ(total(), QStringLiteral("￥12.30"));
    EXPECT_EQ(invoiceAmount("01"), yuan("12.34"));
    EXPECT_EQ(invoiceAmount("09"), yuan("-0.04"));

    // Another 0.05: 12.35 is off the unit again, and a second line takes it to 12.40.
    newLine();
    enterLine(QStringLiteral("P01"), QStringLiteral("5"));
    compute();
    EXPECT_EQ(roundingAmounts(), (QList<Money>{yuan("-0.04"), yuan("0.05")}));
    EXPECT_EQ(total(), QStringLiteral("￥12.40"));
    EXPECT_EQ(invoiceAmount("09"), yuan("0.01"));
    EXPECT_EQ(headerAmount(u"FY"), yuan("12.40"));
    expectNoBoxes();
}

TEST_F(ChargeComputeTest, ARoundingLineWhoseInvoiceItemHasNoRowAddsToNoOtherItem)
{
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, FYLB) VALUES ('90001', '其他费', 'ZZ')"));
    ChargeRounding = true;
    RoundingMode = 0;
    ChargePrecision = 10;
    open();
    toTheLines();
    enterLine(QStringLiteral("P01"), QStringLiteral("1234"));
    compute();
    EXPECT_EQ(roundingAmounts(), QList<Money>{yuan("-0.04")});
    EXPECT_EQ(total(), QStringLiteral("￥12.30"));
    EXPECT_EQ(invoiceAmount("01"), yuan("12.34"));
    for (const char *item : {"02", "03", "04", "05", "06", "07", "08", "09"})
        EXPECT_EQ(invoiceAmount(item), Money()) << item;
}

TEST_F(ChargeComputeTest, TheWorkTableIsSummedAfreshWithTheUnitTheHeaderNames)
{
    open();
    toTheLines();
    enterLine(QStringLiteral("T10"));
    enterLine(QStringLiteral("T55"));
    compute();
    EXPECT_EQ(total(), QStringLiteral("￥15.50"));
    for (int pos = 0; pos < invoiceItems().recordCount(); ++pos) {
        const QString item = invoiceItems().valueAt(pos, invoiceItems().fieldByName(u"BM")).toString();
        const Money amount = Money::fromDouble(invoiceItems().valueAt(pos, invoiceItems().fieldByName(u"FY")).toDouble());
        EXPECT_EQ(amount, item == u"01" ? yuan("10") : item == u"04" ? yuan("5.5") : Money()) << item.toStdString();
    }
    EXPECT_EQ(header().fieldByName(u"ZK").asInteger(), 0);
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("现金"));

    // The ten-yuan line deleted: the new sums, not sums added to the old ones.
    lineRows().first();
    window.findChild<QAction *>(QStringLiteral("N1"))->trigger();
    compute();
    EXPECT_EQ(invoiceAmount("01"), Money());
    EXPECT_EQ(invoiceAmount("04"), yuan("5.5"));
    EXPECT_EQ(total(), QStringLiteral("￥5.50"));

    // The unit the header names gives its percents, though a cancelled picker left the unit
    // list on another unit.
    focusOn("ckzk");
    key(Qt::Key_Space);
    focusOn("dbhtdw");
    type(QStringLiteral("县第一中学"));
    key(Qt::Key_Tab);
    focusOn("dbhtdw");
    messages.onModal([](QDialog &dialog) {
        auto *help = qobject_cast<TFrm_Help *>(&dialog);
        if (help && help->dataSource())
            help->dataSource()->locate(u"BM", 2); // 恒远机械厂, then cancelled
        return int(QDialog::Rejected);
    });
    key(Qt::Key_F2);
    ASSERT_EQ(headerText(u"HTDW"), QStringLiteral("县第一中学"));
    compute();
    EXPECT_EQ(invoicePercent("01"), QStringLiteral("95"));
    EXPECT_EQ(invoicePercent("08"), QStringLiteral("50"));
    EXPECT_EQ(invoicePercent("03"), QStringLiteral("100"));
    EXPECT_EQ(header().fieldByName(u"ZK").asInteger(), 1);
    // The lines keep the prices they were entered with.
    EXPECT_EQ(total(), QStringLiteral("￥5.50"));
    expectNoBoxes();
}

TEST_F(ChargeComputeTest, AnOpenDepositLeavesANegativeAmountStillDueAndTellsTheCashierForCash)
{
    db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, XM, FY, FPH, STATE) VALUES "
                           "('D1', '张三', 60, '0', 0), ('D2', '张三', 40, '0', 0)"));
    open();
    type(QStringLiteral("张三"));
    key(Qt::Key_Tab);
    ASSERT_EQ(control<QLineEdit>("RzEdit1")->text(), QStringLiteral("100.00"));
    toTheLines();
    enterLine(QStringLiteral("P01"), QStringLiteral("3000"));

    // On account: no message, "尚需金额" keeps its text, the header still takes what remains.
    focusOn("bsSkinDBComboBox1");
    key(Qt::Key_Down);
    ASSERT_EQ(control<QComboBox>("bsSkinDBComboBox1")->currentText(), QStringLiteral("记帐"));
    compute();
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(control<QLineEdit>("RzEdit2")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(headerAmount(u"SSFY"), yuan("-70"));
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("记帐"));

    // Cash: the message, and what remains after the deposit.
    focusOn("bsSkinDBComboBox1");
    key(Qt::Key_Up);
    compute();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("病人用押金结算，请注意收回押金发票"));
    EXPECT_EQ(control<QLineEdit>("RzEdit2")->text(), QStringLiteral("-70.00"));
    EXPECT_EQ(headerAmount(u"FY"), yuan("30"));
    EXPECT_EQ(headerAmount(u"SSFY"), yuan("-70"));
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("现金"));
    // The display and the payment dialog get the whole total.
    EXPECT_EQ(display.sent.mid(display.sent.size() - 2),
              (QStringList{QStringLiteral("XM:张三"), QStringLiteral("YS:30.00")}));
    EXPECT_EQ(field(*Form_MZSFSure, "EditYSJE")->text(), QStringLiteral("30.00"));
}

TEST_F(ChargeComputeTest, NoLinesAFirstLineWithoutCodeOrALineHoldingTypedTextAreRefused)
{
    open();
    auto expectRefused = [this](const QString &text) {
        SCOPED_TRACE(text.toStdString());
        messages.clearRecords();
        display.sent.clear();
        const Money before = invoiceAmount("01");
        compute();
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
        EXPECT_EQ(messages.messages()[0].text, text);
        EXPECT_TRUE(display.sent.isEmpty());
        EXPECT_EQ(modalsOf("TForm_MZSFSure"), 0);
        EXPECT_TRUE(total().isEmpty());
        EXPECT_TRUE(header().fieldByName(u"FY").isNull());
        EXPECT_EQ(invoiceAmount("01"), before);
    };
    expectRefused(QStringLiteral("没有处方内容，不能计算!"));

    // A first line with a quantity and no code.
    toTheLines();
    key(Qt::Key_Return);
    type(QStringLiteral("2"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(lineRows().recordCount(), 2);
    expectRefused(QStringLiteral("没有处方内容，不能计算!"));

    // A good line, then one left holding text after a cancelled search: the compute stops on it.
    freshLines();
    enterLine(QStringLiteral("T10"));
    searchPicks(QString());
    enterLine(QStringLiteral("ZZZ"));
    enterLine(QStringLiteral("T55"));
    expectRefused(QStringLiteral("收费项目不存在，不能计算!\n“ZZZ”"));
    EXPECT_EQ(lineRows().fieldByName(u"BM").asString(), QStringLiteral("ZZZ"));

    // Without it, the charge computes.
    window.findChild<QAction *>(QStringLiteral("N1"))->trigger();
    messages.clearRecords();
    compute();
    EXPECT_EQ(total(), QStringLiteral("￥15.50"));
    expectNoBoxes();
}

TEST_F(ChargeComputeTest, ThePaidAmountGivesTheChangeAndTellsTheDisplayOnlyWhenThereIsChange)
{
    open();
    type(QStringLiteral("张三"));
    toTheLines();
    enterLine(QStringLiteral("P01"), QStringLiteral("3000"));
    struct Case
    {
        const char *typed;
        QString paid;   // the paid field afterwards
        QString change; // the change field afterwards
        QStringList sent; // after "XM" and "YS"
        QString message;  // the one box, if any
        QString error;    // the error box, if any
    };
    const Case cases[] = {
        {"50", "50.00", "20.00", {"JF:50.00", "ZH:20.00"}, {}, {}},
        {"30", "30.00", "", {}, {}, {}},
        {"20", "20.00", "0.00", {}, "交付金额不够", {}},
        {"abc", "0.00", "0.00", {}, "交付金额不够", {}},
        {"1.2.3", "1.2.3", "0.00", {}, {}, "“1.2.3”不是有效的数字。"},
        // no more than six characters can be typed
        {"1234567", "123,456.00", "123,426.00", {"JF:123,456.00", "ZH:123,426.00"}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        display.sent.clear();
        messages.clearRecords();
        QString paid, change, focusName;
        pay([&](QDialog &dialog) {
            EXPECT_EQ(field(dialog, "EditJFJE")->text(), QStringLiteral("30.00"));
            EXPECT_EQ(field(dialog, "EditJFJE")->selectedText(), QStringLiteral("30.00"));
            EXPECT_EQ(field(dialog, "EditZHJE")->text(), QStringLiteral("0.00"));
            type(QString::fromLatin1(c.typed));
            key(Qt::Key_Return); // on to "关闭", which runs the paid field's exit
            focusName = focus() ? focus()->objectName() : QString();
            paid = field(dialog, "EditJFJE")->text();
            change = field(dialog, "EditZHJE")->text();
            key(Qt::Key_Return); // "关闭"
            EXPECT_FALSE(dialog.isVisible());
        });
        compute();
        EXPECT_EQ(focusName, QStringLiteral("Button1"));
        EXPECT_EQ(paid, c.paid);
        EXPECT_EQ(change, c.change);
        EXPECT_EQ(display.sent, QStringList({QStringLiteral("XM:张三"), QStringLiteral("YS:30.00")}) + c.sent);
        EXPECT_EQ(messages.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        ASSERT_EQ(messages.errorBoxes().size(), c.error.isEmpty() ? 0 : 1);
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(messages.errorBoxes()[0].contains(c.error)) << messages.errorBoxes()[0].toStdString();
        }
        ASSERT_EQ(messages.modals().size(), 1);
        EXPECT_EQ(messages.modals()[0].result, int(QDialog::Accepted));
        // However it went, the charge is computed.
        EXPECT_EQ(total(), QStringLiteral("￥30.00"));
    }
}

TEST_F(ChargeComputeTest, ADueInTheThousandsShowsWholeInThePaidFieldAndOnTheInvoiceDigits)
{
    open();
    toTheLines();
    enterLine(QStringLiteral("P01"), QStringLiteral("123450"));
    QString paid, change;
    pay([&](QDialog &dialog) {
        EXPECT_EQ(field(dialog, "EditYSJE")->text(), QStringLiteral("1,234.50"));
        EXPECT_EQ(field(dialog, "EditJFJE")->text(), QStringLiteral("1,234.50"));
        // It can still be shortened by typing.
        key(Qt::Key_End);
        key(Qt::Key_Backspace);
        EXPECT_EQ(field(dialog, "EditJFJE")->text(), QStringLiteral("1,234.5"));
        key(Qt::Key_Return);
        paid = field(dialog, "EditJFJE")->text();
        change = field(dialog, "EditZHJE")->text();
    });
    compute();
    EXPECT_EQ(paid, QStringLiteral("1,234.50"));
    EXPECT_TRUE(change.isEmpty());
    EXPECT_EQ(total(), QStringLiteral("￥1,234.50"));
    EXPECT_EQ(display.sent, (QStringList{QStringLiteral("XM:"), QStringLiteral("YS:1,234.50")}));
    const QStringList digits = {"零", "零", "零", "零", "壹", "贰", "叁", "肆", "", "伍", "零"};
    for (int slot = 0; slot < 11; ++slot)
        EXPECT_EQ(AmountDigits[slot], digits[slot]) << slot;
    expectNoBoxes();
}

TEST_F(ChargeComputeTest, ThePaymentDialogByKeysAlone)
{
    open();
    toTheLines();
    enterLine(QStringLiteral("P01"), QStringLiteral("3000"));
    QStringList walk;
    bool stayedOnEsc = false;
    pay([&](QDialog &dialog) {
        // Space at once: a blank in the paid field, nothing else.
        key(Qt::Key_Space);
        EXPECT_EQ(field(dialog, "EditJFJE")->text(), QStringLiteral(" "));
        EXPECT_TRUE(dialog.isVisible());
        key(Qt::Key_Backspace);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("确定收费"));
        EXPECT_EQ(dialog.size(), QSize(392, 273));
        EXPECT_FALSE(dialog.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
        // Tab goes between the paid field and "关闭" only.
        for (int i = 0; i < 4; ++i) {
            key(Qt::Key_Tab);
            walk << focus()->objectName();
        }
        key(Qt::Key_Backtab);
        walk << focus()->objectName();
        // A blank in the paid field pays nothing.
        key(Qt::Key_Tab);
        messages.clearRecords();
        key(Qt::Key_Space);
        key(Qt::Key_Tab);
        EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("交付金额不够")});
        EXPECT_EQ(field(dialog, "EditJFJE")->text(), QStringLiteral("0.00"));
        // The due and change fields take nothing typed; Enter in the change field goes on.
        field(dialog, "EditYSJE")->setFocus(Qt::MouseFocusReason);
        type(QStringLiteral("9"));
        EXPECT_EQ(field(dialog, "EditYSJE")->text(), QStringLiteral("30.00"));
        field(dialog, "EditZHJE")->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        key(Qt::Key_Return);
        EXPECT_EQ(focus()->objectName(), QStringLiteral("Button1"));
        // Esc does not close it; Space on "关闭" does.
        key(Qt::Key_Escape);
        stayedOnEsc = dialog.isVisible();
        key(Qt::Key_Space);
        EXPECT_FALSE(dialog.isVisible());
    });
    compute();
    EXPECT_EQ(walk, (QStringList{"Button1", "EditJFJE", "Button1", "EditJFJE", "Button1"}));
    EXPECT_TRUE(stayedOnEsc);
    EXPECT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].result, int(QDialog::Accepted));
}

TEST_F(ChargeComputeTest, ThePaymentDialogIsMadeAtStartUpFreedWithTheChargingWindowAndMadeAgain)
{
    registerChargingWindows();
    QWidget mainWindow;
    CreateStartUpWindows(&mainWindow);
    unregisterStartUpWindows(QStringLiteral("PaymentConfirmation"));
    ASSERT_NE(Form_MZSFSure, nullptr);
    EXPECT_EQ(Form_MZSFSure->parent(), &mainWindow);
    QPointer<TForm_MZSFSure> atStartUp = Form_MZSFSure;
    {
        TFrm_qtsf closedAgain;
    }
    EXPECT_TRUE(atStartUp.isNull());
    EXPECT_EQ(Form_MZSFSure, nullptr);

    open();
    toTheLines();
    enterLine(QStringLiteral("T10"));
    compute();
    ASSERT_NE(Form_MZSFSure, nullptr);
    EXPECT_EQ(Form_MZSFSure->parent(), &window);
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("TForm_MZSFSure"));
    EXPECT_EQ(messages.modals()[0].title, QStringLiteral("确定收费"));
}

TEST_F(ChargeComputeTest, OneMonitorOpensNoLinkAndClosingTheWindowTellsTheDisplayToEnd)
{
    open();
    EXPECT_EQ(display.opened, 0);
    control<QPushButton>("RzBitBtn1")->click();
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(display.sent, QStringList{QStringLiteral("EXIT")});
}

// The real link on one monitor: no display program is started and a display that listens is told
// nothing.
TEST(ChargingWindowDisplayLink, WithOneMonitorNoDisplayIsStartedOrTold)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString bin = qEnvironmentVariable("BRELVIN_BIN_DIR");
    ASSERT_TRUE(QFileInfo(bin + "/Sorquay").isExecutable());
    SetCustomerDisplayLinkFactory([bin] { return NewDisplayLinkClient(bin); });

    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    {
        TFrm_qtsf window;
        window.show();
        QApplication::processEvents();
        window.close();
    }
    QTest::qWait(300);
    EXPECT_TRUE(QDir(runtime.path()).isEmpty()) << "a display was started";

    DisplayLinkServer server(DisplayLink::service(), DisplayLink::topic(), DisplayLink::item());
    ASSERT_TRUE(server.listen());
    QSignalSpy poked(&server, &DisplayLinkServer::poked);
    {
        TFrm_qtsf window;
        window.show();
        QApplication::processEvents();
        window.close();
    }
    QTest::qWait(300);
    EXPECT_EQ(poked.count(), 0);

    SetCustomerDisplayLinkFactory(nullptr);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
