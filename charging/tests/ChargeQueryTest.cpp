// The charge query window: whole-day date bounds, the conditions (the doctor by position, "其他"
// as typed text only), the state texts and the voided rows' colour, a charge's amounts and lines
// by its charge number, the prescription detail, and the invoice printed again from the stored
// rows: refused unless charged, rounded again, its template by the contract unit; the keys.
#include "ActionRightCheck.h"
#include "ChargeRecords.h"

#include "ChargeQueryWindow.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Charges stored without a time of their own are listed for this day, so it has to agree with the
// default in ChargeRecord.
const QDate kDay(2024, 3, 5);

// Each test stores charges first, then opens the window, lists them through its query button and
// reads the grids or the captured print. The report settings are program-wide variables, so the
// fixture sets them itself. Message boxes and dialogs go to messages, and the last captured report
// stays in printed.
class ChargeQueryTest : public ::testing::Test
{
protected:
    // These are globals that keep their values from one test to the next, so every test starts
    // from the same ones; some change them while running.
    ChargeQueryTest()
    {
        OperatorCode = QStringLiteral("2002");
        InvoiceReport = QStringLiteral("SFFPZJ.rmf");
        ChargeRounding = false;
        RoundingMode = 0;
        ChargePrecision = 10;
    }
    // InvoiceReport outlives the fixture, so it is set for whatever test runs next in the same
    // program.
    ~ChargeQueryTest() override { InvoiceReport = QStringLiteral("SFFPGD.rmf"); }

    // A charge of 2 x 1001 (阿莫西林胶囊, 12.50) and 3 x 2001 (板蓝根颗粒, 12.80).
    static ChargeRecord charge(const QString &sfid, qint64 cfid)
    {
        // The figures agree: 2 x 12.50 is 25.00, 3 x 12.80 is 38.40, together 63.40. The amounts
        // are keyed by invoice item. A line holds code, quantity, price charged, amount and list
        // price. Tests that replace the lines or amounts leave the total at 63.40.
        ChargeRecord c;
        c.sfid = sfid;
        c.cfid = cfid;
        c.total = 63.40;
        c.amounts = {{"01", 25.00}, {"02", 38.40}};
        c.lines = {{"1001", 2, 12.50, 25.00, 12.50}, {"2001", 3, 12.80, 38.40, 12.80}};
        return c;
    }

    // The window is made active so that key presses find a focused control. The dates are set
    // last, because showing the window sets them to the current month and would overwrite them.
    void open()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        days(kDay, kDay);
    }
    // The default type serves callers that only need a QWidget, for instance to set the focus.
    template <class T = QWidget> T *control(const char *name) const
    {
        return ::child<T>(window, QString::fromLatin1(name));
    }
    void days(const QDate &from, const QDate &to)
    {
        control<DateEdit>("bsSkinDateEdit1")->setValue(from);
        control<DateEdit>("bsSkinDateEdit2")->setValue(to);
    }
    void click(const char *button) { control<QPushButton>(button)->click(); }
    // These are the rows behind the grid itself, so moving their cursor selects a charge just as a
    // click in the grid would.
    DataSet &charges() const { return gridRows(window, QStringLiteral("bsSkinDBGrid3")); }
    // Runs the query with the conditions now in the window and returns the charge numbers in the
    // order listed. Rows are read by index, so the cursor stays on the first charge and the
    // details with it.
    QStringList listed()
    {
        click("bsSkinButton1");
        QStringList out;
        DataSet &rows = charges();
        // A query that never opened counts as an empty list.
        if (!rows.isActive())
            return out;
        for (int i = 0; i < rows.recordCount(); ++i)
            out << rows.valueAt(i, rows.fieldByName(u"SFID")).toString();
        return out;
    }
    // The text as the grid displays it, after formatting, so 10 reads as 10.00.
    QString cell(const char *grid, int row, int column) const
    {
        return control<DBGrid>(grid)->model()->index(row, column).data().toString();
    }
    // The next print preview: its pages are kept.
    void capturePreview()
    {
        // The handler answers in place of the user and has to be set before the click that prints.
        // The report is copied out because the dialog does not outlast the click. Any other dialog
        // is accepted too, leaving printed as it was.
        messages.onModal([this](QDialog &dialog) {
            if (auto *preview = qobject_cast<ReportPreview *>(&dialog))
                printed = preview->previewWidget()->report();
            return int(QDialog::Accepted);
        });
    }
    // Which invoice template printed, told by what only it holds.
    QString printedKey() const
    {
        // Amount01 exists only in SFFPGD and DiscountNote only in SFFPZJ; a report with neither is
        // taken as SFFPZK. A new template needs a mark of its own here.
        if (!printed.itemsOf(QStringLiteral("Amount01")).empty())
            return QStringLiteral("SFFPGD");
        return printed.itemsOf(QStringLiteral("DiscountNote")).empty() ? QStringLiteral("SFFPZK") : QStringLiteral("SFFPZJ");
    }
    QString printedText(const char *object) const
    {
        const auto items = printed.itemsOf(QString::fromLatin1(object));
        // The marker tells an object absent from the template apart from one that printed empty.
        return items.empty() ? QStringLiteral("<none>") : items[0]->text;
    }
    // Goes to whichever widget has the focus, so the window must be active. Pending events are
    // handled at once, so the next line sees the new focus.
    static void key(int k)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QApplication::processEvents();
    }

    // The demo data supplies the doctors, contract units and drugs whose names and positions the
    // tests expect. The database is declared first and the window after the data modules, so the
    // window is destroyed before them.
    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    TFrm_cfcx window;
    PreparedReport printed;
};

TEST_F(ChargeQueryTest, TheDatesCoverWholeDaysFromTheFirstToTheLast)
{
    // One second on either side of both midnights: the first and last second of the 5th belong to
    // it, their neighbours do not.
    const struct
    {
        const char *sfid;
        const char *when;
    } stored[] = {
        {"A-before", "2024-03-04 23:59:59"}, {"B-midnight", "2024-03-05 00:00:00"},
        {"C-last-second", "2024-03-05 23:59:59"}, {"D-next-day", "2024-03-06 00:00:00"},
    };
    // The list is ordered by prescription number, so counting up makes the expected order that of
    // insertion.
    qint64 cfid = 0;
    for (const auto &s : stored) {
        ChargeRecord c = charge(QString::fromLatin1(s.sfid), ++cfid);
        c.when = QString::fromLatin1(s.when);
        InsertCharge(db, c);
    }
    open();
    // The window opens on the month so far, and today's invoice date.
    window.FormShow();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(control<DateEdit>("bsSkinDateEdit1")->value(), QDate(today.year(), today.month(), 1));
    EXPECT_EQ(control<DateEdit>("bsSkinDateEdit2")->value(), today);
    EXPECT_EQ(control<DateEdit>("RzDateTimeEdit1")->value(), today);

    // With both dates on the 5th only B and C appear; moving the first date back one day adds A,
    // while D needs the 6th.
    const struct
    {
        QDate from, to;
        QStringList expected;
    } cases[] = {
        {kDay, kDay, {"B-midnight", "C-last-second"}},
        {kDay.addDays(-1), kDay, {"A-before", "B-midnight", "C-last-second"}},
        {kDay.addDays(1), kDay.addDays(1), {"D-next-day"}},
        {kDay.addDays(1), kDay, {}}, // from after to: empty, no message
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " " + c.to.toString(Qt::ISODate).toStdString());
        days(c.from, c.to);
        EXPECT_EQ(listed(), c.expected);
    }
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(ChargeQueryTest, TheConditionsEachNarrowTheList)
{
    // A second doctor named 李秀英 comes last in the list.
    db.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH) VALUES ('1009', '李秀英', '医生')"));
    // The near misses are deliberate: S3 has a blank after the name, and S5 is paid by 其它, written
    // with another character than the 其他 of S4.
    const struct
    {
        const char *sfid;
        const char *name, *sex, *doctor, *payment, *unit;
    } stored[] = {
        {"S1", "张三", "男", "1002", "现金", ""},     {"S2", "李四", "女", "1009", "记帐", "民政局优抚对象"},
        {"S3", "张三 ", "男", "1001", "押金", ""},    {"S4", "王五", "女", "1002", "其他", ""},
        {"S5", "张三", "女", "1003", "其它", ""},
    };
    // Counting down from 10 gives S1 the number 10 and S5 the number 6, so the list runs from S5
    // to S1, against the order of insertion.
    qint64 cfid = 10;
    for (const auto &s : stored) {
        ChargeRecord c = charge(QString::fromLatin1(s.sfid), cfid--); // listed by prescription number
        c.name = QString::fromUtf8(s.name);
        c.sex = QString::fromUtf8(s.sex);
        c.doctor = QString::fromLatin1(s.doctor);
        c.payment = QString::fromUtf8(s.payment);
        c.unit = QString::fromUtf8(s.unit);
        InsertCharge(db, c);
    }
    open();
    auto *doctors = control<QComboBox>("bsSkinComboBox2");
    // 全部 and five doctors. The two named 李秀英 stand at 2 and 5, positions the cases below depend
    // on.
    ASSERT_EQ(doctors->count(), 6);
    EXPECT_EQ(doctors->itemText(0), QStringLiteral("全部"));
    // Nothing chosen, index -1, sets no condition, just like 全部 at index 0.
    EXPECT_EQ(doctors->currentIndex(), -1);
    EXPECT_EQ(control<QComboBox>("bsSkinDBComboBox1")->currentText(), QStringLiteral("全部"));
    const int unit = control<QComboBox>("cmbhtdw")->findText(QStringLiteral("民政局优抚对象"));
    EXPECT_EQ(unit, 3) << "the units by their id";

    EXPECT_EQ(listed(), (QStringList{"S5", "S4", "S3", "S2", "S1"}));

    struct Case
    {
        const char *what;
        std::function<void()> set;
        QStringList expected;
    };
    // Returns the action instead of running it, so a case can be applied after the reset. Name and
    // index are captured by value, since the parameters are gone by then.
    auto combo = [this](const char *name, int index) {
        return [this, name, index] { control<QComboBox>(name)->setCurrentIndex(index); };
    };
    auto edit = [this](const char *name, const QString &text) {
        return [this, name, text] { control<QLineEdit>(name)->setText(text); };
    };
    // Position 2 is doctor 1002 with S1 and S4, position 5 is 1009 with S2; the shared name could
    // not separate them. Prescription number 8 belongs to S3, the third counting down from 10.
    const Case cases[] = {
        {"name exactly as typed", edit("bsSkinEdit3", QStringLiteral("张三")), {"S5", "S1"}},
        {"blank name: no condition", edit("bsSkinEdit3", QStringLiteral("  ")), {"S5", "S4", "S3", "S2", "S1"}},
        {"sex", combo("bsSkinComboBox1", 2), {"S5", "S4", "S2"}},
        {"sex 全部", combo("bsSkinComboBox1", 0), {"S5", "S4", "S3", "S2", "S1"}},
        {"the second 李秀英 by position", combo("bsSkinComboBox2", 5), {"S2"}},
        {"the first 李秀英 by position", combo("bsSkinComboBox2", 2), {"S4", "S1"}},
        {"cash", combo("bsSkinDBComboBox1", 1), {"S1"}},
        {"其他: only the typed text 其他", combo("bsSkinDBComboBox1", 2), {"S4"}},
        {"contract unit", combo("cmbhtdw", unit), {"S2"}},
        {"prescription number", edit("bsSkinEdit1", QStringLiteral("8")), {"S3"}},
        {"charge number as typed", edit("bsSkinEdit2", QStringLiteral("S4")), {"S4"}},
        {"charge number with a blank", edit("bsSkinEdit2", QStringLiteral("S4 ")), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case alone: every condition back to none first.
        for (const char *name : {"bsSkinComboBox1", "bsSkinComboBox2", "cmbhtdw"})
            control<QComboBox>(name)->setCurrentIndex(-1);
        // The payment box goes back to its 全部 at 0, which it also shows when the window opens,
        // while the others go back to nothing chosen.
        control<QComboBox>("bsSkinDBComboBox1")->setCurrentIndex(0);
        for (const char *name : {"bsSkinEdit3", "bsSkinEdit1", "bsSkinEdit2"})
            control<QLineEdit>(name)->clear();
        c.set();
        EXPECT_EQ(listed(), c.expected);
    }
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Tests the statement without the window: typed text must travel as a bound value and never become
// part of the SQL.
TEST_F(ChargeQueryTest, ConditionsAreValuesAndANumberThatIsNoWholeNumberIsRefused)
{
    ChargeQueryConditions c;
    c.from = kDay;
    c.to = kDay;
    // The quote would end a text literal if the name were pasted into the statement.
    c.name = QStringLiteral("x' OR '1'='1");
    c.prescriptionNumber = QStringLiteral(" 12 ");
    const ChargeQueryStatement s = ChargeQuerySql(c);
    EXPECT_FALSE(s.sql.contains(QStringLiteral("OR '1'")));
    // The upper bound is midnight after the last day, so a charge at 23:59:59 still falls inside.
    // The number loses its blanks and goes in as the integer 12.
    EXPECT_EQ(s.params, (QVariantList{QStringLiteral("2024-03-05 00:00:00"), QStringLiteral("2024-03-06 00:00:00"),
                                      c.name, qlonglong(12)}));
    c.prescriptionNumber = QStringLiteral("1.5");
    // 1.5 is refused with an error instead of being cut to 1, which would list somebody else's
    // prescription.
    EXPECT_THROW(ChargeQuerySql(c), AppError);

    // The window's number field takes digits only.
    open();
    auto *number = control<QLineEdit>("bsSkinEdit1");
    number->setFocus();
    // The letter, the minus and the point are dropped as they are typed, leaving 12.
    QTest::keyClicks(number, QStringLiteral("1a-2."));
    EXPECT_EQ(number->text(), QStringLiteral("12"));
}

TEST_F(ChargeQueryTest, StatesShowAsTextAndVoidedRowsRed)
{
    // The states are stored with prescription numbers 1 to 3, so in the list the row index equals
    // the state.
    const int states[] = {0, 1, 2};
    for (int s : states) {
        ChargeRecord c = charge(QStringLiteral("S%1").arg(s), s + 1);
        c.state = s;
        InsertCharge(db, c);
    }
    open();
    ASSERT_EQ(listed().size(), 3);
    auto *grid = control<DBGrid>("bsSkinDBGrid3");
    const char *texts[] = {"收费", "结算", "作废"};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell("bsSkinDBGrid3", row, 4), QString::fromUtf8(texts[row]));
        // Both sides are booleans: a cell must be red in row 2 and must not be in the other rows,
        // across all five columns.
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(grid->cellColors(row, column).background == QColor(Qt::red), row == 2) << column;
    }
    // A state without a text, or none at all, shows as blank instead of borrowing another state's
    // text.
    EXPECT_EQ(ChargeStateText(QVariant(7)), QString());
    EXPECT_EQ(ChargeStateText(QVariant()), QString());
}

// The details hang on SFID, not on the prescription number, which can repeat.
TEST_F(ChargeQueryTest, AChargesLinesComeByItsChargeNumber)
{
    // After a purge the prescription numbers start again: two charges share number 1.
    ChargeRecord first = charge(QStringLiteral("202403050001"), 1);
    first.unit = QStringLiteral("民政局优抚对象");
    // Charged at 10.00 against a list price of 12.50, so the two price columns can be told apart.
    first.lines = {{"1001", 2, 10.00, 20.00, 12.50}};
    first.amounts = {{"01", 20.00}, {"99", 5.00}}; // 99: an invoice item that no longer exists
    InsertCharge(db, first);
    InsertCharge(db, charge(QStringLiteral("202403050002"), 1));
    open();
    ASSERT_EQ(listed(), (QStringList{"202403050001", "202403050002"}));
    DataSet &lines = gridRows(window, QStringLiteral("bsSkinDBGrid1"));
    auto *lineGrid = control<DBGrid>("bsSkinDBGrid1");

    // The first charge is current after listing and its details are loaded without a click.
    // Matching by prescription number would bring three lines instead of one.
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(cell("bsSkinDBGrid1", 0, 1), QStringLiteral("阿莫西林胶囊"));
    EXPECT_EQ(cell("bsSkinDBGrid1", 0, 2), QStringLiteral("10.00"));
    EXPECT_EQ(cell("bsSkinDBGrid1", 0, 6), QStringLiteral("12.50"));
    EXPECT_TRUE(lineGrid->isColumnVisible(6)) << "原单价 for a charge with a contract unit";
    // Two amounts are stored, but 99 has no invoice item to name it, so only 01 is shown.
    ASSERT_EQ(gridRows(window, QStringLiteral("bsSkinDBGrid2")).recordCount(), 1);
    EXPECT_EQ(cell("bsSkinDBGrid2", 0, 0), QStringLiteral("西药费"));

    // Moving to the next charge is enough to reload both detail grids.
    charges().next();
    ASSERT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(cell("bsSkinDBGrid1", 1, 1), QStringLiteral("板蓝根颗粒"));
    EXPECT_EQ(cell("bsSkinDBGrid1", 1, 3), QStringLiteral("3.00"));
    // The second charge has no contract unit, so the column with the original price is hidden
    // again; its visibility follows the current charge.
    EXPECT_FALSE(lineGrid->isColumnVisible(6));
    EXPECT_EQ(gridRows(window, QStringLiteral("bsSkinDBGrid2")).recordCount(), 2);

    // An empty list empties the details.
    days(kDay.addDays(1), kDay.addDays(1));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(lines.recordCount(), 0);
}

TEST_F(ChargeQueryTest, TheReprintAnswersTheInvoiceFromTheStoredRows)
{
    // The charge's own total stays at 63.40 while its amounts add up to 52.00, so the print shows
    // which of the two it uses.
    ChargeRecord c = charge(QStringLiteral("202403050007"), 42);
    c.name = QStringLiteral("欧阳明月");
    c.payment = QStringLiteral("记帐"); // on account: printed here like any other
    c.unit = QStringLiteral("民政局优抚对象");
    // 2.5 x 12.80 is 32.00: a quantity need not be whole.
    c.lines = {{"1001", 2, 10.00, 20.00, 12.50}, {"2001", 2.5, 12.80, 32.00, 12.80}};
    c.amounts = {{"01", 20.00}, {"02", 32.00}};
    InsertCharge(db, c);
    // Prices changed since: the list amount shows today's price.
    db.exec(QStringLiteral("UPDATE ZD_YP SET DJ=13 WHERE BM='1001'"));
    open();
    // The invoice carries the date chosen in the window, the 9th, and not the day of the charge.
    control<DateEdit>("RzDateTimeEdit1")->setValue(QDate(2024, 3, 9));
    ASSERT_EQ(listed().size(), 1);

    capturePreview();
    click("bsSkinButton4");
    EXPECT_TRUE(messages.messages().isEmpty()) << messages.messageTexts().join(u'\n').toStdString();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printedKey(), QStringLiteral("SFFPZJ")) << "a charge with a contract unit";
    EXPECT_EQ(printedText("Date"), QStringLiteral("日期：2024年03月09日"));
    // The cashier printed matches the OperatorCode set by the fixture.
    EXPECT_EQ(printedText("Cashier"), QStringLiteral("收款员：2002"));
    // 20.00 and 32.00, the sum of the stored amounts.
    EXPECT_EQ(printedText("Total"), QStringLiteral("￥52.00"));
    EXPECT_EQ(printedText("Name"), QStringLiteral("姓名：欧阳明月"));
    // Name and padding together take 11 columns, a Chinese character counting as two: 6 and 5
    // here, 8 and 3 for the next item. That keeps the amounts aligned.
    EXPECT_EQ(printedText("FY1"), QStringLiteral("西药费     20.00")) << "no percent in the reprint";
    EXPECT_EQ(printedText("FY2"), QStringLiteral("中成药费   32.00"));
    // Every line ends with a line break, the last one too.
    EXPECT_EQ(printedText("CFNRList"), QStringLiteral("阿莫西林胶囊0.25g*24粒\r\n板蓝根颗粒10g*20袋\r\n"));
    EXPECT_EQ(printedText("CFSLList").split(QStringLiteral("\r\n")).first(), QStringLiteral("2盒"));
    // 2 x today's 13 gives 26.00, while the price column below keeps the 10.00 stored with the
    // charge.
    EXPECT_EQ(printedText("CFJEList").split(QStringLiteral("\r\n")).first().trimmed(), QStringLiteral("26.00"));
    EXPECT_EQ(printedText("CFDJList").split(QStringLiteral("\r\n")).first(), QStringLiteral("10.00   "));

    // Without a contract unit "SFFPZJ.rmf" prints as "SFFPZK.rmf"; other keys as they are.
    db.exec(QStringLiteral("UPDATE MZ_SF SET HTDW=NULL"));
    // Listed again because the window still holds the row with its contract unit; the change in
    // the table shows only after a new query.
    ASSERT_EQ(listed().size(), 1);
    for (const auto &[setting, expected] : {std::pair{"SFFPZJ.rmf", "SFFPZK"}, std::pair{"SFFPGD.rmf", "SFFPGD"}}) {
        InvoiceReport = QString::fromLatin1(setting);
        capturePreview();
        click("bsSkinButton4");
        EXPECT_EQ(printedKey(), QString::fromLatin1(expected));
    }
    // The report checked here is the loop's last one, SFFPGD, which has a fixed place for each
    // invoice item.
    EXPECT_EQ(printedText("Amount02"), QStringLiteral("32.00"));
    // An empty text and not the marker for a missing object: the place is in the template but
    // stays blank.
    EXPECT_EQ(printedText("Amount03"), QString()) << "an item without a stored amount";
}

// The amounts give 12.30 before rounding. The unit is in cents, so 100 rounds to whole yuan and 10
// to ten cents.
TEST_F(ChargeQueryTest, TheReprintRoundsTheStoredTotalAgain)
{
    ChargeRecord c = charge(QStringLiteral("202403050008"), 1);
    c.amounts = {{"01", 12.30}};
    c.lines = {{"1001", 1, 12.30, 12.30, 12.50}};
    InsertCharge(db, c);
    open();
    ASSERT_EQ(listed().size(), 1);
    const struct
    {
        bool rounding;
        int mode, unit;
        // With unit 100, modes 0 and 2 give 12.00 and mode 1 goes up to 13.00. With unit 10 the
        // 12.30 is already a multiple and stays. Mode 10 is not a rounding mode and changes
        // nothing, nor does any mode while rounding is off.
        const char *total;
    } cases[] = {
        {false, 0, 100, "￥12.30"}, {true, 0, 100, "￥12.00"}, {true, 1, 100, "￥13.00"},
        {true, 2, 100, "￥12.00"},  {true, 1, 10, "￥12.30"},  {true, 10, 100, "￥12.30"},
    };
    for (const auto &r : cases) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.unit));
        // The settings change between prints without a new query, so they must be read at the
        // moment of printing.
        ChargeRounding = r.rounding;
        RoundingMode = r.mode;
        ChargePrecision = r.unit;
        capturePreview();
        click("bsSkinButton4");
        EXPECT_EQ(printedText("Total"), QString::fromUtf8(r.total));
    }
    // The same three results straight from the function, without window or template in between.
    EXPECT_EQ(ReprintTotal(Money::fromDouble(12.30), true, 0, 100), Money::fromYuan(12));
    EXPECT_EQ(ReprintTotal(Money::fromDouble(12.30), true, 1, 100), Money::fromYuan(13));
    EXPECT_EQ(ReprintTotal(Money::fromDouble(12.30), true, 2, 100), Money::fromYuan(12));
}

// The prescription numbers 1 to 3 fix the rows: settled, voided, then a charge without lines. The
// third is in the right state, so only its missing lines stop it.
TEST_F(ChargeQueryTest, TheReprintIsRefusedUnlessTheChargeIsCharged)
{
    ChargeRecord settled = charge(QStringLiteral("S1"), 1);
    settled.state = 1;
    ChargeRecord voided = charge(QStringLiteral("S2"), 2);
    voided.state = 2;
    ChargeRecord bare = charge(QStringLiteral("S3"), 3);
    bare.lines.clear();
    for (const ChargeRecord &c : {settled, voided, bare})
        InsertCharge(db, c);
    open();

    // Before any query: nothing loaded.
    click("bsSkinButton4");
    // With nothing loaded the answer is the one for missing content, not the one about the state.
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("没有处方内容，不能打印!")});
    // Emptied so that the list compared below holds only the three clicks that follow.
    messages.clearRecords();

    ASSERT_EQ(listed().size(), 3);
    for (int row = 0; row < 2; ++row) {
        // Record numbers start at 1, the loop at 0.
        charges().setRecNo(row + 1);
        click("bsSkinButton4");
    }
    charges().setRecNo(3);
    click("bsSkinButton4");
    // Exactly one message per click, in order; settled and voided charges share one text.
    EXPECT_EQ(messages.messageTexts(), (QStringList{QStringLiteral("收费已经结算或退款，不能打印发票!"),
                                                    QStringLiteral("收费已经结算或退款，不能打印发票!"),
                                                    QStringLiteral("没有处方内容，不能打印!")}));
    for (const auto &m : messages.messages())
        EXPECT_EQ(m.icon, Dialogs::Icon::Information);
    // Message boxes and dialogs are recorded apart, so no dialog here means that no preview
    // opened.
    EXPECT_TRUE(messages.modals().isEmpty()) << "nothing printed";
}

TEST_F(ChargeQueryTest, ThePrescriptionDetailPrintsTheLoadedLines)
{
    ChargeRecord c = charge(QStringLiteral("202403050009"), 9);
    c.name = QStringLiteral("李四");
    InsertCharge(db, c);
    ChargeRecord bare = charge(QStringLiteral("202403050010"), 10);
    // This charge keeps its amounts and total, so the refusal at the end depends on the lines
    // alone.
    bare.lines.clear();
    InsertCharge(db, bare);
    open();

    // Before any query nothing happens and nothing shows.
    click("bsSkinButton3");
    // Unlike the reprint button, this one stays silent until a query has been run.
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.modals().isEmpty());

    ASSERT_EQ(listed().size(), 2);
    capturePreview();
    click("bsSkinButton3");
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printed.name, QStringLiteral("处方明细"));
    // The texts are joined into one string, so the check is that each expected text is printed,
    // not where it stands.
    const QString texts = printed.texts(0).join(u'|');
    for (const QString &expected : {QStringLiteral("收费号：202403050009"), QStringLiteral("姓名：李四"),
                                    QStringLiteral("阿莫西林胶囊"), QStringLiteral("板蓝根颗粒"), QStringLiteral("63.40")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.toStdString();

    // Once a list is loaded, a charge without lines gets the same message as in the reprint.
    charges().setRecNo(2);
    click("bsSkinButton3");
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("没有处方内容，不能打印!")});
}

TEST_F(ChargeQueryTest, TheKeysWalkTheWindowAndEnterLists)
{
    InsertCharge(db, charge(QStringLiteral("202403050011"), 1));
    open();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("处方查询"));
    // The focus can sit on an unnamed inner part of a control, such as the editor of a date field.
    // Climbing to the nearest named parent gives the control the walk is about.
    auto owner = [](QWidget *w) {
        while (w && w->objectName().isEmpty())
            w = w->parentWidget();
        return w ? w->objectName() : QString();
    };
    EXPECT_EQ(owner(QApplication::focusWidget()), QStringLiteral("bsSkinDateEdit1"));
    // Space and a letter at once change nothing.
    key(Qt::Key_Space);
    key(Qt::Key_A);
    EXPECT_EQ(control<DateEdit>("bsSkinDateEdit1")->value(), kDay);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.modals().isEmpty());

    // A date field takes Tab through its parts first.
    QStringList walk{owner(QApplication::focusWidget())};
    // Runs until the focus is back where it began. The size check lets the loop start while first
    // and last are still the same entry, and the limit of 60 ends it if the focus never returns.
    for (int i = 0; i < 60 && (walk.size() == 1 || walk.last() != walk.first()); ++i) {
        key(Qt::Key_Tab);
        const QString now = owner(QApplication::focusWidget());
        // Several Tabs inside one control count as one step.
        if (walk.last() != now)
            walk << now;
    }
    // The starting control was noted twice, at the start and on return. Dropping the first leaves
    // one full round that ends with it.
    walk.removeFirst();
    // The whole tab order, grids included: a control added or moved in the window has to be
    // entered here too.
    EXPECT_EQ(walk, (QStringList{"bsSkinDateEdit2", "bsSkinEdit3", "bsSkinComboBox1", "bsSkinComboBox2", "bsSkinEdit1",
                                 "bsSkinEdit2", "bsSkinDBComboBox1", "cmbhtdw", "bsSkinButton1", "bsSkinButton3",
                                 "bsSkinButton4", "RzDateTimeEdit1", "RzBitBtn1", "bsSkinDBGrid3", "bsSkinDBGrid2",
                                 "bsSkinDBGrid1", "bsSkinDateEdit1"}));

    // Enter in the name lists the charges; Enter on the reprint button prints.
    control("bsSkinEdit3")->setFocus();
    // Enter has to run the query by itself; no button has been clicked in this test so far.
    key(Qt::Key_Return);
    EXPECT_EQ(charges().recordCount(), 1);
    control("bsSkinButton4")->setFocus();
    // Set before the key press, because the preview opens while the key is being handled.
    capturePreview();
    key(Qt::Key_Return);
    // The setting is SFFPZJ.rmf and the charge has no contract unit, so the other template prints.
    EXPECT_EQ(printedKey(), QStringLiteral("SFFPZK"));
}

// The parameter is the ID of the FPXG row in ZD_CONFIG: 1 lets the date be changed, 0 locks the
// field.
TEST_F(ChargeQueryTest, TheInvoiceDateIsEditableOnlyWithItsParameter)
{
    for (int editable : {0, 1}) {
        db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=? WHERE BZ='FPXG'"), {editable});
        // A new window for each value, created after the update, because the fixture's own window
        // was built before the parameter changed.
        TFrm_cfcx w;
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(child<DateEdit>(w, QStringLiteral("RzDateTimeEdit1"))->isEnabled(), editable == 1);
        // The window leaves the value in a global as well, which has to agree with the field.
        EXPECT_EQ(InvoiceDateEditable, editable == 1);
        w.close();
    }
}

// Rights are counted from 0, so 2 is the third. The shared check is given the action's name, the
// class of the window to expect and its title.
TEST_F(ChargeQueryTest, TheQueryActionOpensTheWindowWithTheThirdRight)
{
    ExpectActionOpensWithItsRight(messages, "Actcfcx", 2, "TFrm_cfcx", QStringLiteral("处方查询"));
}

} // namespace
