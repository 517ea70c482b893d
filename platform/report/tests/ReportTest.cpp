// Tests of the report engine: templates, layout over datasets, variables, barcodes, cross-tabs,
// refusals of bad templates, file look-up and printing to PDF files.
#include "AppError.h"
#include "BuiltInTemplates.h"
#include "Code128.h"
#include "MoneyFormat.h"
#include "Report.h"
#include "ReportFormat.h"
#include "ReportPreview.h"
#include "ReportPrinter.h"
#include "ReportRenderer.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Decodes a literal as UTF-8, which the Chinese texts in these tests need; it relies on the source
// and its literals being UTF-8 too.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A template from band XML, with an A4 page (10 mm margins).
QByteArray tpl(const QString &bands, const QString &page = QStringLiteral("<page width=\"210\" height=\"297\"/>"))
{
    // Page and bands are joined in as raw XML, so the caller escapes any text in them. By default
    // the page element gives no margins, which leaves the template reader's own defaults in force.
    return (QStringLiteral("<brelvin-report version=\"1\" name=\"T\">") + page + bands
            + QStringLiteral("</brelvin-report>")).toUtf8();
}

// The content is escaped, so quotes and angle brackets in an expression survive, while extra is
// inserted raw as further attributes. The three-argument arg() substitutes in a single pass, so a
// percent sign with a digit inside the content is not taken for a placeholder.
QString text(const QString &name, const QString &content, const QString &extra = {})
{
    return QStringLiteral("<text name=\"%1\" x=\"0\" y=\"0\" width=\"60\" height=\"5\" %2>%3</text>")
        .arg(name, extra, content.toHtmlEscaped());
}

// The settlement list as the settlement window holds it: one row per charge.
struct SettlementRows
{
    MemoryDataSource ds{{"SFID", "CFID", "RQ", "XM", "XB", "YS", "FY", "SSFY"}};
    // Exact totals kept beside the rows, since the dataset holds the amounts as doubles; the tests
    // compare the printed sums with these.
    Money fy, ssfy;
    explicit SettlementRows(int n)
    {
        // Row numbers start at 1, so row i sits at index i - 1 in lists of printed items. The
        // number is padded to two digits only, so row 100 gets a longer SFID than row 99. The
        // minute is i % 60, which keeps the time valid beyond row 59.
        for (int i = 1; i <= n; ++i) {
            const Money f = Money::fromFen(1000 + i * 37);   // 10.37, 10.74, ...
            const Money ss = Money::fromFen(900 + i * 11);
            fy += f;
            ssfy += ss;
            ds.addRow({QStringLiteral("2024030500%1").arg(i, 2, 10, QChar(u'0')), i,
                       QStringLiteral("2024-03-05 09:%1:00").arg(i % 60, 2, 10, QChar(u'0')),
                       s("病人") + QString::number(i), i % 2 ? s("男") : s("女"), QStringLiteral("Y01"),
                       f.toDouble(), ss.toDouble()});
        }
    }
};

// Runs the built-in sheet over enough rows to fill several pages, then checks the page breaks,
// what repeats on the pages, the row order, the values answered through the callback and the
// closing sums.
TEST(ReportLayout, SettlementSheetPaginatesWithHeadersSumsAndPageNumbers)
{
    SettlementRows rows(200);
    // The window answers "XM" and "XB" from its list's current row and leaves "YS" unanswered.
    QStringList asked;
    int current = -1;
    // Keeps current in step with the cursor the report moves. If the report asked for a variable
    // before moving on to its row, the number after the @ would belong to the row before.
    rows.ds.afterScroll = [&] { current = rows.ds.recNo(); };
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    ASSERT_TRUE(report.hasTemplate());
    report.attachDataSource(QStringLiteral("CDSCX"), &rows.ds); // names match without regard to case
    // Names arrive with their quotes, so the comparisons include them. An answer of nullopt means
    // the name is not known here, which differs from answering with an empty string.
    report.onGetValue = [&](const QString &name) -> std::optional<QString> {
        asked << name;
        if (name == u"\"XM\"")
            return rows.ds.value(QStringLiteral("XM")).toString() + QStringLiteral("@") + QString::number(current);
        if (name == u"\"XB\"")
            return rows.ds.displayText(QStringLiteral("XB"));
        return std::nullopt;
    };
    const PreparedReport &r = report.prepare();

    // 33 rows fit under the title on page 1, 35 on the others, the summary fits on page 6.
    ASSERT_EQ(r.pageCount(), 6);
    int printed = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        const QStringList t = r.texts(p);
        // The sheet's title belongs on the first page alone, so the check also fails if it turns
        // up on a later one.
        EXPECT_EQ(t.contains(s("收费员结算单")), p == 0) << p;
        EXPECT_TRUE(t.contains(s("收费号"))) << "column header on page " << p;
        EXPECT_TRUE(t.contains(s("打印日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        // The page number is the last text of its page. The total of 6 must appear on page 1 as
        // well, although it is known only once all rows are laid out.
        EXPECT_EQ(t.last(), s("第 %1 页 / 共 6 页").arg(p + 1));
    }
    const auto sfids = r.itemsOf(QStringLiteral("SFID"));
    ASSERT_EQ(sfids.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(sfids[size_t(i)]->text, QStringLiteral("2024030500%1").arg(i + 1, 2, 10, QChar(u'0')));
    printed = int(r.itemsOf(QStringLiteral("XM")).size());
    EXPECT_EQ(printed, 200);
    // Variables follow the row being printed.
    EXPECT_EQ(r.itemsOf(QStringLiteral("XM"))[57]->text, s("病人58@57"));
    // Index 57 is row 58; 58 is even, which SettlementRows gives as 女.
    EXPECT_EQ(r.itemsOf(QStringLiteral("XB"))[57]->text, s("女"));
    EXPECT_EQ(r.itemsOf(QStringLiteral("YS"))[0]->text, QString()); // unanswered prints empty
    EXPECT_TRUE(asked.contains(QStringLiteral("\"XM\"")));
    EXPECT_TRUE(asked.contains(QStringLiteral("\"YS\"")));
    // Row 1 is 1000 + 1 * 37 = 1037 fen, printed as 10.37.
    EXPECT_EQ(r.itemsOf(QStringLiteral("FY"))[0]->text, QStringLiteral("10.37"));
    // The row holds 09:01:00; the printed text ends at the minutes.
    EXPECT_EQ(r.itemsOf(QStringLiteral("RQ"))[0]->text, QStringLiteral("2024-03-05 09:01"));

    // Rows stay in the body: none overlaps the page footer.
    for (const PreparedItem *i : sfids)
        EXPECT_LE(i->rect().bottom(), 297 - 12 - 8 + 1e-6);

    // The sums print once, in the summary. For 200 rows FY comes to 200 * 1000 + 37 * 20100 =
    // 943700 fen, so 9,437.00 is expected, and SSFY to 401100 fen, so 4,011.00.
    const auto sumFy = r.itemsOf(QStringLiteral("SumFY"));
    ASSERT_EQ(sumFy.size(), 1u);
    EXPECT_EQ(sumFy[0]->text, MoneyFormat::thousands(rows.fy));
    EXPECT_EQ(r.itemsOf(QStringLiteral("SumSSFY"))[0]->text, MoneyFormat::thousands(rows.ssfy));
    EXPECT_EQ(r.itemsOf(QStringLiteral("SumCaption"))[0]->text, s("合计：200 笔"));
    EXPECT_TRUE(MoneyFormat::thousands(rows.fy).contains(u',')); // the sums are big enough to show it
}

// Guards the sharing of styles between items and their lifetime: a copied report must keep its
// styles alive without the Report that made them.
TEST(ReportLayout, ItemsReferToTheirObjectsStyleWhichCopiesOfTheReportKeep)
{
    SettlementRows rows(100);
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    report.attachDataSource(QStringLiteral("cdsCX"), &rows.ds);
    const PreparedReport first = report.prepare(); // a copy, as the preview holds one
    ASSERT_GT(first.pageCount(), 1);

    // Every item of one object refers to one style with the object's look; each page keeps
    // the styles of its items.
    const auto fy = first.itemsOf(QStringLiteral("FY"));
    ASSERT_EQ(fy.size(), 100u);
    for (const PreparedItem *i : fy)
        EXPECT_EQ(i->style(), fy.front()->style());
    EXPECT_EQ(fy.front()->style()->alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(fy.front()->style()->font.family, s("宋体"));
    EXPECT_EQ(first.itemsOf(QStringLiteral("Title"))[0]->style()->font.size, 18);
    EXPECT_TRUE(first.itemsOf(QStringLiteral("HFY"))[0]->style()->font.bold);
    for (const PreparedPage &p : first.pages) {
        for (const PreparedItem &i : p.items) {
            // Looks for the very style object the item points to among those the page holds. An
            // item whose style is not in its page's list would depend on some other owner to keep
            // it alive.
            const bool kept = std::any_of(p.styles.begin(), p.styles.end(),
                                          [&](const auto &style) { return style.get() == i.style(); });
            EXPECT_TRUE(kept) << i.objectName().toStdString();
        }
    }

    // Prepared again (the old pages go first) and gone: the copy's styles are still its own.
    rows.ds.clear();
    // With the dataset emptied, the report's new pages hold no FY items, so the 100 rows checked
    // below can come only from the copy.
    report.prepare();
    {
        // A second report is built and destroyed within this scope. It may reuse memory the first
        // one released, so a style the copy failed to keep would likely show changed values below.
        Report other;
        other.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
        other.attachDataSource(QStringLiteral("cdsCX"), &rows.ds);
        other.prepare();
    }
    EXPECT_EQ(report.prepared().itemsOf(QStringLiteral("FY")).size(), 0u);
    EXPECT_EQ(first.itemsOf(QStringLiteral("FY"))[99]->style()->font.family, s("宋体"));
    // Index 99 is row 100: 1000 + 100 * 37 = 4700 fen.
    EXPECT_EQ(first.itemsOf(QStringLiteral("FY"))[99]->text, MoneyFormat::thousands(Money::fromFen(1000 + 100 * 37)));
}

// Having no template is a normal state: prepare gives zero pages and print answers false, without
// an exception. It holds both before a first load and after loading empty bytes over a working
// template.
TEST(ReportLayout, EmptyOrMissingTemplatePreparesNoPage)
{
    Report report;
    EXPECT_EQ(report.prepare().pageCount(), 0);
    report.loadFromBytes(tpl(QStringLiteral("<band type=\"title\" height=\"10\">%1</band>").arg(text("A", "x"))));
    EXPECT_EQ(report.prepare().pageCount(), 1);
    report.loadFromBytes(QByteArray()); // an empty stored template leaves no template loaded
    EXPECT_FALSE(report.hasTemplate());
    EXPECT_EQ(report.prepare().pageCount(), 0);
    EXPECT_FALSE(report.print(false, false)); // nothing is printed
}

// Checks how far a sum reaches by the band it stands in: the group in a group footer, the page in
// a page footer and the whole dataset in the summary.
TEST(ReportLayout, GroupsPageSumsAndOversizedBands)
{
    MemoryDataSource ds({"UNIT", "FY"});
    // Rows of one UNIT stand next to each other, as the groups break where the field's value
    // changes: A sums to 1.5 + 2.25 = 3.75 and B to 10.
    ds.addRow({"A", 1.5});
    ds.addRow({"A", 2.25});
    ds.addRow({"B", 10});
    ds.setDisplayFormat(QStringLiteral("FY"), QStringLiteral("#,##0.00"));
    Report report;
    // The group footer has a format of its own, while the Row text has none and so falls back on
    // the format set on the field above. The page footer has neither, which is why its sums print
    // as plain numbers.
    report.loadFromBytes(tpl(
        QStringLiteral("<band type=\"group-header\" height=\"6\" group-field=\"UNIT\">%1</band>"
                       "<band type=\"master-data\" height=\"6\" dataset=\"D\">%2</band>"
                       "<band type=\"group-footer\" height=\"6\" group-field=\"UNIT\">%3</band>"
                       "<band type=\"summary\" height=\"400\">%4</band>"
                       "<band type=\"page-footer\" height=\"6\">%5</band>")
            .arg(text("GH", "[D.\"UNIT\"]"), text("Row", "[D.\"FY\"]"),
                 text("GF", "[D.\"UNIT\"] [SUM(D.\"FY\")] [COUNT]", "format=\"0.00\""), text("Big", "[SUM(D.\"FY\")]"),
                 text("PF", "[PAGE#]/[TOTALPAGES] [SUM(D.\"FY\")]"))));
    report.attachDataSource(QStringLiteral("d"), &ds);
    const PreparedReport &r = report.prepare();

    QStringList gh, gf, rows;
    for (auto *i : r.itemsOf(QStringLiteral("GH"))) gh << i->text;
    for (auto *i : r.itemsOf(QStringLiteral("GF"))) gf << i->text;
    for (auto *i : r.itemsOf(QStringLiteral("Row"))) rows << i->text;
    // A header prints when UNIT changes, so the second A row brings none.
    EXPECT_EQ(gh, QStringList({"A", "B"}));
    // The footer shows the group it closes, though the cursor has moved on to the next group.
    EXPECT_EQ(gf, QStringList({"A 3.75 2", "B 10.00 1"}));
    EXPECT_EQ(rows, QStringList({"1.50", "2.25", "10.00"})); // the dataset's own display format
    // A summary taller than a page goes to a page of its own and does not loop.
    ASSERT_EQ(r.pageCount(), 2);
    EXPECT_EQ(r.itemsOf(QStringLiteral("Big"))[0]->text, QStringLiteral("13.75"));
    const auto pf = r.itemsOf(QStringLiteral("PF"));
    ASSERT_EQ(pf.size(), 2u);
    EXPECT_EQ(pf[0]->text, QStringLiteral("1/2 13.75")); // page footers sum their own page's rows
    // No data row lands on the summary's page, so its sum is 0 and does not carry on from page 1.
    EXPECT_EQ(pf[1]->text, QStringLiteral("2/2 0"));
}

// Covers the ways a bracket can end: a field value, a variable's answer, an empty text, or the
// bracket left as written.
TEST(ReportLayout, TextsMixLiteralsAndExpressions)
{
    MemoryDataSource ds({"MC", "RQ", "FY"});
    ds.addRow({s("西药费"), "2024-03-05 00:00:00", 1234.5});
    // The angle brackets show that a field in a text goes through the dataset's display hook and
    // not straight to the stored value.
    ds.setGetText(QStringLiteral("MC"), [](const QVariant &v) { return QStringLiteral("<") + v.toString() + u'>'; });
    // The template has only a title and no data band to move the cursor, so the texts read the row
    // the dataset stands on.
    ds.first();
    Report report;
    // The dataset is written both as q and Q, and both must find the one attached. In Amount the
    // format applies to the field's value alone, and the ￥ before it stays as it is.
    report.loadFromBytes(tpl(QStringLiteral("<band type=\"title\" height=\"30\">%1%2%3%4</band>")
                                 .arg(text("Mix", "名称:[q.\"MC\"] 值[\"V\"]; [unknown] [Q.\"NOPE\"] [X.\"MC\"] [\"NONE\"]"),
                                      text("Date", "[Q.\"RQ\"]", "format=\"YYYY.MM.DD\""),
                                      text("Amount", "￥[Q.\"FY\"]", "format=\"#,##0.00\""),
                                      text("Open", "a [\"V\" b"))));
    report.attachDataSource(QStringLiteral("Q"), &ds);
    report.onGetValue = [](const QString &n) -> std::optional<QString> {
        if (n == u"\"V\"")
            return QStringLiteral("42");
        return std::nullopt;
    };
    const PreparedReport &r = report.prepare();
    // Unknown brackets print as written; unknown fields and datasets print empty.
    EXPECT_EQ(r.itemsOf("Mix")[0]->text, s("名称:<西药费> 值42; [unknown]   "));
    EXPECT_EQ(r.itemsOf("Date")[0]->text, QStringLiteral("2024.03.05"));
    EXPECT_EQ(r.itemsOf("Amount")[0]->text, s("￥1,234.50"));
    // A bracket that is never closed is plain text, although the name in it is one the callback
    // would answer.
    EXPECT_EQ(r.itemsOf("Open")[0]->text, QStringLiteral("a [\"V\" b"));
}

// Each case goes through apply as a value with its format. A format that does not suit the value
// leaves the text as it was, and a null value gives an empty text.
TEST(ReportFormat, DisplayFormats)
{
    struct Case { QVariant value; const char *format; const char *expected; };
    // Halves round away from zero: -0.005 becomes -0.01 and the string 12.345 becomes 12.35. A
    // width counts the whole text, so 7 under %8.2n gets four leading blanks. MM means the month
    // unless an hour came before it, and single letters such as M or H drop the leading zero. A
    // date without a time counts as midnight.
    const Case cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},
        {-0.005, "##0.00", "-0.01"},
        {QStringLiteral("12.345"), "0.00", "12.35"},
        {7, "%8.2n", "    7.00"},
        {QStringLiteral("abc"), "#,##0.00", "abc"},
        {QStringLiteral("2024-03-05 14:07:09"), "YYYY-MM-DD HH:MM:SS", "2024-03-05 14:07:09"},
        {QDate(2024, 3, 5), "YYYY.MM.DD", "2024.03.05"},
        {12.5, "", "12.5"},
        {QVariant::fromValue(Money::fromFen(123456)), "#,##0.00", "1,234.56"},
        {QVariant::fromValue(Money::fromFen(-50)), "", "-0.5"},
        {QVariant(), "#,##0.00", ""},
        {QStringLiteral("2005-03-05 09:07:05"), "YY/M/D H:N:S", "05/3/5 9:7:5"},
        {QStringLiteral("2024-11-25 19:47:35"), "YY/M/D H:N:S", "24/11/25 19:47:35"},
        {QStringLiteral("2024-03-05 09:07:05"), "DD HH:MM", "05 09:07"}, // minutes after an hour
        {QStringLiteral("2024-03-05 09:07:05"), "YYYY年MM月DD日 HH时NN分", "2024年03月05日 09时07分"},
        {QDateTime(QDate(2024, 3, 5), QTime(8, 30)), "yyyy-mm-dd hh:nn", "2024-03-05 08:30"},
        {QStringLiteral("2024-03-05"), "YYYY-MM-DD HH:NN:SS", "2024-03-05 00:00:00"},
        {QStringLiteral("not a date"), "YYYY-MM-DD", "not a date"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReportFormat::apply(c.value, s(c.format)), s(c.expected)) << c.format;
    // One format read once gives every value its text.
    const ReportFormat::Formatter amounts(QStringLiteral("#,##0.00"));
    // A Formatter takes plain numbers and Money alike, and one built without a format still prints
    // two decimals where the amount has them.
    EXPECT_EQ(amounts.apply(QVariant(1234.5)), QStringLiteral("1,234.50"));
    EXPECT_EQ(amounts.apply(Money::fromFen(-7)), QStringLiteral("-0.07"));
    EXPECT_EQ(ReportFormat::Formatter().apply(Money::fromFen(-7)), QStringLiteral("-0.07"));
}

// Checks the encoder's symbol values first and then the bars and spaces drawn from them, each
// against figures worked out by hand.
TEST(Code128, SymbolsAndModules)
{
    // Code set B: start 104, data, check (104 + 33 + 2*34 + 3*35) % 103 = 1, stop.
    EXPECT_EQ(Code128::encode(QStringLiteral("ABC")), (std::vector<int>{104, 33, 34, 35, 1, 106}));
    // Even digit runs use code set C: pairs, check (105 + 12 + 2*34) % 103 = 82.
    EXPECT_EQ(Code128::encode(QStringLiteral("1234")), (std::vector<int>{105, 12, 34, 82, 106}));
    // Three digits do not divide into pairs, so the text starts in code set B.
    EXPECT_EQ(Code128::encode(QStringLiteral("123"))->front(), 104);
    // Characters outside the code and an empty text give no symbols instead of an exception;
    // callers test the result before they use it.
    EXPECT_FALSE(Code128::encode(s("病人")));
    EXPECT_FALSE(Code128::encode(QString()));

    const auto m = Code128::modules(*Code128::encode(QStringLiteral("ABC")));
    // Start, three data symbols and check take 11 modules each and the stop code 13, 68 in all.
    ASSERT_EQ(m.size(), 5 * 11 + 13u);
    // Start B is 211214: bar 2, space 1, bar 1, space 2, bar 1, space 4.
    const std::vector<bool> startB{1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<bool>(m.begin(), m.begin() + 11), startB);
    EXPECT_TRUE(m.back()); // the stop code ends with a bar
}

// Recomputes the check value independently for texts whose weighted sum no longer fits 32 bits.
TEST(Code128, LongTextsKeepTheirCheckCharacter)
{
    // Weighted sums of texts this long pass 2^31; the check value is still the sum modulo 103.
    struct Case
    {
        QString text;
        int start;
        int dataSymbols;
    };
    QString printable;
    // Runs through the characters 32 to 126 in turn, which are the values 0 to 94 of code set B.
    for (int i = 0; i < 10000; ++i)
        printable += QChar(char16_t(32 + i % 95));
    // With 6760 tildes the sum is 104 + 94 * 6760 * 6761 / 2 = 2148105024, just above 2^31 =
    // 2147483648; with one tilde fewer it stays below. The digit text gives 10000 pairs, hence
    // half as many data symbols as characters.
    const Case cases[] = {
        {QString(6760, u'~'), 104, 6760},   // code set B, value 94: the shortest that passes
        {printable, 104, 10000},            // every value of code set B in turn
        {QString(20000, u'9'), 105, 10000}, // code set C, pairs of 99
    };
    for (const Case &c : cases) {
        // Held in 64 bits so that the expected value cannot overflow itself.
        std::int64_t sum = c.start;
        for (int i = 1; i <= c.dataSymbols; ++i) {
            // A character's value in code set B is its code less 32; in code set C the digits of
            // this case make pairs worth 99.
            const int value = c.start == 105 ? 99 : c.text[i - 1].unicode() - 32;
            sum += std::int64_t(i) * value;
        }
        const auto symbols = Code128::encode(c.text);
        ASSERT_TRUE(symbols);
        // The three further symbols are start, check and stop, so the check value is the last but
        // one.
        ASSERT_EQ(symbols->size(), size_t(c.dataSymbols) + 3);
        EXPECT_EQ((*symbols)[symbols->size() - 2], int(sum % 103)) << c.text.size();
        // Start, data and check print 11 modules each, the stop code 13.
        EXPECT_EQ(Code128::modules(*symbols).size(), 11 * (size_t(c.dataSymbols) + 2) + 13);
    }
}

// A page's item has the kind and rectangle it was placed with; its style says them, so an item
// placed unlike its style gets one of its own with the same look.
TEST(PreparedPage, ItemsPlacedUnlikeTheirStyleKeepTheirKindAndRectangle)
{
    // The object keeps its default kind, which is Text as the first case relies on, and its 30 x 5
    // size is what the placements below are measured against.
    ReportObject o;
    o.name = QStringLiteral("T");
    o.rect = QRectF(1, 2, 30, 5);
    o.font.size = 14;
    const auto style = PreparedStyle::of(o);
    // Position alone does not count as a difference: the first case shares the style though it
    // lies elsewhere. The second is 1.5 mm wider, and the third is another kind with a width of 15
    // - 195 = -180.
    const struct
    {
        PreparedItem::Kind kind;
        QRectF rect;
        bool ownStyle;
    } cases[] = {
        {PreparedItem::Kind::Text, QRectF(100.3, 270.7, 30, 5), false},
        {PreparedItem::Kind::Text, QRectF(0.1, 0.2, 31.5, 5), true},
        {PreparedItem::Kind::Line, QRectF(QPointF(195, 285), QPointF(15, 285.5)), true},
    };
    PreparedPage page;
    for (const auto &c : cases)
        page.add(c.kind, style, c.rect, QStringLiteral("x"));
    // An item may be added without a style; the page then makes one for it, so look() and kind()
    // still have something to read.
    page.add(PreparedItem::Kind::Rect, nullptr, QRectF(5, 6, 7, 8));
    ASSERT_EQ(page.items.size(), 4u);
    for (size_t n = 0; n < 3; ++n) {
        const PreparedItem &i = page.items[n];
        EXPECT_EQ(i.kind(), cases[n].kind) << n;
        // Positions may be off by a tiny rounding, while sizes must match exactly.
        EXPECT_NEAR(i.rect().left(), cases[n].rect.left(), 1e-4) << n;
        EXPECT_NEAR(i.rect().top(), cases[n].rect.top(), 1e-4) << n;
        EXPECT_EQ(i.rect().size(), cases[n].rect.size()) << n; // a line may run right to left
        EXPECT_EQ(i.style() != style.get(), cases[n].ownStyle) << n;
        EXPECT_EQ(i.objectName(), QStringLiteral("T")) << n;
        EXPECT_EQ(i.look().font.size, 14) << n;
    }
    EXPECT_EQ(page.items[3].kind(), PreparedItem::Kind::Rect);
    EXPECT_EQ(page.items[3].rect(), QRectF(5, 6, 7, 8));
    // One style is shared with the object, and the wider text, the line and the item added without
    // a style bring one each.
    EXPECT_EQ(page.styles.size(), 4u);
    for (const PreparedItem &i : page.items)
        EXPECT_TRUE(std::any_of(page.styles.begin(), page.styles.end(),
                                [&](const auto &kept) { return kept.get() == i.style(); }));
}

// Follows both kinds of object from template to prepared items, and then through the renderer to
// pixels.
TEST(ReportLayout, BarcodeAndCrossTabRender)
{
    MemoryDataSource ds({"MC", "BM", "YS", "FY"});
    // 甲单位 has two 西药费 rows, 10 and 2, which must merge into one cell of 12.00. 乙单位 has no 检查费, so
    // that cell stays empty and does not print 0.00.
    ds.addRow({s("西药费"), "01", s("甲单位"), 10.0});
    ds.addRow({s("检查费"), "02", s("甲单位"), 5.5});
    ds.addRow({s("西药费"), "01", s("乙单位"), 1000.0});
    ds.addRow({s("西药费"), "01", s("甲单位"), 2.0});
    Report report;
    report.loadFromBytes(tpl(QStringLiteral(
        "<band type=\"title\" height=\"40\">"
        "<barcode name=\"Bar\" x=\"0\" y=\"0\" width=\"60\" height=\"15\">[\"CODE\"]</barcode>"
        "<barcode name=\"Bad\" x=\"70\" y=\"0\" width=\"60\" height=\"15\">%1</barcode>"
        "<crosstab name=\"Cross\" x=\"0\" y=\"20\" width=\"150\" height=\"20\" dataset=\"ADOQData\" row-field=\"YS\""
        " column-field=\"MC\" value-field=\"FY\" format=\"#,##0.00\" total-caption=\"合计\" font-family=\"Arial\"></crosstab>"
        "</band>").arg(s("病人"))));
    report.attachDataSource(QStringLiteral("ADOQData"), &ds);
    report.onGetValue = [](const QString &n) -> std::optional<QString> {
        return n == u"\"CODE\"" ? std::optional<QString>(QStringLiteral("2024030500")) : std::nullopt;
    };
    const PreparedReport &r = report.prepare();
    const auto bar = r.itemsOf("Bar");
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0]->text, QStringLiteral("2024030500"));
    // The prepared item carries the finished modules, so the renderer needs no encoding of its
    // own.
    EXPECT_EQ(bar[0]->bars(), Code128::modules(*Code128::encode(QStringLiteral("2024030500"))));
    EXPECT_TRUE(r.itemsOf("Bad")[0]->bars().empty()); // cannot be encoded: no bars, no failure

    // The items come row by row, four to a row: 0 is the corner, 1 to 3 are the column headers, 4
    // is the first row header and 5 to 7 are its amounts and total. The indexes used below rest on
    // this order.
    QStringList cells;
    for (auto *i : r.itemsOf("Cross"))
        cells << i->text;
    // Rows and columns in Chinese (pinyin) order.
    EXPECT_EQ(cells, QStringList({"", s("检查费"), s("西药费"), s("合计"),
                                  s("甲单位"), "5.50", "12.00", "17.50",
                                  s("乙单位"), "", "1,000.00", "1,000.00",
                                  s("合计"), "5.50", "1,012.00", "1,017.50"}));
    EXPECT_EQ(r.itemsOf("Cross")[0]->style()->font.family, QStringLiteral("Arial"));
    // Header and total cells are bold, amounts right-aligned: cells of a kind share a style.
    const auto cross = r.itemsOf("Cross");
    EXPECT_TRUE(cross[1]->style()->font.bold);
    EXPECT_FALSE(cross[5]->style()->font.bold);
    EXPECT_EQ(cross[5]->style()->alignment, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(cross[5]->style(), cross[6]->style());
    EXPECT_TRUE(cross[7]->style()->font.bold);
    // Cells side by side, each as wide as its column: the corner is as wide as the row headers
    // though it looks like the column headers.
    for (size_t i : {1u, 2u, 3u, 5u, 6u, 7u})
        EXPECT_NEAR(cross[i]->rect().left(), cross[i - 1]->rect().right(), 1e-4) << i;
    EXPECT_NEAR(cross[0]->rect().width(), cross[4]->rect().width(), 1e-9);
    EXPECT_NE(cross[0]->rect().width(), cross[1]->rect().width());

    // The renderer draws the bars and the texts (something dark lands on the page).
    QImage img(800, 1100, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the white fill the count of dark ones would
    // mean nothing.
    img.fill(Qt::white);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // pixels are read. The scale is pixels per millimetre: 800 across a 210 mm page.
        QPainter p(&img);
        ReportRenderer::paintPage(p, r.pages[0], 800 / 210.0);
    }
    // Samples every second pixel both ways. The threshold only tells a drawn page from a blank one
    // and says nothing about correct shapes.
    int dark = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 200);
}

// A cross-tab may grow far beyond the 10 mm of its band. It then breaks between rows, and what
// follows it must move down along with it.
TEST(ReportLayout, CrossTabTallerThanAPageRepeatsItsHeader)
{
    MemoryDataSource ds({"YS", "MC", "FY"});
    for (int i = 0; i < 100; ++i)
        ds.addRow({QStringLiteral("U%1").arg(i, 3, 10, QChar(u'0')), s("西药费"), 1.0});
    Report report;
    report.loadFromBytes(tpl(QStringLiteral(
        "<band type=\"page-header\" height=\"10\">%1</band>"
        "<band type=\"title\" height=\"10\"><crosstab name=\"C\" x=\"0\" y=\"0\" dataset=\"D\" row-field=\"YS\""
        " column-field=\"MC\" value-field=\"FY\" cell-height=\"6\"/></band>"
        "<band type=\"summary\" height=\"6\">%2</band>").arg(text("PH", "head"), text("End", "end"))));
    report.attachDataSource(QStringLiteral("D"), &ds);
    const PreparedReport &r = report.prepare();
    // 102 rows of 6 mm (header, 100 units, total) on pages of 267 mm under a 10 mm header.
    ASSERT_EQ(r.pageCount(), 3);
    int headers = 0;
    // The same caption also labels the total row, but in the leftmost column at the 10 mm margin.
    // The limit of 20 mm leaves that one out, so the count is of header rows.
    for (auto *i : r.itemsOf("C"))
        headers += i->text == s("合计") && i->rect().x() > 20; // the total column's caption
    EXPECT_EQ(headers, 3);
    EXPECT_EQ(r.texts(2).last(), QStringLiteral("end")); // the summary follows the table
    EXPECT_TRUE(r.texts(1).contains(QStringLiteral("head")));
}

// Feeds the reader one broken template after another and checks that its message names the
// trouble. The limits on bytes and objects are tried just past their edge.
TEST(ReportTemplate, RefusesWhatIsNotOurTemplate)
{
    const QByteArray good = BuiltInTemplates::forKey(QStringLiteral("JSD.rmf"));
    QByteArray many = "<brelvin-report version=\"1\"><band type=\"title\" height=\"10\">";
    // The loop includes MaxObjects itself, which makes one object more than allowed.
    for (int i = 0; i <= ReportTemplate::MaxObjects; ++i)
        many += "<rect/>";
    many += "</band></brelvin-report>";
    QByteArray huge = tpl(QStringLiteral("<band type=\"title\" height=\"10\"><text>%1</text></band>"));
    // The text alone is MaxBytes long, so with the tags around it the template exceeds the limit.
    // It is put in after tpl, which leaves the placeholder as it stands.
    huge.replace("%1", QByteArray(ReportTemplate::MaxBytes, 'x'));
    struct Case { const char *what; QByteArray bytes; QString expected; };
    // The expected text is a fragment of the message, mostly the offending name or value. The
    // binary case passes its length of 14 because it begins with a zero byte, at which a plain
    // string would end.
    const Case cases[] = {
        {"old component's binary", QByteArray("\x00\x01\x02TRMReport\xff\xfe", 14), "XML"},
        {"not XML", "just some text", "XML"},
        {"truncated", good.left(good.size() / 2), s("不完整")},
        {"foreign root", "<report version=\"1\"/>", "<report>"},
        {"other version", "<brelvin-report version=\"2\"/>", "\"2\""},
        {"no version", "<brelvin-report/>", s("版本")},
        {"DTD with entities", "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                              "<brelvin-report version=\"1\">&b;</brelvin-report>", "DTD"},
        {"undeclared entity", "<brelvin-report version=\"1\"><band type=\"title\"><text>&x;</text></band></brelvin-report>", "XML"},
        {"huge", huge, s("过大")},
        {"too many objects", many, "10000"},
        {"unknown element", tpl(QStringLiteral("<script>x</script>")), "<script>"},
        {"unknown attribute", tpl(QStringLiteral("<band type=\"title\" height=\"5\" sql=\"x\"/>")), "sql"},
        {"unknown band", tpl(QStringLiteral("<band type=\"detail\"/>")), "detail"},
        {"bad number", tpl(QStringLiteral("<band type=\"title\" height=\"nan\"/>")), "height"},
        {"negative position", tpl(QStringLiteral("<band type=\"title\"><text x=\"-5\">a</text></band>")), "x"},
        {"master without dataset", tpl(QStringLiteral("<band type=\"master-data\"/>")), "dataset"},
        {"two master bands", tpl(QStringLiteral("<band type=\"master-data\" dataset=\"A\"/><band type=\"master-data\" dataset=\"B\"/>")), "master-data"},
        {"bad picture", tpl(QStringLiteral("<band type=\"title\"><picture name=\"P\">bm90IGFuIGltYWdl</picture></band>")), "P"},
        {"empty", "   ", s("为空")},
        {"trailing element", tpl({}) + "<x/>", "XML"},
    };
    // A template that is accepted by mistake is recorded and the loop goes on, so one run shows
    // all such cases. An exception of another type than AppError is not caught here and fails the
    // test.
    for (const Case &c : cases) {
        try {
            ReportTemplate::fromXml(c.bytes);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const AppError &e) {
            EXPECT_TRUE(e.text().startsWith(s("报表模板无法读取："))) << c.what << ": " << e.what();
            EXPECT_TRUE(e.text().contains(c.expected)) << c.what << ": " << e.what();
        }
    }

    // A refused load keeps the template the report holds.
    Report report;
    report.loadFromBytes(good);
    // The new template must be read in full before it replaces the old one, or a failure halfway
    // would leave the report with neither.
    EXPECT_THROW(report.loadFromBytes("<report/>"), AppError);
    EXPECT_EQ(report.reportTemplate().name, s("收费员结算单"));
}

// Writes a template to XML, reads it back and compares the two. The values are mostly unlike each
// other and the defaults, so a property that is dropped or swapped makes them differ.
TEST(ReportTemplate, RoundTripsEveryProperty)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");

    const ReportTemplate jsd = ReportTemplate::fromXml(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    EXPECT_EQ(ReportTemplate::fromXml(jsd.toXml()), jsd);

    ReportTemplate t;
    t.name = s("发票");
    // The four closing values are all different, so two of them written in the wrong order would
    // be noticed.
    t.page = {241, 93.5, ReportPage::Orientation::Landscape, ReportPage::PaperCustom, 1.25, 2, 3, 4};
    ReportBand b;
    b.type = ReportBand::Type::Title;
    b.height = 33.3;
    ReportObject text;
    text.name = QStringLiteral("T");
    text.rect = QRectF(1.1, 2.2, 3.3, 4.4);
    // XML readers turn a carriage return with line feed into a bare line feed unless the return is
    // written as a character reference. The trailing blanks, quotes, ampersand and angle brackets
    // must come through unchanged too.
    text.text = s("行一\r\n行二 & <三> \"[\"_XM\"]\"  ");
    text.format = QStringLiteral("%-8.2n");
    text.alignment = Qt::AlignRight | Qt::AlignBottom;
    text.wordWrap = true;
    text.font = {s("黑体"), 12.5, true};
    text.frames = ReportObject::FrameLeft | ReportObject::FrameBottom;
    text.lineWidth = 0.35;
    text.color = QColor(10, 20, 30);
    // Half transparent, so the alpha must be stored besides red, green and blue.
    text.fill = QColor(200, 210, 220, 128);
    b.objects.push_back(text);
    ReportObject line;
    line.kind = ReportObject::Kind::Line;
    // A level line has a rectangle of zero height, which must not be read back as an empty one.
    line.rect = QRectF(QPointF(5, 6), QPointF(100, 6));
    b.objects.push_back(line);
    ReportObject pic;
    pic.kind = ReportObject::Kind::Picture;
    pic.rect = QRectF(0, 0, 10, 10);
    // Real PNG bytes are needed, because the reader refuses a picture it cannot decode.
    pic.picture = png;
    b.objects.push_back(pic);
    ReportObject bar;
    bar.kind = ReportObject::Kind::Barcode;
    bar.text = QStringLiteral("[\"_XH\"]");
    bar.showText = false;
    b.objects.push_back(bar);
    ReportObject cross;
    cross.kind = ReportObject::Kind::CrossTab;
    cross.crossTab = {QStringLiteral("ADOQData"), QStringLiteral("YS"), QStringLiteral("MC"), QStringLiteral("FY"),
                      QStringLiteral("#,##0.00"), s("合计"), 31, 22, 7};
    b.objects.push_back(cross);
    t.bands.push_back(b);
    ReportBand rect;
    rect.type = ReportBand::Type::MasterData;
    // A master-data band without a dataset is refused on reading, so the round trip needs one
    // here.
    rect.dataset = QStringLiteral("cdsCX");
    ReportObject r;
    r.kind = ReportObject::Kind::Rect;
    r.rect = QRectF(0.1, 0.2, 50, 5);
    rect.objects.push_back(r);
    t.bands.push_back(rect);

    const ReportTemplate back = ReportTemplate::fromXml(t.toXml());
    EXPECT_EQ(back, t);
    // Compares the text once more by itself, so that a failure shows the two strings.
    EXPECT_EQ(back.bands[0].objects[0].text.toStdString(), text.text.toStdString());
    EXPECT_EQ(back.page.paper, 256);
}

// Gives each test a fresh directory and makes it the current one, which relative file names
// resolve against. The current directory belongs to the whole process, so tests built on this
// cannot share a process in parallel.
class InTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_old = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    // Steps out of the directory before the destructor of m_dir removes it.
    void TearDown() override { QDir::setCurrent(m_old); }
    // The file is closed, and so flushed, when f goes out of scope, so a test can load it straight
    // after the call. A failed assertion leaves only this helper, and the test itself runs on.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir m_dir;
    QString m_old;
};

// The lookup has three outcomes: true when a file was loaded, false when none was found, and an
// exception when the file found is no template. The last two leave the loaded template alone.
TEST_F(InTempDir, TemplateFilesAreLookedUpInTheCurrentDirectory)
{
    // The two templates differ only in the printed letter, which tells below which file was loaded
    // last.
    const QByteArray a = tpl(QStringLiteral("<band type=\"title\" height=\"5\">%1</band>").arg(text("N", "A")));
    const QByteArray b = tpl(QStringLiteral("<band type=\"title\" height=\"5\">%1</band>").arg(text("N", "B")));
    write(QStringLiteral("YSTJ.rmf"), a);
    write(QStringLiteral("DWTJ"), b);
    // A decoy: it would be found if the extension were appended to a name that already has one.
    write(QStringLiteral("X.txt.rmf"), a);
    write(QStringLiteral("BAD.rmf"), "<report/>");

    Report report;
    EXPECT_TRUE(report.loadFromFile(QStringLiteral("YSTJ"))); // ".rmf" appended
    EXPECT_EQ(report.prepare().texts(0), QStringList{"A"});
    EXPECT_TRUE(report.loadFromFile(QStringLiteral("DWTJ"))); // found as named, nothing appended
    EXPECT_EQ(report.prepare().texts(0), QStringList{"B"});
    // A missing file is not an error and keeps the template.
    EXPECT_FALSE(report.loadFromFile(QStringLiteral("YSFX.rmf")));
    EXPECT_FALSE(report.loadFromFile(QStringLiteral("X.txt"))); // has an extension: nothing appended
    EXPECT_EQ(report.prepare().texts(0), QStringList{"B"});
    // The file is found through the appended extension and then refused, so this is the error case
    // and not the one of a file that was not found.
    EXPECT_THROW(report.loadFromFile(QStringLiteral("BAD")), AppError);
    EXPECT_EQ(report.prepare().texts(0), QStringList{"B"});

    report.saveToFile(QStringLiteral("COPY.rmf"));
    Report copy;
    EXPECT_TRUE(copy.loadFromFile(QStringLiteral("COPY")));
    EXPECT_EQ(copy.reportTemplate(), report.reportTemplate());
}

// With the print folder set in the environment, print writes PDF files there, which lets the test
// run without a printer.
TEST_F(InTempDir, PrintJobsBecomePdfFilesInThePrintFolder)
{
    const QString dir = m_dir.filePath(QStringLiteral("print"));
    // Has to be set before the first print; the folder itself is not created here.
    qputenv("BRELVIN_PRINT_DIR", dir.toUtf8());
    SettlementRows rows(50);
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    report.attachDataSource(QStringLiteral("cdsCX"), &rows.ds);
    report.onGetValue = [&](const QString &n) -> std::optional<QString> {
        if (n == u"\"XM\"")
            return rows.ds.displayText(QStringLiteral("XM"));
        return std::nullopt;
    };
    report.prepare();
    EXPECT_TRUE(report.print(true, true)); // neither dialog nor progress window opens
    // Read straight after its own job, because the next job puts its file name in the same place.
    const QString first = ReportPrinter::lastPrintFile();
    EXPECT_TRUE(report.print(false, false));
    const QString second = ReportPrinter::lastPrintFile();
    // Cleared before the checks, since a fatal one returns from the test and would leave the
    // setting to later tests.
    qunsetenv("BRELVIN_PRINT_DIR");

    EXPECT_NE(first, second);
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 2);
    for (const QString &path : {first, second}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        // The code points are looked for in the raw bytes, so the PDF's character maps have to be
        // written uncompressed. U+65E5 is 日 and U+9875 is 页, while U+2F47 and U+2EDA are the
        // radicals that look the same.
        const QByteArray pdf = f.readAll();
        EXPECT_TRUE(pdf.startsWith("%PDF-"));
        EXPECT_GT(pdf.size(), 10000);
        // Text taken out of the file reads 日 and 页, not the radicals that share their glyphs.
        EXPECT_TRUE(pdf.contains("<65E5>"));
        EXPECT_TRUE(pdf.contains("<9875>"));
        EXPECT_FALSE(pdf.contains("<2F47>"));
        EXPECT_FALSE(pdf.contains("<2EDA>"));
    }
}

// pdftotext's reading of a PDF file, one string per line of text, or nullopt without the tool.
std::optional<QStringList> pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    // The raw mode keeps the order in which the texts were written to the page, and the final dash
    // sends the result to standard output.
    p.start(tool, {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                   QStringLiteral("-")});
    // A tool that is there but fails gives a list with this one line, so the caller's comparison
    // fails and shows it. Only a tool that is not installed gives nullopt, on which the caller
    // skips.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringList{QStringLiteral("pdftotext failed")};
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    // pdftotext ends a page with a form feed. Once it is removed, the line it stood on is empty
    // and goes out with the blank lines below.
    for (QString &l : lines)
        l.remove(u'\f');
    lines.removeAll(QString());
    return lines;
}

// Prints the same lines in several fonts and reads them back with an outside tool. A glyph mapped
// to the wrong character or a string split across lines makes the texts differ.
TEST_F(InTempDir, TextTakenOutOfAPdfIsTheTextPrinted)
{
    // What lists and invoices print: Chinese with digits, Latin letters and signs in one string.
    const QStringList printed = {
        s("0.125g*24粒"),
        s("阿莫西林胶囊0.25g×24粒/盒"),
        s("1～2片／次，每日3次（饭后）"),
        s("〈注〉ABC–XYZ Ⅱ型 37.5℃ ５０％ ＋①"),
        s("第1页 共3页 日 页 ·……——"),
        s("头孢 2盒 x 9.80 ￥1,234.56 №5 ＃A-01"),
        s("血常规XCG 2024-03-05 09:30:00 合计:12.5元"),
        s("100"),
    };
    // The lines stand 10 mm apart, so the eighth starts at 70 mm and still fits the 100 mm band.
    // The printed text is the last one filled in, so nothing in it can be taken for a placeholder.
    QString objects;
    for (int i = 0; i < printed.size(); ++i)
        objects += QStringLiteral("<text name=\"L%1\" x=\"0\" y=\"%2\" width=\"190\" height=\"6\" "
                                  "font-family=\"FAMILY\" BOLD>%3</text>")
                       .arg(i).arg(i * 10).arg(printed[i].toHtmlEscaped());
    const QString bands = QStringLiteral("<band type=\"title\" height=\"100\">%1</band>").arg(objects);
    struct Font
    {
        const char *family;
        bool bold;
    };
    for (const Font &f : {Font{"宋体", false}, Font{"黑体", true}, Font{"黑体", false}, Font{"Arial", false}}) {
        // Works on a copy, so the placeholders are still there for the next font. BOLD must be
        // replaced even when the font is not bold, because a bare word inside a tag is not valid
        // XML.
        QString b = bands;
        b.replace(QStringLiteral("FAMILY"), s(f.family));
        b.replace(QStringLiteral("BOLD"), f.bold ? QStringLiteral("bold=\"true\"") : QString());
        Report report;
        report.loadFromBytes(tpl(b));
        const QString path = m_dir.filePath(QStringLiteral("text.pdf"));
        ReportPrinter::writePdf(report.prepare(), path);
        const auto lines = pdfText(path);
        // Ends the whole test on the first font, after the PDF has been written; the writing
        // itself is thus still tried.
        if (!lines)
            GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
        EXPECT_EQ(lines->join(u'\n').toStdString(), printed.join(u'\n').toStdString())
            << f.family << (f.bold ? " bold" : "");
    }
}

// Goes through the preview without user input: pages are counted from 0, and a zoom beyond the
// limit is held at the limit.
TEST(ReportPreview, ShowsPagesAndZooms)
{
    SettlementRows rows(100);
    Report report;
    report.loadFromBytes(BuiltInTemplates::forKey(QStringLiteral("JSD.rmf")));
    report.attachDataSource(QStringLiteral("cdsCX"), &rows.ds);
    const PreparedReport &r = report.prepare();
    // 33 and 35 rows fill two pages, and the other 32 go on the third with the summary.
    ASSERT_EQ(r.pageCount(), 3);

    ReportPreview preview(r);
    preview.resize(800, 600);
    preview.show();
    ReportPreviewWidget *view = preview.previewWidget();
    EXPECT_EQ(view->pageCount(), 3);
    view->showPage(2);
    EXPECT_EQ(view->currentPage(), 2);
    view->setZoom(0.5);
    EXPECT_EQ(view->currentPage(), 2); // zooming keeps the page in view
    // A factor of 100 is cut down to the highest zoom, 8.
    view->setZoom(100);
    EXPECT_DOUBLE_EQ(view->zoom(), 8.0);
    view->clear();
    EXPECT_EQ(view->pageCount(), 0);
}

// The Chinese family names used in templates are replaced by installed CJK families, serif for 宋体
// and sans for 黑体. Another family stays first, with a CJK family behind it for the characters it
// lacks.
TEST(ReportRenderer, ChineseFontsMapToNotoCjk)
{
    EXPECT_EQ(ReportRenderer::font({s("宋体"), 10, false}).families().first(), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(ReportRenderer::font({s("黑体"), 10, true}).families().first(), QStringLiteral("Noto Sans CJK SC"));
    const QFont arial = ReportRenderer::font({QStringLiteral("Arial"), 9, false});
    EXPECT_EQ(arial.families(), QStringList({"Arial", "Noto Sans CJK SC"})); // falls back to a CJK family
}

} // namespace
