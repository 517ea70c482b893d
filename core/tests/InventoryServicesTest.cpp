// The inventory data module's services: stock on hand, stored reports, batch saves, voucher
// numbers and combo boxes filled from a query.
#include "InventoryDataModule.h"
#include "Query.h"
#include "Report.h"
#include "ReportPrinter.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the inventory data module against a test database: it rounds stock, runs stored reports,
// numbers vouchers, saves several datasets as one batch and fills combo boxes. A typical test
// prepares rows through db, calls one method of jxc, then looks at the tables, at the boxes kept
// by messages, or at both. The login date lives in global variables, so a test that depends on it
// sets it first. Several tests also check that the module's shared query aTmpQry is closed after a
// call, since the next call uses the same one.
class InventoryServices : public ::testing::Test
{
protected:
    // Sets the globals that NextBillNo takes its date from. They keep the last date after a test
    // ends, so no test may count on a fresh one.
    void SetLoginDate(int year, int month, int day)
    {
        LoginYear = std::uint16_t(year);
        LoginMonth = std::uint16_t(month);
        LoginDay = std::uint16_t(day);
    }
    QVariant counter(const char *column, const char *kind)
    {
        // The column name goes into the statement text because a bound value cannot stand for a
        // column; the kind is bound.
        return db.scalar(QStringLiteral("SELECT %1 FROM ACCOPTION WHERE OPTIONNAME=?").arg(QLatin1String(column)),
                         {QString::fromLatin1(kind)});
    }

    // Declared first so that it is made before the module and destroyed after it.
    TestDatabase db;
    TDMjxc jxc;
    Dialogs::ScriptedMessages messages;
};

TEST_F(InventoryServices, StockOnHandIsTheRoundedQuantityOrZero)
{
    // Half away from zero would turn 12.5 into 13 and -2.5 into -3, so the expected 12 and -2 pin
    // the rounding to the even neighbour. 7.4999 has to give 7: a first rounding to 7.5 would end
    // at 8.
    db.exec(QStringLiteral("INSERT INTO STOREQTY(GOODSID,QTY) VALUES('A',12.5),('B',13.5),('C',NULL),('D',-2.5),('E',7.4999)"));
    struct Case { const char *code; int qty; };
    const Case cases[] = {
        {"A", 12}, {"B", 14}, // ties to even
        {"C", 0},             // an empty quantity
        {"none", 0},          // no row
        {"D", -2},
        {"E", 7},
        {"a", 12},            // codes compare without regard to case
        {"A' OR '1'='1", 0},  // the code is a value, never statement text
    };
    for (const Case &c : cases)
        EXPECT_EQ(jxc.GetStoreQty(QString::fromLatin1(c.code)), c.qty) << c.code;
    EXPECT_FALSE(jxc.aTmpQry.isActive());
}

// One band with one text, so a prepared report has a single page whose words can be checked. The
// bracketed part is replaced by what onGetValue gives for the name, which arrives with its quotes.
constexpr const char *TinyTemplate =
    "<brelvin-report version=\"1\" name=\"tiny\">"
    "<page width=\"100\" height=\"50\" orientation=\"portrait\" paper=\"256\""
    " margin-left=\"5\" margin-top=\"5\" margin-right=\"5\" margin-bottom=\"5\"/>"
    "<band type=\"title\" height=\"10\">"
    "<text name=\"RQ\" x=\"0\" y=\"0\" width=\"80\" height=\"8\">日期 [\"RQ\"]</text>"
    "</band></brelvin-report>";

TEST_F(InventoryServices, StoredReportRunsAsItsRowSays)
{
    QTemporaryDir printDir;
    // Printing puts its PDF files into this directory, so counting them tells whether a case has
    // printed.
    qputenv("BRELVIN_PRINT_DIR", printDir.path().toUtf8());
    struct Case
    {
        const char *name;
        std::optional<int> state; // no value: no ZDBB row
        bool loaded, previewed, printed;
    };
    const Case cases[] = {
        {"no row", std::nullopt, false, false, false},
        {"state 0", 0, true, false, false},
        {"state 1", 1, true, true, false},
        {"state 2", 2, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a row, so the one left by the case before cannot decide the
        // result; the first case stays without one.
        db.exec(QStringLiteral("DELETE FROM ZDBB WHERE BBFile='TST.rmf'"));
        if (c.state)
            db.exec(QStringLiteral("INSERT INTO ZDBB(BBFile,BBName,BBNR,STATE) VALUES('TST.rmf','测试',?,?)"),
                    {QByteArray(TinyTemplate), *c.state});
        // The recorder outlives a case: without this, the preview of state 1 would still be
        // counted in state 2, which expects none.
        messages.clearRecords();
        // Files pile up over the cases, so only the difference between the two counts belongs to
        // this one.
        const int pdfsBefore = int(QDir(printDir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());

        Report report;
        // Set before the run, because the values are asked for while the report is being prepared.
        report.onGetValue = [](const QString &name) -> std::optional<QString> {
            if (name == u"\"RQ\"")
                return QStringLiteral("2026-12-21");
            return std::nullopt;
        };
        jxc.RunStoredReport(report, QStringLiteral("tst.RMF")); // keys compare without regard to case

        EXPECT_EQ(report.hasTemplate(), c.loaded);
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_FALSE(jxc.aTmpQry.isActive());
        // Asserted, since first() below needs an element in the list.
        ASSERT_EQ(messages.modals().size(), c.previewed ? 1 : 0);
        if (c.previewed) {
            EXPECT_EQ(messages.modals().first().className, QStringLiteral("ReportPreview"));
        }
        const int pdfs = int(QDir(printDir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
        EXPECT_EQ(pdfs - pdfsBefore, c.printed ? 1 : 0);
        if (c.previewed || c.printed) {
            ASSERT_EQ(report.pageCount(), 1);
            EXPECT_TRUE(report.prepared().texts(0).contains(QStringLiteral("日期 2026-12-21")));
        } else {
            EXPECT_EQ(report.pageCount(), 0) << "nothing was prepared";
        }
        if (c.printed) {
            QFile pdf(ReportPrinter::lastPrintFile());
            // Stops here if there is no file to read; the five bytes checked next are the mark a
            // PDF file begins with.
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
            EXPECT_TRUE(pdf.read(5) == "%PDF-");
        }
    }
    // The variable belongs to the whole process while the directory ends with this test, so later
    // tests must not find it set.
    qunsetenv("BRELVIN_PRINT_DIR");
}

TEST_F(InventoryServices, StoredReportThatCannotBeReadIsShownAndNothingRuns)
{
    // The state is 1, so a readable template would open a preview; the empty list of modals below
    // therefore shows that the run stopped at the template.
    db.exec(QStringLiteral("INSERT INTO ZDBB(BBFile,BBName,BBNR,STATE) VALUES('BAD.rmf','坏',?,1)"),
            {QByteArray("\x01\x02binary template of another program")});
    Report report;
    jxc.RunStoredReport(report, QStringLiteral("BAD.rmf"));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::Error);
    // Only the start is compared, because the reason for the failure follows it.
    EXPECT_TRUE(messages.messages().first().text.startsWith(QStringLiteral("报表模板无法读取：")));
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_FALSE(report.hasTemplate());
}

TEST_F(InventoryServices, VoucherNumbersByLoginDayOfMonth)
{
    // TS keeps the day of the month of the last reset. 0 matches no day, so the first peek must
    // start again at 1 and ignore the 7.
    db.exec(QStringLiteral("UPDATE ACCOPTION SET PREVALUE='CK', OPTIONVALUE=7, TS=0 WHERE OPTIONNAME='CK'"));
    struct Step
    {
        const char *what;
        int year, month, day;
        bool consume;
        const char *kind;
        const char *number; // what the call returns
        qint64 value, ts;   // the CK counter afterwards
    };
    // The steps share one counter row, so each builds on what the one before left and their order
    // matters. Without consume the call gives the prefix, the date and at least four digits; with
    // it, it adds one and gives empty text. On 5 March the counter is set to 1 and peeked as 0001,
    // consume makes it 2, and the next peek ends in 0002.
    const Step steps[] = {
        {"a new day of the month starts at 1", 2026, 3, 5, false, "CK", "CK202603050001", 1, 5},
        {"a second peek gives the same number", 2026, 3, 5, false, "CK", "CK202603050001", 1, 5},
        {"consume", 2026, 3, 5, true, "CK", "", 2, 5},
        {"the next peek is one more", 2026, 3, 5, false, "CK", "CK202603050002", 2, 5},
        {"kinds compare without regard to case", 2026, 3, 5, false, "ck", "CK202603050002", 2, 5},
        {"the same day of another month continues", 2026, 4, 5, false, "CK", "CK202604050002", 2, 5},
        {"a consume on a day no peek reset changes nothing", 2026, 4, 6, true, "CK", "", 2, 5},
        {"the next day starts again", 2026, 4, 6, false, "CK", "CK202604060001", 1, 6},
        {"no counter row: the date and 0000", 2026, 4, 6, false, "XX", "202604060000", 1, 6},
        {"the kind is a value, never statement text", 2026, 4, 6, false, "CK' OR '1'='1", "202604060000", 1, 6},
    };
    for (const Step &s : steps) {
        SetLoginDate(s.year, s.month, s.day);
        EXPECT_EQ(jxc.NextBillNo(s.consume, QString::fromLatin1(s.kind)), QString::fromLatin1(s.number)) << s.what;
        EXPECT_EQ(counter("OPTIONVALUE", "CK").toLongLong(), s.value) << s.what;
        EXPECT_EQ(counter("TS", "CK").toLongLong(), s.ts) << s.what;
    }
    // The other kinds were never touched.
    EXPECT_EQ(counter("TS", "RK").toLongLong(), 0);

    // A long sequence keeps every digit.
    db.exec(QStringLiteral("UPDATE ACCOPTION SET OPTIONVALUE=10000 WHERE OPTIONNAME='CK'"));
    // Four digits are a least width: 10000 is written with all five. The login date is still 6
    // April from the last step and TS is 6, so the peek does not reset the counter.
    EXPECT_EQ(jxc.NextBillNo(false, QStringLiteral("CK")), QStringLiteral("CK2026040610000"));
    EXPECT_FALSE(jxc.aTmpQry.isActive());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(InventoryServices, VoucherNumberErrorsGiveEmptyTextSilently)
{
    SetLoginDate(2026, 12, 21);
    // With the table gone under another name, both the reading of a peek and the writing of a
    // consume fail.
    db.exec(QStringLiteral("ALTER TABLE ACCOPTION RENAME TO ACCOPTION_GONE"));
    EXPECT_EQ(jxc.NextBillNo(false, QStringLiteral("RK")), QString());
    // A consume gives empty text on success too, so for this call the check that no box was shown
    // carries the weight.
    EXPECT_EQ(jxc.NextBillNo(true, QStringLiteral("RK")), QString());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A supplier and a receipt line saved together, as the voucher and supplier windows do.
struct Batch
{
    // Opens both tables with cached updates and posts one new row in each. The rows stay in memory
    // until a batch save, so a test can decide when they are written and can mend them after a
    // failure.
    explicit Batch(Connection &connection) : suppliers(connection), lines(connection)
    {
        suppliers.setSql(QStringLiteral("SELECT * FROM GOODSSUPP"));
        lines.setSql(QStringLiteral("SELECT * FROM INDSTORE"));
        for (Query *q : {&suppliers, &lines}) {
            q->setCachedUpdates(true);
            q->open();
        }
        suppliers.append();
        suppliers.fieldByName(u"BM").setString(QStringLiteral("S1"));
        suppliers.fieldByName(u"NAME").setString(QStringLiteral("康宁医药"));
        suppliers.post();
        lines.append();
        lines.fieldByName(u"DH").setString(QStringLiteral("RK2026122100010000000")); // 21 characters: too long
        lines.fieldByName(u"GOODSID").setString(QStringLiteral("A"));
        lines.fieldByName(u"QTY").setDouble(5);
        // The post succeeds although the number is too long: the table's CHECK constraint is only
        // asked when the row is written.
        lines.post();
    }
    Query suppliers, lines;
};

TEST_F(InventoryServices, BatchSaveIsAllOrNothingAndRetriesWriteEachRowOnce)
{
    // Both datasets use the module's own connection, because a transaction covers one connection
    // only.
    Batch batch(jxc.ADOConnection1);
    // The valid supplier is named before the faulty line, so its row must not remain when the line
    // fails.
    EXPECT_FALSE(jxc.ApplyBatch({&batch.suppliers, &batch.lines}));

    ASSERT_EQ(messages.messages().size(), 1);
    const auto &warning = messages.messages().first();
    EXPECT_EQ(warning.icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(warning.text.startsWith(QStringLiteral("数据有误不能正确保存，请检查！ ")));
    EXPECT_TRUE(warning.text.contains(QStringLiteral("CHECK constraint failed"))) << warning.text.toStdString();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSSUPP")).toInt(), 0) << "the first dataset's row stays unwritten";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM INDSTORE")).toInt(), 0);
    EXPECT_FALSE(jxc.ADOConnection1.inTransaction());
    // Both rows must still be pending after the failure, the supplier's too, or the retry would
    // save the line without its supplier.
    EXPECT_TRUE(batch.suppliers.hasPendingUpdates());
    EXPECT_TRUE(batch.lines.hasPendingUpdates());

    // The user mends the line and saves again.
    batch.lines.edit();
    // Fourteen characters, which the constraint accepts. Only the line is edited; the supplier
    // still waits from the first try.
    batch.lines.fieldByName(u"DH").setString(QStringLiteral("RK202612210001"));
    batch.lines.post();
    messages.clearRecords();
    EXPECT_TRUE(jxc.ApplyBatch({&batch.suppliers, &batch.lines}));
    EXPECT_TRUE(messages.messages().isEmpty());
    // None here would mean that the failed try had dropped the row from the pending ones.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSSUPP WHERE BM='S1'")).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM INDSTORE WHERE DH='RK202612210001'")).toInt(), 1);
    EXPECT_FALSE(batch.suppliers.hasPendingUpdates());
    EXPECT_FALSE(batch.lines.hasPendingUpdates());
}

TEST_F(InventoryServices, BatchSaveRollsBackATransactionLeftPending)
{
    // Leaves a transaction open with one row in it, like work that stopped halfway.
    jxc.ADOConnection1.beginTransaction();
    jxc.aTmpQry.setSql(QStringLiteral("INSERT INTO GOODSSUPP(BM) VALUES('LEFT')"));
    jxc.aTmpQry.execSql();

    Query suppliers(jxc.ADOConnection1);
    suppliers.setSql(QStringLiteral("SELECT * FROM GOODSSUPP"));
    suppliers.setCachedUpdates(true);
    suppliers.open();
    suppliers.append();
    suppliers.fieldByName(u"BM").setString(QStringLiteral("S2"));
    suppliers.post();
    // The save has to undo the open transaction before it writes its own rows; had it joined that
    // transaction, LEFT would be stored together with S2.
    EXPECT_TRUE(jxc.ApplyBatch({&suppliers}));
    // All codes in one text, so a single comparison shows that S2 is in and LEFT is out.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(BM) FROM GOODSSUPP")).toString(), QStringLiteral("S2"));
}

TEST_F(InventoryServices, BatchSaveOfADuplicateCodeNamesTheFieldByItsCaption)
{
    db.exec(QStringLiteral("INSERT INTO ZD_YP(BM, MC) VALUES('105', '头孢氨苄胶囊')"));
    Query items(jxc.ADOConnection1);
    items.setSql(QStringLiteral("SELECT * FROM ZD_YP"));
    // The message uses this caption for the field, while the database's own text with ZD_YP.BM
    // follows in brackets.
    items.setFieldCaption(QStringLiteral("BM"), QStringLiteral("收费编码"));
    items.setCachedUpdates(true);
    items.open();
    items.append();
    items.fieldByName(u"BM").setString(QStringLiteral("105"));
    // The duplicate passes here, since the row is only cached; the unique constraint refuses it in
    // ApplyBatch.
    items.post();
    EXPECT_FALSE(jxc.ApplyBatch({&items}));
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().text,
              QStringLiteral("数据有误不能正确保存，请检查！ 收费编码已经存在，不能重复。\n"
                             "(UNIQUE constraint failed: ZD_YP.BM)"));
    // The row stays pending, so its code can be changed and saved again.
    EXPECT_TRUE(items.hasPendingUpdates());
}

TEST_F(InventoryServices, ComboBoxesFromAQuery)
{
    db.exec(QStringLiteral("INSERT INTO GOODSSUPP(BM) VALUES('S2'),('S1')"));
    struct Case { const char *sql; bool addEmpty; QStringList items; };
    // The first column gives the items, so NAME in the first statement does not show. Without rows
    // the old items still go, and with addEmpty an empty entry stands first, leaving one item and
    // not none.
    const Case cases[] = {
        {"SELECT BM, NAME FROM GOODSSUPP ORDER BY BM", false, {"S1", "S2"}},
        {"SELECT BM FROM GOODSSUPP ORDER BY BM DESC", true, {"", "S2", "S1"}},
        {"SELECT BM FROM GOODSSUPP WHERE 1=0", false, {}},
        {"SELECT BM FROM GOODSSUPP WHERE 1=0", true, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // One box of each kind, both holding an old item that the filling must remove.
        QComboBox picked, typed;
        picked.addItems({QStringLiteral("old")});
        typed.setEditable(true);
        typed.addItems({QStringLiteral("old")});
        // Set after the item is added, because the first item in an empty box becomes the current
        // one and fills the edit line.
        typed.setEditText(QStringLiteral("typed"));
        jxc.FillComboBoxes({&picked, &typed}, QString::fromLatin1(c.sql), c.addEmpty);
        for (QComboBox *box : {&picked, &typed}) {
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, c.items);
        }
        EXPECT_EQ(typed.currentText(), QStringLiteral("typed")) << "an editable box keeps its text";
        EXPECT_FALSE(jxc.aTmpQry.isActive());
    }
}

} // namespace
