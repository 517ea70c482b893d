// The charging window's save (F12), its invoice and closing, at the keyboard: the checks in their
// order, the deposit question and marks, the amounts per invoice item with the numbered invoice
// slots and percent marks, a charge on account, the template choice, a failed write that leaves
// nothing and saves once on the retry, an invoice that cannot print, the numbers given back on
// closing, and a charge after midnight.
#include "ChargingWindowFixture.h"
#include "ReportPreview.h"
#include "SharedProcedures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QTemporaryDir>

namespace {

// A control or a part of it (the edit of a combo box).
bool within(const QWidget *widget, const QWidget *control)
{
    // False for a null widget, so it can be given the focus widget even when nothing has the
    // focus. The ancestor test accepts an inner editor, which holds the focus in place of the
    // control itself.
    return widget && (widget == control || control->isAncestorOf(widget));
}

// Drives the window by keys and then reads the result from the database. A usual test calls
// open(), charge(), capturePreview() and save() in that order, then compares the rows as text. The
// header number has to be read before save(), because a successful save puts the next charge on
// screen.
class ChargeSaveTest : public ChargingWindowFixture
{
protected:
    void SetUp() override
    {
        ChargingWindowFixture::SetUp();
        // The tests switch this setting, so it is put to the same value here and in TearDown; each
        // test starts from a known template.
        InvoiceReport = QStringLiteral("SFFPGD.rmf");
        // H61 has four decimals so that rounding shows: one piece is charged 6.11 at the full
        // price, and 6.1111 * 0.9 = 5.49999 comes to 5.50. H55 and H61 share invoice item 03, T10
        // is in 01, and nothing here is in 02.
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, GG, DW, DJ, FYLB) VALUES "
                               "('T10', 'T10', '十元药', '10mg*10片', '盒', 10, '01'), "
                               "('H55', 'H55', '五元五草药', '100g', '包', 5.5, '03'), "
                               "('H61', 'H61', '六元一草药', '50g', '包', 6.1111, '03')"));
        // H61 gets no stock row on purpose: selling it makes the save insert one, which the failed
        // write test depends on.
        db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES ('T10', 50), ('H55', 20)"));
    }
    void TearDown() override
    {
        InvoiceReport = QStringLiteral("SFFPGD.rmf");
        ChargingWindowFixture::TearDown();
    }

    // The patient's header at the keyboard: the name, sex and age passed with Enter, the doctor by
    // code; then Enter in the discount box, and past the unit while the box is ticked, to the lines.
    void patient(const QString &name, const QString &doctor = QStringLiteral("1001"))
    {
        focusOn("bsSkinEdit1");
        type(name);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        type(doctor);
        key(Qt::Key_Return);
        // A failed ASSERT in a helper returns from the helper only. The test goes on with the
        // failure recorded, so the first failure reported is the one to look at.
        ASSERT_EQ(focus(), control("ckzk"));
        key(Qt::Key_Return);
        if (control<QCheckBox>("ckzk")->isChecked()) {
            ASSERT_EQ(focus(), control("dbhtdw"));
            key(Qt::Key_Return);
        }
        // The focus may sit in an editor inside the grid, so equality with the grid would be too
        // strict.
        ASSERT_TRUE(within(focus(), lines()));
    }
    // The payment typed over the box's text.
    void payment(const QString &text)
    {
        focusOn("bsSkinDBComboBox1");
        // Select all first, so that the typed text replaces the old one. An empty text needs
        // Backspace, since typing nothing would leave the selected text standing.
        key(Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            key(Qt::Key_Backspace);
        else
            type(text);
    }
    void save() { key(Qt::Key_F12); }
    // A whole charge: the patient, the lines (code and quantity), the payment, F3.
    void charge(const QString &name, std::initializer_list<std::pair<const char *, const char *>> lines,
                const QString &pay = QStringLiteral("现金"))
    {
        patient(name);
        for (const auto &[code, quantity] : lines)
            enterLine(QString::fromLatin1(code), QString::fromLatin1(quantity));
        // A fresh charge already stands at 现金, as the saved headers show, so only another payment
        // is typed.
        if (pay != QStringLiteral("现金"))
            payment(pay);
        // Comes last: a save without a compute, or after a line was changed since, is refused.
        compute();
    }
    // The next print preview: its pages are kept.
    void capturePreview()
    {
        // Emptied first, so that a preview that never opens leaves no pages and the isEmpty checks
        // fail, where the pages of an earlier print could pass by mistake.
        printed = PreparedReport();
        messages.onModal([this](QDialog &dialog) {
            // The cast gives null for a dialog of another kind; that one is accepted too but its
            // content is not kept. The pages are taken while the preview still exists.
            if (auto *preview = qobject_cast<ReportPreview *>(&dialog))
                printed = preview->previewWidget()->report();
            return int(QDialog::Accepted);
        });
    }
    QString printedText(const char *object) const
    {
        const auto items = printed.itemsOf(QString::fromLatin1(object));
        return items.empty() ? QStringLiteral("<none>") : items[0]->text;
    }
    // Counts since the last clearRecords(), so a test that checks for 0 or 1 after earlier prints
    // has to clear first.
    qsizetype previews() const { return modalsOf("ReportPreview"); }

    // Rows as text, in their order.
    QString rows(const char *select)
    {
        // The inner select has to name its column r. group_concat skips a NULL and joining a NULL
        // with || gives NULL, so a column that may be NULL needs COALESCE, or its whole row would
        // vanish from the text. No rows at all give an empty string.
        return db.scalar(QStringLiteral("SELECT group_concat(r, ' ') FROM (%1)").arg(QLatin1String(select))).toString();
    }
    // One row reads "202403050001:01=10.00/0": charge, invoice item, amount to two decimals,
    // state. The rowid order is the order of writing, so the order of the items is checked as
    // well.
    QString amounts() { return rows("SELECT SFID || ':' || FYLB || '=' || printf('%.2f', FY) || '/' || STATE AS r FROM MZ_FY ORDER BY rowid"); }
    QString headers()
    {
        // One row reads "202403050001:张三/现金/15.50/-/-/0", where the two dashes are a NULL deposit
        // mark and a NULL unit.
        return rows("SELECT SFID || ':' || XM || '/' || SFFS || '/' || printf('%.2f', FY) || '/' || COALESCE(FPH, '-') "
                    "|| '/' || COALESCE(HTDW, '-') || '/' || STATE AS r FROM MZ_SF ORDER BY rowid");
    }
    QString chargeLines()
    {
        return rows("SELECT SFID || ':' || BM || 'x' || printf('%.2f', ZL) || '@' || printf('%.2f', DJ) || '=' "
                    "|| printf('%.2f', FY) AS r FROM MZ_CF ORDER BY rowid");
    }
    // %g drops the trailing zeros, so 18.0 reads "H55=18". A goods without a stock row is missing
    // from the text, which tells it apart from one with a quantity of 0.
    QString stock() { return rows("SELECT GOODSID || '=' || printf('%g', QTY) AS r FROM STOREQTY WHERE GOODSID IN ('T10','H55','H61') ORDER BY GOODSID"); }
    // A snapshot of the four tables a save writes to. Equal text before and after shows that a
    // refused or failed save left no row and moved no stock. The number counters are not part of
    // it.
    QString everything() { return headers() + " | " + chargeLines() + " | " + amounts() + " | " + stock(); }
    // An earlier deposit with its header only, no lines and no amounts. Its mark is '0', an open
    // deposit, unless state 2 voids it.
    void deposit(const char *sfid, const char *name, double amount, int state = 0)
    {
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, SFFS, FY, SSFY, FPH, STATE) VALUES (?, 9, ?, '押金', ?, ?, '0', ?)"),
                {QString::fromLatin1(sfid), QString::fromUtf8(name), amount, amount, state});
    }
    // '-' is no mark, '0' an open deposit, and '1' either a deposit that was closed or the charge
    // that closed it.
    QString mark(const QString &sfid)
    {
        return db.scalar(QStringLiteral("SELECT COALESCE(FPH, '-') FROM MZ_SF WHERE SFID=?"), {sfid}).toString();
    }

    PreparedReport printed;
};

// The order is shown by charges that break several rules at once: the second case lacks both name
// and payment but is told of the name, the third lacks payment and doctor but is told of the
// payment, the fourth lacks the doctor and the compute but is told of the doctor.
TEST_F(ChargeSaveTest, TheChecksRunInTheirOrderAndWriteNothing)
{
    open();
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        const char *message;
        const char *focused; // null: the focus is not moved
        bool lines;          // it leaves lines, which closing asks about
    };
    const Case cases[] = {
        {"nothing entered", [] {}, "姓名不能为空!", "bsSkinEdit1", false},
        {"a blank name, no payment", [&] {
             focusOn("bsSkinEdit1");
             // Blanks alone count as no name.
             type(QStringLiteral("  "));
             payment(QString());
         }, "姓名不能为空!", "bsSkinEdit1", false},
        {"a name, no payment, no doctor", [&] {
             focusOn("bsSkinEdit1");
             type(QStringLiteral("张三"));
             // A single blank counts as no payment, just as the emptied box does in the case
             // before.
             payment(QStringLiteral(" "));
         }, "收费方式不能为空!", "bsSkinDBComboBox1", false},
        {"a name and payment, no doctor, not computed", [&] {
             focusOn("bsSkinEdit1");
             type(QStringLiteral("张三"));
             key(Qt::Key_Return);
             // Goes to the lines without passing the doctor box, which patient() would fill.
             toTheLines();
             enterLine(QStringLiteral("T10"));
         }, "医生不能为空!", "bsSkinDBLookupComboBox1", true},
        {"everything but the compute", [&] { patient(QStringLiteral("张三")); enterLine(QStringLiteral("T10")); },
         "先进行计算费用!", nullptr, true},
        {"computed, then a line changed", [&] {
             patient(QStringLiteral("张三"));
             enterLine(QStringLiteral("T10"));
             compute();
             toTheLines();
             lineRows().first();
             // Overwrites one cell of the first line after the compute, so the computed amounts no
             // longer belong to the lines and the save has to ask for a new compute.
             lines()->setSelectedIndex(5);
             type(QStringLiteral("3"));
             key(Qt::Key_Return);
         }, "先进行计算费用!", nullptr, true},
    };
    // Taken once for all the cases: none of them may write, so it holds to the end.
    const QString before = everything();
    // Carries over from the case before, because its window is closed at the top of the next
    // round. The Yes is prepared only when lines were left, as closing asks nothing otherwise and
    // the answer would be left over.
    bool linesLeft = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh charge for each case.
        if (linesLeft)
            messages.answer(Dialogs::Answer::Yes);
        window.close();
        messages.clearRecords();
        open();
        linesLeft = c.lines;
        c.prepare();
        // Read after the preparation and directly before the save, so that only a move made by the
        // save counts.
        QWidget *focusBefore = focus();
        messages.clearRecords();
        save();
        // Exactly one message: the save stops at the first check that fails.
        ASSERT_EQ(messages.messageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Information);
        if (c.focused)
            EXPECT_TRUE(within(focus(), control(c.focused))) << c.focused;
        else
            EXPECT_EQ(focus(), focusBefore);
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(previews(), 0);
    }
}

// Prints the same two amounts through two templates, one with a fixed place for each item code and
// one with numbered slots that are filled from the top.
TEST_F(ChargeSaveTest, TheAmountsOfTheItemsWithAnAmountAndTheInvoicesNumberedSlots)
{
    open();
    // Items 01 = 10.00, 02 = 0, 03 = 5.50.
    charge(QStringLiteral("张三"), {{"T10", "1"}, {"H55", "1"}});
    const QString number = headerText(u"SFID");
    for (const char *key : {"SFFPGD.rmf", "SFFPZJ.rmf"}) {
        SCOPED_TRACE(key);
        InvoiceReport = QString::fromLatin1(key);
        if (InvoiceReport == u"SFFPZJ.rmf") {
            // The same charge again, to print it from the other template.
            charge(QStringLiteral("李四"), {{"T10", "1"}, {"H55", "1"}});
        }
        capturePreview();
        // Drops what entering and computing may have sent, so that only the save is judged.
        display.sent.clear();
        save();
        EXPECT_TRUE(display.sent.isEmpty()) << "the save tells the display nothing";
        expectNoBoxes();
        ASSERT_FALSE(printed.isEmpty());
        if (InvoiceReport == u"SFFPGD.rmf") {
            EXPECT_EQ(printedText("Amount01"), QStringLiteral("10.00"));
            EXPECT_EQ(printedText("Amount02"), QString()) << "an item without an amount";
            EXPECT_EQ(printedText("Amount03"), QStringLiteral("5.50"));
        } else {
            // The box is clear: "SFFPZJ.rmf" prints as "SFFPZK.rmf", without the list prices.
            EXPECT_EQ(printedText("CFGG"), QStringLiteral("<none>"));
            // The slots take only items with an amount: 02 has none, so 03 moves up to FY2 and the
            // rest stay blank. Counting a Chinese character as two columns, both texts are 16
            // wide: 6 + 5 blanks + 5, and 8 + 4 blanks + 4.
            EXPECT_EQ(printedText("FY1"), QStringLiteral("西药费     10.00"));
            EXPECT_EQ(printedText("FY2"), QStringLiteral("中草药费    5.50"));
            EXPECT_EQ(printedText("FY3"), QString());
            EXPECT_EQ(printedText("FY9"), QString());
        }
        EXPECT_EQ(printedText("Total"), QStringLiteral("￥15.50"));
        EXPECT_EQ(printedText("InCapitals"), QStringLiteral("人民币：") + AmountInCapitals(Money::fromFen(1550)));
        // The four slots are the digits of 15.50 from tens to fen: 1, 5, 5, 0. The zero is written
        // out as 零分.
        EXPECT_EQ(printedText("Slot_SHI") + printedText("Slot_YUAN") + printedText("Slot_JUE") + printedText("Slot_FEN"),
                  QStringLiteral("壹拾伍元伍角零分"));
        EXPECT_EQ(printedText("CFNRList"), QStringLiteral("十元药10mg*10片\r\n五元五草药100g\r\n"));
        EXPECT_EQ(printedText("CFSLList"), QStringLiteral("1盒\r\n1包\r\n"));
        // Prices are filled with blanks on the left and amounts on the right, each to 8
        // characters. Every line ends with a line break, the last one included.
        EXPECT_EQ(printedText("CFDJList"), QStringLiteral("   10.00\r\n    5.50\r\n"));
        EXPECT_EQ(printedText("CFSFList"), QStringLiteral("10.00   \r\n5.50    \r\n"));
        EXPECT_EQ(printedText("Cashier"), QStringLiteral("收款员：2001"));
    }
    // Two rows a charge, in code order, 02 not among them.
    const QString second = QStringLiteral("202403050002");
    // Both charges have the same amounts, so a row written twice or put under the wrong number
    // would show here.
    EXPECT_EQ(amounts(), QStringLiteral("%1:01=10.00/0 %1:03=5.50/0 %2:01=10.00/0 %2:03=5.50/0").arg(number, second));
    EXPECT_EQ(headers(), QStringLiteral("%1:张三/现金/15.50/-/-/0 %2:李四/现金/15.50/-/-/0").arg(number, second));
    EXPECT_EQ(chargeLines(), QStringLiteral("%1:T10x1.00@10.00=10.00 %1:H55x1.00@5.50=5.50 "
                                            "%2:T10x1.00@10.00=10.00 %2:H55x1.00@5.50=5.50").arg(number, second));
    // The stock took both charges' lines.
    EXPECT_EQ(stock(), QStringLiteral("H55=18 T10=48"));
    // The printed invoice had the saved charge's numbers.
    EXPECT_EQ(printedText("ChargeNo"), QStringLiteral("收费号：") + second);
    // The prescription number runs on a counter of its own, without the date: the second charge
    // has 2.
    EXPECT_EQ(printedText("PrescriptionNo"), QStringLiteral("处方号：2"));
    // A fresh charge is on screen with the next numbers.
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050003"));
    EXPECT_EQ(headerText(u"XM"), QString());
    EXPECT_EQ(lineRows().recordCount(), 0);
    EXPECT_EQ(focus(), control("bsSkinEdit1"));
}

// A percent of 90 on item 03 only, so one invoice shows a full and a reduced item side by side.
TEST_F(ChargeSaveTest, TheTickedDiscountMarksEachAmountWithItsPercent)
{
    db.exec(QStringLiteral("UPDATE ZD_FYLB SET STATE=90 WHERE BM='03'"));
    InvoiceReport = QStringLiteral("SFFPZJ.rmf");
    open();
    // Ticked before patient(), which looks at the box to know whether Enter stops at the unit.
    control<QCheckBox>("ckzk")->setChecked(true);
    patient(QStringLiteral("王五"));
    enterLine(QStringLiteral("T10"));
    // 6.1111 at 90 percent is 5.50.
    enterLine(QStringLiteral("H61"));
    compute();
    capturePreview();
    save();
    expectNoBoxes();
    ASSERT_FALSE(printed.isEmpty());
    EXPECT_EQ(printedText("DiscountNote"), QStringLiteral("注：金额后括号内为折扣比例")) << "SFFPZJ with the box ticked";
    // The percent is printed even where nothing is taken off: T10 is in item 01, which stays at
    // 100.
    EXPECT_EQ(printedText("FY1"), QStringLiteral("西药费     10.00(100%)"));
    EXPECT_EQ(printedText("FY2"), QStringLiteral("中草药费    5.50(90%)"));
    EXPECT_EQ(printedText("FY3"), QString());
    // The list prices, 6.1111 shown as 6.11, stand beside the charged price of 5.50 in CFDJList.
    EXPECT_EQ(printedText("CFGG"), QStringLiteral("10.00   \r\n6.11    \r\n"));
    EXPECT_EQ(printedText("CFJEList"), QStringLiteral("10.00   \r\n6.11    \r\n"));
    EXPECT_EQ(printedText("CFDJList"), QStringLiteral("   10.00\r\n    5.50\r\n"));
    // The saved amount is the reduced one; the percent appears on the invoice but not in these
    // rows.
    EXPECT_EQ(amounts(), QStringLiteral("202403050001:01=10.00/0 202403050001:03=5.50/0"));

    // The invoice item's own variable, on the template that prints the items by code.
    InvoiceReport = QStringLiteral("SFFPGD.rmf");
    patient(QStringLiteral("王五"));
    ASSERT_TRUE(control<QCheckBox>("ckzk")->isChecked()) << "the box stays as it was";
    enterLine(QStringLiteral("H61"));
    compute();
    capturePreview();
    save();
    EXPECT_EQ(printedText("Amount03"), QStringLiteral("5.50(90%)"));
    EXPECT_EQ(printedText("Amount01"), QString());
}

TEST_F(ChargeSaveTest, TheTemplateByTheSettingAndTheDiscountBoxAndNoInvoiceOnAccount)
{
    // A clinic's own invoice, told apart by its one text.
    db.exec(QStringLiteral("INSERT INTO ZDBB (BBFile, BBName, BBNR, STATE, XH) VALUES ('OWN.rmf', '本院发票', ?, 1, 1)"),
            {QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<brelvin-report version=\"1\" name=\"本院发票\">"
                               "<page width=\"210\" height=\"100\" orientation=\"portrait\" paper=\"256\"/>"
                               "<band type=\"title\" height=\"20\"><text name=\"Own\" x=\"0\" y=\"0\" width=\"100\" height=\"8\">"
                               "[\"_XM\"]</text></band></brelvin-report>")});
    open();
    struct Case
    {
        const char *setting;
        bool ticked;
        const char *printed; // told by what only that template holds
    };
    // Only the setting SFFPZJ.rmf looks at the box: clear, it prints SFFPZK. Each other setting
    // prints its own template whether the box is ticked or not.
    const Case cases[] = {
        {"SFFPZJ.rmf", false, "SFFPZK"}, {"SFFPZJ.rmf", true, "SFFPZJ"}, {"SFFPGD.rmf", false, "SFFPGD"},
        {"SFFPGD.rmf", true, "SFFPGD"},  {"OWN.rmf", false, "OWN"},      {"SFFPZK.rmf", true, "SFFPZK"},
    };
    // The order matters: the last step only tells the two remaining templates apart by the
    // discount note, so any other pages, even none, would be read as SFFPZK. The caller checks
    // first that something was printed.
    auto printedKey = [this] {
        if (!printed.itemsOf(QStringLiteral("Own")).empty())
            return QStringLiteral("OWN");
        if (!printed.itemsOf(QStringLiteral("Amount01")).empty())
            return QStringLiteral("SFFPGD");
        return printed.itemsOf(QStringLiteral("DiscountNote")).empty() ? QStringLiteral("SFFPZK") : QStringLiteral("SFFPZJ");
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.ticked ? " ticked" : " clear"));
        InvoiceReport = QString::fromLatin1(c.setting);
        control<QCheckBox>("ckzk")->setChecked(c.ticked);
        charge(QStringLiteral("赵六"), {{"T10", "1"}});
        capturePreview();
        save();
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printedKey(), QString::fromLatin1(c.printed));
        if (printedKey() == u"OWN") {
            EXPECT_EQ(printedText("Own"), QStringLiteral("赵六"));
        }
    }

    // On account: saved, and no invoice.
    InvoiceReport = QStringLiteral("SFFPGD.rmf");
    // The six invoices above were counted, so the count has to start again before 0 can be
    // expected.
    messages.clearRecords();
    charge(QStringLiteral("钱七"), {{"T10", "1"}}, QStringLiteral("记帐"));
    const QString number = headerText(u"SFID");
    save();
    expectNoBoxes();
    EXPECT_EQ(previews(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SFFS FROM MZ_SF WHERE SFID=?"), {number}).toString(), QStringLiteral("记帐"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_FY WHERE SFID=?"), {number}).toInt(), 1);
}

TEST_F(ChargeSaveTest, DepositMarksOverThreeChargesOfOneName)
{
    // A voided deposit of the same name is no open deposit and stays as it was.
    deposit("V1", "张三", 40, 2);
    open();

    // The deposit: marked open; with the discount box clear it belongs to no contract unit.
    patient(QStringLiteral("张三"));
    EXPECT_TRUE(control("YJPanel")->isHidden());
    // Written straight to the header's data, because with the box clear Enter passes the unit by
    // and the keyboard would not fill it.
    header().edit();
    header().fieldByName(u"HTDW").setString(QStringLiteral("县第一中学"));
    header().post();
    enterLine(QStringLiteral("T10"), QStringLiteral("10"));
    payment(QStringLiteral("押金"));
    compute();
    const QString first = headerText(u"SFID");
    save();
    expectNoBoxes();
    EXPECT_EQ(mark(first), QStringLiteral("0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COALESCE(HTDW, '-') FROM MZ_SF WHERE SFID=?"), {first}).toString(),
              QStringLiteral("-"));

    // The next cash charge of the name shows the deposit, closes it and is marked with it.
    patient(QStringLiteral("张三"));
    ASSERT_FALSE(control("YJPanel")->isHidden());
    // 10 pieces at 10.00. The voided 40 is not added, or this would read 140.00.
    EXPECT_EQ(control<QLineEdit>("RzEdit1")->text(), QStringLiteral("100.00"));
    enterLine(QStringLiteral("H55"), QStringLiteral("2"));
    compute();
    const QString second = headerText(u"SFID");
    save();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("病人用押金结算，请注意收回押金发票")});
    EXPECT_EQ(mark(first), QStringLiteral("1"));
    EXPECT_EQ(mark(second), QStringLiteral("1"));
    // Its mark is the same '0' as an open deposit's, so the closing has to go by the state as well
    // as by the name.
    EXPECT_EQ(mark(QStringLiteral("V1")), QStringLiteral("0"));

    // A third charge of the name: no deposit panel, no mark.
    messages.clearRecords();
    patient(QStringLiteral("张三"));
    // The closed deposit is used up: it is neither shown nor settled a second time.
    EXPECT_TRUE(control("YJPanel")->isHidden());
    enterLine(QStringLiteral("T10"));
    compute();
    const QString third = headerText(u"SFID");
    save();
    expectNoBoxes();
    EXPECT_EQ(mark(third), QStringLiteral("-"));
    EXPECT_EQ(mark(first), QStringLiteral("1"));
}

TEST_F(ChargeSaveTest, NoToAFurtherDepositWritesNothingAndTheQuestionComesAgain)
{
    deposit("D1", "张三", 50);
    open();
    charge(QStringLiteral("张三"), {{"T10", "3"}}, QStringLiteral("押金"));
    ASSERT_FALSE(control("YJPanel")->isHidden());
    const QString before = everything();
    // The question comes because D1 is still open under this name and the new charge is a deposit
    // too.
    messages.answer(Dialogs::Answer::No);
    save();
    ASSERT_EQ(messages.questions().size(), 1);
    EXPECT_EQ(messages.questions()[0].text, QStringLiteral("确认还收取病人的押金?"));
    EXPECT_EQ(messages.questions()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(messages.questions()[0].buttons, Dialogs::Buttons::OkNo);
    // The cashier is taken back to the payment, where the choice can be changed.
    EXPECT_TRUE(within(focus(), control("bsSkinDBComboBox1")));
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(previews(), 0);

    // Asked again; OK saves a further open deposit, and the earlier one stays open.
    const QString number = headerText(u"SFID");
    messages.answer(Dialogs::Answer::Ok);
    save();
    // Two in all, as the records were not cleared between the saves: the No is not remembered.
    EXPECT_EQ(messages.questions().size(), 2);
    EXPECT_EQ(mark(number), QStringLiteral("0"));
    // A further deposit does not settle the earlier one; only a charge with another payment, like
    // the cash in the test above, closes it.
    EXPECT_EQ(mark(QStringLiteral("D1")), QStringLiteral("0"));
    EXPECT_EQ(previews(), 1);
}

// Each case makes the database refuse one kind of write. Whatever the save wrote before that point
// has to be undone, whichever table refuses, and the retry must not repeat rows from the first
// attempt.
TEST_F(ChargeSaveTest, AFailedWriteLeavesNothingAndTheRetryWritesEachRowOnce)
{
    struct Case
    {
        const char *what;
        const char *trigger;
    };
    const Case cases[] = {
        {"the lines", "BEFORE INSERT ON MZ_CF"},
        {"the amounts", "BEFORE INSERT ON MZ_FY"},
        {"the deposit closing", "BEFORE UPDATE ON MZ_SF"},
        {"the header", "BEFORE INSERT ON MZ_SF"},
        {"the stock", "BEFORE UPDATE ON STOREQTY"},
        {"a new stock row", "BEFORE INSERT ON STOREQTY"},
    };
    deposit("D1", "张三", 50);
    open();
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The retry of the round before closed D1, so it is opened again, and the H61 row that
        // retry added is removed. Without this the later rounds would close no deposit and insert
        // no stock row, and their triggers would not fire.
        db.exec(QStringLiteral("UPDATE MZ_SF SET FPH='0' WHERE SFID='D1'"));
        db.exec(QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID='H61'"));
        // A cash charge that closes the deposit, with a goods that has no stock row yet.
        charge(QStringLiteral("张三"), {{"T10", "2"}, {"H61", "1"}});
        const QString number = headerText(u"SFID");
        const QString before = everything();
        // Created only now, after the set-up and the snapshot: a trigger on updates of MZ_SF would
        // refuse the reopening of D1 as well.
        db.exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, '写入被拒绝'); END").arg(QLatin1String(c.trigger)));
        // Cleared after the entry, so that only what the save itself shows is counted.
        messages.clearRecords();
        save();
        ASSERT_EQ(messages.messages().size(), 1) << messages.messageTexts().join(u'\n').toStdString();
        EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Warning);
        EXPECT_TRUE(messages.messages()[0].text.startsWith(QStringLiteral("数据有误不能正确保存，请检查！ ")));
        EXPECT_TRUE(messages.messages()[0].text.contains(QStringLiteral("写入被拒绝"))) << messages.messages()[0].text.toStdString();
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(mark(QStringLiteral("D1")), QStringLiteral("0"));
        EXPECT_EQ(previews(), 0);
        // The charge stays on screen, unsaved.
        EXPECT_EQ(headerText(u"SFID"), number);
        EXPECT_EQ(headerText(u"XM"), QStringLiteral("张三"));
        EXPECT_EQ(lineRows().recordCount(), 2);

        db.exec(QStringLiteral("DROP TRIGGER refuse"));
        messages.clearRecords();
        save();
        expectNoBoxes();
        EXPECT_EQ(previews(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_SF WHERE SFID=?"), {number}).toInt(), 1);
        // Here the amounts are joined without printf, so 20 reads "20.0". H61 is 6.1111 rounded to
        // 6.11, as no discount applies.
        EXPECT_EQ(rows(qPrintable(QStringLiteral("SELECT FYLB || '=' || FY AS r FROM MZ_FY WHERE SFID='%1' ORDER BY rowid").arg(number))),
                  QStringLiteral("01=20.0 03=6.11"));
        EXPECT_EQ(rows(qPrintable(QStringLiteral("SELECT BM AS r FROM MZ_CF WHERE SFID='%1' ORDER BY rowid").arg(number))),
                  QStringLiteral("T10 H61"));
        EXPECT_EQ(mark(number), QStringLiteral("1"));
        EXPECT_EQ(mark(QStringLiteral("D1")), QStringLiteral("1"));
        ++round;
        // Only the retry takes stock: after the first round T10 is 50 - 2 = 48. H61 starts without
        // a row in every round and so ends at -1, which also shows that stock may go below zero.
        EXPECT_EQ(stock(), QStringLiteral("H55=20 H61=-1 T10=%1").arg(50 - 2 * round));
    }
}

// The first attempt would have marked the charge '0' as an open deposit. The mark has to be worked
// out again at each save, or the retry in cash would keep it.
TEST_F(ChargeSaveTest, ARetryUnderAnotherPaymentTakesItsOwnMark)
{
    open();
    charge(QStringLiteral("张三"), {{"T10", "1"}}, QStringLiteral("押金"));
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MZ_CF BEGIN SELECT RAISE(ABORT, '写入被拒绝'); END"));
    save();
    ASSERT_EQ(messages.messages().size(), 1);
    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    const QString number = headerText(u"SFID");
    // The cashier takes cash after all: no deposit.
    payment(QStringLiteral("现金"));
    save();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SFFS || '/' || COALESCE(FPH, '-') FROM MZ_SF WHERE SFID=?"), {number}).toString(),
              QStringLiteral("现金/-"));
}

TEST_F(ChargeSaveTest, AnInvoiceThatCannotPrintIsToldAndTheNextChargeStillOpens)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A plain file, so that a folder beneath it cannot be created.
    const QString notAFolder = folder.filePath(QStringLiteral("file"));
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        bool errorBox; // the application's error box, else the report's own message
    };
    const Case cases[] = {
        {"an unreadable template", [&] { db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=X'3C6E6F3E' WHERE BBFile='SFFPGD.rmf'")); },
         false},
        {"a print folder that cannot be made", [&] {
             // The case before spoiled this template, so a readable one is copied in; otherwise
             // the print would fail on the template and never reach the folder.
             db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=(SELECT BBNR FROM ZDBB WHERE BBFile='SFFPZK.rmf'), STATE=2 "
                                    "WHERE BBFile='SFFPGD.rmf'"));
             qputenv("BRELVIN_PRINT_DIR", QFile::encodeName(notAFolder + QStringLiteral("/invoices")));
         }, true},
    };
    open();
    // Already counts the charge on screen, since opening the window takes its number.
    const qlonglong charges = counter("SFID");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        charge(QStringLiteral("张三"), {{"T10", "1"}});
        const QString number = headerText(u"SFID");
        messages.clearRecords();
        save();
        // Unset before the checks: a failed ASSERT leaves the test at once, and the variable would
        // stay set for later tests in the process.
        qunsetenv("BRELVIN_PRINT_DIR");
        if (c.errorBox) {
            ASSERT_EQ(messages.errorBoxes().size(), 1);
            EXPECT_TRUE(messages.errorBoxes()[0].contains(QStringLiteral("无法创建打印目录")));
        } else {
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Error);
        }
        // Saved with its stock, and the next charge is on screen.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_SF WHERE SFID=?"), {number}).toInt(), 1);
        EXPECT_NE(headerText(u"SFID"), number);
        EXPECT_EQ(headerText(u"XM"), QString());
    }
    // Two charges with one T10 each. A failed print comes after the save and undoes none of it.
    EXPECT_EQ(stock(), QStringLiteral("H55=20 T10=48"));
    // Closing gives back the fresh charge's numbers only: the saved ones stay used.
    EXPECT_EQ(counter("SFID"), charges + 2);
    window.close();
    EXPECT_EQ(counter("SFID"), charges + 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT max(SFID) FROM MZ_SF")).toString(), QStringLiteral("202403050002"));
}

TEST_F(ChargeSaveTest, ClosingAsksAboutAnUnwrittenLineAndGivesBackOnlyAnUnsavedChargesNumbers)
{
    // Opened and closed: the numbers of the charge on screen go back; no question.
    open();
    // The numbers are taken when the charge opens, not when it is saved, which is why closing has
    // to return them.
    EXPECT_EQ(counter("CFID"), 1);
    EXPECT_EQ(counter("SFID"), 1);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(counter("CFID"), 0);
    EXPECT_EQ(counter("SFID"), 0);
    EXPECT_EQ(display.sent, QStringList{QStringLiteral("EXIT")});
    EXPECT_TRUE(messages.questions().isEmpty());

    // An untouched new line is no line; a line entered is asked about.
    display.sent.clear();
    open();
    toTheLines();
    ASSERT_EQ(lineRows().state(), DataSetState::Insert);
    enterLine(QStringLiteral("T10"));
    messages.answer(Dialogs::Answer::No);
    lineRows().first();
    control<QPushButton>("RzBitBtn1")->click();
    // Lets whatever the click has posted run before the question is checked.
    QApplication::processEvents();
    ASSERT_EQ(messages.questions().size(), 1);
    EXPECT_EQ(messages.questions()[0].text, QStringLiteral("确定退出吗？"));
    EXPECT_EQ(messages.questions()[0].icon, Dialogs::Icon::Information);
    EXPECT_EQ(messages.questions()[0].buttons, Dialogs::Buttons::YesNo);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(counter("SFID"), 1) << "nothing given back on No";
    EXPECT_TRUE(display.sent.isEmpty());
    messages.answer(Dialogs::Answer::Yes);
    // This time the window is closed directly and not by its button; both ways lead to the same
    // numbers handling and the same EXIT for the display.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(counter("SFID"), 0);
    EXPECT_EQ(counter("CFID"), 0);
    EXPECT_EQ(display.sent, QStringList{QStringLiteral("EXIT")});

    // After a save only the fresh charge's numbers go back, and no line of it is asked about.
    messages.clearRecords();
    open();
    charge(QStringLiteral("张三"), {{"T10", "1"}});
    save();
    // One number for the saved charge and one for the fresh charge that the save opened.
    EXPECT_EQ(counter("SFID"), 2);
    EXPECT_EQ(counter("CFID"), 2);
    window.close();
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_EQ(counter("SFID"), 1);
    EXPECT_EQ(counter("CFID"), 1);
    // The saved charge has the first numbers again, because both earlier openings gave theirs
    // back.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SFID || '/' || CFID FROM MZ_SF")).toString(), QStringLiteral("202403050001/1"));
}

TEST_F(ChargeSaveTest, AChargeAfterMidnightKeepsTheOpeningDaysInvoiceDateAndTakesTheNewDaysNumber)
{
    QDateTime now(QDate(2024, 3, 5), QTime(23, 50, 0));
    // The clock reads the variable at each call, so assigning to now moves the time while the
    // window stays open.
    SetChargeClock([&now] { return now; });
    open();
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403050001"));
    now = QDateTime(QDate(2024, 3, 6), QTime(0, 10, 0));
    // Opened before midnight, saved after it.
    charge(QStringLiteral("张三"), {{"T10", "1"}});
    capturePreview();
    save();
    EXPECT_EQ(printedText("Date"), QStringLiteral("日期：2024年03月05日"));
    // The number was taken at 23:50, so it keeps the old day although the save came at 00:10.
    EXPECT_EQ(printedText("ChargeNo"), QStringLiteral("收费号：202403050001"));
    // Opened after midnight by the save: the new day's number, the window's invoice date.
    EXPECT_EQ(headerText(u"SFID"), QStringLiteral("202403060001"));
    charge(QStringLiteral("李四"), {{"T10", "1"}});
    capturePreview();
    save();
    EXPECT_EQ(printedText("Date"), QStringLiteral("日期：2024年03月05日"));
    EXPECT_EQ(printedText("ChargeNo"), QStringLiteral("收费号：202403060001"));
    // The saved time is the moment the charge was opened: the first row has 23:50 although it was
    // written after midnight. The count starts again at 0001 with the new day.
    EXPECT_EQ(rows("SELECT SFID || '@' || RQ AS r FROM MZ_SF ORDER BY rowid"),
              QStringLiteral("202403050001@2024-03-05 23:50:00 202403060001@2024-03-06 00:10:00"));
}

} // namespace
