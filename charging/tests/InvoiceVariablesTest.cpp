// The invoice's report variables as a table, without a window: the fixed names, the items by code
// and by number, the line lists, the percent marks of the charge and their absence in the
// reprint, the template choice; then the three invoice templates prepared with these answers.
#include "InvoiceVariables.h"

#include "Report.h"
#include "ReportPrinter.h"
#include "SharedProcedures.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Wraps the name in literal double quotes, because they are part of the name InvoiceVariable
// matches: "_XM" is answered with its quotes and left unanswered without them.
QString q(const char *name) { return QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)); }
Money yuan(double v) { return Money::fromDouble(v); }

// Items 01 = 10.00, 02 = 0, 03 = 5.50 (at 90 percent), two lines.
InvoiceContents sample()
{
    InvoiceContents in;
    in.invoiceDate = QDate(2024, 3, 5);
    in.cashier = QStringLiteral("2001");
    in.chargeNumber = QStringLiteral("202403050012");
    in.prescriptionNumber = QStringLiteral("37");
    in.name = QStringLiteral("欧阳明月");
    in.payment = QStringLiteral("现金");
    in.contractUnit = QStringLiteral("民政局");
    in.total = yuan(1234.5);
    // The split leaves its result in the shared AmountDigits, so the copy has to come straight
    // after it. Without this pair the digit names such as _WAN and _JUE would have nothing of this
    // total to show.
    SplitAmountDigits(in.total);
    in.digits = AmountDigits;
    // Item 02 has no amount on purpose: it separates the lookup by code, where it answers empty,
    // from the numbering, which passes over it.
    in.items = {
        {QStringLiteral("01"), QStringLiteral("西药费"), yuan(10), 100},
        {QStringLiteral("02"), QStringLiteral("中成药费"), Money(), 80},
        {QStringLiteral("03"), QStringLiteral("Herbs-Long"), yuan(5.5), 90},
    };
    // After name, packing and unit come price charged, list price, quantity, list amount and line
    // amount. The second line gives them different values (1.25 * -0.04 = -0.05, but 1 * -0.04 =
    // -0.04), so a list reading the wrong column shows up. It also covers an empty unit and a
    // negative quantity.
    in.lines = {
        {QStringLiteral("阿莫西林"), QStringLiteral("0.25g*24"), QStringLiteral("盒"), yuan(3.5), yuan(3.5), yuan(2.5),
         yuan(8.75), yuan(8.75)},
        {QStringLiteral("其他费"), QString(), QString(), yuan(1), yuan(1.25), yuan(-0.04), yuan(-0.05), yuan(-0.04)},
    };
    return in;
}

struct Case
{
    const char *what;
    QString name;
    std::optional<QString> expected; // no value: left unanswered
};

// Runs a table of names against one invoice. The trace names the failing case, since every failure
// comes from the same lines here.
void check(const InvoiceContents &in, const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QString> got = InvoiceVariable(in, c.name);
        // An empty answer and no answer are different results, so presence is compared before the
        // text. A mismatch leaves this function and skips the rest of the table, but the calling
        // test goes on.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name.toStdString();
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name.toStdString();
        }
    }
}

TEST(InvoiceVariables, FixedNamesFormatsAndExactMatching)
{
    const InvoiceContents in = sample();
    check(in, {
        {"year", q("_Y"), QStringLiteral("2024")},
        {"month with its zero", q("_M"), QStringLiteral("03")},
        {"day with its zero", q("_D"), QStringLiteral("05")},
        {"cashier", q("_SFY"), QStringLiteral("2001")},
        {"charge number", q("_XH"), QStringLiteral("202403050012")},
        {"prescription number", q("_XLH"), QStringLiteral("37")},
        {"name", q("_XM"), QStringLiteral("欧阳明月")},
        {"payment", q("_JSFS"), QStringLiteral("现金")},
        {"ten thousands (slot 3)", q("_WAN"), QStringLiteral("零")},
        {"thousands", q("_QIAN"), QStringLiteral("壹")},
        {"hundreds", q("_BAI"), QStringLiteral("贰")},
        {"tens", q("_SHI"), QStringLiteral("叁")},
        {"units", q("_YUAN"), QStringLiteral("肆")},
        {"tenths (slot 9)", q("_JUE"), QStringLiteral("伍")},
        {"hundredths", q("_FEN"), QStringLiteral("零")},
        {"total with separators", q("_XX"), QStringLiteral("1,234.50")},
        {"total in capitals", q("_DX"), QStringLiteral("零亿零仟零佰零拾零万壹仟贰佰叁拾肆元零伍角")},
        {"contract unit", q("HTDW"), QStringLiteral("民政局")},
        {"case counts", q("_xm"), std::nullopt},
        {"the quotes belong to the name", QStringLiteral("_XM"), std::nullopt},
        {"a name of no invoice", q("RQ"), std::nullopt},
        {"no number above the items", q("FY4"), std::nullopt},
    });
    // A year below 1000 is filled up to four digits, 987 giving 0987. An invalid date still gets
    // an answer, an empty one.
    InvoiceContents early = in;
    early.invoiceDate = QDate(987, 11, 20);
    check(early, {{"a year of four digits", q("_Y"), QStringLiteral("0987")}, {"two-digit month", q("_M"), QStringLiteral("11")}});
    InvoiceContents undated = in;
    undated.invoiceDate = QDate();
    check(undated, {{"no date: no year", q("_Y"), QString()}, {"no date: no day", q("_D"), QString()}});
}

// By code the answer is the amount alone; by number it is name and amount, counting only items
// that have an amount. So item 03 becomes FY2, and FY3 is answered empty, while FY4 in the test
// above gets no answer at all. The name is filled to 8 bytes, at two bytes per Chinese character,
// and the amount is right-aligned in 8: two blanks plus three stand before 10.00.
TEST(InvoiceVariables, ItemsByCodeAndByNumberWithTheirMarks)
{
    InvoiceContents in = sample();
    // "西药费" takes 6 bytes: two blanks; "Herbs-Long" 10 bytes: none.
    check(in, {
        {"item with an amount", q("01"), QStringLiteral("10.00")},
        {"item without an amount", q("02"), QString()},
        {"item 03", q("03"), QStringLiteral("5.50")},
        {"first numbered: item 01", q("FY1"), QStringLiteral("西药费     10.00")},
        {"second numbered: item 03", q("FY2"), QStringLiteral("Herbs-Long    5.50")},
        {"third numbered: empty", q("FY3"), QString()},
    });

    // The mark follows the amount and does not count in its width: 5.50 keeps its four blanks. 100
    // percent is marked too.
    in.discountTicked = true;
    check(in, {
        {"ticked: the percent follows", q("03"), QStringLiteral("5.50(90%)")},
        {"ticked: no mark without an amount", q("02"), QString()},
        {"ticked: numbered with its mark", q("FY1"), QStringLiteral("西药费     10.00(100%)")},
        {"ticked: item 03 numbered", q("FY2"), QStringLiteral("Herbs-Long    5.50(90%)")},
    });

    // The reprint never marks the percents.
    in.reprint = true;
    // discountTicked is still set from the step above, so this shows that the reprint wins over
    // it.
    check(in, {{"reprint: no mark", q("03"), QStringLiteral("5.50")},
               {"reprint: numbered without mark", q("FY2"), QStringLiteral("Herbs-Long    5.50")}});

    // Amounts of a thousand and more carry the separator in both forms.
    InvoiceContents big = sample();
    // 12,345.60 has 9 characters, more than the width of 8, and is printed whole. Only the 7
    // blanks that fill up the name remain.
    big.items = {{QStringLiteral("01"), QStringLiteral("A"), yuan(12345.6), 100}};
    check(big, {{"code form", q("01"), QStringLiteral("12,345.60")}, {"numbered form", q("FY1"), QStringLiteral("A       12,345.60")}});
}

TEST(InvoiceVariables, LineListsOneEntryPerLineEachEndingWithCrLf)
{
    InvoiceContents in = sample();
    // Prices and amounts are filled to 8 characters, so the columns stay even. The last line ends
    // with CR LF as well.
    check(in, {
        {"name and packing", q("CFNRList"), QStringLiteral("阿莫西林0.25g*24\r\n其他费\r\n")},
        {"price charged, right-aligned", q("CFDJList"), QStringLiteral("    3.50\r\n    1.00\r\n")},
        {"list price", q("CFGG"), QStringLiteral("3.50    \r\n1.25    \r\n")},
        {"quantity without trailing zeros, and unit", q("CFSLList"), QStringLiteral("2.5盒\r\n-0.04\r\n")},
        {"list amount", q("CFJEList"), QStringLiteral("8.75    \r\n-0.05   \r\n")},
        {"line amount", q("CFSFList"), QStringLiteral("8.75    \r\n-0.04   \r\n")},
    });
    in.reprint = true;
    check(in, {{"reprint: price charged left-aligned", q("CFDJList"), QStringLiteral("3.50    \r\n1.00    \r\n")}});
    in.lines.clear();
    check(in, {{"no lines: empty lists", q("CFNRList"), QString()}, {"no lines", q("CFSFList"), QString()}});
    // A whole quantity loses its decimal point along with the zeros.
    in.lines = {{QStringLiteral("X"), QString(), QStringLiteral("支"), yuan(1), yuan(1), yuan(3), yuan(3), yuan(3)}};
    check(in, {{"a whole quantity", q("CFSLList"), QStringLiteral("3支\r\n")}});
}

TEST(InvoiceVariables, TemplateChoice)
{
    // Of these settings only SFFPZJ without a discount is exchanged, for SFFPZK; the others come
    // back as given, discounted or not.
    const struct
    {
        const char *setting;
        bool discounted;
        const char *key;
    } cases[] = {
        {"SFFPZJ.rmf", false, "SFFPZK.rmf"},
        {"SFFPZJ.rmf", true, "SFFPZJ.rmf"},
        {"SFFPGD.rmf", false, "SFFPGD.rmf"},
        {"SFFPZK.rmf", true, "SFFPZK.rmf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvoiceTemplateKey(QString::fromLatin1(c.setting), c.discounted), QString::fromLatin1(c.key))
            << c.setting << " " << c.discounted;
}

// The shipped invoice templates, as the database tool stores them, prepared with these answers:
// each text where the template puts it, and a PDF (in BRELVIN_PRINT_DIR when set, to look at).
TEST(InvoiceVariables, TheShippedInvoicesPrintTheAnswers)
{
    TestDatabase db;
    // Removed with its contents when the test ends, so the PDFs remain only if a print directory
    // is set.
    QTemporaryDir scratch;
    const QString folder = ReportPrinter::printDirectory().isEmpty() ? scratch.path() : ReportPrinter::printDirectory();

    InvoiceContents in = sample();
    in.discountTicked = true;
    const struct
    {
        const char *key;
        std::vector<std::pair<const char *, QString>> placed; // object, text
    } cases[] = {
        {"SFFPGD.rmf", {{"Amount01", QStringLiteral("10.00(100%)")}, {"Amount03", QStringLiteral("5.50(90%)")},
                        {"Amount02", QString()}, {"ContractUnit", QStringLiteral("合同单位：民政局")}}},
        {"SFFPZJ.rmf", {{"FY1", QStringLiteral("西药费     10.00(100%)")}, {"FY2", QStringLiteral("Herbs-Long    5.50(90%)")},
                        {"FY3", QString()}, {"ContractUnit", QStringLiteral("合同单位：民政局")}}},
        {"SFFPZK.rmf", {{"FY1", QStringLiteral("西药费     10.00(100%)")}, {"FY3", QString()}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        Report report;
        report.loadFromBytes(db.scalar(QStringLiteral("SELECT BBNR FROM ZDBB WHERE BBFile=?"), {key}).toByteArray());
        ASSERT_TRUE(report.hasTemplate());
        QStringList asked;
        // Must be set before prepare(), which asks for the values. A name without an answer is
        // passed on as such, and each name is noted for the check below.
        report.onGetValue = [&](const QString &name) {
            asked << name;
            return InvoiceVariable(in, name);
        };
        const PreparedReport &pages = report.prepare();
        ASSERT_EQ(pages.pageCount(), 1);
        EXPECT_TRUE(asked.contains(q("_XX")));
        for (const auto &[object, text] : c.placed) {
            const auto items = pages.itemsOf(QString::fromLatin1(object));
            if (text.isEmpty()) {
                // An empty answer places nothing, or an empty text.
                for (const PreparedItem *item : items)
                    EXPECT_TRUE(item->text.trimmed().isEmpty()) << object << ": " << item->text.toStdString();
                continue;
            }
            // Exactly one object must carry the text, which also makes items[0] valid.
            ASSERT_EQ(items.size(), 1u) << object;
            EXPECT_EQ(items[0]->text, text) << object;
        }
        const QStringList texts = pages.texts(0);
        // The currency sign comes from the template, as the answer is only 1,234.50. This must be
        // a whole text, whereas the medicine name is searched in the joined texts because it may
        // stand inside a longer one.
        EXPECT_TRUE(texts.contains(QStringLiteral("￥1,234.50"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("阿莫西林0.25g*24")));
        // Named after the template, such as invoice-SFFPGD.pdf, so the three do not overwrite each
        // other.
        const QString pdf = QDir(folder).filePath(QStringLiteral("invoice-%1.pdf").arg(key.section(u'.', 0, 0)));
        ReportPrinter::writePdf(pages, pdf);
        EXPECT_TRUE(QFile::exists(pdf));
    }
}

} // namespace
