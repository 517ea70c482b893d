// The issue, receipt and count queries: the lists empty until "刷新", days compared inclusively
// at both ends (a voucher late on the to day listed, a from day after the to day listing
// nothing), receipts only with a known supplier, a mixed-state count sheet twice, the lines of
// the selected voucher, the colours, the reprint's variables, the same printed lines as the
// entry and confirmation windows print from their datasets, and the keyboard.
#include "CountQueryWindow.h"
#include "IssueQueryWindow.h"
#include "ReceiptQueryWindow.h"

#include "Child.h"
#include "ChargingDataModule.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "InventoryWindows.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// Turns a UTF-8 literal into a QString; QLatin1String would garble the Chinese texts.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// One query window as the shared tests need it: a name for the trace, the grid that holds the
// voucher's lines, and a factory, since each window is a class of its own behind the common base.
struct Kind
{
    const char *name;
    const char *lineGrid;
    std::function<std::unique_ptr<VoucherQueryWindowBase>()> make;
};

// Tests refer to these three by address and compare the pointers to tell the kinds apart, so they
// should be used in place and not copied.
const Kind kIssue{"issue", "DBGridEh2", [] { return std::make_unique<TFrm_xscx>(); }};
const Kind kReceipt{"receipt", "DBGridEh3", [] { return std::make_unique<TFrm_rkcx>(); }};
const Kind kCount{"count", "DBGridEh2", [] { return std::make_unique<TFrm_pdcx>(); }};

// Holds the database, the data modules and the scripted message boxes for the query windows. A
// window opened in a test is a local there, so it is gone before these members are destroyed.
class VoucherQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The goods that the line grids look up by BM. X9, used in some tests below, is left out
        // on purpose to show a line whose code is unknown.
        db.exec(s("INSERT INTO ZD_YP (BM, MC, GG, DJ, JJ) VALUES ('G1', '阿莫西林胶囊', '0.25g*24', 12.5, 8.2),"
                  " ('G2', '板蓝根颗粒', '10g*20', 18, 11.35), ('G3', '葡萄糖注射液', '250ml', 3.2, 1.8)"));
        db.exec(s("INSERT INTO GOODSSUPP (BM, SHORTNAME) VALUES ('S001', '恒泰医药'), ('S002', '瑞丰药业')"));
    }

    // Opens the window as its action shows it.
    std::unique_ptr<VoucherQueryWindowBase> open(const Kind &kind)
    {
        auto window = kind.make();
        // FormShow() is called directly, so the window gets its opening state without being put on
        // the screen or taking focus. The keyboard test needs real focus and shows its window
        // itself.
        window->FormShow();
        return window;
    }
    // Sets both days before the one click that reads the list. An empty optional clears the field,
    // so a day left by an earlier refresh does not leak into the next one.
    static void refresh(QWidget &window, const std::optional<QDate> &from, const std::optional<QDate> &to)
    {
        child<DateEdit>(window, QStringLiteral("RzDateTimeEdit1"))->setValue(from);
        child<DateEdit>(window, QStringLiteral("RzDateTimeEdit2"))->setValue(to);
        child<QPushButton>(window, QStringLiteral("RzBitBtn1"))->click();
    }
    // The numbers the list shows, sorted (no order is asked of the database).
    static QStringList listed(QWidget &window)
    {
        // A list that was not read and a list without rows both come back empty here; where the
        // difference matters, the tests ask isActive() as well.
        DataSet &list = gridRows(window, QStringLiteral("DBGridEh1"));
        QStringList numbers;
        if (list.isActive())
            for (int r = 0; r < list.recordCount(); ++r)
                numbers << list.valueAt(r, list.fieldByName(u"DH")).toString();
        numbers.sort();
        return numbers;
    }
    static QStringList lineCodes(QWidget &window, const Kind &kind)
    {
        // The codes stay in the order of the dataset and repeats are kept, unlike the sorted
        // numbers of listed(), because tests use the position of a code as its grid row.
        DataSet &lines = gridRows(window, QLatin1String(kind.lineGrid));
        QStringList codes;
        if (lines.isActive())
            for (int r = 0; r < lines.recordCount(); ++r)
                codes << lines.valueAt(r, lines.fieldByName(u"GOODSID")).toString();
        return codes;
    }
    static void select(QWidget &window, const QString &dh)
    {
        // Moving the current record of the list is what makes the line grid change to another
        // voucher. A failed ASSERT in this helper leaves the helper, not the calling test.
        DataSet &list = gridRows(window, QStringLiteral("DBGridEh1"));
        ASSERT_TRUE(list.locate(u"DH", dh)) << dh.toStdString();
    }
    // The pages "打印" shows in its preview.
    PreparedReport print(QWidget &window)
    {
        PreparedReport shown;
        // The handler has to be in place before the click, because the preview runs as a modal
        // dialog inside it. It copies the report out and then rejects the dialog. If no preview
        // comes up, the returned report stays empty and the comparison in the test fails.
        messages.onModal([&shown](QDialog &d) {
            if (auto *preview = qobject_cast<ReportPreview *>(&d))
                shown = preview->previewWidget()->report();
            return int(QDialog::Rejected);
        });
        child<QPushButton>(window, QStringLiteral("RzBitBtn4"))->click();
        return shown;
    }

    // Vouchers around the day 2024-03-05 of every kind.
    void addVouchersAroundTheFifth()
    {
        // The times sit on the edges of the fifth: the last second before it, its midnight, its
        // last second, a bare date and the next midnight. As text, '2024-03-05' sorts before
        // '2024-03-05 00:00:00', so a lower bound written with a time would lose the row that has
        // a date alone.
        db.exec(s("INSERT INTO OUTMSTORE (DH, SRRQ, SRRY, BZ, STATE) VALUES"
                  " ('CK04', '2024-03-04 23:59:59', '3001', '前一天', 0),"
                  " ('CK05A', '2024-03-05 00:00:00', '3001', '当天零点', 1),"
                  " ('CK05Z', '2024-03-05 23:59:59', '3002', '当天深夜', 0),"
                  " ('CK05D', '2024-03-05', '3002', '只有日期', 0),"
                  " ('CK06', '2024-03-06 00:00:00', '3001', '后一天', 1)"));
        db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, SRRY, STATE) VALUES"
                  " ('RK04', 'S001', '2024-03-04 23:59:59', '3001', 0),"
                  " ('RK05A', 'S002', '2024-03-05 00:00:00', '3001', 1),"
                  " ('RK05Z', 'S001', '2024-03-05 23:59:59', '3002', 0),"
                  " ('RK05D', 'S001', '2024-03-05', '3002', 0),"
                  " ('RK06', 'S002', '2024-03-06 00:00:00', '3001', 1)"));
        // Two lines on two days: the sheet belongs to both.
        db.exec(s("INSERT INTO PDSTORE (DH, GOODSID, SRRQ, STATE) VALUES"
                  " ('PD04', 'G1', '2024-03-04 23:59:59', 0),"
                  " ('PD05Z', 'G1', '2024-03-05 23:59:59', 0),"
                  " ('PD05D', 'G1', '2024-03-05', 0),"
                  " ('PD0406', 'G1', '2024-03-04 10:00:00', 1), ('PD0406', 'G2', '2024-03-06 10:00:00', 1),"
                  " ('PD06', 'G1', '2024-03-06 00:00:00', 1)"));
    }

    // The database comes first, since the data modules and windows work on it, and it is destroyed
    // last.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
};

const QDate kFourth(2024, 3, 4), kFifth(2024, 3, 5), kSixth(2024, 3, 6);

} // namespace

TEST_F(VoucherQueryTest, ListsStayEmptyUntilRefreshAndTheSupplierPickListHasAnEmptyFirstItem)
{
    addVouchersAroundTheFifth();
    for (const Kind *kind : {&kIssue, &kReceipt, &kCount}) {
        SCOPED_TRACE(kind->name);
        auto window = open(*kind);
        // Not active means that no statement has been opened at all, which is stricter than a list
        // that was read and found empty.
        EXPECT_FALSE(gridRows(*window, QStringLiteral("DBGridEh1")).isActive());
        EXPECT_FALSE(gridRows(*window, QLatin1String(kind->lineGrid)).isActive());
        EXPECT_TRUE(child<DateEdit>(*window, QStringLiteral("RzDateTimeEdit1"))->isEmpty());
        EXPECT_TRUE(child<DateEdit>(*window, QStringLiteral("RzDateTimeEdit2"))->isEmpty());
        // The supplier pick list belongs to the receipt window alone; comparing addresses tells
        // which kind the loop is at.
        EXPECT_EQ(window->findChild<QComboBox *>(QStringLiteral("RzComboBox1")) != nullptr, kind == &kReceipt);
    }
    auto receipt = open(kReceipt);
    auto *suppliers = child<QComboBox>(*receipt, QStringLiteral("RzComboBox1"));
    QStringList items;
    for (int i = 0; i < suppliers->count(); ++i)
        items << suppliers->itemText(i);
    // A null QString equals an empty one in Qt, so the first item may be either. Only suppliers
    // that SetUp() inserted follow it.
    EXPECT_EQ(items, (QStringList{QString(), "S001", "S002"}));
    EXPECT_FALSE(suppliers->isEditable());
    EXPECT_EQ(suppliers->currentText(), QString());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(VoucherQueryTest, DaysAreComparedInclusivelyAtBothEnds)
{
    addVouchersAroundTheFifth();
    struct Case
    {
        std::optional<QDate> from, to;
        QStringList issue, receipt, count;
    };
    // The from day, the to day, and then the numbers expected in each window, sorted as listed()
    // returns them. An empty optional leaves that end of the range open.
    const Case cases[] = {
        {{}, {},
         {"CK04", "CK05A", "CK05D", "CK05Z", "CK06"},
         {"RK04", "RK05A", "RK05D", "RK05Z", "RK06"},
         {"PD04", "PD0406", "PD05D", "PD05Z", "PD06"}},
        // The fifth alone: from midnight to its last second, a day without time included.
        {kFifth, kFifth, {"CK05A", "CK05D", "CK05Z"}, {"RK05A", "RK05D", "RK05Z"}, {"PD05D", "PD05Z"}},
        {kFifth, {}, {"CK05A", "CK05D", "CK05Z", "CK06"}, {"RK05A", "RK05D", "RK05Z", "RK06"},
         {"PD0406", "PD05D", "PD05Z", "PD06"}},
        {{}, kFifth, {"CK04", "CK05A", "CK05D", "CK05Z"}, {"RK04", "RK05A", "RK05D", "RK05Z"},
         {"PD04", "PD0406", "PD05D", "PD05Z"}},
        {kSixth, kSixth, {"CK06"}, {"RK06"}, {"PD0406", "PD06"}},
        // A from day after the to day.
        {kSixth, kFourth, {}, {}, {}},
        {kSixth, kFifth, {}, {}, {}},
    };
    // The same three windows serve all the cases, so each refresh also has to replace the rows of
    // the one before and drop a bound that is no longer set.
    auto issue = open(kIssue), receipt = open(kReceipt), count = open(kCount);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from ? c.from->toString(Qt::ISODate) : QStringLiteral("-")).toStdString() + " ~ "
                     + (c.to ? c.to->toString(Qt::ISODate) : QStringLiteral("-")).toStdString());
        refresh(*issue, c.from, c.to);
        refresh(*receipt, c.from, c.to);
        refresh(*count, c.from, c.to);
        EXPECT_EQ(listed(*issue), c.issue);
        EXPECT_EQ(listed(*receipt), c.receipt);
        EXPECT_EQ(listed(*count), c.count);
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(VoucherQueryTest, TheListBindsTheDaysAsARangeOnTheBareColumn)
{
    // The local s hides the text helper s() for the rest of this test.
    const VoucherListStatement s = VoucherListSql(VoucherKind::Receipt, QStringLiteral("S001"), kFourth, kFifth);
    EXPECT_EQ(s.sql, QStringLiteral("SELECT A.*,B.SHORTNAME FROM INMSTORE A,GOODSSUPP B WHERE A.SUPBM=B.BM "
                                    "AND A.STATE>-1 AND A.SUPBM=? AND A.SRRQ>=? AND A.SRRQ<?"));
    // The to day is bound as the day after it and compared with "<": up to the fifth becomes
    // before 2024-03-06, which takes in 23:59:59 on the fifth. The column stands without a
    // function around it, so that an index on it can be used.
    EXPECT_EQ(s.params, (QVariantList{"S001", "2024-03-04", "2024-03-06"}));
    // The index on the date column serves the range.
    QSqlQuery plan(dmjxc.ADOConnection1.database());
    for (VoucherKind kind : {VoucherKind::Issue, VoucherKind::Receipt}) {
        const VoucherListStatement k = VoucherListSql(kind, QString(), kFourth, kFifth);
        // EXPLAIN QUERY PLAN makes SQLite describe how it would read the tables without running
        // the query. The fourth result column, value(3), holds the description.
        ASSERT_TRUE(plan.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + k.sql));
        for (const QVariant &p : k.params)
            plan.addBindValue(p);
        ASSERT_TRUE(plan.exec());
        QString detail;
        while (plan.next())
            detail += plan.value(3).toString() + u'\n';
        // Both bounds must appear in the index search. With one missing, SQLite would walk the
        // index from one end and filter the rest. Only the end of the index name is matched, so
        // one check serves both tables.
        EXPECT_TRUE(detail.contains(QStringLiteral("_SRRQ (SRRQ>? AND SRRQ<?)"))) << detail.toStdString();
    }
}

TEST_F(VoucherQueryTest, ReceiptsAreListedOnlyWithAKnownSupplierAndByTheOneChosen)
{
    // RK2 carries its supplier in lower case. RKNULL, RKEMPTY and RKGONE have no partner in
    // GOODSSUPP, so the join drops them whichever supplier is chosen.
    db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, STATE) VALUES"
              " ('RK1', 'S001', '2024-03-05 09:00:00', 0), ('RK2', 's002', '2024-03-05 09:00:00', 1),"
              " ('RK3', 'S002', '2024-03-05 09:00:00', 0), ('RKNULL', NULL, '2024-03-05 09:00:00', 0),"
              " ('RKEMPTY', '', '2024-03-05 09:00:00', 0), ('RKGONE', 'S999', '2024-03-05 09:00:00', 1)"));
    auto window = open(kReceipt);
    auto *suppliers = child<QComboBox>(*window, QStringLiteral("RzComboBox1"));
    struct Case
    {
        const char *supplier;
        QStringList listed;
    };
    const Case cases[] = {
        {"", {"RK1", "RK2", "RK3"}}, // the empty item: every supplier, never a receipt without one
        {"S001", {"RK1"}},
        {"S002", {"RK2", "RK3"}},    // codes compare without regard to case
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.supplier);
        suppliers->setCurrentIndex(suppliers->findText(QLatin1String(c.supplier)));
        refresh(*window, {}, {});
        EXPECT_EQ(listed(*window), c.listed);
    }
    // Back to the empty item, so that RK2 is found in the full list. Its name has to come through
    // the join although the receipt says 's002' and the supplier table 'S002'.
    suppliers->setCurrentIndex(0);
    refresh(*window, {}, {});
    select(*window, QStringLiteral("RK2"));
    DataSet &list = gridRows(*window, QStringLiteral("DBGridEh1"));
    EXPECT_EQ(list.fieldByName(u"SHORTNAME").asString(), s("瑞丰药业"));
}

TEST_F(VoucherQueryTest, ACountSheetOfTwoStatesIsListedOncePerState)
{
    // PDMIX has one confirmed line and two open ones. It must give two rows, one per state, and
    // not three, one per line. PDONE has two lines in a single state and gives one row.
    db.exec(s("INSERT INTO PDSTORE (DH, GOODSID, SRRQ, STATE) VALUES"
              " ('PDMIX', 'G1', '2024-03-05 09:00:00', 1), ('PDMIX', 'G2', '2024-03-05 09:00:00', 0),"
              " ('PDMIX', 'G3', '2024-03-05 09:00:00', 0), ('PDONE', 'G1', '2024-03-05 09:00:00', 0),"
              " ('PDONE', 'G2', '2024-03-05 09:00:00', 0)"));
    auto window = open(kCount);
    refresh(*window, {}, {});
    EXPECT_EQ(listed(*window), (QStringList{"PDMIX", "PDMIX", "PDONE"}));
    // Both rows of the mixed sheet show all its lines.
    DataSet &list = gridRows(*window, QStringLiteral("DBGridEh1"));
    for (int r = 1; r <= list.recordCount(); ++r) {
        // Record numbers count from 1, while valueAt() takes rows from 0. Setting the number moves
        // the current record, and the line grid follows it, which locate() could not do here, as
        // both rows of PDMIX have the same DH.
        list.setRecNo(r);
        const QString dh = list.fieldByName(u"DH").asString();
        EXPECT_EQ(lineCodes(*window, kCount).size(), dh == u"PDMIX" ? 3 : 2) << dh.toStdString();
    }
}

TEST_F(VoucherQueryTest, TheSelectedVoucherShowsItsLinesWithNamesPricesAndSums)
{
    db.exec(s("INSERT INTO OUTMSTORE (DH, SRRQ, STATE) VALUES ('CK1', '2024-03-05 09:00:00', 0),"
              " ('CK2', '2024-03-05 10:00:00', 1)"));
    // CK1 is built for its sums: 2 * 12.5 = 25 and 1.5 * 18 = 27, together 52.00 over a quantity
    // of 3.5.
    db.exec(s("INSERT INTO OUTDSTORE (DH, GOODSID, QTY, SPRICE, PRICE) VALUES ('CK1', 'G1', 2, 12.5, 8.2),"
              " ('CK1', 'G2', 1.5, 18, 11.35), ('CK2', 'G3', 10, 3.2, 1.8)"));
    db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, STATE) VALUES ('RK1', 'S001', '2024-03-05 09:00:00', 0)"));
    // A code the goods do not know: no name, sold at 0.
    db.exec(s("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('RK1', 'G1', 100, 8), ('RK1', 'X9', 3, 2.5)"));

    auto issue = open(kIssue);
    refresh(*issue, {}, {});
    DBGrid *issueLines = child<DBGrid>(*issue, QStringLiteral("DBGridEh2"));
    // Reads what the user sees, with the column's formatting applied, and finds the column by its
    // field name, so a change in the order of columns does not break the test.
    auto cell = [](DBGrid *grid, int row, const char *field) {
        return grid->model()->index(row, grid->findColumn(QLatin1String(field))).data(Qt::DisplayRole).toString();
    };
    select(*issue, QStringLiteral("CK1"));
    EXPECT_EQ(lineCodes(*issue, kIssue), (QStringList{"G1", "G2"}));
    EXPECT_EQ(cell(issueLines, 1, "lkname"), s("板蓝根颗粒"));
    EXPECT_EQ(cell(issueLines, 1, "QTY"), QStringLiteral("1.5"));
    EXPECT_EQ(cell(issueLines, 1, "SPRICE"), QStringLiteral("18.00"));
    EXPECT_EQ(cell(issueLines, 1, "clJE"), QStringLiteral("27.00"));
    EXPECT_EQ(issueLines->footerText(issueLines->findColumn(QStringLiteral("GOODSID"))), s("合计"));
    EXPECT_EQ(issueLines->footerText(issueLines->findColumn(QStringLiteral("QTY"))), QStringLiteral("3.5"));
    EXPECT_EQ(issueLines->footerText(issueLines->findColumn(QStringLiteral("clJE"))), QStringLiteral("52.00"));
    select(*issue, QStringLiteral("CK2"));
    EXPECT_EQ(lineCodes(*issue, kIssue), QStringList{"G3"}) << "another voucher, its own lines";
    // Confirmed in yellow and blue; open in the grid's own colours.
    DBGrid *list = child<DBGrid>(*issue, QStringLiteral("DBGridEh1"));
    DataSet &rows = gridRows(*issue, QStringLiteral("DBGridEh1"));
    for (int r = 0; r < rows.recordCount(); ++r) {
        // The list's order is not fixed, so the expected colours follow from the state of the row
        // and not from its position. An invalid QColor() stands for no colour set by the window.
        const bool confirmed = rows.valueAt(r, rows.fieldByName(u"STATE")).toInt() == 1;
        const CellColors colors = list->cellColors(r, 0);
        EXPECT_EQ(colors.background, confirmed ? QColor(Qt::yellow) : QColor()) << r;
        EXPECT_EQ(colors.foreground, confirmed ? QColor(Qt::blue) : QColor()) << r;
    }
    // No voucher listed: no lines.
    refresh(*issue, kSixth, kFifth);
    EXPECT_TRUE(gridRows(*issue, QStringLiteral("DBGridEh2")).isEmpty());

    auto receipt = open(kReceipt);
    refresh(*receipt, {}, {});
    DBGrid *receiptLines = child<DBGrid>(*receipt, QStringLiteral("DBGridEh3"));
    struct Expect
    {
        const char *field;
        const char *g1, *x9;
    };
    // For G1, sold at 12.50 and bought at 8.00, the difference is 4.50 and the sums are 100 * 8 =
    // 800 and 100 * 12.5 = 1,250. For X9 the sale price counts as 0, so the difference is 0 - 2.50
    // and the sale sum 0.00, while the purchase sum stays 3 * 2.5 = 7.50.
    const Expect expected[] = {
        {"lkmc", "阿莫西林胶囊", ""}, {"PRICE", "8.00", "2.50"},   {"clSPRice", "12.50", "0.00"},
        {"clCJ", "4.50", "-2.50"},     {"QTY", "100", "3"},         {"clJE", "800.00", "7.50"},
        {"clLRJE", "1,250.00", "0.00"},
    };
    for (const Expect &e : expected) {
        EXPECT_EQ(cell(receiptLines, 0, e.field), s(e.g1)) << e.field;
        EXPECT_EQ(cell(receiptLines, 1, e.field), s(e.x9)) << e.field;
    }
    // The receipt columns have headings on two levels: a shared one above, asked for with
    // upperTitle(), and the column's own below it.
    EXPECT_EQ(receiptLines->upperTitle(receiptLines->findColumn(QStringLiteral("clCJ"))), s("单价"));
    EXPECT_EQ(receiptLines->lowerTitle(receiptLines->findColumn(QStringLiteral("clLRJE"))), s("销售"));
    EXPECT_EQ(receiptLines->footerText(receiptLines->findColumn(QStringLiteral("clJE"))), QStringLiteral("807.50"));
    // The sale sum has no footer although its cells hold amounts; the purchase sum beside it has
    // one, 800 + 7.50.
    EXPECT_EQ(receiptLines->footerText(receiptLines->findColumn(QStringLiteral("clLRJE"))), QString());
}

TEST_F(VoucherQueryTest, CountLinesShowGainsAndLossesInTheirColours)
{
    // YK is the counted quantity less the booked one. The colour goes by that difference rounded
    // to a whole number, with halves going to the even neighbour: -0.5 becomes 0 and stays plain,
    // -1.5 becomes -2 and counts as a loss.
    db.exec(s("INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, SRRQ, STATE) VALUES"
              " ('PD1', 'G1', 10, 12, 8.2, '2024-03-05 09:00:00', 0),"   // gain of 2
              " ('PD1', 'G2', 10.1, 10.3, 11.35, '2024-03-05 09:00:00', 0)," // 0.2: rounds to no gain
              " ('PD1', 'G3', 5, 4.5, 1.8, '2024-03-05 09:00:00', 0),"    // -0.5: halves to 0
              " ('PD1', 'G1', 6, 4.5, 8.2, '2024-03-05 09:00:00', 0),"    // -1.5: a loss of 2
              " ('PD1', 'G2', 7, NULL, 11.35, '2024-03-05 09:00:00', 0)"));  // not counted
    auto window = open(kCount);
    refresh(*window, {}, {});
    DBGrid *lines = child<DBGrid>(*window, QStringLiteral("DBGridEh2"));
    const QColor teal(0, 128, 128);
    struct Expect
    {
        const char *yk, *je, *gg;
        QColor background, foreground;
    };
    // The texts show the unrounded difference and its value at PRICE, such as -1.5 * 8.2 = -12.30,
    // even where the colour treats it as nothing. An uncounted line has both cells blank, which is
    // not the same as a difference of 0.
    const Expect expected[] = {
        {"2", "16.40", "0.25g*24", Qt::yellow, Qt::blue},
        {"0.2", "2.27", "10g*20", QColor(), QColor()},
        {"-0.5", "-0.90", "250ml", QColor(), QColor()},
        {"-1.5", "-12.30", "0.25g*24", teal, Qt::black},
        {"", "", "10g*20", QColor(), QColor()},
    };
    ASSERT_EQ(lineCodes(*window, kCount).size(), 5);
    auto text = [&](int row, const char *field) {
        return lines->model()->index(row, lines->findColumn(QLatin1String(field))).data(Qt::DisplayRole).toString();
    };
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(text(r, "YK"), QLatin1String(expected[r].yk));
        EXPECT_EQ(text(r, "JE"), QLatin1String(expected[r].je));
        EXPECT_EQ(text(r, "lkgg"), QLatin1String(expected[r].gg));
        // The colour covers the whole row, so each column is checked and not only the one with the
        // difference.
        for (int c = 0; c < lines->gridColumnCount(); ++c) {
            EXPECT_EQ(lines->cellColors(r, c).background, expected[r].background) << c;
            EXPECT_EQ(lines->cellColors(r, c).foreground, expected[r].foreground) << c;
        }
    }
    // The line without a count is left out of the sums of YK and JE, but its booked quantity of 7
    // is in the DNQTY total: 10 + 10.1 + 5 + 6 + 7 = 38.1. The differences give 2 + 0.2 - 0.5 -
    // 1.5 = 0.2, and the amounts 16.40 + 2.27 - 0.90 - 12.30 = 5.47.
    EXPECT_EQ(lines->footerText(lines->findColumn(QStringLiteral("YK"))), QStringLiteral("0.2"));
    EXPECT_EQ(lines->footerText(lines->findColumn(QStringLiteral("DNQTY"))), QStringLiteral("38.1"));
    EXPECT_EQ(lines->footerText(lines->findColumn(QStringLiteral("JE"))), QStringLiteral("5.47"));
}

TEST_F(VoucherQueryTest, TheReprintAnswersTheVariablesOfTheSelectedVoucher)
{
    db.exec(s("INSERT INTO OUTMSTORE (DH, SRRQ, SRRY, BZ, STATE) VALUES ('CK1', '2024-03-05 23:59:00', '3001', '门诊药房领药', 1)"));
    db.exec(s("INSERT INTO OUTDSTORE (DH, GOODSID, QTY, SPRICE) VALUES ('CK1', 'G1', 1, 12.5)"));
    // The remark is there to prove that a receipt does not print it: BZ is expected blank below.
    // SRRY and CKRY differ, so that a mix-up of CZY and CZY1 would show.
    db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, SRRY, BZ, STATE, CKRY) VALUES"
              " ('RK1', 'S001', '2024-03-04 08:00:00', '3002', '不打印', 0, '3009')"));
    db.exec(s("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('RK1', 'G2', 4, 11)"));
    db.exec(s("INSERT INTO PDSTORE (DH, GOODSID, SRRQ, SRRY, STATE) VALUES ('PD1', 'G3', '2024-03-01 08:00:00', '3003', 1)"));
    // Every variable a voucher template may ask, in quotes and with its case; the lines under the
    // name the window attaches them.
    auto tpl = [](const char *dataSet) {
        // The title holds one text with all the variables, and the data band prints one text per
        // line of the voucher. A page therefore reads as the title followed by the goods codes,
        // and as the title alone when there are no lines. The one arg() fills both places marked
        // %1.
        return QStringLiteral(
                   "<brelvin-report version=\"1\" name=\"t\"><page width=\"200\" height=\"100\" orientation=\"portrait\""
                   " paper=\"256\" margin-left=\"5\" margin-top=\"5\" margin-right=\"5\" margin-bottom=\"5\"/>"
                   "<band type=\"title\" height=\"10\"><text name=\"V\" x=\"0\" y=\"0\" width=\"190\" height=\"8\">"
                   "DH=[\"DH\"]|RQ=[\"RQ\"]|CZY=[\"CZY\"]|CZY1=[\"CZY1\"]|BZ=[\"BZ\"]|SP=[\"SP\"]|dh=[\"dh\"]</text></band>"
                   "<band type=\"master-data\" height=\"8\" dataset=\"%1\"><text name=\"L\" x=\"0\" y=\"0\" width=\"90\""
                   " height=\"8\">[%1.\"GOODSID\"]</text></band></brelvin-report>")
            .arg(QLatin1String(dataSet))
            .toUtf8();
    };
    // The stored templates are replaced, so the windows print the short ones from here. The issue
    // and receipt lines are read under ADOQD and the count lines under ADOQuery2; with the wrong
    // name the band would not find its rows.
    db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=?, STATE=1 WHERE BBFile IN ('CKD.rmf', 'RKD.rmf')"), {tpl("ADOQD")});
    db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=?, STATE=1 WHERE BBFile='PDD.rmf'"), {tpl("ADOQuery2")});
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    struct Case
    {
        const Kind *kind;
        QStringList listed, empty; // printed with the voucher selected, and with an empty list
    };
    // A lower-case "dh" gets no answer, as the names are compared with their case. The count sheet
    // prints the day of printing, not its own 2024-03-01, and leaves the operator blank although
    // SRRY is 3003; the day remains even when no sheet is selected. The receipt's SP is the
    // supplier's code and name run together.
    const Case cases[] = {
        {&kIssue, {s("DH=CK1|RQ=2024-03-05|CZY=3001|CZY1=|BZ=门诊药房领药|SP=|dh="), "G1"},
         {s("DH=|RQ=|CZY=|CZY1=|BZ=|SP=|dh=")}},
        {&kReceipt, {s("DH=RK1|RQ=2024-03-04|CZY=3002|CZY1=3009|BZ=|SP=S001恒泰医药|dh="), "G2"},
         {s("DH=|RQ=|CZY=|CZY1=|BZ=|SP=|dh=")}},
        {&kCount, {s("DH=PD1|RQ=") + today + s("|CZY=|CZY1=|BZ=|SP=|dh="), "G3"},
         {s("DH=|RQ=") + today + s("|CZY=|CZY1=|BZ=|SP=|dh=")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind->name);
        auto window = open(*c.kind);
        // With one voucher in the table, an open range lists just that one, and it is already the
        // current record, so no select() is needed.
        refresh(*window, {}, {});
        EXPECT_EQ(print(*window).texts(0), c.listed);
        refresh(*window, kSixth, kFifth);
        EXPECT_EQ(print(*window).texts(0), c.empty) << "an empty voucher";
    }
    // Three windows with two prints each: an empty list still opens a preview.
    EXPECT_EQ(messages.modals().size(), 6);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

namespace {

// Every item of the pages as one line: page, object, place and text.
QStringList itemsOf(const PreparedReport &report)
{
    // The places are written with two decimals, so tiny differences in floating point do not
    // count. The item's text goes in last, because a later arg() would replace a "%1" that
    // happened to stand in it.
    QStringList out;
    for (int p = 0; p < report.pageCount(); ++p)
        for (const PreparedItem &item : report.pages[size_t(p)].items)
            out << QStringLiteral("%1 %2 %3,%4 %5x%6 %7")
                       .arg(p)
                       .arg(item.objectName())
                       .arg(item.rect().x(), 0, 'f', 2)
                       .arg(item.rect().y(), 0, 'f', 2)
                       .arg(item.rect().width(), 0, 'f', 2)
                       .arg(item.rect().height(), 0, 'f', 2)
                       .arg(item.text);
    return out;
}

} // namespace

// The entry and confirmation windows print the same stored templates from their own line
// datasets. Here those datasets are made as those windows make them (their statements, look-ups
// and calculated fields, attached under the names the templates read), the variables answered as
// those windows answer them, and what they print is compared with the query window's print of the
// same voucher, item by item.
TEST_F(VoucherQueryTest, TheStoredTemplatesPrintTheSameLinesAsTheEntryAndConfirmationWindows)
{
    OperatorCode = QStringLiteral("3001"); // who saved the vouchers, and prints them at entry
    db.exec(s("INSERT INTO OUTMSTORE (DH, SRRQ, SRRY, BZ, STATE) VALUES ('CK202403050001', '2024-03-05 14:30:00', '3001', '门诊药房领药', 0)"));
    // Values that put rounding and formatting to the test: 1.5 * 18.125 = 27.1875, 3 * 0.3333 =
    // 0.9999, and 1200 * 3.2 = 3840, which is above a thousand. X9 is unknown to the look-ups and
    // has no PRICE.
    db.exec(s("INSERT INTO OUTDSTORE (DH, GOODSID, QTY, SPRICE, PRICE) VALUES ('CK202403050001', 'G1', 2, 12.5, 8.2),"
              " ('CK202403050001', 'G2', 1.5, 18.125, 11.35), ('CK202403050001', 'X9', 3, 0.3333, NULL),"
              " ('CK202403050001', 'G3', 1200, 3.2, 1.8)"));
    db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, SRRY, BZ, STATE) VALUES ('RK202403050001', 'S001', '2024-03-05 08:00:00', '3001', '', 1)"));
    db.exec(s("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('RK202403050001', 'G1', 100, 8.0125),"
              " ('RK202403050001', 'X9', 3, 2.5), ('RK202403050001', 'G2', 12.5, 11.35)"));
    db.exec(s("INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, SRRQ, SRRY, STATE) VALUES"
              " ('PD202403050001', 'G1', 10, 12, 8.2, '2024-03-05 09:00:00', '3001', 0),"
              " ('PD202403050001', 'G2', 10.1, 10.3, 11.35, '2024-03-05 09:00:00', '3001', 0),"
              " ('PD202403050001', 'G3', 7, NULL, 1.8, '2024-03-05 09:00:00', '3001', 0)"));

    // The goods that the look-up fields below search. They take its address, so it is declared
    // before the line queries and outlives them, and it is open before any of them is read.
    Query zdyp(dm.ADOConnection1);
    zdyp.setSql(QStringLiteral("SELECT * FROM ZD_YP"));
    zdyp.open();
    auto money = [](const Field &f) { return f.asMoney(); };
    auto salePrice = [&zdyp](const Field &goods) {
        // A code that is not among the goods gives an invalid value, which counts as a price of 0.
        // A line with X9 therefore gets a negative clCJ, as the query window shows it.
        const QVariant dj = zdyp.lookupValue(u"BM", goods.value(), u"DJ");
        return dj.isValid() ? dj.value<Money>() : Money();
    };

    // The issue entry's line query.
    Query issueLines(dmjxc.ADOConnection1);
    issueLines.setSql(QStringLiteral("SELECT * FROM OUTDSTORE WHERE DH=:DH"));
    issueLines.addLookupField(QStringLiteral("lkGOODSID"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("BM"));
    issueLines.addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("MC"));
    issueLines.addCalculatedField(QStringLiteral("clJe"), FieldType::Money);
    // Runs for each row and derives the sum from the row's own fields, so nothing is written to
    // the table. An empty quantity or price goes through asMoney() like a filled one.
    issueLines.onCalcFields = [&](DataSet &d) {
        d.fieldByName(u"clJe").setMoney(money(d.fieldByName(u"QTY")) * money(d.fieldByName(u"SPRICE")));
    };
    // The receipt entry's line query.
    Query receiptLines(dmjxc.ADOConnection1);
    receiptLines.setSql(QStringLiteral("SELECT * FROM INDSTORE WHERE DH=:DH"));
    receiptLines.addLookupField(QStringLiteral("lkGOODSID"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("BM"));
    receiptLines.addLookupField(QStringLiteral("lkmc"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("MC"));
    for (const char *name : {"clSprice", "clJe", "clCJ", "clLRJe"})
        receiptLines.addCalculatedField(QLatin1String(name), FieldType::Money);
    // Computes the sale price once per row and builds the other amounts from it: for G1, 12.5 -
    // 8.0125 = 4.4875 as the difference and 12.5 * 100 = 1250 as the sale sum.
    receiptLines.onCalcFields = [&](DataSet &d) {
        const Money sale = salePrice(d.fieldByName(u"GOODSID")), price = money(d.fieldByName(u"PRICE")),
                    qty = money(d.fieldByName(u"QTY"));
        d.fieldByName(u"clSprice").setMoney(sale);
        d.fieldByName(u"clJe").setMoney(price * qty);
        d.fieldByName(u"clCJ").setMoney(sale - price);
        d.fieldByName(u"clLRJe").setMoney(sale * qty);
    };
    // The count confirmation's line query.
    Query countLines(dmjxc.ADOConnection1);
    // Here the database works out the difference and its value, not a calculated field. For G3 the
    // count is NULL, and in SQL any arithmetic with NULL gives NULL, so both columns come back
    // empty and not as a loss of 7.
    countLines.setSql(QStringLiteral("SELECT GOODSID,DNQTY,PRICE,(SJQTY-DNQTY)*PRICE AS JE,SJQTY,(SJQTY-DNQTY) AS YK "
                                     "FROM PDSTORE WHERE DH=?"));
    countLines.addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("MC"));
    countLines.addLookupField(QStringLiteral("lkgg"), QStringLiteral("GOODSID"), &zdyp, QStringLiteral("BM"), QStringLiteral("GG"));

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // One voucher printed both ways: the window to open, the key of its template, the name under
    // which the template reads the lines, the voucher's number, and the entry side's dataset with
    // its answers.
    struct Case
    {
        const Kind *kind;
        const char *key, *dataSet, *dh;
        Query *lines;
        // The keys contain the quotes, because the report asks for a variable by the name exactly
        // as the template writes it between the brackets.
        std::map<QString, QString> entryAnswers;
        // The one item the two windows print apart on purpose: the query joins the supplier's
        // code and name, the entry puts ":" between them.
        QString queryOnly, entryOnly;
    };
    const Case cases[] = {
        {&kIssue, "CKD.rmf", "ADOQD", "CK202403050001", &issueLines,
         {{"\"DH\"", "CK202403050001"}, {"\"RQ\"", "2024-03-05"}, {"\"CZY\"", "3001"}, {"\"CZY1\"", ""},
          {"\"BZ\"", s("门诊药房领药")}},
         {}, {}},
        {&kReceipt, "RKD.rmf", "ADOQD", "RK202403050001", &receiptLines,
         {{"\"DH\"", "RK202403050001"}, {"\"RQ\"", "2024-03-05"}, {"\"CZY\"", "3001"}, {"\"CZY1\"", ""},
          {"\"SP\"", s("S001:恒泰医药")}},
         s("供应商：S001恒泰医药"), s("供应商：S001:恒泰医药")},
        {&kCount, "PDD.rmf", "ADOQuery2", "PD202403050001", &countLines,
         {{"\"DH\"", "PD202403050001"}, {"\"RQ\"", today}}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        auto window = open(*c.kind);
        // All three vouchers lie on the fifth. The check on the next line makes sure that the
        // single row listed is the wanted voucher, which is then the current one when the print
        // starts.
        refresh(*window, kFifth, kFifth);
        ASSERT_EQ(listed(*window), QStringList{QLatin1String(c.dh)});
        const QStringList query = itemsOf(print(*window));

        // The query is closed first, so that open() runs the statement anew with this voucher's
        // number bound. The number goes in by position, which suits both the ":DH" and the "?"
        // statements.
        c.lines->close();
        c.lines->setParams({QLatin1String(c.dh)});
        c.lines->open();
        Report entry;
        // Loads the template bytes from the same table row that belongs to this window, so a
        // difference in the result can only come from the data and the answers.
        entry.loadFromBytes(db.scalar(QStringLiteral("SELECT BBNR FROM ZDBB WHERE BBFile=?"), {QLatin1String(c.key)}).toByteArray());
        // The report is given the address of this source, so prepare() has to run while it is
        // still in scope.
        DataSetSource rows(*c.lines);
        entry.attachDataSource(QLatin1String(c.dataSet), &rows);
        entry.onGetValue = [&c](const QString &name) -> std::optional<QString> {
            const auto it = c.entryAnswers.find(name);
            // No entry in the map means no answer, which is not the same as answering with an
            // empty text, as is done for CZY1.
            return it == c.entryAnswers.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        const QStringList entryItems = itemsOf(entry.prepare());

        // Without this, two prints that both came out empty would compare as equal and the test
        // would prove nothing.
        ASSERT_GT(query.size(), 20);
        QStringList expected = entryItems;
        if (!c.entryOnly.isEmpty()) {
            // Looking up a regular expression in a QStringList matches the whole string, so the
            // leading ".*" is needed to pass over the page, name and place that itemsOf() puts
            // before the text. The supplier text is escaped, so that it is taken literally.
            const qsizetype at = expected.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(c.entryOnly)));
            ASSERT_GE(at, 0);
            // Only the text is exchanged; the page and place of the item stay as the entry side
            // printed them and are still compared.
            expected[at].replace(c.entryOnly, c.queryOnly);
        }
        EXPECT_EQ(query, expected);
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(VoucherQueryTest, TheActionsOpenTheirWindowsAndAFailedReadIsShown)
{
    // The actions have to be registered first, as OpenFunctionWindow() is given nothing but the
    // action's name.
    registerInventoryWindows();
    struct Case
    {
        const char *action, *className, *caption;
    };
    const Case cases[] = {
        {"Actckcx", "TFrm_xscx", "出库单查询"},
        {"Actrkcx", "TFrm_rkcx", "入库单查询"},
        {"Actpdcx", "TFrm_pdcx", "盘点单查询"},
    };
    for (const Case &c : cases) {
        // The handler rejects the window as soon as it comes up, so the call returns without a
        // user. What was shown is read afterwards from the recorded modals.
        messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
        EXPECT_TRUE(OpenFunctionWindow(QLatin1String(c.action), nullptr)) << c.action;
        ASSERT_FALSE(messages.modals().isEmpty());
        EXPECT_EQ(messages.modals().last().className, QLatin1String(c.className));
        EXPECT_EQ(messages.modals().last().title, s(c.caption));
    }
    // The global pointers must be null again once the windows are closed; a leftover one would
    // point to a destroyed window. The check on Frm_xscx further down shows the other half: it
    // holds the window while that is alive.
    EXPECT_EQ(Frm_xscx, nullptr);
    EXPECT_EQ(Frm_rkcx, nullptr);
    EXPECT_EQ(Frm_pdcx, nullptr);

    auto window = open(kIssue);
    EXPECT_EQ(Frm_xscx, window.get());
    // With its table renamed, the list's statement fails. One error box must name the table, and
    // the list must stay closed and not look like a search without results. The database belongs
    // to this test alone, so the rename does not reach the others.
    db.exec(QStringLiteral("ALTER TABLE OUTMSTORE RENAME TO OUTMSTORE_GONE"));
    refresh(*window, {}, {});
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().first().contains(QStringLiteral("OUTMSTORE")));
    EXPECT_FALSE(gridRows(*window, QStringLiteral("DBGridEh1")).isActive());
}

TEST_F(VoucherQueryTest, TheKeyboardAloneListsChoosesAndCloses)
{
    db.exec(s("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, STATE) VALUES ('RK1', 'S001', '2024-03-05 09:00:00', 0),"
              " ('RK2', 'S002', '2024-03-05 10:00:00', 0), ('RK3', 'S002', '2024-03-07 10:00:00', 0)"));
    db.exec(s("INSERT INTO INDSTORE (DH, GOODSID, QTY, PRICE) VALUES ('RK1', 'G1', 1, 8), ('RK2', 'G2', 1, 11)"));
    // Shown for real, unlike the windows from open(): without an active window on the screen,
    // QApplication has no focus widget and the keys would have no target.
    TFrm_rkcx window;
    window.show();
    QApplication::setActiveWindow(&window);
    // Activation and focus changes arrive as events, so they have to be processed before the focus
    // is asked for.
    QApplication::processEvents();
    auto focus = [] { return QApplication::focusWidget(); };
    auto *suppliers = child<QComboBox>(window, QStringLiteral("RzComboBox1"));
    auto *from = child<DateEdit>(window, QStringLiteral("RzDateTimeEdit1"));
    auto *to = child<DateEdit>(window, QStringLiteral("RzDateTimeEdit2"));
    ASSERT_EQ(focus(), suppliers);
    QTest::keyClick(focus(), Qt::Key_Space); // at once: the pick list opens, and nothing more
    EXPECT_TRUE(suppliers->view()->isVisible());
    suppliers->hidePopup(); // the offscreen platform hands no focus back by itself
    QApplication::processEvents();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_EQ(focus(), suppliers);
    EXPECT_EQ(suppliers->currentText(), QString());
    EXPECT_FALSE(gridRows(window, QStringLiteral("DBGridEh1")).isActive());

    QTest::keyClick(suppliers, Qt::Key_Tab);
    ASSERT_EQ(focus(), from);
    // Typed letters and a space must leave the field empty, and digits typed straight after them
    // must still form a date, with no separators needed.
    QTest::keyClicks(from, QStringLiteral("abc "));
    EXPECT_TRUE(from->isEmpty()) << "letters are no date";
    EXPECT_EQ(from->text().trimmed(), QString());
    QTest::keyClicks(from, QStringLiteral("20240305"));
    EXPECT_EQ(from->value(), QDate(2024, 3, 5));
    // Tab passes the date's parts, then on to the to date.
    for (int i = 0; i < 3 && focus() == from; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), to);
    QTest::keyClicks(to, QStringLiteral("x"));
    EXPECT_TRUE(to->isEmpty());
    // The from day is the fifth and the to day is empty, so RK3 of the seventh is listed too. Once
    // the to day is the fifth as well, it drops out.
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(listed(window), (QStringList{"RK1", "RK2", "RK3"})) << "Enter in a date lists the vouchers";
    QTest::keyClicks(to, QStringLiteral("20240305"));
    for (int i = 0; i < 3 && focus() == to; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), child<QPushButton>(window, QStringLiteral("RzBitBtn1")));
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(listed(window), (QStringList{"RK1", "RK2"}));

    QTest::keyClick(focus(), Qt::Key_Tab);
    DBGrid *list = child<DBGrid>(window, QStringLiteral("DBGridEh1"));
    ASSERT_EQ(focus(), list);
    // The list has no fixed order, so the test remembers which receipt is first and after the Down
    // key expects the lines that belong to the other: G1 for RK1, G2 for RK2.
    const QString first = gridRows(window, QStringLiteral("DBGridEh1")).fieldByName(u"DH").asString();
    QTest::keyClick(list, Qt::Key_Down);
    const QString second = gridRows(window, QStringLiteral("DBGridEh1")).fieldByName(u"DH").asString();
    EXPECT_NE(first, second);
    EXPECT_EQ(lineCodes(window, kReceipt), QStringList{second == u"RK1" ? "G1" : "G2"});
    // On through the lines to "打印", which previews the voucher, and "关闭".
    QStringList passed{focus()->objectName()};
    // A grid may take several Tabs before it lets the focus go, so a name is noted once and the
    // order of the stops is what counts. The limit of 30 ends the loop if the print button cannot
    // be reached.
    for (int i = 0; i < 30 && focus() != child<QPushButton>(window, QStringLiteral("RzBitBtn4")); ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        if (!passed.contains(focus()->objectName()))
            passed << focus()->objectName();
    }
    EXPECT_EQ(passed, (QStringList{"DBGridEh1", "DBGridEh3", "RzBitBtn4"}));
    ASSERT_EQ(focus(), child<QPushButton>(window, QStringLiteral("RzBitBtn4")));
    // Set before the key is pressed, since the preview opens and closes while the key is handled.
    // Afterwards the focus has to be back on the print button, or the next Tab would not lead to
    // the close button.
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    QTest::keyClick(focus(), Qt::Key_Space);
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().first().className, QStringLiteral("ReportPreview"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), child<QPushButton>(window, QStringLiteral("RzBitBtn5")));
    QTest::keyClick(focus(), Qt::Key_Return);
    // The window is a local of the test, so closing it hides it and the object can still be asked.
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}
