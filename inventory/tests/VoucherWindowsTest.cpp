// The issue and receipt voucher windows: numbering through the counter (every save consumes a
// number, a reopened voucher's first save none, a number already stored is passed over), line
// entry by code, through the search and the drop-down, the headers, the batch save and its
// failure, reopening only open vouchers, confirming the stored voucher once, a failed posting,
// printing, and the keyboard.
#include "IssueVoucherWindow.h"
#include "ReceiptVoucherWindow.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "ChooseOrTypeDialog.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "GoodsDropDown.h"
#include "InventoryDataModule.h"
#include "InventoryWindows.h"
#include "ItemSearchDialog.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using Dialogs::Icon;

// Texts in failures as the user reads them.
static void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stay in the
// global namespace with Qt's types. Inside the anonymous namespace below it would not be found,
// and failures would fall back to the default output.
static void PrintTo(const QStringList &texts, std::ostream *os) { *os << texts.join(u'|').toStdString(); }

namespace {

// Only the beginning of the message. The save test checks that the text starts with this and is
// longer, because the database's own message follows.
const QString kSaveFailed = QStringLiteral("数据有误不能正确保存，请检查！ ");

// The fixture's helpers take this to pick table names, button names and counter keys, so one test
// body can run over both windows.
enum class Kind { Issue, Receipt };

// The buttons whose names the twins give differently.
QString reopenButton(Kind kind) { return kind == Kind::Issue ? QStringLiteral("RzBitBtn6") : QStringLiteral("RzBitBtn5"); }
// The two windows use the same two names crosswise: RzBitBtn5 confirms an issue but reopens a
// receipt. Tests that run over both kinds must go through these helpers instead of naming the
// button.
QString confirmButton(Kind kind) { return kind == Kind::Issue ? QStringLiteral("RzBitBtn5") : QStringLiteral("RzBitBtn6"); }
// SQL cannot bind a table name as a parameter, so this name and the one from lineTable are pasted
// into the statement text, while numbers and codes are bound.
const char *header(Kind kind) { return kind == Kind::Issue ? "OUTMSTORE" : "INMSTORE"; }
const char *lineTable(Kind kind) { return kind == Kind::Issue ? "OUTDSTORE" : "INDSTORE"; }
// The same two letters are the OPTIONNAME key of the counter row and the prefix of the voucher
// number, as in CK202403050001.
const char *counter(Kind kind) { return kind == Kind::Issue ? "CK" : "RK"; }

// GoogleTest builds a fresh fixture for every TEST_F, so each test starts with its own database
// and counters. Cases looped inside one test share them, which is why some loops reset stock or
// clear the message records themselves.
class VoucherWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The login date fixes the date part of the numbers at 20240305. The header's date comes
        // from the real clock instead, so tests compare that one with QDate::currentDate().
        LoginYear = 2024;
        LoginMonth = 3;
        LoginDay = 5;
        OperatorCode = QStringLiteral("admin");
        // DJ is the sale price and JJ the cost price. G3 has no cost price on purpose: a receipt
        // line for it must show an empty PRICE.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, DJ, JJ) VALUES ('G1', '甲药', 5, 2), ('G2', '乙药', 8, 3), "
                               "('G3', '丙药', 4, NULL)"));
        // Only G1 gets a stock row. The confirmation test relies on G3 having none, to prove that
        // an unsaved line was not posted.
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('G1', 30)"));
        db.exec(QStringLiteral("INSERT INTO GOODSSUPP (BM, SHORTNAME) VALUES ('S1', '恒泰')"));
    }
    void TearDown() override
    {
        // registerInventoryWindows is called by one test only, but its registrations would outlive
        // the fixture, so they are undone after each test.
        unregisterFunctionWindow(QStringLiteral("Actcksr"));
        unregisterFunctionWindow(QStringLiteral("Actrksr"));
        registerStockAlarmWindow({});
        // The window goes while the database and the data modules it works on are still alive.
        window.reset();
    }

    void open(Kind kind)
    {
        // The old window is destroyed before the next is built. With the assignment alone,
        // make_unique would construct the new window while the old one still existed.
        window.reset();
        if (kind == Kind::Issue)
            window = std::make_unique<Tfrm_xsd>();
        else
            window = std::make_unique<Tfrm_rksr>();
        showWindow(*window);
    }
    static void showWindow(QWidget &w)
    {
        w.show();
        // Without an active window QApplication::focusWidget() returns null, and the key helpers
        // send everything to that widget. processEvents then delivers the pending show and focus
        // events before the first key.
        QApplication::setActiveWindow(&w);
        QApplication::processEvents();
    }

    DBGrid *grid() const { return child<DBGrid>(*window, QStringLiteral("DBGridEh1")); }
    // This is the window's live data set, not a copy: first(), last() or locate() in a test moves
    // the cursor the user would see.
    DataSet &lines() const { return gridRows(*window, QStringLiteral("DBGridEh1")); }
    // The header has no accessor of its own here, so its data set is reached through the link of a
    // control bound to it.
    DataSet &headerRow() const { return *child<DBEdit>(*window, QStringLiteral("RzDBEdit1"))->link().dataSet(); }
    QString number() const { return child<QLineEdit>(*window, QStringLiteral("RzEdit1"))->text(); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(*window, name); }
    void press(const QString &name) { button(name)->click(); }
    // Reads the current record, so it depends on where the cursor stands, whereas cell() takes a
    // row number.
    QString line(const QString &field) const { return lines().fieldByName(field).asString(); }
    QString cell(int row, const QString &field) const
    {
        // Asks the model for the display text, so it sees formatting and calculated columns: a
        // quantity of 1 reads "1.00" and an empty one "".
        return grid()->model()->index(row, grid()->findColumn(field)).data(Qt::DisplayRole).toString();
    }

    // Types text key by key into whatever has the focus, Chinese included.
    static void keys(const QString &text)
    {
        // The focus is looked up again for every event, so when a key moves it, the following
        // characters go to the new widget.
        for (const QChar ch : text) {
            // QTest::keyClick takes a plain char, which covers ASCII only. Other characters are
            // sent as hand-made events that carry the character as their text and no known key
            // code.
            if (ch.unicode() < 128) {
                QTest::keyClick(QApplication::focusWidget(), char(ch.unicode()));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(QApplication::focusWidget(), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }
    // A new line in the grid, its code typed and left with Enter, as the user does.
    void typeLine(const QString &code)
    {
        // Entering a line ends with Return on the code cell, and that Return looks the goods up.
        // An unknown or empty code opens the search, so callers must queue searchPicks before
        // calling this.
        grid()->setFocus();
        if (!lines().isEmpty()) {
            // Enter past the last cell of the last line starts a new one.
            lines().last();
            // Return starts a new line only from the last column of the last record, so both the
            // record and the column are set first.
            grid()->setSelectedIndex(grid()->gridColumnCount() - 1);
            key(Qt::Key_Return);
        } else if (code.isEmpty()) {
            // With a code to type, the first character starts the line by itself. With an empty
            // code this Return starts it, and the one at the end then leaves the blank code cell,
            // which opens the search.
            key(Qt::Key_Return); // Enter in the empty grid starts the first line
        }
        keys(code);
        key(Qt::Key_Return);
    }
    // Types into the current line's cell of field and leaves it with Enter.
    void typeInto(const QString &field, const QString &text)
    {
        grid()->setFocus();
        // The column is looked up by field name because the two windows order their columns
        // differently. The typed text replaces what the cell held: typing 2 over 1.00 gives 2.
        grid()->setSelectedIndex(grid()->findColumn(field));
        keys(text);
        key(Qt::Key_Return);
    }

    // The next modal window is the search: it records its start text and picks code (Cancel
    // when empty).
    void searchPicks(const QString &code, QString *startText = nullptr)
    {
        // The handler is queued here and runs later, when the dialog opens, so the code is
        // captured by value. startText is a pointer to the caller's variable, which must live
        // until then.
        messages.onModal([code, startText](QDialog &d) {
            auto *search = qobject_cast<TForm_ZDCX *>(&d);
            if (!search)
                return int(QDialog::Rejected);
            // Read before the edit below is overwritten, so it holds what the window passed to the
            // search and not the code typed here.
            if (startText)
                *startText = search->FStartText;
            search->FormShow();
            // The user types the search over: the whole code.
            child<QLineEdit>(d, QStringLiteral("Edit1"))->setText(code);
            // locate also puts the query's cursor on the goods, and that row is what an accepted
            // search hands back. A code that is not found ends like Cancel.
            if (code.isEmpty() || !search->Query1.locate(u"BM", code))
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
    }
    // The next modal window is the choose-or-type dialog: typed goes into its box and OK is
    // pressed (or Cancel); choices gets what it listed.
    void selectAnswers(const QString &typed, bool ok = true, QStringList *choices = nullptr)
    {
        // As with the search, the answer is queued before the dialog exists, and choices must
        // outlive the call that opens it.
        messages.onModal([typed, ok, choices](QDialog &d) {
            auto *select = qobject_cast<Tfrm_select *>(&d);
            if (!select)
                return int(QDialog::Rejected);
            select->FormShow();
            if (choices)
                for (int i = 0; i < select->RzComboBox1->count(); ++i)
                    *choices << select->RzComboBox1->itemText(i);
            select->RzComboBox1->setEditText(typed);
            if (!ok)
                return int(QDialog::Rejected);
            // OK goes through the dialog's own handler and its result is passed on, so the dialog
            // decides whether the typed text is accepted.
            select->RzBitBtn1Click();
            return d.result();
        });
    }
    void reopen(Kind kind, const QString &typed, bool ok = true, QStringList *choices = nullptr)
    {
        // The order matters: pressing the button opens the dialog and does not return until it is
        // answered, so the answer has to be waiting already.
        selectAnswers(typed, ok, choices);
        press(reopenButton(kind));
    }

    qlonglong counterValue(Kind kind)
    {
        // Read from the table, so it shows what is stored and not what a window holds in memory.
        return db.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTION WHERE OPTIONNAME=?"),
                         {QLatin1String(counter(kind))})
            .toLongLong();
    }
    qlonglong rows(const char *table, const QString &number)
    {
        // Works for header and line tables alike, since both carry the number in DH: a header
        // table gives the voucher itself, a line table its number of lines.
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE DH=?").arg(QLatin1String(table)), {number})
            .toLongLong();
    }
    QVariant state(Kind kind, const QString &number)
    {
        // 0 is an open voucher and 1 a confirmed one.
        return db.scalar(QStringLiteral("SELECT STATE FROM %1 WHERE DH=?").arg(QLatin1String(header(kind))), {number});
    }
    double stock(const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {code}).toDouble();
    }
    double cost(const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT JJ FROM ZD_YP WHERE BM=?"), {code}).toDouble();
    }
    // A voucher stored as another workstation saved it: one line of code and quantity.
    void storeVoucher(Kind kind, const QString &number, int state, const QString &code, double qty)
    {
        // Written straight into the tables, so neither the counter nor the stock moves. The number
        // tests need exactly that: a number already taken that the counter knows nothing of.
        db.exec(QStringLiteral("INSERT INTO %1 (DH, SRRQ, SRRY, STATE) VALUES (?, '2024-03-04 09:00:00', 'admin', ?)")
                    .arg(QLatin1String(header(kind))),
                {number, state});
        db.exec(QStringLiteral("INSERT INTO %1 (DH, GOODSID, QTY, PRICE) VALUES (?, ?, ?, 2)").arg(QLatin1String(lineTable(kind))),
                {number, code, qty});
    }
    QStringList messageTexts() const { return messages.messageTexts(); }

    // Members are destroyed in reverse order, so the window would go first and the database last.
    // Keep db at the top and window at the bottom.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    // Answers modal windows from the queued handlers and records the messages and modals, so no
    // test waits for a user. Loops call clearRecords so that one case's records do not count in
    // the next.
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<VoucherWindowBase> window;
};

} // namespace

TEST_F(VoucherWindowsTest, TheWindowsAsTheirActionsOpenThem)
{
    registerInventoryWindows();
    struct Case
    {
        const char *action, *caption, *title, *numberLabel;
    };
    const Case cases[] = {{"Actcksr", "出库单输入", "出库单输入", "出库单号"},
                          {"Actrksr", "入库输入", "入库单输入", "入库单号"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        QString caption, title, label;
        // Capturing by reference is fine here, because the handler runs inside the
        // OpenFunctionWindow call below.
        messages.onModal([&](QDialog &d) {
            caption = d.windowTitle();
            title = child<QLabel>(d, QStringLiteral("RzPanel1"))->text();
            // The label is found through its buddy, the number edit, which also proves that the
            // two are tied together.
            for (QLabel *l : d.findChildren<QLabel *>())
                if (l->buddy() == child<QLineEdit>(d, QStringLiteral("RzEdit1")))
                    label = l->text();
            return int(QDialog::Rejected);
        });
        ASSERT_TRUE(OpenFunctionWindow(QLatin1String(c.action), nullptr));
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(label, QString::fromUtf8(c.numberLabel));
    }
}

TEST_F(VoucherWindowsTest, EverySaveConsumesANumberButAReopenedVouchersFirst)
{
    // The counter runs 1 on opening, 2 and 3 after the two saves, still 3 after the first save of
    // the reopened voucher, and 4 after the next.
    open(Kind::Issue);
    EXPECT_EQ(number(), QStringLiteral("CK202403050001")) << "prefix, login date, sequence";
    EXPECT_FALSE(button(QStringLiteral("RzBitBtn1"))->isEnabled()) << "新增单据 waits for a save";
    EXPECT_EQ(counterValue(Kind::Issue), 1) << "a peek reserves nothing";

    typeLine(QStringLiteral("G1"));
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(counterValue(Kind::Issue), 2);
    EXPECT_TRUE(button(QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_EQ(rows("OUTMSTORE", number()), 1);
    // The stored header carries the operator from the login and state 0, so a save alone confirms
    // nothing.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SRRY || '/' || STATE FROM OUTMSTORE WHERE DH=?"), {number()}).toString(),
              QStringLiteral("admin/0"));
    EXPECT_EQ(rows("OUTDSTORE", number()), 1);

    // The voucher stays on screen; saving it again takes one more number, leaving a gap.
    typeLine(QStringLiteral("G2"));
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(counterValue(Kind::Issue), 3) << "two saves, two numbers";
    EXPECT_EQ(number(), QStringLiteral("CK202403050001"));
    EXPECT_EQ(rows("OUTMSTORE", number()), 1);
    EXPECT_EQ(rows("OUTDSTORE", number()), 2);

    // The new voucher takes the counter's current value. Two saves of 0001 brought it to 3, so
    // this one is 0003 and no voucher ever gets 0002.
    press(QStringLiteral("RzBitBtn1"));
    EXPECT_EQ(number(), QStringLiteral("CK202403050003"));
    EXPECT_FALSE(button(QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_EQ(lines().recordCount(), 0);

    // A reopened voucher's first save draws no number; the next one does.
    reopen(Kind::Issue, QStringLiteral("CK202403050001"));
    ASSERT_EQ(number(), QStringLiteral("CK202403050001"));
    EXPECT_FALSE(button(QStringLiteral("RzBitBtn1"))->isEnabled()) << "the reopen keeps 新增单据 as it was";
    // Added to the two lines loaded by the reopen, so the save below must store three: it keeps
    // the old lines and does not double them.
    typeLine(QStringLiteral("G3"));
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(counterValue(Kind::Issue), 3);
    EXPECT_EQ(rows("OUTDSTORE", number()), 3);
    // Nothing changed since the last save, yet a number is drawn: the exemption covers one save
    // after the reopen, not the whole time the voucher is on screen.
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(counterValue(Kind::Issue), 4);
    EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
}

TEST_F(VoucherWindowsTest, ANumberAVoucherAlreadyHoldsIsPassedOver)
{
    // The save of 0001 and 0002 was stored, but the program ended before the counter moved.
    db.exec(QStringLiteral("UPDATE ACCOPTION SET OPTIONVALUE=1, TS=5 WHERE OPTIONNAME='RK'"));
    // One of the two is open and the other confirmed, so the test also shows that a taken number
    // is skipped whatever the voucher's state.
    storeVoucher(Kind::Receipt, QStringLiteral("RK202403050001"), 0, QStringLiteral("G1"), 1);
    storeVoucher(Kind::Receipt, QStringLiteral("RK202403050002"), 1, QStringLiteral("G1"), 1);
    open(Kind::Receipt);
    EXPECT_EQ(number(), QStringLiteral("RK202403050003"));
    // Skipping stores the new counter value at opening, before any save: from 1 past 0001 and 0002
    // to 3. Without a collision, opening leaves the counter alone.
    EXPECT_EQ(counterValue(Kind::Receipt), 3);
    typeLine(QStringLiteral("G1"));
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(rows("INDSTORE", QStringLiteral("RK202403050003")), 1);
    EXPECT_EQ(rows("INDSTORE", QStringLiteral("RK202403050001")), 1) << "the stored voucher is left alone";
    EXPECT_EQ(counterValue(Kind::Receipt), 4);
    EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
}

TEST_F(VoucherWindowsTest, OnlyAnOpenVoucherIsReopened)
{
    storeVoucher(Kind::Issue, QStringLiteral("CK202403040001"), 0, QStringLiteral("G1"), 2);
    storeVoucher(Kind::Issue, QStringLiteral("CK202403040002"), 1, QStringLiteral("G2"), 3);
    struct Case
    {
        const char *typed;
        bool ok;        // OK or Cancel in the dialog
        bool reopened;
        bool refusal;   // the refusal is told
    };
    // No case saves anything, so all of them see the same two stored vouchers and each window
    // opens with CK202403050001.
    const Case cases[] = {
        {"CK202403040001", true, true, false},
        {"ck202403040001 ", true, true, false}, // the stored number, however typed
        {"CK202403040002", true, false, true},  // confirmed
        {"CK209912310001", true, false, true},  // no such voucher
        {"CK202403040001", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        open(Kind::Issue);
        // An unsaved line for other goods than the stored voucher's tells the outcomes apart: G1
        // means the voucher was loaded, G2 that the screen was left alone.
        typeLine(QStringLiteral("G2")); // something on screen, not saved
        messages.clearRecords();
        QStringList choices;
        reopen(Kind::Issue, QLatin1String(c.typed), c.ok, &choices);
        // Checked in every case, also when a confirmed or unknown number is typed: the list does
        // not depend on the answer.
        EXPECT_EQ(choices, QStringList{QStringLiteral("CK202403040001")}) << "the list offers the open ones";
        EXPECT_EQ(messageTexts(), c.refusal ? QStringList{VoucherWindowBase::NoOpenVoucherText} : QStringList());
        if (c.reopened) {
            EXPECT_EQ(number(), QStringLiteral("CK202403040001"));
            ASSERT_EQ(lines().recordCount(), 1);
            lines().first();
            EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G1"));
            EXPECT_EQ(cell(0, QStringLiteral("lkname")), QStringLiteral("甲药"));
            EXPECT_EQ(headerRow().fieldByName(u"SRRY").asString(), QStringLiteral("admin"));
        } else {
            // As on Cancel: the voucher on screen stays as it was.
            EXPECT_EQ(number(), QStringLiteral("CK202403050001"));
            ASSERT_EQ(lines().recordCount(), 1);
            EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G2"));
        }
    }
    // After all the attempts the confirmed voucher still has its state and its line.
    EXPECT_EQ(state(Kind::Issue, QStringLiteral("CK202403040002")).toInt(), 1);
    EXPECT_EQ(rows("OUTDSTORE", QStringLiteral("CK202403040002")), 1);
}

TEST_F(VoucherWindowsTest, ALineTakesItsGoodsFromTheTypedCodeOrTheSearch)
{
    struct Case
    {
        Kind kind;
        const char *typed;
        const char *picked;  // in the search; "" cancels; nullptr: no search expected
        const char *code;    // the line's code afterwards
        // Names starting with cl or lk are the columns the grid derives from the line and its
        // goods. Only the fields that matter to the case are listed.
        std::vector<std::pair<const char *, const char *>> cells; // what the grid shows
        int column;          // where the cursor is
    };
    // For one G2 on a receipt, PRICE is the cost 3 and clSprice the sale price 8, so clCJ is 8 - 3
    // = 5, clJe 1 x 3 = 3 and clLRJe 1 x 8 = 8. G3 has no cost price, which counts as 0 in clCJ: 4
    // - 0 = 4. Once goods are found the cursor moves on to column 2; after a cancelled search it
    // stays on the code, column 0.
    const Case cases[] = {
        {Kind::Issue, "G1", nullptr, "G1", {{"lkname", "甲药"}, {"QTY", "1.00"}, {"SPRICE", "5.00"}, {"clJe", "5.00"}}, 2},
        // Through the search the issue line takes the sale price but no cost price.
        {Kind::Issue, "X9", "G2", "G2", {{"lkname", "乙药"}, {"QTY", "1.00"}, {"SPRICE", "8.00"}, {"clJe", "8.00"}}, 2},
        {Kind::Issue, "X9", "", "X9", {{"lkname", ""}, {"QTY", ""}, {"SPRICE", ""}, {"clJe", "0.00"}}, 0},
        {Kind::Issue, "", "G1", "G1", {{"lkname", "甲药"}, {"SPRICE", "5.00"}}, 2},
        {Kind::Receipt, "G2", nullptr, "G2",
         {{"lkmc", "乙药"}, {"PRICE", "3.00"}, {"clSprice", "8.00"}, {"clCJ", "5.00"}, {"QTY", "1.00"}, {"clJe", "3.00"},
          {"clLRJe", "8.00"}},
         2},
        {Kind::Receipt, "x9", "G3", "G3", {{"lkmc", "丙药"}, {"PRICE", ""}, {"clSprice", "4.00"}, {"clCJ", "4.00"}}, 2},
        // A code the dictionary does not know stays, with no name and a sale price of 0.
        {Kind::Receipt, "X9", "", "X9", {{"lkmc", ""}, {"clSprice", "0.00"}, {"clLRJe", "0.00"}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.kind == Kind::Issue ? "issue " : "receipt ") + c.typed);
        open(c.kind);
        // A marker that differs from an empty start text, so a search that never opened is not
        // mistaken for one opened from a blank code.
        QString startText = QStringLiteral("none");
        // Tests the pointer and not the text: "" still expects a search, which is then cancelled.
        if (c.picked)
            searchPicks(QLatin1String(c.picked), &startText);
        typeLine(QLatin1String(c.typed));
        // A handler still queued would mean that the expected search never opened, and it would
        // answer some later dialog instead.
        EXPECT_EQ(messages.pendingModals(), 0);
        if (c.picked)
            EXPECT_EQ(startText, QLatin1String(c.typed)) << "the search starts from the typed code";
        else
            EXPECT_TRUE(messages.modals().isEmpty());
        EXPECT_EQ(line(QStringLiteral("GOODSID")), QLatin1String(c.code));
        for (const auto &[field, text] : c.cells)
            EXPECT_EQ(cell(0, QLatin1String(field)), QString::fromUtf8(text)) << field;
        EXPECT_EQ(grid()->selectedIndex(), c.column);
        messages.clearRecords();
    }
    // The same goods by code keeps its cost price on the issue line; through the search none.
    open(Kind::Issue);
    typeLine(QStringLiteral("G2"));
    EXPECT_EQ(lines().fieldByName(u"PRICE").asMoney(), Money::fromYuan(3));
    searchPicks(QStringLiteral("G2"));
    // "Y" is in no dictionary row, so this second line goes through the search, while the first
    // took the same goods by its code.
    typeLine(QStringLiteral("Y"));
    EXPECT_TRUE(lines().fieldByName(u"PRICE").isNull());
    press(QStringLiteral("RzBitBtn2"));
    // The empty cost price is stored as NULL and not as 0, and the two lines for the same goods
    // stay separate.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM OUTDSTORE WHERE GOODSID='G2' AND PRICE IS NULL")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM OUTDSTORE WHERE GOODSID='G2' AND PRICE=3")).toInt(), 1);
}

TEST_F(VoucherWindowsTest, TheReceiptCodeButtonAndTheDropDownFindGoods)
{
    open(Kind::Receipt);
    typeLine(QStringLiteral("G1"));
    // F2 in the code cell presses its button: the search from the line's code.
    grid()->setFocus();
    // Column 0 is the code. The key acts on the selected cell, so the selection is set back first;
    // typing the code had moved it on.
    grid()->setSelectedIndex(0);
    QString startText;
    searchPicks(QStringLiteral("G2"), &startText);
    key(Qt::Key_F2);
    EXPECT_EQ(startText, QStringLiteral("G1"));
    EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G2"));
    EXPECT_EQ(cell(0, QStringLiteral("PRICE")), QStringLiteral("3.00"));
    EXPECT_EQ(grid()->selectedIndex(), 0) << "the button leaves the cursor where it was";

    // F4 drops the goods down; the chosen code is left like a typed one.
    struct Case
    {
        Kind kind;
        QStringList titles;
    };
    const Case cases[] = {{Kind::Issue, {"编码", "名称", "单价"}}, {Kind::Receipt, {"编码", "名称"}}};
    for (const Case &c : cases) {
        open(c.kind);
        grid()->setFocus();
        // Typed but not left with Return, so the text is still in the editor when the list opens
        // and decides the row it starts on.
        keys(QStringLiteral("G"));
        QStringList titles;
        QString shownAt;
        messages.onModal([&](QDialog &d) {
            auto *list = qobject_cast<GoodsDropDown *>(&d);
            if (!list)
                return int(QDialog::Rejected);
            DBGrid *rowsGrid = child<DBGrid>(d, QStringLiteral("DBGrid1"));
            for (int i = 0; i < rowsGrid->gridColumnCount(); ++i)
                titles << rowsGrid->lowerTitle(i);
            // The starting row has to be read before locate moves the list's cursor to the goods
            // being chosen.
            shownAt = rowsGrid->dataSet()->fieldByName(u"BM").asString();
            rowsGrid->dataSet()->locate(u"BM", QStringLiteral("G2"));
            return int(QDialog::Accepted);
        });
        key(Qt::Key_F4);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(shownAt, QStringLiteral("G1")) << "on the first code that starts with the typed text";
        // Leaving the cell is what fills the line. No search is queued, because G2 is a known
        // code.
        key(Qt::Key_Return);
        EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G2"));
        // The cost price is filled on the issue line too, as for a typed code and unlike goods
        // taken from the search.
        EXPECT_EQ(lines().fieldByName(u"PRICE").asMoney(), Money::fromYuan(3));
        EXPECT_EQ(lines().fieldByName(u"QTY").asMoney(), Money::fromYuan(1));
    }
    EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
}

TEST_F(VoucherWindowsTest, TheIssueHeaderIsThereAtOnceTheReceiptsAtTheFirstEditOrTheSave)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    open(Kind::Issue);
    // Insert means that the row exists only in the window so far: its date shows at once, but
    // nothing is in the table before the save.
    EXPECT_EQ(headerRow().state(), DataSetState::Insert);
    EXPECT_EQ(child<DBDateEdit>(*window, QStringLiteral("RzDBDateTimeEdit1"))->value(), QDate::currentDate());

    open(Kind::Receipt);
    EXPECT_EQ(headerRow().recordCount(), 0);
    // No row yet, so the date control has no value to show either.
    EXPECT_EQ(headerRow().state(), DataSetState::Browse);
    EXPECT_FALSE(child<DBDateEdit>(*window, QStringLiteral("RzDBDateTimeEdit1"))->value().has_value());
    // Choosing the supplier makes the row, stamped with the time.
    auto *supplier = child<DBLookupComboBox>(*window, QStringLiteral("RzDBLookupComboBox2"));
    supplier->setFocus();
    // Down in the closed drop-down picks the first supplier, S1. That edit is what puts the header
    // into insert.
    key(Qt::Key_Down);
    EXPECT_EQ(headerRow().state(), DataSetState::Insert);
    EXPECT_EQ(headerRow().fieldByName(u"SUPBM").asString(), QStringLiteral("S1"));
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("RzDBLabel2"))->text(), QStringLiteral("S1"));
    EXPECT_EQ(child<DBDateEdit>(*window, QStringLiteral("RzDBDateTimeEdit1"))->value(), QDate::currentDate());
    typeLine(QStringLiteral("G1"));
    press(QStringLiteral("RzBitBtn2"));
    // No condition is needed, since this is the only receipt stored so far. The second query below
    // must name its number.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUPBM || ' ' || substr(SRRQ, 1, 10) FROM INMSTORE")).toString(),
              QStringLiteral("S1 ") + today);

    // Without a header edit the save makes the row; a supplier is not needed.
    open(Kind::Receipt);
    typeLine(QStringLiteral("G2"));
    press(QStringLiteral("RzBitBtn2"));
    // In SQLite, joining text with NULL gives NULL, so coalesce puts a dash in place of the
    // missing supplier and the date can still be compared.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT coalesce(SUPBM, '-') || ' ' || substr(SRRQ, 1, 10) FROM INMSTORE WHERE DH=?"),
                        {number()})
                  .toString(),
              QStringLiteral("- ") + today);
    EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
}

TEST_F(VoucherWindowsTest, ASaveWithoutLinesDoesNothingAndAFailedOneKeepsTheEntries)
{
    open(Kind::Issue);
    press(QStringLiteral("RzBitBtn2"));
    // A new line left untouched is no line.
    grid()->setFocus();
    key(Qt::Key_Return);
    // Makes sure that there really is a pending blank line, or the save below would only repeat
    // the first one.
    ASSERT_EQ(lines().state(), DataSetState::Insert);
    press(QStringLiteral("RzBitBtn2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM OUTMSTORE")).toInt(), 0);
    EXPECT_EQ(counterValue(Kind::Issue), 1);
    EXPECT_TRUE(messages.messages().isEmpty());

    // Another workstation stores a voucher under the number this one shows.
    storeVoucher(Kind::Issue, QStringLiteral("CK202403050001"), 0, QStringLiteral("G3"), 1);
    typeLine(QStringLiteral("G1"));
    press(QStringLiteral("RzBitBtn2"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Icon::Warning);
    EXPECT_TRUE(messages.messages()[0].text.startsWith(kSaveFailed)) << messages.messages()[0].text.toStdString();
    EXPECT_GT(messages.messages()[0].text.size(), kSaveFailed.size()) << "with the database's message";
    EXPECT_EQ(counterValue(Kind::Issue), 1) << "nothing consumed";
    // The one line is the G3 of the other voucher. A G1 line written before the failure would make
    // it two, so this shows that the batch is stored whole or not at all.
    EXPECT_EQ(rows("OUTDSTORE", number()), 1) << "nothing of the batch written";
    EXPECT_EQ(lines().recordCount(), 1);
    EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G1"));
    EXPECT_FALSE(button(QStringLiteral("RzBitBtn1"))->isEnabled());

    // Once the number is free again the same entries are saved, each line once.
    db.exec(QStringLiteral("DELETE FROM OUTMSTORE"));
    db.exec(QStringLiteral("DELETE FROM OUTDSTORE"));
    press(QStringLiteral("RzBitBtn2"));
    // Still the one message from the failed attempt, so the second save raised none.
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(rows("OUTDSTORE", number()), 1);
    EXPECT_EQ(counterValue(Kind::Issue), 2);
}

TEST_F(VoucherWindowsTest, ConfirmingPostsTheStoredVoucherOnce)
{
    struct Case
    {
        Kind kind;
        double stockAfter, costAfter;
    };
    // A receipt of 10 at 3.00 into 30 at 2.00 costs 2.25; an issue of 10 leaves 20.
    const Case cases[] = {{Kind::Receipt, 40, 2.25}, {Kind::Issue, 20, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind == Kind::Issue ? "issue" : "receipt");
        // Both cases use the same database, so the stock and cost that the case before changed are
        // set back to the starting values.
        db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=30 WHERE GOODSID='G1'"));
        db.exec(QStringLiteral("UPDATE ZD_YP SET JJ=2 WHERE BM='G1'"));
        open(c.kind);
        typeLine(QStringLiteral("G1"));
        if (c.kind == Kind::Receipt)
            typeInto(QStringLiteral("PRICE"), QStringLiteral("3"));
        typeInto(QStringLiteral("QTY"), QStringLiteral("10"));
        // A second line under the same voucher, so that posting and the count of two below cover
        // more than one line. It keeps the default quantity of 1.
        typeLine(QStringLiteral("G2"));
        press(QStringLiteral("RzBitBtn2"));
        // Remembered now, because confirming puts a new number on screen.
        const QString first = number();
        typeLine(QStringLiteral("G3")); // entered after the save: not posted
        typeInto(QStringLiteral("QTY"), QStringLiteral("7"));

        press(confirmButton(c.kind));
        EXPECT_EQ(stock(QStringLiteral("G1")), c.stockAfter);
        EXPECT_EQ(cost(QStringLiteral("G1")), c.costAfter);
        EXPECT_EQ(state(c.kind, first).toInt(), 1);
        // G3 had no stock row to begin with, so posting it would show up here as a new one.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM STOREQTY WHERE GOODSID='G3'")).toInt(), 0)
            << "the line not saved is not posted";
        EXPECT_EQ(rows(lineTable(c.kind), first), 2);
        // A new voucher follows.
        EXPECT_NE(number(), first);
        EXPECT_EQ(lines().recordCount(), 0);
        EXPECT_FALSE(button(QStringLiteral("RzBitBtn1"))->isEnabled());
        EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();

        // Another workstation confirms the voucher this one shows, first: it is posted once.
        typeLine(QStringLiteral("G1"));
        typeInto(QStringLiteral("QTY"), QStringLiteral("5"));
        press(QStringLiteral("RzBitBtn2"));
        const QString second = number();
        // Posting through the data module, past the window, plays the other workstation: the
        // window still believes its voucher is open. The rest means nothing unless this succeeds,
        // hence the ASSERT.
        ASSERT_EQ(dmjxc.PostIfOpen(second, c.kind == Kind::Issue ? psIssue : psReceipt), ConfirmOutcome::Posted);
        // Taken after the first posting, so the comparison below fails if the button posts the
        // same quantity a second time.
        const double posted = stock(QStringLiteral("G1"));
        press(confirmButton(c.kind));
        EXPECT_EQ(messageTexts(), QStringList{VoucherWindowBase::AlreadyConfirmedText});
        EXPECT_EQ(stock(QStringLiteral("G1")), posted);
        EXPECT_NE(number(), second) << "on as after a confirmation";
        EXPECT_EQ(lines().recordCount(), 0);
        messages.clearRecords();
    }
}

TEST_F(VoucherWindowsTest, AFailedPostingIsToldAndTheVoucherStaysOpen)
{
    open(Kind::Issue);
    typeLine(QStringLiteral("G1"));
    typeInto(QStringLiteral("QTY"), QStringLiteral("4"));
    press(QStringLiteral("RzBitBtn2"));
    const QString saved = number();
    // The trigger makes every update of the stock table fail, so the posting breaks off in the
    // database itself. The header table is untouched by it, which lets the test see whether the
    // state was changed regardless.
    db.exec(QStringLiteral("CREATE TRIGGER StockLocked BEFORE UPDATE ON STOREQTY BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    press(QStringLiteral("RzBitBtn5"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, Icon::Warning);
    EXPECT_EQ(messages.messages()[0].text, VoucherWindowBase::PostingFailedText);
    EXPECT_EQ(number(), saved);
    ASSERT_EQ(lines().recordCount(), 1);
    EXPECT_EQ(line(QStringLiteral("GOODSID")), QStringLiteral("G1"));
    // State and stock are checked together: a posting that fails must leave neither marked as
    // done.
    EXPECT_EQ(state(Kind::Issue, saved).toInt(), 0);
    EXPECT_EQ(stock(QStringLiteral("G1")), 30);

    db.exec(QStringLiteral("DROP TRIGGER StockLocked"));
    // The voucher is confirmed from the screen as it stands, without being saved again. 30 - 4 =
    // 26 shows that the failed attempt left no part of its quantity behind.
    press(QStringLiteral("RzBitBtn5"));
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(state(Kind::Issue, saved).toInt(), 1);
    EXPECT_EQ(stock(QStringLiteral("G1")), 26);
}

TEST_F(VoucherWindowsTest, ConfirmingAVoucherNeverSavedDropsItSilently)
{
    for (Kind kind : {Kind::Issue, Kind::Receipt}) {
        open(kind);
        // The number shown on opening has only been looked at. Since no save draws it, the voucher
        // that follows gets the same one.
        const QString peeked = number();
        typeLine(QStringLiteral("G1"));
        press(confirmButton(kind));
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_EQ(lines().recordCount(), 0);
        EXPECT_EQ(number(), peeked) << "the number was never consumed";
        // Confirming does not save on the user's behalf: the typed line is dropped and no header
        // is written.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(header(kind)))).toInt(), 0);
    }
    EXPECT_EQ(stock(QStringLiteral("G1")), 30);
}

TEST_F(VoucherWindowsTest, PrintingAnswersTheVoucherOnScreen)
{
    struct Case
    {
        Kind kind;
        QStringList printed;
    };
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The values come from the screen: the date from the clock, the operator from the login, and
    // the remark or supplier as entered below. The checker's label is printed with nothing after
    // it.
    const Case cases[] = {
        {Kind::Issue,
         {"出库单号：CK202403050001", "出库日期：" + day, "备注：急用", "制单：admin", "审核：", "G1", "甲药", "G2", "乙药"}},
        {Kind::Receipt,
         {"入库单号：RK202403050001", "入库日期：" + day, "供应商：S1:恒泰", "制单：admin", "审核：", "G1", "甲药", "G2",
          "乙药"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind == Kind::Issue ? "issue" : "receipt");
        open(c.kind);
        if (c.kind == Kind::Receipt) {
            child<DBLookupComboBox>(*window, QStringLiteral("RzDBLookupComboBox2"))->setFocus();
            key(Qt::Key_Down);
        } else {
            child<DBEdit>(*window, QStringLiteral("RzDBEdit1"))->setFocus();
            keys(QStringLiteral("急用"));
        }
        typeLine(QStringLiteral("G1"));
        typeLine(QStringLiteral("G2")); // not saved, still printed
        // Printing has to go through all the lines, so the cursor is put on the first beforehand.
        // If it were left at the end, record number 1 below would not come back.
        lines().first();
        QStringList texts;
        messages.onModal([&](QDialog &d) {
            if (auto *preview = qobject_cast<ReportPreview *>(&d))
                texts = preview->previewWidget()->report().texts(0);
            return int(QDialog::Rejected);
        });
        press(QStringLiteral("RzBitBtn4"));
        ASSERT_EQ(messages.modals().size(), 1);
        // Each entry has to match a whole printed text, not part of one. The order on the page is
        // not checked.
        for (const QString &t : c.printed)
            EXPECT_TRUE(texts.contains(t)) << t.toStdString() << " in " << texts.join(u'|').toStdString();
        EXPECT_EQ(lines().recNo(), 1) << "the cursor comes back";
        EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
        messages.clearRecords();
    }
}

TEST_F(VoucherWindowsTest, TheKeyboardAloneWalksBothWindows)
{
    struct Case
    {
        Kind kind;
        QString first;
        QStringList order; // Tab from the first control on
    };
    // RzBitBtn1 is in neither list: it is disabled until a save, and Tab skips disabled controls.
    // Each list ends with the control it began with, which proves that the chain closes.
    const Case cases[] = {
        {Kind::Issue,
         QStringLiteral("DBGridEh1"),
         {"DBGridEh1", "RzBitBtn6", "RzBitBtn2", "RzBitBtn5", "RzBitBtn4", "RzBitBtn3", "RzDBDateTimeEdit1", "RzDBEdit1",
          "DBGridEh1"}},
        {Kind::Receipt,
         QStringLiteral("RzDBLookupComboBox2"),
         {"RzDBLookupComboBox2", "RzDBDateTimeEdit1", "RzDBEdit1", "DBGridEh1", "RzBitBtn5", "RzBitBtn2", "RzBitBtn6",
          "RzBitBtn4", "RzBitBtn3", "RzDBLookupComboBox2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        open(c.kind);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.first);
        // A space at once saves, confirms and asks nothing.
        key(Qt::Key_Space);
        QApplication::processEvents();
        // Space may open the drop-down of the first control. Its popup has to be closed first,
        // since it would take the keys that follow.
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        key(Qt::Key_Escape);
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_TRUE(messages.modals().isEmpty());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(header(c.kind)))).toInt(), 0);

        // A fresh window, so that the Space and Escape above cannot affect the walk.
        open(c.kind);
        QStringList reached;
        // The limit of 40 ends the loop when the focus gets stuck. The list is then too short and
        // the comparison fails instead of the test hanging.
        for (int i = 0; i < 40 && reached.size() < c.order.size(); ++i) {
            QWidget *at = QApplication::focusWidget();
            ASSERT_TRUE(at);
            // A control's inner edit stands for it; the grid walks its cells before it leaves.
            QWidget *named = at;
            // Qt gives the line edit inside a spin box or date edit an object name of its own, so
            // the search for a named parent would stop there. Stepping up first yields the
            // control's real name.
            if (qobject_cast<QAbstractSpinBox *>(named->parentWidget()))
                named = named->parentWidget();
            while (named && named->objectName().isEmpty())
                named = named->parentWidget();
            const QString name = named ? named->objectName() : QString();
            // Several stops inside one control count once, because only a change of name is added.
            // The first control can still appear again at the end.
            if (!name.isEmpty() && (reached.isEmpty() || reached.last() != name))
                reached << name;
            // Plain Tab moves from cell to cell inside the grid, so Ctrl+Tab is needed to leave
            // it.
            if (name == u"DBGridEh1")
                key(Qt::Key_Tab, Qt::ControlModifier);
            else
                key(Qt::Key_Tab);
        }
        EXPECT_EQ(reached, c.order);

        // Letters go nowhere in the number cells.
        typeLine(QStringLiteral("G1"));
        // Only the digits arrive: a2b becomes 2, replacing the quantity of 1 filled in with the
        // goods.
        typeInto(QStringLiteral("QTY"), QStringLiteral("a2b"));
        EXPECT_EQ(lines().fieldByName(u"QTY").asMoney(), Money::fromYuan(2));
        if (c.kind == Kind::Receipt) {
            typeInto(QStringLiteral("PRICE"), QStringLiteral("x1.5y"));
            // Money counts in ten-thousandths, so 1.5 is 15000 units. The decimal point must get
            // through the filter that drops the letters.
            EXPECT_EQ(lines().fieldByName(u"PRICE").asMoney(), Money::fromUnits(15000));
        } else {
            typeInto(QStringLiteral("SPRICE"), QStringLiteral("x1.5y"));
            EXPECT_EQ(lines().fieldByName(u"SPRICE").asMoney(), Money::fromUnits(15000));
        }
        // Save from the keyboard: out of the grid, onto the button, Space.
        grid()->setFocus();
        key(Qt::Key_Tab, Qt::ControlModifier);
        // Bounded, so that a button that cannot be reached fails the assertion below instead of
        // looping for ever.
        for (int i = 0; i < 10 && QApplication::focusWidget() != button(QStringLiteral("RzBitBtn2")); ++i)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), button(QStringLiteral("RzBitBtn2")));
        key(Qt::Key_Space);
        EXPECT_EQ(rows(lineTable(c.kind), number()), 1);
        EXPECT_TRUE(button(QStringLiteral("RzBitBtn1"))->isEnabled());
        EXPECT_TRUE(messages.messages().isEmpty()) << messageTexts().join(u'\n').toStdString();
        // Close: Enter on the focused button.
        button(QStringLiteral("RzBitBtn3"))->setFocus();
        key(Qt::Key_Return);
        // Closing only hides the window. The fixture still owns the object, so it can be asked
        // here.
        EXPECT_FALSE(window->isVisible());
    }
}
