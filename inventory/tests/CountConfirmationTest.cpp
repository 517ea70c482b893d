// The count confirmation: a sheet typed in the count entry and confirmed here (differences,
// values, colours by the rounded difference, the stock set to the counted quantities, empty
// counts and goods counted twice), the list of open sheets, a confirmation that waits for
// another writer or finds the sheet confirmed elsewhere, the "PDD.rmf" print and the keyboard
// (killed while it posts in tests/crash).
#include "CountConfirmationWindow.h"

#include "ChooseOrTypeDialog.h"
#include "CountEntryWindow.h"
#include "CountSheet.h"
#include "CountSheetTestSupport.h"
#include "InventoryWindows.h"
#include "ReportPreview.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Qty = std::optional<double>;

const QString kNotConfirmed = QStringLiteral("库存过帐失败，盘点单未确认！");
const QString kConfirmedElsewhere = QStringLiteral("这个盘点单已经确认！");

const QColor kYellow(Qt::yellow), kBlue(Qt::blue), kTeal(0x00, 0x80, 0x80), kBlack(Qt::black);

// Another connection, on a thread of its own as a second program would have it, that holds the
// database's write lock from its construction to its destruction.
class LockHolder
{
public:
    // The constructor returns once the thread has reported whether it got the lock, so a test can
    // check locked() and then rely on it. Qt allows a database connection to be used only in the
    // thread that created it, so opening, locking and removing all happen inside the lambda.
    explicit LockHolder(const QString &file)
    {
        std::promise<bool> taken;
        std::future<bool> result = taken.get_future();
        // Promises and futures can only be moved, hence the move captures, and mutable lets the
        // lambda change its own copies. m_release is declared before m_thread, so it exists when
        // its future is taken.
        m_thread = std::thread([file, taken = std::move(taken), release = m_release.get_future()]() mutable {
            const QString name = QStringLiteral("count-lock-holder");
            {
                // The nested scopes set the order of destruction: the query goes before the
                // connection is closed, and the handle before removeDatabase, which warns if the
                // connection is still in use.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                bool ok = db.open();
                {
                    QSqlQuery q(db);
                    // BEGIN IMMEDIATE takes SQLite's write lock at once; a plain BEGIN would wait
                    // for the first write and block nobody.
                    ok = ok && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                    // Reported on failure as well, since the constructor would otherwise wait for
                    // the answer for good.
                    taken.set_value(ok);
                    release.wait();
                    q.exec(QStringLiteral("ROLLBACK"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        m_locked = result.get();
    }
    ~LockHolder()
    {
        // Released before joining: the thread sits in release.wait(), so a join first would not
        // return.
        m_release.set_value();
        m_thread.join();
    }
    bool locked() const { return m_locked; }

private:
    std::promise<void> m_release;
    std::thread m_thread;
    bool m_locked = false;
};

class CountConfirmationTest : public CountSheetTest
{
protected:
    DBGrid *sheets(QWidget &w) { return child<DBGrid>(w, QStringLiteral("DBGridEh1")); }
    // In the confirmation window DBGridEh1 lists the sheets and DBGridEh2 the lines of the chosen
    // one. In the count entry the lines are in DBGridEh1, so these two helpers do not fit that
    // window.
    DBGrid *lineGrid(QWidget &w) { return child<DBGrid>(w, QStringLiteral("DBGridEh2")); }
    void press(QWidget &w, const char *button) { child<QPushButton>(w, QLatin1String(button))->click(); }
    QStringList listed(QWidget &w)
    {
        QStringList numbers;
        DataSet &list = gridRows(w, QStringLiteral("DBGridEh1"));
        // Values are read by row number, so the current sheet, which decides the lines shown,
        // stays chosen. A closed list gives no numbers.
        for (int r = 0; list.isActive() && r < list.recordCount(); ++r)
            numbers << list.valueAt(r, list.fieldByName(u"DH")).toString();
        return numbers;
    }
    QString cell(QWidget &w, int row, const QString &field)
    {
        DBGrid *grid = lineGrid(w);
        // The display text is compared, so formatting is tested too: a value of 4 has to appear as
        // "4.00".
        return grid->model()->index(row, grid->findColumn(field)).data(Qt::DisplayRole).toString();
    }
    // A stored sheet: each goods with its counted quantity (none: not counted), book 10, price 2.
    void storeSheet(const QString &sheet, const std::vector<std::pair<QString, Qty>> &lines)
    {
        // A sheet has no header row of its own: each line repeats the number and state. An invalid
        // QVariant is bound as NULL, which keeps "not counted" apart from a count of 0.
        for (const auto &[code, counted] : lines)
            db.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, SRRQ, SRRY, STATE) "
                                   "VALUES (?, ?, 10, ?, 2, '2024-03-01 00:00:00', 'admin', 0)"),
                    {sheet, code, counted ? QVariant(*counted) : QVariant()});
    }
    int confirmedLines(const QString &sheet) { return linesOf(sheet, QStringLiteral("STATE=1")); }
};

} // namespace

// The road of a count: lines typed in the count entry, saved, confirmed here.
TEST_F(CountConfirmationTest, ConfirmingSetsTheStockToTheCountedQuantities)
{
    // One typed line and what its row must show; the value is the difference times the cost of 2,
    // so K04 gives 1.5 * 2 = 3.00.
    struct Line
    {
        const char *goods;
        Qty counted;
        const char *difference; // as the grid shows it
        const char *value;
        std::optional<CountDifference> colour; // the colours of a gain or a loss, or none
    };
    struct Goods
    {
        const char *code;
        QVariant stock;  // before; invalid: no stock row
        double after;
    };
    // Stock before and after. For goods with several lines the counts are added: K07 becomes 4 + 6
    // = 10, and K08 becomes 10 because its uncounted line adds nothing.
    const Goods goods[] = {
        {"K01", 10, 12},   {"K02", 10, 10.5}, {"K03", 10, 9.5}, {"K04", 10, 11.5}, {"K05", 10, 8.5},
        {"K06", 10, 10},   // not counted: kept
        {"K07", 3, 10},    // counted in two places, 4 and 6
        {"K08", 7, 10},    // 10 and a line not counted
        {"K09", 7, 7},     // two lines not counted
        {"K10", QVariant(), 5}, // no stock row yet
    };
    // Every line is measured against the whole book quantity. K07 has 3 in the book, so its lines
    // show 4 - 3 = 1 and 6 - 3 = 3, even though the stock is set to their sum.
    const Line lines[] = {
        {"K01", 12, "2", "4.00", CountDifference::Gain},
        {"K02", 10.5, "0.5", "1.00", std::nullopt},   // rounds to 0
        {"K03", 9.5, "-0.5", "-1.00", std::nullopt},  // rounds to -0
        {"K04", 11.5, "1.5", "3.00", CountDifference::Gain}, // rounds to 2
        {"K05", 8.5, "-1.5", "-3.00", CountDifference::Loss}, // rounds to -2
        {"K06", std::nullopt, "", "", std::nullopt},
        {"K07", 4, "1", "2.00", CountDifference::Gain},
        {"K07", 6, "3", "6.00", CountDifference::Gain},
        {"K08", 10, "3", "6.00", CountDifference::Gain},
        {"K08", std::nullopt, "", "", std::nullopt},
        {"K09", std::nullopt, "", "", std::nullopt},
        {"K09", std::nullopt, "", "", std::nullopt},
        {"K10", 5, "5", "10.00", CountDifference::Gain},
    };
    // The two prices differ on purpose: the PRICE column is expected to show 2.00, so taking the
    // other one would be noticed.
    for (const Goods &g : goods)
        addGoods(QLatin1String(g.code), g.stock, 2.0, 3.0);

    // Typed in the count entry: the code, then the counted quantity; saved.
    const QString sheet = QStringLiteral("PD202403050001");
    {
        // The block closes the entry window before the confirmation opens, so what is confirmed
        // has come from the database.
        auto entry = open<Tfrm_pdsr>();
        DBGrid *grid = child<DBGrid>(*entry, QStringLiteral("DBGridEh1"));
        DataSet &rows = gridRows(*entry, QStringLiteral("DBGridEh1"));
        for (const Line &l : lines) {
            rows.append();
            grid->setFocus();
            grid->setSelectedIndex(0);
            keys(QLatin1String(l.goods));
            // Four Tabs lead from the code to the counted quantity. A column inserted between them
            // changes this number.
            for (int c = 0; c < 4; ++c)
                key(Qt::Key_Tab);
            // With nothing typed the count stays empty, which must reach the confirmation as "not
            // counted".
            if (l.counted)
                keys(QString::number(*l.counted));
            key(Qt::Key_Return);
        }
        press(*entry, "RzBitBtn2");
        ASSERT_TRUE(messages.messages().isEmpty()) << messages.messageTexts().join(u'|').toStdString();
        ASSERT_EQ(linesOf(sheet), int(std::size(lines)));
    }

    auto window = open<TFrm_pdsh>();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("盘点单确认"));
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("RzPanel1"))->text(), QStringLiteral("盘点单确认"));
    ASSERT_EQ(listed(*window), QStringList{sheet});
    DBGrid *grid = lineGrid(*window);
    ASSERT_EQ(grid->dataSet()->recordCount(), int(std::size(lines)));
    for (int r = 0; r < int(std::size(lines)); ++r) {
        const Line &l = lines[r];
        SCOPED_TRACE(std::string(l.goods) + " row " + std::to_string(r));
        EXPECT_EQ(cell(*window, r, QStringLiteral("GOODSID")), QLatin1String(l.goods));
        EXPECT_EQ(cell(*window, r, QStringLiteral("YK")), QLatin1String(l.difference));
        EXPECT_EQ(cell(*window, r, QStringLiteral("JE")), QLatin1String(l.value));
        EXPECT_EQ(cell(*window, r, QStringLiteral("PRICE")), QStringLiteral("2.00")) << "the typed code's cost";
        // The colour applies to the whole row, so each column is checked, not just the difference.
        for (int c = 0; c < grid->gridColumnCount(); ++c) {
            const CellColors colours = grid->cellColors(r, c);
            // An invalid colour means the row sets none of its own. K02 and K03 get here although
            // their differences are 0.5 and -0.5, because both round to zero.
            if (!l.colour) {
                EXPECT_FALSE(colours.background.isValid());
                EXPECT_FALSE(colours.foreground.isValid());
            } else {
                const bool gain = *l.colour == CountDifference::Gain;
                EXPECT_EQ(colours.background, gain ? kYellow : kTeal);
                EXPECT_EQ(colours.foreground, gain ? kBlue : kBlack);
            }
        }
    }
    EXPECT_EQ(cell(*window, 0, QStringLiteral("lkname")), QStringLiteral("药品K01"));
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("GOODSID"))), QStringLiteral("合计"));
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("DNQTY"))), QStringLiteral("94"));
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("SJQTY"))), QStringLiteral("77"));
    // Uncounted lines add nothing here. K01 to K05 sum to 2, K07 adds 4, K08 3 and K10 5, which
    // makes 14, and at cost 2 the value below is 28.00.
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("YK"))), QStringLiteral("14"));
    EXPECT_EQ(grid->footerText(grid->findColumn(QStringLiteral("JE"))), QStringLiteral("28.00"));

    // RzBitBtn2 confirms in this window; the button of the same name in the count entry saved the
    // sheet above.
    press(*window, "RzBitBtn2");
    EXPECT_TRUE(messages.messages().isEmpty());
    for (const Goods &g : goods) {
        SCOPED_TRACE(g.code);
        EXPECT_DOUBLE_EQ(stockOf(QLatin1String(g.code)).toDouble(), g.after);
    }
    // Uncounted lines are marked confirmed as well. Were they left open, the sheet would still
    // count as partly open.
    EXPECT_EQ(confirmedLines(sheet), int(std::size(lines)));
    EXPECT_TRUE(listed(*window).isEmpty());
    EXPECT_TRUE(grid->dataSet()->isEmpty());

    // Nor does the count entry offer it again.
    QStringList offered = {QStringLiteral("-")};
    // The handler stands in for the dialog's own run, so it calls FormShow itself to fill the
    // list. The reference cast throws if some other dialog turns up.
    messages.onModal([&](QDialog &d) {
        auto &chooser = dynamic_cast<Tfrm_select &>(d);
        chooser.FormShow();
        offered.clear();
        for (int i = 0; i < chooser.RzComboBox1->count(); ++i)
            offered << chooser.RzComboBox1->itemText(i);
        return int(QDialog::Rejected);
    });
    auto entry = open<Tfrm_pdsr>();
    press(*entry, "RzBitBtn6");
    EXPECT_TRUE(offered.isEmpty()) << offered.join(u'|').toStdString();
}

TEST_F(CountConfirmationTest, TheOpenSheetsAreListedOnceAndEachShowsItsLines)
{
    std::vector<std::pair<QString, Qty>> many;
    // Codes run from 1001 to 1030, the running number padded to three digits. PDSTORE then holds
    // 30 rows for one sheet, which the list must show as a single entry.
    for (int i = 0; i < 30; ++i)
        many.emplace_back(QStringLiteral("1%1").arg(i + 1, 3, 10, QLatin1Char('0')), 10);
    storeSheet(QStringLiteral("PDA"), many);
    storeSheet(QStringLiteral("PDB"), {{QStringLiteral("1001"), 12}});
    storeSheet(QStringLiteral("PDC"), {{QStringLiteral("1002"), 1}});
    db.exec(QStringLiteral("UPDATE PDSTORE SET STATE=1 WHERE DH='PDC'"));

    auto window = open<TFrm_pdsh>();
    EXPECT_EQ(listed(*window), (QStringList{"PDA", "PDB"})) << "a confirmed sheet is not listed";
    DataSet &list = gridRows(*window, QStringLiteral("DBGridEh1"));
    DataSet &lines = gridRows(*window, QStringLiteral("DBGridEh2"));
    EXPECT_EQ(lines.recordCount(), 30);
    // Moving in the list must reload the lines at once, without any button.
    list.next();
    EXPECT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName(u"GOODSID").asString(), QStringLiteral("1001"));

    // Confirmed, the chosen sheet leaves the list and the first one's lines are shown; a sheet
    // saved meanwhile joins the list at the next refresh.
    press(*window, "RzBitBtn2");
    EXPECT_EQ(listed(*window), QStringList{"PDA"});
    EXPECT_EQ(lines.recordCount(), 30);
    EXPECT_EQ(confirmedLines(QStringLiteral("PDB")), 1);
    // Goods 1001 are in both sheets, counted 10 in PDA and 12 in PDB. A stock of 12 shows that the
    // chosen sheet alone was posted.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1001")).toDouble(), 12);
    storeSheet(QStringLiteral("PDD"), {{QStringLiteral("1003"), 2}});
    press(*window, "RzBitBtn1");
    EXPECT_EQ(listed(*window), (QStringList{"PDA", "PDD"}));

    // With nothing listed "确认" does nothing.
    db.exec(QStringLiteral("DELETE FROM PDSTORE WHERE STATE=0"));
    press(*window, "RzBitBtn1");
    ASSERT_TRUE(listed(*window).isEmpty());
    EXPECT_TRUE(lines.isEmpty());
    // All stock quantities joined into one text, so a change to any of them would show.
    const QVariant before = db.scalar(QStringLiteral("SELECT group_concat(QTY) FROM STOREQTY"));
    press(*window, "RzBitBtn2");
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(QTY) FROM STOREQTY")), before);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(CountConfirmationTest, OnlyAnOpenSheetIsPostedAndAllOrNothing)
{
    storeSheet(QStringLiteral("PDOPEN"), {{QStringLiteral("1001"), 12}, {QStringLiteral("1002"), 5}});
    storeSheet(QStringLiteral("PDHALF"), {{QStringLiteral("1003"), 1}, {QStringLiteral("1004"), 1}});
    // One line confirmed and one open: such a sheet must be refused as a whole, without posting
    // the open line.
    db.exec(QStringLiteral("UPDATE PDSTORE SET STATE=1 WHERE DH='PDHALF' AND GOODSID='1004'"));
    const double stock1003 = stockOf(QStringLiteral("1003")).toDouble();

    EXPECT_EQ(dmjxc.PostCountIfOpen(QStringLiteral("PDOPEN")), ConfirmOutcome::Posted);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1001")).toDouble(), 12);
    EXPECT_EQ(confirmedLines(QStringLiteral("PDOPEN")), 2);
    // Sold meanwhile; a second confirmation of the sheet must not set the count again.
    db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=11 WHERE GOODSID='1001'"));
    // A confirmed sheet, a half confirmed one, an unknown number and an empty one must all be
    // refused alike.
    for (const char *number : {"PDOPEN", "PDHALF", "PDNONE", ""}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(dmjxc.PostCountIfOpen(QLatin1String(number)), ConfirmOutcome::NotOpen);
        // A refusal must end its transaction too; one left open would keep later writes from being
        // committed on their own.
        EXPECT_FALSE(dmjxc.ADOConnection1.inTransaction());
    }
    // Still the 11 left after the sale; 12 would mean the count had been set a second time.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1001")).toDouble(), 11);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1003")).toDouble(), stock1003);
    EXPECT_EQ(confirmedLines(QStringLiteral("PDHALF")), 1);

    // The posting failing at its last write leaves stock and sheet as they were.
    storeSheet(QStringLiteral("PDFAIL"), {{QStringLiteral("1005"), 1}, {QStringLiteral("NEWGOODS"), 3}});
    const QVariant stock1005 = stockOf(QStringLiteral("1005"));
    // The trigger lets the stock writes through and aborts the marking of the sheet, so the
    // failure comes when there is already something to take back.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF STATE ON PDSTORE BEGIN SELECT RAISE(ABORT, 'no'); END"));
    EXPECT_EQ(dmjxc.PostCountIfOpen(QStringLiteral("PDFAIL")), ConfirmOutcome::Failed);
    EXPECT_EQ(stockOf(QStringLiteral("1005")), stock1005);
    EXPECT_FALSE(stockOf(QStringLiteral("NEWGOODS")).isValid()) << "no stock row made";
    EXPECT_EQ(confirmedLines(QStringLiteral("PDFAIL")), 0);
    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    // The same sheet can be posted once the obstacle is gone, which shows that the failure left it
    // open.
    EXPECT_EQ(dmjxc.PostCountIfOpen(QStringLiteral("PDFAIL")), ConfirmOutcome::Posted);
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("NEWGOODS")).toDouble(), 3);

    // The plain posting keeps its rule: it does not look at the state.
    EXPECT_TRUE(dmjxc.PostStock(QStringLiteral("PDOPEN"), psCount));
    // The stock goes from 11 back to the counted 12 although the sheet is already confirmed;
    // keeping a sheet from being posted twice is the task of PostCountIfOpen.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1001")).toDouble(), 12);
}

TEST_F(CountConfirmationTest, ASheetConfirmedAtAnotherWorkstationIsNotPostedAgain)
{
    storeSheet(QStringLiteral("PDX"), {{QStringLiteral("1001"), 12}});
    auto window = open<TFrm_pdsh>();
    // The window has read its list before the change below, so it still offers a sheet that is no
    // longer open.
    ASSERT_EQ(listed(*window), QStringList{"PDX"});
    // Confirmed elsewhere, and goods sold since.
    db.exec(QStringLiteral("UPDATE PDSTORE SET STATE=1 WHERE DH='PDX'"));
    db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=9 WHERE GOODSID='1001'"));
    press(*window, "RzBitBtn2");
    EXPECT_EQ(messages.messageTexts(), QStringList{kConfirmedElsewhere});
    // The stock keeps the 9 left by the sale instead of returning to the count of 12, and the list
    // is read again afterwards without the sheet.
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1001")).toDouble(), 9);
    EXPECT_TRUE(listed(*window).isEmpty());
}

TEST_F(CountConfirmationTest, AConfirmationThatCannotWriteWarnsAndKeepsTheSheet)
{
    storeSheet(QStringLiteral("PDA"), {{QStringLiteral("1001"), 1}});
    storeSheet(QStringLiteral("PDB"), {{QStringLiteral("1002"), 2}});
    auto window = open<TFrm_pdsh>();
    DataSet &list = gridRows(*window, QStringLiteral("DBGridEh1"));
    // The second sheet is chosen because a refresh that jumped to the first row would go unnoticed
    // with PDA.
    list.last();
    ASSERT_EQ(list.fieldByName(u"DH").asString(), QStringLiteral("PDB"));
    const QVariant before = stockOf(QStringLiteral("1002"));

    // A connection on another thread holds the write lock longer than the confirmation waits.
    qint64 ms = 0;
    {
        // The lock lasts until the end of this block, so the second confirmation further down
        // finds the database free.
        LockHolder other(db.databaseFile());
        ASSERT_TRUE(other.locked());
        QElapsedTimer waited;
        waited.start();
        press(*window, "RzBitBtn2");
        // Read before the block ends, so joining the lock holder's thread does not add to the
        // measured time.
        ms = waited.elapsed();
    }
    // Just a lower bound: it tells a confirmation that waited from one that gave up at once,
    // without fixing the exact time limit.
    EXPECT_GE(ms, 4000) << "it waited for the lock";
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(messages.messages().first().text, kNotConfirmed);
    EXPECT_EQ(stockOf(QStringLiteral("1002")), before);
    EXPECT_EQ(confirmedLines(QStringLiteral("PDB")), 0);
    EXPECT_EQ(listed(*window), (QStringList{"PDA", "PDB"}));
    EXPECT_EQ(list.fieldByName(u"DH").asString(), QStringLiteral("PDB")) << "still the chosen sheet";

    // Once the way is clear it is confirmed.
    press(*window, "RzBitBtn2");
    EXPECT_DOUBLE_EQ(stockOf(QStringLiteral("1002")).toDouble(), 2);
    EXPECT_EQ(listed(*window), QStringList{"PDA"});
}

TEST_F(CountConfirmationTest, PrintsTheResultWithTheDayOfPrinting)
{
    // The first line differs by 12 - 10 = 2, worth 4.00 at the cost of 2. The second is not
    // counted but still belongs to the printed total of 2 items.
    storeSheet(QStringLiteral("PDP"), {{QStringLiteral("1001"), 12}, {QStringLiteral("1002"), std::nullopt}});
    auto window = open<TFrm_pdsh>();
    QStringList texts;
    // The page's texts are taken while the preview exists. For any other dialog the cast gives
    // null, the list stays empty and the checks below fail.
    messages.onModal([&](QDialog &d) {
        if (auto *preview = qobject_cast<ReportPreview *>(&d))
            texts = preview->previewWidget()->report().texts(0);
        return int(QDialog::Rejected);
    });
    press(*window, "RzBitBtn4");
    ASSERT_EQ(messages.modals().size(), 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Each text must match a whole printed item, so "2" is not satisfied by the "12" next to it.
    for (const QString &expected : {QStringLiteral("盘点单号：PDP"), QStringLiteral("打印日期：") + today,
                                    QStringLiteral("阿莫西林胶囊"), QStringLiteral("12"), QStringLiteral("2"),
                                    QStringLiteral("4.00"), QStringLiteral("合计：2 项")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(u'|').toStdString();

    QTemporaryDir printed;
    qputenv("BRELVIN_PRINT_DIR", printed.path().toUtf8());
    // With this state on the template's row, the same button is expected to leave exactly one PDF
    // in the directory named by the environment variable.
    db.exec(QStringLiteral("UPDATE ZDBB SET STATE=2 WHERE BBFile='PDD.rmf'"));
    press(*window, "RzBitBtn4");
    // The variable belongs to the whole process, so it is removed before it can redirect the
    // printing of later tests.
    qunsetenv("BRELVIN_PRINT_DIR");
    EXPECT_EQ(QDir(printed.path()).entryList({QStringLiteral("*.pdf")}).size(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(CountConfirmationTest, TheKeyboardAloneChoosesConfirmsAndCloses)
{
    storeSheet(QStringLiteral("PDA"), {{QStringLiteral("1001"), 1}});
    storeSheet(QStringLiteral("PDB"), {{QStringLiteral("1002"), 2}});
    auto window = open<TFrm_pdsh>();
    ASSERT_EQ(QApplication::focusWidget(), sheets(*window)) << "the sheets first, never the confirmation";
    // Space presses a focused button, so this would confirm a sheet if the window opened with the
    // focus on the confirmation.
    key(Qt::Key_Space);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PDSTORE WHERE STATE=1")).toInt(), 0);
    DataSet &lines = gridRows(*window, QStringLiteral("DBGridEh2"));
    key(Qt::Key_Down);
    EXPECT_EQ(lines.fieldByName(u"GOODSID").asString(), QStringLiteral("1002"));

    QStringList reached;
    // Five Tabs visit the other controls and the sixth returns to the sheet list, so the whole
    // round is checked, including that Tab leaves both grids.
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached, (QStringList{"DBGridEh2", "RzBitBtn1", "RzBitBtn2", "RzBitBtn4", "RzBitBtn5", "DBGridEh1"}));
    child<QPushButton>(*window, QStringLiteral("RzBitBtn2"))->setFocus();
    // Return is tried on the confirmation and Space on the closing button, so both keys are shown
    // to press a focused button.
    key(Qt::Key_Return);
    EXPECT_EQ(confirmedLines(QStringLiteral("PDB")), 1);
    EXPECT_EQ(listed(*window), QStringList{"PDA"});
    child<QPushButton>(*window, QStringLiteral("RzBitBtn5"))->setFocus();
    key(Qt::Key_Space);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CountConfirmationTest, TheActionOpensTheWindow)
{
    registerInventoryWindows();
    // Rejecting at once lets the modal call return. OpenFunctionWindow still has to answer true,
    // so its result does not depend on how the dialog was closed.
    messages.onModal([](QDialog &d) { return int(QDialog::Rejected); });
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("Actpdsh"), nullptr));
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().first().className, QStringLiteral("TFrm_pdsh"));
    registerStockAlarmWindow({});
}

// Rounding half to even takes both 0.5 and -0.5 to 0, so a gain starts just above 0.5 and a loss
// just below -0.5. Rounding half away from zero would turn these two cases into a gain and a loss.
TEST(CountDifference, TheDifferenceRoundedHalfToEvenDecides)
{
    struct Case
    {
        QVariant difference;
        CountDifference kind;
    };
    // An invalid value is the difference of a line that was not counted, and it must come out as
    // even. The last case passes a Money value, since the function has to accept that type besides
    // a double.
    const Case cases[] = {
        {QVariant(), CountDifference::Even},      {0.0, CountDifference::Even},
        {0.5, CountDifference::Even},             {-0.5, CountDifference::Even},
        {0.5001, CountDifference::Gain},         {1.5, CountDifference::Gain},
        {2.5, CountDifference::Gain},             {-1.5, CountDifference::Loss},
        {-0.4999, CountDifference::Even},        {QVariant::fromValue(Money::fromUnits(-5001)), CountDifference::Loss},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.difference.toString().toStdString());
        EXPECT_EQ(DifferenceOf(c.difference), c.kind);
    }
}
