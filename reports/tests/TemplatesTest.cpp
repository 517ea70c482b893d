// Tests of the templates the system ships: each one loads as its window loads it, prepares with
// the rows and answers that window gives, puts its key texts where they belong, keeps every text
// inside its box and its page, asks only what the window answers, reads only fields of the
// window's datasets, matches its ZDBB row, and prints to a PDF whose text reads back.
#include "AppError.h"
#include "BuiltInTemplates.h"
#include "MoneyFormat.h"
#include "Report.h"
#include "ReportPrinter.h"
#include "ReportRenderer.h"
#include "SharedProcedures.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

// Reads the literal as UTF-8, so the source has to be compiled with UTF-8 as its narrow character
// set. The Chinese texts of the samples come through here.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The demo clinic's database, made once for all cases: its dictionaries give the sample rows and
// its ZDBB rows are checked against the templates.
class Demo
{
public:
    // m_db creates the database file first; the constructor then opens a connection of its own to
    // it under a fixed name. Because the name is fixed, only one Demo can exist at a time.
    Demo() : m_db(options())
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("templates-demo"));
        c.setDatabaseName(m_db.databaseFile());
        if (!c.open())
            throw AppError(QStringLiteral("cannot open the demo database"));
    }
    // The body of a destructor runs before the members go, so the connection is removed while m_db
    // and its file still exist.
    ~Demo() { QSqlDatabase::removeDatabase(QStringLiteral("templates-demo")); }

    // Runs one query and copies all its rows out, each as a list of values in the order of the
    // SELECT. Parameters fill the question marks from left to right. A failed query throws with
    // the SQL as its text; a query without rows gives an empty vector.
    std::vector<QVariantList> rows(const QString &sql, const QVariantList &params = {}) const
    {
        // The connection is looked up by name on each call and not kept as a member, since Qt
        // wants no copy of it alive when removeDatabase runs.
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("templates-demo")));
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            throw AppError(sql);
        std::vector<QVariantList> out;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out.push_back(row);
        }
        return out;
    }

private:
    // Static because it is called from the constructor's initializer list, before any member
    // exists.
    static TestDatabase::Options options()
    {
        TestDatabase::Options o;
        o.demo = true;
        return o;
    }
    TestDatabase m_db;
};

Money money(const QVariant &v) { return Money::fromDouble(v.toDouble()); }
QString n2(Money m) { return MoneyFormat::printf(m, u"%.2n"); }

// A name padded with blanks to at least 8 bytes of code page 936 (a Chinese character takes two).
QString padded8(const QString &name)
{
    // Three Chinese characters count 6 bytes and get 2 blanks; five count 10, where max() turns
    // the -2 into 0 and the name stays as it is.
    int bytes = 0;
    for (QChar c : name)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    return name + QString(std::max(0, 8 - bytes), u' ');
}

struct Rows
{
    // The test compares this name and the field names without regard to case.
    QString name;      // as the window attaches it
    // Each row lists its values in this order, so a field added here needs a value at the same
    // position in every row.
    QStringList fields;
    std::vector<QVariantList> rows;
    std::vector<std::pair<QString, QString>> formats; // display formats the window sets
};

// A text expected on a page: printed by the object (any object when empty), inside area (mm from
// the page's top-left corner), right-aligned when right is set.
struct Place
{
    // Counted from 0. On a report of three pages -1 means page 2, the last one.
    int page; // from the last page backwards when negative
    QString object;
    // Compared with the whole text of the printed object, so a label printed in the same box
    // belongs in it.
    QString text;
    // The object's whole box has to lie in this area, not just its corner.
    QRectF area;
    bool right = false;
};

// What a window gives a template, and what the printed pages must then show.
struct Sample
{
    // More than one when the template draws on several datasets, as the prescription detail does.
    std::vector<Rows> datasets;
    std::map<QString, QString> answers; // variable names with their quotes
    QStringList mustAsk;                // variables the template must ask (all the window answers when empty)
    int pages = 1;                      // 0: more than one
    std::vector<Place> places;
    QStringList pdfTexts;               // found by pdftotext in the printed file
};

// Where a template comes from: its ZDBB row, a file beside the programs, or the window itself.
enum class Source { Stored, File, Window };

struct TemplateCase
{
    // Names both the test and its PDF file, so it must be unique and made of letters, digits and
    // underscores. The key cannot serve, since DWTJ.rmf occurs twice with different sources.
    const char *label;
    Source source;
    const char *key;
    // A function and not a finished Sample, because the table of cases is built before the demo
    // database exists; the test calls it once the database is there.
    std::function<Sample(const Demo &)> sample;
};

// Areas of a page, in mm from its top-left corner.
QRectF top(double h) { return QRectF(0, 0, 297, h); }
// Both helpers span 297 mm, the long side of A4, so they cover the full width of an upright or a
// sideways page. below(80) runs from 80 mm down to 297 mm.
QRectF below(double y) { return QRectF(0, y, 297, 297 - y); }

// ---- the invoice -----------------------------------------------------------------------------

// The charging window's answers for a charge of the demo clinic: lines of its longest-named
// items and a rounding line, priced with the discounts of contract unit 3 when discounted.
Sample invoice(const Demo &demo, bool discounted, int lineCount)
{
    Sample out;
    // Stays empty without a discount, so each item then falls back to 100 percent in addLine and
    // in the marks further down.
    std::map<QString, int> percent;
    if (discounted) {
        for (const QVariantList &r : demo.rows(QStringLiteral("SELECT fylb, zk FROM MZ_DWZK WHERE dwid=3")))
            percent[r[0].toString()] = r[1].toInt();
    }
    // The order by code matters twice: the last entry takes the rounding line, and the FY slots
    // are numbered in this order.
    const auto items = demo.rows(QStringLiteral("SELECT BM, MC FROM ZD_FYLB ORDER BY BM"));
    // Of each invoice item, the charge item with the longest name and packing.
    const auto goods = demo.rows(
        QStringLiteral("SELECT MC, coalesce(GG, ''), DW, DJ, FYLB FROM ZD_YP y WHERE BM=(SELECT BM FROM ZD_YP z "
                       "WHERE z.FYLB=y.FYLB ORDER BY length(MC) * 2 + length(coalesce(GG, '')) DESC, BM LIMIT 1) "
                       "ORDER BY FYLB LIMIT ?"),
        {lineCount - 1});
    // Nine quantities, repeated if there are more goods. They include a two-digit number and a
    // fraction. The goods query takes one line fewer than asked for, which leaves room for the
    // rounding line.
    const double quantities[] = {2, 3, 37, 1, 2, 1, 2.5, 1, 1};
    std::map<QString, Money> byItem;
    // Each of these is one column of the invoice, held as a single text with a line per charge.
    // addLine must append exactly one line to all six, or the columns stop matching side by side.
    QString nr, dj, gg, sl, je, sf;
    Money total;
    auto addLine = [&](const QString &name, const QString &packing, const QString &unit, Money listPrice, Money qty,
                       const QString &item) {
        // The count() test comes first because operator[] alone would insert a 0 for an item
        // without a discount row and make it free.
        const int pct = percent.count(item) ? percent[item] : 100;
        // For example a list price of 12.00 at 80 percent gives 9.60; a quantity of 2 then makes
        // an amount of 19.20, against 24.00 at list price in je.
        const Money price = (listPrice * Money::fromYuan(pct)).dividedBy(100);
        // Rounded before it is added, so that the total equals the sum of the amounts printed on
        // the lines.
        const Money amount = (price * qty).roundedToCents();
        byItem[item] += amount;
        total += amount;
        nr += name + packing + QStringLiteral("\r\n");
        // dj shows the price after the discount and gg the list price. In the same way sf shows
        // the amount paid and je the amount at list price.
        dj += MoneyFormat::printf(price, u"%8.2n") + QStringLiteral("\r\n");
        gg += MoneyFormat::printf(listPrice, u"%-8.2n") + QStringLiteral("\r\n");
        sl += qty.toDecimalText() + unit + QStringLiteral("\r\n");
        je += MoneyFormat::printf((listPrice * qty).roundedToCents(), u"%-8.2n") + QStringLiteral("\r\n");
        sf += MoneyFormat::printf(amount, u"%-8.2n") + QStringLiteral("\r\n");
    };
    for (size_t i = 0; i < goods.size(); ++i)
        addLine(goods[i][0].toString(), goods[i][1].toString(), goods[i][2].toString(), money(goods[i][3]),
                Money::fromDouble(quantities[i % 9]), goods[i][4].toString());
    // Rounding to 10 fen: the rounding line on "90001" (其他费, of the last invoice item).
    const Money adjustment = total.roundedHalfEven(1) - total;
    // With a price of 1 the quantity carries the adjustment. At 100 percent a total of 123.46
    // rounds to 123.50 and this line adds 0.04; 123.42 rounds to 123.40 and the line takes off
    // 0.02.
    addLine(s("其他费"), QString(), QString(), Money::fromYuan(1), adjustment, items.back()[0].toString());

    auto &a = out.answers;
    a["\"_Y\""] = QStringLiteral("2024");
    a["\"_M\""] = QStringLiteral("03");
    a["\"_D\""] = QStringLiteral("05");
    a["\"_SFY\""] = QStringLiteral("2001");
    a["\"_XH\""] = QStringLiteral("202403050012");
    a["\"_XLH\""] = QStringLiteral("37");
    a["\"_XM\""] = s("欧阳明月");
    a["\"_JSFS\""] = s("现金");
    // Answered with an empty text when there is no discount; listedInvoice() then removes the
    // answer altogether.
    a["\"HTDW\""] = discounted ? s("民政局优抚对象") : QString();
    // The digits are left in the shared array AmountDigits. The loop below and the expected text
    // of Slot_YUAN read them from there, so the split has to come before both.
    SplitAmountDigits(total);
    // Entry k - 3 names digit k: _WAN is digit 3, _YUAN digit 7, _JUE digit 9 and _FEN digit 10.
    // The empty name at digit 8 is skipped.
    const char *slotNames[] = {"_WAN", "_QIAN", "_BAI", "_SHI", "_YUAN", "", "_JUE", "_FEN"};
    for (int k = 3; k <= 10; ++k) {
        if (*slotNames[k - 3])
            a[QStringLiteral("\"%1\"").arg(QLatin1String(slotNames[k - 3]))] = AmountDigits[size_t(k)];
    }
    a["\"_XX\""] = n2(total);
    a["\"_DX\""] = AmountInCapitals(total);
    // Items are answered in two ways: by code, where an item without a charge gives an empty text,
    // and by running number, where such items are passed over. With charges on the first and third
    // of three items, FY1 and FY2 hold those two and FY3 is empty.
    int numbered = 0;
    for (const QVariantList &item : items) {
        const QString code = item[0].toString();
        const Money amount = byItem.count(code) ? byItem[code] : Money();
        // The percentage follows the amount in brackets, such as (80%), and 100 stands for an item
        // without a discount row.
        const QString mark = discounted ? QStringLiteral("(%1%)").arg(percent.count(code) ? percent[code] : 100) : QString();
        a[QStringLiteral("\"%1\"").arg(code)] = amount.isZero() ? QString() : n2(amount) + mark;
        if (!amount.isZero())
            a[QStringLiteral("\"FY%1\"").arg(++numbered)] =
                padded8(item[1].toString()) + MoneyFormat::printf(amount, u"%8.2n") + mark;
    }
    // The slots left over are answered with an empty text and not left out, because a question
    // without an answer fails the test.
    for (int k = numbered + 1; k <= int(items.size()); ++k)
        a[QStringLiteral("\"FY%1\"").arg(k)] = QString();
    // Each list ends with a line break. The place check compares the text including that break,
    // while extent() drops the empty line it makes before measuring.
    a["\"CFNRList\""] = nr;
    a["\"CFDJList\""] = dj;
    a["\"CFGG\""] = gg;
    a["\"CFSLList\""] = sl;
    a["\"CFJEList\""] = je;
    a["\"CFSFList\""] = sf;

    out.places = {
        {0, "Title", s("门诊收费发票"), top(20)},
        {0, "Name", s("姓名：欧阳明月"), top(27)},
        {0, "ChargeNo", s("收费号：202403050012"), top(27)},
        {0, "Date", s("日期：2024年03月05日"), top(27)},
        {0, "Total", s("￥") + n2(total), QRectF(100, 70, 110, 16), true},
        {0, "InCapitals", s("人民币：") + AmountInCapitals(total), QRectF(0, 70, 210, 22)},
        {0, "Slot_YUAN", AmountDigits[7] + s("元"), QRectF(0, 70, 150, 16)},
        {0, "CFNRList", nr, QRectF(0, 25, 210, 55)},
        {0, "CFSFList", sf, QRectF(100, 25, 110, 55), true},
        {0, "Cashier", s("收款员：2001"), below(80)},
    };
    // The first goods name is expected in the file, so the goods query has to return at least one
    // row.
    out.pdfTexts = {s("欧阳明月"), AmountInCapitals(total), n2(total), QStringLiteral("202403050012"),
                    goods[0][0].toString()};
    return out;
}

Sample fixedInvoice(const Demo &demo)
{
    // Six lines: up to five goods and the rounding line.
    Sample out = invoice(demo, true, 6);
    // One box per invoice item of the demo clinic, asked by its code.
    for (const QVariantList &item : demo.rows(QStringLiteral("SELECT BM FROM ZD_FYLB ORDER BY BM")))
        out.mustAsk << QStringLiteral("\"%1\"").arg(item[0].toString());
    // Naming the questions replaces the rule that every answer must be asked. invoice() answers
    // the numbered FY slots as well, and this template need not use them.
    out.mustAsk << QStringLiteral("\"HTDW\"") << QStringLiteral("\"CFNRList\"") << QStringLiteral("\"CFSFList\"")
                << QStringLiteral("\"_DX\"") << QStringLiteral("\"_XX\"") << QStringLiteral("\"_FEN\"");
    // The expected text is the amount with its percentage in brackets, since this sample is always
    // discounted.
    out.places.push_back({0, "Amount01", out.answers["\"01\""], QRectF(0, 25, 210, 25), true});
    out.places.push_back({0, "ContractUnit", s("合同单位：民政局优抚对象"), top(27)});
    out.pdfTexts << out.answers["\"01\""];
    return out;
}

Sample listedInvoice(const Demo &demo, bool discounted)
{
    // Ten lines: up to nine goods, enough to use each sample quantity once, and the rounding line.
    Sample out = invoice(demo, discounted, 10);
    // A numbered slot for every invoice item of the demo clinic.
    const int items = int(demo.rows(QStringLiteral("SELECT BM FROM ZD_FYLB")).size());
    // The slots that stay empty have to be asked too, so a template with too few of them fails.
    for (int k = 1; k <= items; ++k)
        out.mustAsk << QStringLiteral("\"FY%1\"").arg(k);
    out.mustAsk << QStringLiteral("\"CFNRList\"") << QStringLiteral("\"CFDJList\"") << QStringLiteral("\"CFSLList\"")
                << QStringLiteral("\"CFSFList\"") << QStringLiteral("\"_DX\"") << QStringLiteral("\"_WAN\"");
    out.places.push_back({0, "FY1", out.answers["\"FY1\""], QRectF(0, 25, 80, 50)});
    // The answer is padded to line up in columns. simplified() turns each run of blanks into one,
    // the form looked for in the text read back from the file.
    out.pdfTexts << out.answers["\"FY1\""].simplified();
    // Without a discount the three answers are erased rather than emptied. The test accepts only
    // questions that have an answer, so a template that still asks for one of them fails.
    if (discounted) {
        out.mustAsk << QStringLiteral("\"HTDW\"") << QStringLiteral("\"CFGG\"") << QStringLiteral("\"CFJEList\"");
        out.places.push_back({0, "DiscountNote", s("注：金额后括号内为折扣比例"), below(80)});
        out.places.push_back({0, "CFGG", out.answers["\"CFGG\""], QRectF(60, 25, 150, 55), true});
    } else {
        // The slip for a charge without discount names no contract unit and no list prices.
        for (const char *name : {"\"HTDW\"", "\"CFGG\"", "\"CFJEList\""})
            out.answers.erase(QString::fromLatin1(name));
    }
    return out;
}

// ---- the lists -------------------------------------------------------------------------------

// One row per demo goods that has stock, in code order: code, name, packing, unit, sale and cost
// price, stock, minimum stock.
std::vector<QVariantList> goods(const Demo &demo, int limit)
{
    // Callers pick the columns by number: 1 name, 2 packing, 4 sale price, 5 cost price, 6 stock,
    // 7 minimum stock. A new column belongs at the end. The join leaves out goods without a stock
    // row.
    return demo.rows(QStringLiteral("SELECT BM, MC, GG, DW, DJ, JJ, QTY, ZDKC FROM ZD_YP JOIN STOREQTY ON GOODSID=BM "
                                    "ORDER BY BM LIMIT ?"),
                     {limit});
}

// The longest text of a column, which must print whole.
QString longestText(const std::vector<QVariantList> &rows, int column)
{
    // Length is counted in characters, not in printed width. The first of several equally long
    // texts wins, and no rows give an empty text.
    QString best;
    for (const QVariantList &r : rows) {
        if (r[column].toString().size() > best.size())
            best = r[column].toString();
    }
    return best;
}

Sample settlementSheet(const Demo &)
{
    Sample out;
    Rows r{QStringLiteral("cdsCX"),
           {"SFID", "SFFS", "CFID", "XM", "YS", "FY", "STATE", "XB", "RQ", "CZRY", "FPH", "SSFY"}, {}, {}};
    // The amounts are 10.5 times 1 to 12. The numbers add up to 78, so SumFY must print 819.00.
    // The width of 2 with a leading zero keeps the charge numbers equally long.
    for (int i = 1; i <= 12; ++i)
        r.rows.push_back({QStringLiteral("2024030500%1").arg(i, 2, 10, QChar(u'0')), s("现金"), i, s("病人%1").arg(i),
                          QStringLiteral("1001"), 10.5 * i, 0, i % 2 ? s("男") : s("女"),
                          QStringLiteral("2024-03-05 09:%1:00").arg(i, 2, 10, QChar(u'0')), QStringLiteral("2001"),
                          QString(), 10.5 * i});
    out.datasets = {r};
    // The window answers the sex and the name from the row being printed.
    out.answers = {{"\"XM\"", s("欧阳明月")}, {"\"XB\"", s("女")}, {"\"YS\"", QStringLiteral("1001")}};
    out.places = {{0, "Title", s("收费员结算单"), top(30)}, {0, "SumFY", QStringLiteral("819.00"), below(40), true}};
    return out;
}

Sample chargeStatistics(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("cdscf"), {"BM", "ZL", "FY", "MC", "YLDW"}, {}, {}};
    Money sum;
    // Fifty rows are meant to overflow the first page; the sample expects exactly two.
    const auto g = goods(demo, 50);
    for (size_t i = 0; i < g.size(); ++i) {
        // Quantities run from 1 to 7 and start again.
        const Money qty = Money::fromYuan(qint64(i % 7) + 1);
        const Money fy = money(g[i][4]) * qty;
        // The expected total is added up in Money, while the rows carry doubles as a dataset
        // would. A total that the report adds with rounding errors would therefore not match.
        sum += fy;
        r.rows.push_back({g[i][0], qty.toDouble(), fy.toDouble(), g[i][1], g[i][3]});
    }
    out.datasets = {r};
    out.answers = {{"\"RQ\"", s("从2024/3/1到2024/3/31")}, {"\"YS\"", s("王志强")}};
    out.pages = 2;
    // Page 1 is the second page: its column head must be printed again and the total must stand
    // there.
    out.places = {{0, "Title", s("门诊收费统计表"), top(30)},
                  {0, "Period", s("统计日期：从2024/3/1到2024/3/31"), top(40)},
                  {0, "Doctor", s("医生：王志强"), QRectF(105, 0, 105, 40), true},
                  {0, "MC", g[0][1].toString(), QRectF(0, 40, 210, 20)},
                  {1, "HMC", s("名称"), top(27)},
                  {1, "SumFY", MoneyFormat::thousands(sum), below(20), true}};
    return out;
}

Sample prescriptionDetail(const Demo &demo)
{
    Sample out;
    Rows lines{QStringLiteral("cdscf"), {"BM", "FY", "DJ", "ZL", "YDJ", "MC", "YLDW", "GG", "SJFY"}, {}, {}};
    // The eight goods with the longest name and packing test the widths of the columns. A packing
    // that is null makes the whole sort key null, which SQLite puts last in descending order.
    const auto g = demo.rows(QStringLiteral("SELECT BM, MC, GG, DW, DJ FROM ZD_YP ORDER BY length(MC) * 2 + length(GG) DESC, BM LIMIT 8"));
    Money sum;
    for (const QVariantList &r : g) {
        // Priced at 95 percent of the list price under the contract unit.
        const Money listPrice = money(r[4]), price = (listPrice * Money::fromYuan(95)).dividedBy(100);
        // A list price of 12.00 becomes 11.40, so two of them cost 22.80, against 24.00 at list
        // price in SJFY.
        const Money fy = (price * Money::fromYuan(2)).roundedToCents();
        sum += fy;
        lines.rows.push_back({r[0], fy.toDouble(), price.toDouble(), 2, listPrice.toDouble(), r[1], r[3], r[2],
                              (listPrice * Money::fromYuan(2)).toDouble()});
    }
    Rows charge{QStringLiteral("cdsCX"), {"SFID", "SFFS", "CFID", "XM", "YS", "FY", "STATE", "XB", "HTDW", "CL_STATE"}, {}, {}};
    // Added after the loop because the charge carries the finished sum of the lines.
    charge.rows.push_back({QStringLiteral("202403050012"), s("现金"), 37, s("欧阳明月"), QStringLiteral("1001"), sum.toDouble(), 0,
                           s("女"), s("民政局优抚对象"), s("收费")});
    // No answers are given, so the template has to take everything from these two datasets; a
    // single question would fail the test.
    out.datasets = {lines, charge};
    out.places = {{0, "Title", s("处方明细"), top(30)},
                  {0, "Name", s("姓名：欧阳明月"), top(40)},
                  {0, "ChargeNo", s("收费号：202403050012"), top(40)},
                  {0, "ContractUnit", s("合同单位：民政局优抚对象"), top(50)},
                  {0, "MC", g[0][1].toString(), QRectF(0, 35, 210, 25)},
                  {0, "GG", g[0][2].toString(), QRectF(0, 35, 210, 25)},
                  {0, "SumFY", MoneyFormat::thousands(sum), QRectF(105, 60, 105, 100), true}};
    return out;
}

Sample issueVoucher(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("ADOQD"), {"DH", "GOODSID", "QTY", "SPRICE", "PRICE", "lkGOODSID", "lkname", "clJe"}, {}, {}};
    // Enough goods to run on to a second page.
    const auto g = goods(demo, 45);
    Money sum;
    for (size_t i = 0; i < g.size(); ++i) {
        // Quantities go 5, 15, 25, 35, 45 and start again. The amount uses the sale price, column
        // 4; the cost price only fills PRICE.
        const Money qty = Money::fromYuan(qint64(i % 5) * 10 + 5);
        const Money je = money(g[i][4]) * qty;
        sum += je;
        r.rows.push_back({QStringLiteral("CK202403050001"), g[i][0], qty.toDouble(), g[i][4], g[i][5], g[i][0], g[i][1],
                          je.toDouble()});
    }
    out.datasets = {r};
    // CZY1 is answered with an empty text. As mustAsk is not set, the template still has to ask
    // for it.
    out.answers = {{"\"DH\"", QStringLiteral("CK202403050001")}, {"\"RQ\"", QStringLiteral("2024-03-05")},
                   {"\"CZY\"", QStringLiteral("3001")}, {"\"CZY1\"", QString()}, {"\"BZ\"", s("门诊药房领药")}};
    out.pages = 2;
    out.places = {{0, "Title", s("药品出库单"), top(30)},
                  {0, "VoucherNo", s("出库单号：CK202403050001"), top(40)},
                  {0, "VoucherDate", s("出库日期：2024-03-05"), QRectF(105, 0, 105, 40), true},
                  {0, "Remark", s("备注：门诊药房领药"), top(50)},
                  {0, "lkname", g[0][1].toString(), QRectF(0, 35, 210, 25)},
                  {1, "Hlkname", s("名称"), top(27)},
                  {1, "SumclJe", MoneyFormat::thousands(sum), below(20), true},
                  {1, "Maker", s("制单：3001"), below(20)}};
    return out;
}

Sample receiptVoucher(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("ADOQD"),
           {"DH", "GOODSID", "QTY", "PRICE", "BZ", "lkGOODSID", "lkmc", "clSprice", "clJe", "clCJ", "clLRJe"}, {}, {}};
    // Thirty goods have to fit on one page, the default of the sample.
    const auto g = goods(demo, 30);
    Money sum;
    for (size_t i = 0; i < g.size(); ++i) {
        const Money qty = Money::fromYuan(qint64(i % 4) * 100 + 20);
        const Money price = money(g[i][5]), sale = money(g[i][4]);
        // Here the total is taken at cost price, unlike the issue voucher, which adds up sale
        // prices.
        sum += price * qty;
        // With a cost price of 8, a sale price of 10 and a quantity of 20, clJe is 160, clCJ is 2
        // and clLRJe is 200.
        r.rows.push_back({QStringLiteral("RK202403050001"), g[i][0], qty.toDouble(), price.toDouble(), QString(), g[i][0], g[i][1],
                          sale.toDouble(), (price * qty).toDouble(), (sale - price).toDouble(), (sale * qty).toDouble()});
    }
    out.datasets = {r};
    out.answers = {{"\"DH\"", QStringLiteral("RK202403050001")}, {"\"RQ\"", QStringLiteral("2024-03-05")},
                   {"\"CZY\"", QStringLiteral("3001")}, {"\"CZY1\"", QString()}, {"\"SP\"", s("S001:恒泰医药")}};
    out.places = {{0, "Title", s("药品入库单"), top(30)},
                  {0, "Supplier", s("供应商：S001:恒泰医药"), QRectF(105, 0, 105, 40), true},
                  {0, "GPRICE", s("单价"), top(50)},
                  {0, "HPRICE", s("进价"), top(50)},
                  {0, "lkmc", g[0][1].toString(), QRectF(0, 35, 210, 25)},
                  {0, "SumclJe", MoneyFormat::thousands(sum), below(40), true}};
    return out;
}

Sample countEntrySheet(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("ADOQD"),
           {"DH", "GOODSID", "BZ", "SRRQ", "SRRY", "SJQTY", "STATE", "PRICE", "DNQTY", "lkGOODSID", "lkname", "lkgg", "clDNQTY"},
           {}, {}};
    const auto g = goods(demo, 20);
    // Rows 0, 3, 6 and so on have no counted quantity, a null and not a zero; the others count one
    // more than the stock. Both branches are spelled as QVariant so that the conditional has one
    // type.
    for (size_t i = 0; i < g.size(); ++i)
        r.rows.push_back({QStringLiteral("PD202403050001"), g[i][0], QString(), QStringLiteral("2024-03-05 00:00:00"),
                          QStringLiteral("3001"), i % 3 ? QVariant(g[i][6].toDouble() + 1) : QVariant(), 0, g[i][4],
                          g[i][6], g[i][0], g[i][1], g[i][2], g[i][6]});
    out.datasets = {r};
    out.answers = {{"\"DH\"", QStringLiteral("PD202403050001")}, {"\"RQ\"", QStringLiteral("2024-03-05")},
                   {"\"CZY\"", QStringLiteral("3001")}, {"\"CZY1\"", QString()}};
    out.places = {{0, "Title", s("盘点录入单"), top(30)},
                  {0, "SheetNo", s("盘点单号：PD202403050001"), top(40)},
                  {0, "lkgg", g[0][2].toString(), QRectF(0, 35, 210, 25)},
                  {0, "HclDNQTY", s("账面数量"), top(50)},
                  {0, "Counter", s("盘点人：3001"), below(60)}};
    return out;
}

Sample countResult(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("ADOQuery2"), {"GOODSID", "DNQTY", "PRICE", "SJQTY", "YK", "JE", "lkname", "lkgg"}, {}, {}};
    const auto g = goods(demo, 25);
    Money je;
    for (size_t i = 0; i < g.size(); ++i) {
        // The differences run -2, -1, 0, 1, 2 and start again, so the first row must print -2. The
        // remainder is turned into an int before the subtraction, because 0 - 2 would wrap around
        // in an unsigned type.
        const double book = g[i][6].toDouble(), counted = book + double(int(i % 5) - 2);
        // The difference is valued at cost price. The sum covers shortages and surpluses together,
        // so they offset each other.
        je += money(g[i][5]) * Money::fromDouble(counted - book);
        r.rows.push_back({g[i][0], book, g[i][5], counted, counted - book, (money(g[i][5]) * Money::fromDouble(counted - book)).toDouble(),
                          g[i][1], g[i][2]});
    }
    out.datasets = {r};
    out.answers = {{"\"DH\"", QStringLiteral("PD202403050001")}, {"\"RQ\"", QStringLiteral("2024-03-06")}};
    out.places = {{0, "Title", s("盘点结果单"), top(30)},
                  {0, "PrintDate", s("打印日期：2024-03-06"), QRectF(105, 0, 105, 40), true},
                  {0, "YK", QStringLiteral("-2"), QRectF(0, 35, 210, 25), true},
                  {0, "SumJE", MoneyFormat::thousands(je), below(40), true}};
    return out;
}

Sample stockList(const Demo &demo)
{
    Sample out;
    Rows r{QStringLiteral("ADOQuery1"), {"GOODSID", "QTY", "DJ", "MC", "JJ", "CJ", "JJE", "SJE", "ZDKC"}, {}, {}};
    // The limit is set high to take the whole stock and not a sample of it.
    const auto g = goods(demo, 1000);
    Money sje;
    for (const QVariantList &x : g) {
        const Money dj = money(x[4]), jj = money(x[5]), qty = money(x[6]);
        sje += dj * qty;
        // A missing minimum stock stays null. Without the test toInt() would make it 0, which
        // reads as a real minimum.
        r.rows.push_back({x[0], x[6], x[4], x[1], x[5], (dj - jj).toDouble(), (jj * qty).toDouble(), (dj * qty).toDouble(),
                          x[7].isNull() ? QVariant() : QVariant(x[7].toInt())});
    }
    out.datasets = {r};
    out.answers = {{"\"RQ\"", QStringLiteral("2024-03-05")}};
    out.pages = 0; // the whole stock: as many pages as it takes
    // The longest name is looked for on the first page, so its goods must come early enough in
    // code order. The last page, given as -1, must repeat the column head and carry the total.
    out.places = {{0, "Title", s("药品库存表"), top(30)},
                  {0, "StockDate", s("日期：2024-03-05"), top(40), true},
                  {0, "GJJ", s("单价"), top(50)},
                  {0, "HZDKC", s("最低库存"), top(50)},
                  {0, "MC", longestText(g, 1), QRectF(0, 40, 210, 260)},
                  {-1, "HMC", s("名称"), top(27)},
                  {-1, "SumSJE", MoneyFormat::thousands(sje), below(20), true}};
    return out;
}

// ---- the statistics files --------------------------------------------------------------------

// Amounts per item and per row label (a doctor, a patient, a day, a contract unit).
Rows statisticRows(const QStringList &labels, const std::vector<QVariantList> &items, bool byDate)
{
    // By date the label stands in RY alone; otherwise it fills both YS and RY. The rows below must
    // follow the same order of fields.
    Rows r{QStringLiteral("ADOQData"),
           byDate ? QStringList{"MC", "BM", "RY", "FY"} : QStringList{"MC", "BM", "YS", "FY", "RY"}, {}, {}};
    for (int l = 0; l < labels.size(); ++l) {
        for (size_t i = 0; i < items.size(); ++i) {
            // Label 0 lacks items 3, 7 and 11, label 1 lacks 2, 6 and 10, and so on. The cross-tab
            // thus has to cope with empty cells.
            if ((l + int(i)) % 4 == 3)
                continue; // not every row label has every item
            // Label 2 with item 3 gives 1234.5 + 74.5 + 33 = 1342. No amount is zero, so a blank
            // cell always means a row that is not there.
            const double fy = 1234.5 + 37.25 * double(l) + 11.0 * double(i);
            if (byDate)
                r.rows.push_back({items[i][1], items[i][0], labels[l], fy});
            else
                r.rows.push_back({items[i][1], items[i][0], labels[l], fy, labels[l]});
        }
    }
    return r;
}

Sample doctorIncome(const Demo &demo)
{
    Sample out;
    // The demo's doctors and more, as a large clinic has: they go down the page, the 13
    // statistics items across.
    QStringList doctors;
    for (const QVariantList &d : demo.rows(QStringLiteral("SELECT MC FROM ZD_RY WHERE DH=?"), {s("医生")}))
        doctors << d[0].toString();
    const char *family[] = {"王", "李", "张", "刘", "陈", "欧阳"};
    const char *given[] = {"建华", "秀兰", "明", "志刚", "丽娟"};
    // Fills the list up to 30 names and adds none if the demo has that many. Six family names and
    // five given names share no factor, so the first 30 pairs all differ; equal names would fall
    // into one row of the cross-tab.
    for (int i = 0; doctors.size() < 30; ++i)
        doctors << s(family[i % 6]) + s(given[i % 5]);
    const auto items = demo.rows(QStringLiteral("SELECT BM, MC FROM ZD_TJXM ORDER BY BM"));
    out.datasets = {statisticRows(doctors, items, false)};
    out.answers = {{"\"TITLE\"", s("医生处方费用报表")}, {"\"RQ\"", QStringLiteral("2024-03-05--2024-03-06")}};
    // The first and the last of the 30 doctors are both looked for on the only page, so the whole
    // list has to fit on it.
    out.places = {{0, "Title", s("医生处方费用报表"), top(30)},
                  {0, "Period", s("统计日期：2024-03-05--2024-03-06"), top(40)},
                  {0, "CrossTab", doctors[0], QRectF(0, 30, 30, 170)},
                  {0, "CrossTab", doctors[29], QRectF(0, 30, 30, 170)},
                  {0, "CrossTab", s("内分泌及其他西药"), top(50)},
                  {0, "CrossTab", s("合计"), QRectF(0, 30, 30, 170)}};
    return out;
}

Sample prescriptionAnalysis(const Demo &demo)
{
    Sample out;
    QStringList patients;
    const char *family[] = {"王", "李", "张", "刘", "陈", "杨", "欧阳", "黄", "赵", "周"};
    const char *given[] = {"明", "秀英", "建国", "丽", "志强", "小红"};
    // Ten family names and six given names repeat after 30 patients. From there on the number is
    // appended: patient 0 is 王明 and patient 30 is 王明30, so the 60 rows stay apart.
    for (int i = 0; i < 60; ++i)
        patients << s(family[i % 10]) + s(given[i % 6]) + (i >= 30 ? QString::number(i) : QString());
    const auto items = demo.rows(QStringLiteral("SELECT BM, MC FROM ZD_TJXM ORDER BY BM"));
    out.datasets = {statisticRows(patients, items, false)};
    // Kept in a variable because the expected heading is this answer with the template's own label
    // in front.
    const QString rq = s("王志强[病人数:60个病人]    日期：2024-03-01");
    out.answers = {{"\"TITLE\"", s("医生处方分析报表")}, {"\"RQ\"", rq}};
    out.pages = 2;
    out.places = {{0, "Title", s("医生处方分析报表"), top(30)},
                  {0, "Period", s("医生：") + rq, top(40)},
                  {0, "CrossTab", s("内分泌及其他西药"), top(50)},
                  {1, "CrossTab", s("内分泌及其他西药"), top(30)}, // the header row again
                  {1, "CrossTab", s("合计"), QRectF(0, 10, 30, 190)}}; // the totals row
    return out;
}

Sample dailyReport(const Demo &demo)
{
    Sample out;
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days << QStringLiteral("2024-03-%1").arg(d, 2, 10, QChar(u'0'));
    const auto items = demo.rows(QStringLiteral("SELECT BM, MC FROM ZD_TJXM ORDER BY BM"));
    // The days go into RY, the field whose display format is set next.
    Rows r = statisticRows(days, items, true);
    // Turns 2024-03-01 into 2024.03.01. The places below expect the second form, so they fail if
    // the cross-tab prints the raw value.
    r.formats = {{QStringLiteral("RY"), QStringLiteral("YYYY.MM.DD")}};
    out.datasets = {r};
    out.answers = {{"\"TITLE\"", s("医生处方日报表")}, {"\"RQ\"", QStringLiteral("2024-03-01--2024-03-31")}};
    // A month on one page, the days in order.
    out.places = {{0, "Title", s("医生处方日报表"), top(30)},
                  {0, "CrossTab", QStringLiteral("2024.03.01"), QRectF(0, 20, 60, 20)},
                  {0, "CrossTab", QStringLiteral("2024.03.31"), QRectF(0, 170, 60, 20)},
                  {0, "CrossTab", s("合计"), QRectF(0, 175, 60, 20)}};
    return out;
}

Sample contractUnits(const Demo &demo, bool fixedTitle)
{
    Sample out;
    // The list starts with an empty label, so the cross-tab also gets a row without a name.
    QStringList units{QString()}; // charges without a unit
    for (const QVariantList &u : demo.rows(QStringLiteral("SELECT MC FROM MZ_HTDW ORDER BY id")))
        units << u[0].toString();
    const auto items = demo.rows(QStringLiteral("SELECT BM, MC FROM ZD_FYLB ORDER BY BM"));
    out.datasets = {statisticRows(units, items, false)};
    out.answers = {{"\"RQ\"", QStringLiteral("2024-03-01--2024-03-31")}};
    // The template the window keeps has its title written in it. TITLE then has no answer, so
    // asking for it fails; the file template must ask for it, since mustAsk is empty.
    if (!fixedTitle)
        out.answers["\"TITLE\""] = s("合约单位费用报表");
    out.places = {{0, "Title", fixedTitle ? s("合 约 单 位 统 计 报 表") : s("合约单位费用报表"), top(30)},
                  {0, "Period", s("统计日期：2024-03-01--2024-03-31"), top(40)},
                  {0, "CrossTab", s("顺达物流有限公司"), QRectF(0, 30, 80, 80)},
                  {0, "CrossTab", s("合计"), QRectF(0, 30, 297, 80)}};
    return out;
}

// The lambdas fix the flag of samples that serve two cases. DWTJ.rmf stands here twice, once read
// from its file and once from the window's built-in copy, with different titles expected.
const TemplateCase kCases[] = {
    {"invoice_fixed", Source::Stored, "SFFPGD.rmf", fixedInvoice},
    {"invoice_discount", Source::Stored, "SFFPZJ.rmf", [](const Demo &d) { return listedInvoice(d, true); }},
    {"invoice_no_discount", Source::Stored, "SFFPZK.rmf", [](const Demo &d) { return listedInvoice(d, false); }},
    {"settlement_sheet", Source::Stored, "JSD.rmf", settlementSheet},
    {"charge_statistics", Source::Stored, "MZBB.rmf", chargeStatistics},
    {"prescription_detail", Source::Stored, "MZCF.rmf", prescriptionDetail},
    {"issue_voucher", Source::Stored, "CKD.rmf", issueVoucher},
    {"receipt_voucher", Source::Stored, "RKD.rmf", receiptVoucher},
    {"count_entry_sheet", Source::Stored, "PDDK.rmf", countEntrySheet},
    {"count_result", Source::Stored, "PDD.rmf", countResult},
    {"stock_list", Source::Stored, "KCB.rmf", stockList},
    {"doctor_income", Source::File, "YSTJ.rmf", doctorIncome},
    {"prescription_analysis", Source::File, "YSFX.rmf", prescriptionAnalysis},
    {"daily_doctor_report", Source::File, "YSRBB1.rmf", dailyReport},
    {"contract_units", Source::File, "DWTJ.rmf", [](const Demo &d) { return contractUnits(d, false); }},
    {"contract_units_built_in", Source::Window, "DWTJ.rmf", [](const Demo &d) { return contractUnits(d, true); }},
};

// ---- checks ----------------------------------------------------------------------------------

// The printed extent of a text in mm: its widest line and the height of its lines.
QSizeF extent(const PreparedItem &i)
{
    // 72 dots per inch come to 2835 dots per metre, so one unit of the metrics is one point,
    // whatever the screen. The image is made once and kept for all calls.
    static QImage device = [] {
        QImage img(8, 8, QImage::Format_RGB32);
        img.setDotsPerMeterX(int(72 / 0.0254 + 0.5)); // one pixel a point
        img.setDotsPerMeterY(int(72 / 0.0254 + 0.5));
        return img;
    }();
    QFont f = ReportRenderer::font(i.look().font);
    f.setPointSizeF(i.look().font.size * 10); // measured large, so hinting does not round the widths
    const QFontMetricsF m(f, &device);
    QString t = i.text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = t.split(u'\n');
    // A list that ends with a line break splits into an empty last line, which takes no room in
    // print. One line is kept even when the text is empty.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    double width = 0;
    for (const QString &l : lines)
        width = std::max(width, m.horizontalAdvance(l));
    // An inch is 25.4 mm or 72 points, and the font is ten times its size, so one unit is about
    // 0.0353 mm; a width of 1000 units makes 35.3 mm.
    const double mmPerUnit = 25.4 / 72 / 10;
    return QSizeF(width * mmPerUnit, (lines.size() == 1 ? m.height() : lines.size() * m.lineSpacing()) * mmPerUnit);
}

// Every (dataset, field) that the template reads: field expressions, sums, master band, cross-tab.
std::vector<std::pair<QString, QString>> fieldsRead(const ReportTemplate &t)
{
    // Finds [cdsCX."XM"] as well as [SUM(cdscf."FY")]; the first group is the dataset, the second
    // the field. The raw string needs its own delimiter because the pattern contains a bracket
    // followed by a quote.
    static const QRegularExpression field(QStringLiteral(R"re(\[\s*(?:SUM\(\s*)?([A-Za-z0-9_]+)\s*\.\s*"([^"]+)")re"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<QString, QString>> out;
    for (const ReportBand &b : t.bands) {
        // A master band names a dataset but no field. The empty field tells the caller to check
        // only that the dataset exists.
        if (b.type == ReportBand::Type::MasterData)
            out.push_back({b.dataset, QString()});
        for (const ReportObject &o : b.objects) {
            // A cross-tab keeps its fields in its own settings and not in its text, so the pattern
            // would not find them.
            if (o.kind == ReportObject::Kind::CrossTab) {
                for (const QString &f : {o.crossTab.rowField, o.crossTab.columnField, o.crossTab.valueField})
                    out.push_back({o.crossTab.dataset, f});
            }
            for (auto it = field.globalMatch(o.text); it.hasNext();) {
                const auto m = it.next();
                out.push_back({m.captured(1), m.captured(2)});
            }
        }
    }
    return out;
}

// pdftotext's reading of a PDF file, or nullopt without the tool.
std::optional<QString> pdfText(const QString &path)
{
    // A missing tool gives nullopt and the caller skips the check. A failed run gives a text that
    // holds none of the expected words, so the sample's pdfTexts fail instead of being passed
    // over.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return std::nullopt;
    QProcess p;
    // The last argument sends the text to standard output, so no second file is needed.
    p.start(tool, {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// GoogleTest finds this by the type's namespace and prints the key in its messages; without it the
// parameter would appear as raw bytes.
void PrintTo(const TemplateCase &c, std::ostream *os) { *os << c.key; }

class Templates : public ::testing::TestWithParam<TemplateCase>
{
protected:
    // Making the demo database once for the suite spares each case that work. The cases share it,
    // so they must only read from it.
    static void SetUpTestSuite() { demo = std::make_unique<Demo>(); }
    static void TearDownTestSuite() { demo.reset(); }
    static std::unique_ptr<Demo> demo;
};
std::unique_ptr<Demo> Templates::demo;

// One path for all templates: build the sample, load the template from its source, attach the
// datasets, prepare the report, then check questions, pages, boxes, places and the PDF. ASSERT
// guards what later steps index or rely on; EXPECT lets one run report several faults.
TEST_P(Templates, PrintWhatTheirWindowsGiveInPlace)
{
    const TemplateCase &c = GetParam();
    const QString key = QString::fromLatin1(c.key);
    const Sample sample = c.sample(*demo);

    // Loaded as the window loads it: a stored template from the database's ZDBB row, a file
    // template by its bare name from the current directory (the programs' folder).
    Report report;
    if (c.source == Source::Stored) {
        const auto row = demo->rows(QStringLiteral("SELECT BBNR, BBWIDTH, BBHEIGHT, BBSIZE FROM ZDBB WHERE BBFile=?"), {key});
        ASSERT_EQ(row.size(), 1u);
        // Compares the stored bytes with the shipped template. Two empty arrays would also be
        // equal, which is why hasTemplate() is checked after loading.
        ASSERT_EQ(row[0][0].toByteArray(), BuiltInTemplates::forKey(key));
        report.loadFromBytes(row[0][0].toByteArray());
        ASSERT_TRUE(report.hasTemplate());
        // The row's page size is the template's first page (tenths of a millimetre, paper number).
        const ReportPage &page = report.reportTemplate().page;
        // The row holds whole tenths: a page 210 mm wide must be stored as 2100.
        EXPECT_EQ(row[0][1].toInt(), qRound(page.width * 10));
        EXPECT_EQ(row[0][2].toInt(), qRound(page.height * 10));
        EXPECT_EQ(row[0][3].toInt(), page.paper);
    } else if (c.source == Source::File) {
        // The current directory belongs to the whole process. It is put back before the result is
        // asserted, because a failed ASSERT returns at once and would leave later cases in the
        // wrong folder.
        const QString old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(qEnvironmentVariable("BRELVIN_BIN_DIR")));
        const bool found = report.loadFromFile(key);
        QDir::setCurrent(old);
        ASSERT_TRUE(found) << "not beside the programs";
    } else {
        report.loadFromBytes(BuiltInTemplates::forWindow(key));
        ASSERT_TRUE(report.hasTemplate());
    }
    const ReportTemplate &tpl = report.reportTemplate();

    // It reads only fields that the window's datasets have.
    std::vector<std::unique_ptr<MemoryDataSource>> sources;
    // Dataset and field names are kept in lower case and looked up the same way, so a template may
    // spell them differently from the window.
    std::map<QString, QSet<QString>> fields;
    for (const Rows &r : sample.datasets) {
        auto src = std::make_unique<MemoryDataSource>(r.fields);
        for (const QVariantList &row : r.rows)
            src->addRow(row);
        for (const auto &[f, format] : r.formats)
            src->setDisplayFormat(f, format);
        for (const QString &f : r.fields)
            fields[r.name.toLower()].insert(f.toLower());
        src->first(); // a window's dataset stands on its first row
        // The report receives a plain pointer; sources keeps the dataset alive through prepare()
        // and the checks. Moving the unique_ptr into the vector does not move the dataset itself.
        report.attachDataSource(r.name, src.get());
        sources.push_back(std::move(src));
    }
    for (const auto &[ds, field] : fieldsRead(tpl)) {
        // Asserted before the set is read, since operator[] would quietly add an empty entry for
        // an unknown dataset.
        ASSERT_TRUE(fields.count(ds.toLower())) << "dataset " << ds.toStdString();
        if (!field.isEmpty()) {
            EXPECT_TRUE(fields[ds.toLower()].contains(field.toLower())) << ds.toStdString() << "." << field.toStdString();
        }
    }

    // It asks only what the window answers, and everything the window is there to print.
    std::set<QString> asked;
    // Must be set before prepare(), which asks the questions. Each name is noted even when there
    // is no answer, so that the check afterwards can list every unknown question and not just the
    // first.
    report.onGetValue = [&](const QString &name) -> std::optional<QString> {
        asked.insert(name);
        const auto it = sample.answers.find(name);
        return it == sample.answers.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    const PreparedReport &r = report.prepare();
    for (const QString &name : asked)
        EXPECT_TRUE(sample.answers.count(name)) << "asks " << name.toStdString();
    QStringList mustAsk = sample.mustAsk;
    if (mustAsk.isEmpty()) {
        for (const auto &a : sample.answers)
            mustAsk << a.first;
    }
    for (const QString &name : mustAsk)
        EXPECT_TRUE(asked.count(name)) << "does not ask " << name.toStdString();

    // Asserted and not just expected, because the places below pick pages by number.
    if (sample.pages > 0) {
        ASSERT_EQ(r.pageCount(), sample.pages);
    } else {
        ASSERT_GT(r.pageCount(), 1);
    }

    // Everything on the page inside the margins, every text whole inside its box.
    const ReportPage &page = tpl.page;
    const QRectF printable(page.marginLeft, page.marginTop, page.width - page.marginLeft - page.marginRight,
                           page.height - page.marginTop - page.marginBottom);
    for (int p = 0; p < r.pageCount(); ++p) {
        for (const PreparedItem &i : r.pages[size_t(p)].items) {
            // normalized() swaps the edges of a box with a negative width or height, so left and
            // top are the smaller values. The 0.01 mm allows for rounding in the sums.
            const QRectF box = i.rect().normalized();
            EXPECT_TRUE(box.left() >= printable.left() - 0.01 && box.right() <= printable.right() + 0.01
                        && box.top() >= printable.top() - 0.01 && box.bottom() <= printable.bottom() + 0.01)
                << i.objectName().toStdString() << " off the page on page " << p;
            // Lines, frames and empty texts are checked for their position only.
            if (i.kind() != PreparedItem::Kind::Text || i.text.isEmpty())
                continue;
            const QSizeF e = extent(i);
            // One millimetre of the width is kept back for the space at the sides: a box of 30 mm
            // may hold a text of 29 mm.
            EXPECT_LE(e.width(), i.rect().width() - 1.0 + 0.01)
                << i.objectName().toStdString() << " \"" << i.text.toStdString() << "\" is cut on page " << p;
            EXPECT_LE(e.height(), i.rect().height() + 0.05)
                << i.objectName().toStdString() << " \"" << i.text.toStdString() << "\" is cut on page " << p;
        }
    }

    // The key texts in their places.
    for (const Place &place : sample.places) {
        const int p = place.page < 0 ? r.pageCount() + place.page : place.page;
        ASSERT_LT(p, r.pageCount());
        const PreparedItem *found = nullptr;
        QString seen;
        for (const PreparedItem &i : r.pages[size_t(p)].items) {
            // The same text may be printed several times, as a name in two rows is. The search
            // goes on until one copy lies in the area, and seen gathers the positions of the
            // others for the message.
            if ((place.object.isEmpty() || i.objectName() == place.object) && i.text == place.text) {
                seen += QStringLiteral(" (%1, %2)").arg(i.rect().x()).arg(i.rect().y());
                if (place.area.contains(i.rect())) {
                    found = &i;
                    break;
                }
            }
        }
        ASSERT_TRUE(found) << place.object.toStdString() << " \"" << place.text.toStdString() << "\" on page "
                           << place.page << " not in its place; printed at" << seen.toStdString();
        if (place.right) {
            EXPECT_TRUE(found->look().alignment & Qt::AlignRight) << place.object.toStdString() << " is not right-aligned";
        }
    }

    // Printed, the file reads back. BRELVIN_TEMPLATE_PDF_DIR keeps the files for a look.
    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsEmpty("BRELVIN_TEMPLATE_PDF_DIR") ? tmp.path()
                                                                                   : qEnvironmentVariable("BRELVIN_TEMPLATE_PDF_DIR");
    // Named by the label, because two cases share a key and would overwrite each other's file.
    const QString pdf = QDir(folder).filePath(QString::fromLatin1(c.label) + QStringLiteral(".pdf"));
    ReportPrinter::writePdf(r, pdf);
    ASSERT_TRUE(QFile::exists(pdf));
    // Without pdftotext this last check is left out and the test still passes on the others.
    if (const auto text = pdfText(pdf)) {
        for (const QString &t : sample.pdfTexts)
            EXPECT_TRUE(text->contains(t)) << "pdftotext does not find \"" << t.toStdString() << "\"";
    }
}

// The label becomes the last part of the test's name, so one template can be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P(Shipped, Templates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TemplateCase> &i) { return std::string(i.param.label); });

} // namespace
