// The front-desk charging window at the keyboard: a patient's header, lines by code, alternate
// code and search, the doctor and contract-unit checks, the discount box, the deposit panel, the
// grid's keys and popup, the numbers of an opening that cannot draw them, and the keyboard walk.
#include "ChargingWindowFixture.h"
#include "ChargingWindows.h"
#include "FunctionWindows.h"
#include "MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QDateTime kOpened = kChargingOpened;

class ChargingWindowTest : public ChargingWindowFixture
{
protected:
    void SetUp() override
    {
        ChargingWindowFixture::SetUp();
        // 1003 has an alternate code; the stock of the items entered below is known.
        db.exec(QStringLiteral("UPDATE ZD_YP SET DH='A77' WHERE BM='1003'"));
        db.exec(QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID IN ('1001','1002','1003')"));
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('1001', 180), ('1003', 12.5)"));
    }
};

TEST_F(ChargingWindowTest, APatientByKeysWithLinesByCodeAlternateCodeAndMnemonicSearch)
{
    open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("门诊前台收费"));
    EXPECT_EQ(focus(), control("bsSkinEdit1"));
    // The fresh charge has its numbers, never shown.
    EXPECT_EQ(header().state(), DataSetState::Insert);
    EXPECT_EQ(headerText(u"CFID"), QStringLiteral("1"));
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050001"));
    EXPECT_EQ(headerText(u"CZRY"), QStringLiteral("2001"));
    EXPECT_EQ(header().fieldByName(u"RQ").asDateTime(), kOpened);
    EXPECT_EQ(control<QComboBox>("bsSkinDBComboBox1")->currentText(), QStringLiteral("现金"));
    for (const char *hidden : {"bsSkinEdit2", "bsSkinEdit5", "bsSkinEdit7", "bsSkinButton4", "RzButton3", "YJPanel"})
        EXPECT_FALSE(control(hidden)->isVisible()) << hidden;

    type(QStringLiteral("张三"));
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), control("bsSkinDBComboBox2"));
    EXPECT_EQ(headerText(u"MZH"), QStringLiteral("1"));
    EXPECT_EQ(counter("MZH"), 1);
    EXPECT_EQ(headerText(u"XB"), QStringLiteral("男"));
    EXPECT_EQ(headerText(u"XM"), QStringLiteral("张三"));
    key(Qt::Key_Return);
    type(QStringLiteral("35"));
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), control("bsSkinDBLookupComboBox1"));

    // The doctor by code; the edit shows the name.
    type(QStringLiteral("1002"));
    key(Qt::Key_Return);
    EXPECT_EQ(focus(), control("ckzk"));
    EXPECT_EQ(headerText(u"YS"), QStringLiteral("1002"));
    EXPECT_EQ(control<QLineEdit>("bsSkinDBLookupComboBox1")->text(), QStringLiteral("李秀英"));

    // Enter in the discount box: the code cell of a first line.
    key(Qt::Key_Return);
    EXPECT_TRUE(focus() == lines() || lines()->isAncestorOf(focus()));
    EXPECT_EQ(lines()->selectedIndex(), 0);

    // By code: the item, its price, quantity 1, the quantity selected, the stock shown.
    type(QStringLiteral("1001"));
    key(Qt::Key_Return);
    EXPECT_EQ(lines()->selectedIndex(), 5);
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("当前库存：180"));
    type(QStringLiteral("2"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    // By alternate code, quantity left at 1; the stock rounds half to even.
    enterLine(QStringLiteral("A77"));
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("当前库存：12"));
    // A mnemonic that names no single item: the search, started with it.
    searchPicks(QStringLiteral("1002"));
    type(QStringLiteral("TBAB"));
    key(Qt::Key_Return);
    EXPECT_EQ(searchTexts, QStringList{QStringLiteral("TBAB")});
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("当前库存：0"));

    const QStringList expected[] = {
        {"1001", "阿莫西林胶囊", "0.25g*24粒", "盒", "12.50", "2.00", "25.00"},
        {"1003", "头孢克肟分散片", "50mg*12片", "盒", "26.00", "1.00", "26.00"},
        {"1002", "头孢氨苄胶囊", "0.125g*24粒", "盒", "9.80", "1.00", "9.80"},
    };
    ASSERT_EQ(lineRows().recordCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(cell(r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(lines()->footerText(0), QStringLiteral("合计"));
    EXPECT_EQ(lines()->footerText(6), QStringLiteral("60.80"));
    // Each line belongs to the charge on screen and carries its amount and list price when posted.
    lineRows().first();
    EXPECT_EQ(lineRows().fieldByName(u"CFID").asInteger(), 1);
    EXPECT_EQ(lineRows().fieldByName(u"SFID").asString(), QStringLiteral("202403050001"));
    EXPECT_EQ(lineRows().fieldByName(u"FY").asMoney(), Money::fromYuan(25));
    EXPECT_EQ(lineRows().fieldByName(u"YDJ").asMoney(), Money::fromUnits(125000));
    EXPECT_EQ(lineRows().fieldByName(u"STATE").asInteger(), 0);
    // Nothing is written before the save.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_CF")).toLongLong(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_SF")).toLongLong(), 0);
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, TheSearchKeepsATextItCancelsAndTheStockStaysForTheSameCode)
{
    db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, DJ, FYLB) VALUES "
                           "('502', 'TM', '同名药', 4, '01'), ('503', 'TM2', '同名药', 5, '01'), "
                           "('504', 'CSY', '测试乙', 3, '01')"));
    db.exec(QStringLiteral("UPDATE ZD_YP SET DH='1001' WHERE BM='504'"));
    open();
    toTheLines();
    ASSERT_EQ(lineRows().state(), DataSetState::Insert);

    // Cancelled after leaving the code cell: the text stays, no item, the quantity selected.
    searchPicks(QString());
    type(QStringLiteral("ZZZ"));
    key(Qt::Key_Return);
    EXPECT_EQ(searchTexts, QStringList{QStringLiteral("ZZZ")});
    EXPECT_EQ(cell(0, 0), QStringLiteral("ZZZ"));
    EXPECT_EQ(cell(0, 1), QString());
    EXPECT_EQ(cell(0, 6), QString());
    EXPECT_EQ(lines()->selectedIndex(), 5);
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    ASSERT_EQ(lineRows().recordCount(), 2); // such a line can be posted

    // An empty code cell: the quantity, without a look-up.
    const qsizetype searches = modalsOf("TForm_ZDCX");
    key(Qt::Key_Return);
    EXPECT_EQ(lines()->selectedIndex(), 5);
    EXPECT_EQ(modalsOf("TForm_ZDCX"), searches);

    // The name of two items, and a code that is another item's alternate code, open the search.
    lines()->setSelectedIndex(0);
    searchPicks(QStringLiteral("503"));
    type(QStringLiteral("同名药"));
    key(Qt::Key_Return);
    EXPECT_EQ(searchTexts.last(), QStringLiteral("同名药"));
    EXPECT_EQ(cell(1, 0), QStringLiteral("503"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("5.00"));
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    searchPicks(QStringLiteral("1001"));
    type(QStringLiteral("1001"));
    key(Qt::Key_Return);
    EXPECT_EQ(searchTexts.last(), QStringLiteral("1001"));
    // The line shows the item of its code, not the item whose alternate code it is; the code
    // picked is the text typed, so the stock label stays as it was.
    EXPECT_EQ(cell(2, 1), QStringLiteral("阿莫西林胶囊"));
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("当前库存：0"));

    // F2 on the code cell: the same code again leaves the stock label; a cancel selects the code.
    lines()->setSelectedIndex(0);
    control<QLabel>("Label1")->setText(QStringLiteral("untouched"));
    searchPicks(QStringLiteral("1001"));
    key(Qt::Key_F2);
    EXPECT_EQ(searchTexts.last(), QStringLiteral("1001"));
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("untouched"));
    searchPicks(QString());
    key(Qt::Key_F2);
    EXPECT_EQ(lines()->selectedIndex(), 0);
    EXPECT_EQ(cell(2, 0), QStringLiteral("1001"));
    // F2 away from the code column searches nothing.
    lines()->setSelectedIndex(5);
    const qsizetype before = modalsOf("TForm_ZDCX");
    key(Qt::Key_F2);
    EXPECT_EQ(modalsOf("TForm_ZDCX"), before);
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, TheDoctorIsKeptAsADoctorsCodeOrThePickerOpens)
{
    db.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('1005', '王志强', '医生'), ('2009', '孙医', '收费员')"));
    open();
    struct Case
    {
        const char *what;
        QString typed;
        QVariant picked;      // the picker's answer when it opens (invalid: cancel)
        qsizetype pickers;    // how many times it opened
        QString stored;       // YS afterwards
        QString shown;        // the edit's text afterwards
        bool stays;           // the focus came back to the doctor edit
    };
    const Case cases[] = {
        {"a doctor's code", QStringLiteral("1003"), {}, 0, QStringLiteral("1003"), QStringLiteral("陈明华"), false},
        {"a doctor's name", QStringLiteral("刘芳"), {}, 0, QStringLiteral("1004"), QStringLiteral("刘芳"), false},
        {"a cashier is no doctor", QStringLiteral("2009"), {}, 1, QStringLiteral("2009"), QString(), true},
        {"nobody, then picked", QStringLiteral("nobody"), QStringLiteral("1005"), 1, QStringLiteral("1005"),
         QStringLiteral("王志强"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clearRecords();
        if (focus() != control("bsSkinDBLookupComboBox1")) {
            // From the lines: leaving the discount box would send the focus there first.
            toTheLines();
            focusOn("bsSkinDBLookupComboBox1");
        }
        control<QLineEdit>("bsSkinDBLookupComboBox1")->selectAll();
        key(Qt::Key_Backspace);
        if (c.pickers)
            listPicks(c.picked);
        type(c.typed);
        key(Qt::Key_Tab);
        EXPECT_EQ(modalsOf("TFrm_Help"), c.pickers);
        EXPECT_EQ(headerText(u"YS"), c.stored);
        EXPECT_EQ(control<QLineEdit>("bsSkinDBLookupComboBox1")->text(), c.shown);
        EXPECT_EQ(focus() == control("bsSkinDBLookupComboBox1"), c.stays);
    }
    // The picked doctor keeps his code though another doctor has the same name.
    key(Qt::Key_Tab);
    EXPECT_EQ(headerText(u"YS"), QStringLiteral("1005"));
    // F2 opens the picker; an emptied edit passes.
    toTheLines();
    focusOn("bsSkinDBLookupComboBox1");
    messages.clearRecords();
    listPicks(QStringLiteral("1001"));
    key(Qt::Key_F2);
    EXPECT_EQ(modalsOf("TFrm_Help"), 1);
    EXPECT_EQ(headerText(u"YS"), QStringLiteral("1001"));
    control<QLineEdit>("bsSkinDBLookupComboBox1")->selectAll();
    key(Qt::Key_Backspace);
    key(Qt::Key_Tab);
    EXPECT_EQ(modalsOf("TFrm_Help"), 1);
    EXPECT_EQ(focus(), control("ckzk"));
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, LeavingTheNameSetsSexAndPaymentBackAndDrawsTheOutpatientNumberOnce)
{
    open();
    type(QStringLiteral("张三"));
    key(Qt::Key_Tab);
    ASSERT_EQ(headerText(u"MZH"), QStringLiteral("1"));
    // The cashier picks "女" and "记帐", then goes back to the name and leaves it again.
    key(Qt::Key_Down);
    EXPECT_EQ(headerText(u"XB"), QStringLiteral("女"));
    focusOn("bsSkinDBComboBox1");
    key(Qt::Key_Down);
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("记帐"));
    focusOn("bsSkinEdit1");
    key(Qt::Key_Tab);
    EXPECT_EQ(headerText(u"XB"), QStringLiteral("男"));
    EXPECT_EQ(headerText(u"SFFS"), QStringLiteral("现金"));
    EXPECT_EQ(headerText(u"MZH"), QStringLiteral("1"));
    EXPECT_EQ(counter("MZH"), 1);
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, AnOutpatientNumberThatCannotBeDrawnStaysEmptyAndIsTriedAgain)
{
    db.exec(QStringLiteral("DELETE FROM ZD_CONFIG WHERE BZ='MZH'"));
    open();
    type(QStringLiteral("李四"));
    key(Qt::Key_Tab);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Error);
    EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("“MZH”")));
    EXPECT_TRUE(headerText(u"MZH").isEmpty());
    EXPECT_EQ(headerText(u"XB"), QStringLiteral("男"));

    db.exec(QStringLiteral("INSERT INTO ZD_CONFIG (BZ, ID, TS) VALUES ('MZH', 77, 0)"));
    focusOn("bsSkinEdit1");
    key(Qt::Key_Tab);
    EXPECT_EQ(headerText(u"MZH"), QStringLiteral("78"));
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(ChargingWindowTest, TheDepositPanelShowsANamesOpenDeposits)
{
    db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, XM, FY, FPH, STATE) VALUES "
                           "('D1', '张三', 30, '0', 0), ('D2', '张三', 20, '0', 0), ('D3', '张三', 100, '0', 2), "
                           "('D4', '李四', 25, '0', 0), ('D5', '李四', -25, '0', 0)"));
    open();
    struct Case
    {
        QString name;
        bool shown;
        QString paid;
    };
    const Case cases[] = {
        {QStringLiteral("张三"), true, QStringLiteral("50.00")},
        {QStringLiteral("李四"), false, QString()},
        {QStringLiteral("王五"), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        focusOn("bsSkinEdit1");
        control<QLineEdit>("bsSkinEdit1")->selectAll();
        key(Qt::Key_Backspace);
        type(c.name);
        key(Qt::Key_Tab);
        EXPECT_EQ(control("YJPanel")->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(control<QLineEdit>("RzEdit1")->text(), c.paid);
            EXPECT_EQ(control<QLineEdit>("RzEdit2")->text(), QStringLiteral("0.00"));
        }
    }
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, TheDiscountBoxPricesLinesEnteredAfterItAndAUnitsPercentsFollow)
{
    db.exec(QStringLiteral("UPDATE ZD_FYLB SET STATE=90 WHERE BM='01'"));
    db.exec(QStringLiteral("DELETE FROM MZ_DWZK WHERE dwid=1"));
    db.exec(QStringLiteral("INSERT INTO MZ_DWZK (dwid, fylb, zk) VALUES (1, '01', 80)"));
    open();
    toTheLines();
    enterLine(QStringLiteral("1001")); // 12.50, box clear
    EXPECT_FALSE(lines()->isColumnVisible(7));

    focusOn("ckzk");
    key(Qt::Key_Space);
    EXPECT_TRUE(lines()->isColumnVisible(7));
    EXPECT_TRUE(control<DBGrid>("bsSkinDBGrid2")->isColumnVisible(2));
    EXPECT_TRUE(control("dbhtdw")->isVisible());
    EXPECT_TRUE(control("lbhtdw")->isVisible());
    // Leaving the box goes to the unit; leaving an empty unit goes on.
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), control("dbhtdw"));
    key(Qt::Key_Tab);
    ASSERT_TRUE(focus() == lines() || lines()->isAncestorOf(focus()));
    lines()->setSelectedIndex(0);
    enterLine(QStringLiteral("1002")); // 9.80 at the invoice item's 90 %

    // A unit by its name: its percents, and the focus on the lines.
    focusOn("dbhtdw");
    type(QStringLiteral("县第一中学"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(focus() == lines() || lines()->isAncestorOf(focus()));
    EXPECT_EQ(control<DBGrid>("bsSkinDBGrid2")->model()->index(0, 2).data().toString(), QStringLiteral("80"));
    lines()->setSelectedIndex(0);
    enterLine(QStringLiteral("1005")); // 11.20 at the unit's 80 %

    EXPECT_EQ(cell(0, 4), QStringLiteral("12.50"));
    EXPECT_EQ(cell(1, 4), QStringLiteral("8.82"));
    EXPECT_EQ(cell(2, 4), QStringLiteral("8.96"));
    EXPECT_EQ(cell(2, 7), QStringLiteral("11.20"));
    EXPECT_EQ(lines()->footerText(6), QStringLiteral("30.28"));
    // The table keeps its own copy.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM MZ_FYTMP WHERE BM='01'")).toLongLong(), 90);

    // An unknown unit: the picker, and back to the unit.
    focusOn("dbhtdw");
    control<QLineEdit>("dbhtdw")->selectAll();
    key(Qt::Key_Backspace);
    listPicks(2);
    type(QStringLiteral("无此单位"));
    key(Qt::Key_Tab);
    EXPECT_EQ(modalsOf("TFrm_Help"), 1);
    EXPECT_EQ(headerText(u"HTDW"), QStringLiteral("恒远机械厂"));
    EXPECT_EQ(focus(), control("dbhtdw"));

    // Clearing the box hides the columns and the unit, and keeps the unit's name. (Leaving the
    // unit, now a known one, sends the focus to the lines.)
    toTheLines();
    EXPECT_TRUE(focus() == lines() || lines()->isAncestorOf(focus()));
    focusOn("ckzk");
    key(Qt::Key_Space);
    EXPECT_FALSE(lines()->isColumnVisible(7));
    EXPECT_FALSE(control("dbhtdw")->isVisible());
    EXPECT_EQ(headerText(u"HTDW"), QStringLiteral("恒远机械厂"));
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, TheGridsKeysAndPopupAndF3AndF12ReachTheWindowFromACellEditor)
{
    open();
    // The popup's delete on an empty grid, and on the new line after the last, does nothing.
    auto *remove = window.findChild<QAction *>(QStringLiteral("N1"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), QStringLiteral("删除"));
    remove->trigger();
    toTheLines();
    remove->trigger();
    EXPECT_EQ(lineRows().recordCount(), 1);
    EXPECT_EQ(lineRows().state(), DataSetState::Insert);

    enterLine(QStringLiteral("1001"));
    enterLine(QStringLiteral("1002"));
    // F3 and F12 while the quantity's editor is open: the window takes them, the editor's text
    // goes into the line, nothing is typed.
    lines()->setSelectedIndex(0);
    type(QStringLiteral("1003"));
    key(Qt::Key_Return);
    type(QStringLiteral("3"));
    ASSERT_NE(lines()->openEditor(), nullptr);
    key(Qt::Key_F3);
    EXPECT_EQ(lines()->openEditor(), nullptr);
    EXPECT_EQ(cell(2, 5), QStringLiteral("3.00"));
    EXPECT_EQ(cell(2, 6), QStringLiteral("78.00"));
    type(QStringLiteral("4"));
    key(Qt::Key_F12);
    EXPECT_EQ(cell(2, 5), QStringLiteral("4.00"));
    EXPECT_TRUE(window.isVisible());
    // The save refuses a charge without a name.
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("姓名不能为空!")});
    messages.clearRecords();

    // Ctrl+Del asks first; the popup's delete does not.
    lineRows().first();
    messages.answer(Dialogs::Answer::No);
    focusOn("bsSkinDBGrid1");
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.questionTexts(), QStringList{QStringLiteral("删除当前记录吗?")});
    EXPECT_EQ(lineRows().recordCount(), 3);
    messages.answer(Dialogs::Answer::Yes);
    key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(lineRows().recordCount(), 2);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1002"));
    remove->trigger();
    EXPECT_EQ(lineRows().recordCount(), 1);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1003"));
    EXPECT_EQ(lines()->footerText(6), QStringLiteral("104.00"));

    // F5 hides and shows the code and name columns.
    key(Qt::Key_F5);
    EXPECT_FALSE(lines()->isColumnVisible(0));
    EXPECT_FALSE(lines()->isColumnVisible(1));
    key(Qt::Key_F5);
    EXPECT_TRUE(lines()->isColumnVisible(0));
    EXPECT_TRUE(lines()->isColumnVisible(1));

    // F2 in a new line's code editor searches with what is typed so far.
    lineRows().append();
    lines()->setSelectedIndex(0);
    type(QStringLiteral("TBA"));
    ASSERT_NE(lines()->openEditor(), nullptr);
    searchPicks(QString());
    key(Qt::Key_F2);
    EXPECT_EQ(searchTexts, QStringList{QStringLiteral("TBA")});
    EXPECT_EQ(lines()->selectedIndex(), 0);
    expectNoBoxes();
}

TEST(ChargingWindowOpening, AnOpeningThatCannotDrawItsNumbersClosesAfterTheBox)
{
    struct Case
    {
        const char *what;
        const char *sql;
        const char *counter;
    };
    const Case cases[] = {
        {"no prescription counter", "DELETE FROM ZD_CONFIG WHERE BZ='CFID'", "CFID"},
        {"a charge counter that refuses",
         "CREATE TRIGGER refuse BEFORE UPDATE ON ZD_CONFIG WHEN OLD.BZ='SFID' "
         "BEGIN SELECT RAISE(ABORT, 'locked'); END",
         "SFID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase own{{.demo = true}};
        TDM ownDm;
        TDMjxc ownDmjxc;
        Dialogs::ScriptedMessages boxes;
        RecordedDisplay display;
        own.exec(QString::fromLatin1(c.sql));
        TFrm_qtsf w;
        w.show();
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
        ASSERT_EQ(boxes.messages().size(), 1);
        EXPECT_EQ(boxes.messages()[0].icon, Dialogs::Icon::Error);
        EXPECT_TRUE(boxes.messages()[0].text.contains(QStringLiteral("“%1”").arg(QLatin1String(c.counter))));
        EXPECT_FALSE(w.isVisible());
        // It went as any closing goes: the display is told to end.
        EXPECT_EQ(display.sent, QStringList{QStringLiteral("EXIT")});
        // No charge was opened.
        EXPECT_FALSE(child<DBEdit>(w, QStringLiteral("bsSkinEdit1"))->link().dataSet()->isActive());
        EXPECT_FALSE(gridRows(w, QStringLiteral("bsSkinDBGrid1")).isActive());
    }
}

TEST_F(ChargingWindowTest, TabAndEnterWalkTheWindowAndNumberCellsRefuseLetters)
{
    open();
    // Space at once: a blank in the name, nothing else.
    key(Qt::Key_Space);
    EXPECT_EQ(control<QLineEdit>("bsSkinEdit1")->text(), QStringLiteral(" "));
    EXPECT_TRUE(messages.modals().isEmpty());
    // Esc keeps the charge on screen.
    key(Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    key(Qt::Key_Backspace);

    QStringList walk;
    auto owner = [this](QWidget *w) {
        while (w && w->objectName().isEmpty())
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    for (int i = 0; i < 40 && (walk.isEmpty() || walk.last() != QStringLiteral("RzBitBtn1")); ++i) {
        key(Qt::Key_Tab);
        const QString now = owner(focus());
        if (walk.isEmpty() || walk.last() != now)
            walk << now;
    }
    EXPECT_EQ(walk, (QStringList{"bsSkinDBComboBox2", "bsSkinEdit4", "bsSkinDBLookupComboBox1", "ckzk",
                                 "bsSkinDBGrid1", "bsSkinDBComboBox1", "bsSkinButton1", "bsSkinButton3",
                                 "RzButton1", "RzButton2", "RzDateTimeEdit1", "bsSkinDBGrid2", "RzBitBtn1"}));
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), control("bsSkinEdit1"));

    // Enter from the name to the lines.
    QStringList enterWalk;
    for (int i = 0; i < 5; ++i) {
        key(Qt::Key_Return);
        enterWalk << owner(focus());
    }
    EXPECT_EQ(enterWalk, (QStringList{"bsSkinDBComboBox2", "bsSkinEdit4", "bsSkinDBLookupComboBox1", "ckzk",
                                      "bsSkinDBGrid1"}));

    // Letters in the quantity cell change nothing.
    type(QStringLiteral("1001"));
    key(Qt::Key_Return);
    ASSERT_EQ(lines()->selectedIndex(), 5);
    type(QStringLiteral("ab"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(0, 5), QStringLiteral("1.00"));
    // The price is no cell to type into unless prices may be changed.
    lines()->setSelectedIndex(4);
    type(QStringLiteral("7"));
    key(Qt::Key_Return);
    EXPECT_EQ(cell(0, 4), QStringLiteral("12.50"));
    expectNoBoxes();
}

TEST_F(ChargingWindowTest, TheParametersReadAtEachOpeningSetPriceDateAndHoldButtons)
{
    struct Case
    {
        int invoiceDate, price, hold;
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(c.price);
        for (auto [key, value] : {std::pair{"FPXG", c.invoiceDate}, std::pair{"DJXG", c.price},
                                  std::pair{"CFZC", c.hold}})
            db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=? WHERE BZ=?"), {value, QString::fromLatin1(key)});
        TFrm_qtsf w;
        w.show();
        QApplication::processEvents();
        auto *date = child<DateEdit>(w, QStringLiteral("RzDateTimeEdit1"));
        EXPECT_EQ(date->value(), kOpened.date());
        EXPECT_EQ(date->isEnabled(), c.invoiceDate == 1);
        EXPECT_EQ(child<QPushButton>(w, QStringLiteral("RzButton1"))->isVisible(), c.hold == 1);
        EXPECT_EQ(child<QPushButton>(w, QStringLiteral("RzButton2"))->isVisible(), c.hold == 1);
        EXPECT_EQ(child<QPushButton>(w, QStringLiteral("RzButton1"))->text(), QStringLiteral("暂存处方"));
        auto *grid = child<DBGrid>(w, QStringLiteral("bsSkinDBGrid1"));
        EXPECT_EQ(grid->columns()[4].readOnly, c.price == 0);
        EXPECT_EQ(PriceEditable, c.price == 1);
        w.close();
    }
}

TEST_F(ChargingWindowTest, TheFrontDeskActionOpensTheWindowWithTheFirstRight)
{
    registerChargingWindows();
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        messages.clearRecords();
        Tfrm_main main;
        OperatorRights = granted ? 1 : 0x0FFFFFFE;
        main.FormShow();
        auto *action = ::child<QAction>(main, QStringLiteral("Actqtsf"));
        EXPECT_EQ(action->isEnabled(), granted);
        if (granted) {
            action->trigger();
            ASSERT_EQ(messages.modals().size(), 1);
            EXPECT_EQ(messages.modals()[0].className, QStringLiteral("TFrm_qtsf"));
            EXPECT_EQ(messages.modals()[0].title, QStringLiteral("门诊前台收费"));
        }
    }
    unregisterFunctionWindow(QStringLiteral("Actqtsf"));
    OperatorRights = 0;
}

} // namespace
