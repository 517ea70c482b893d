// The stock count entry: the peeked number, prices by typed code and by search, the book
// quantity at each post, the bulk load's limits, the save that consumes its number once, the
// reopening of open sheets only, the "PDDK.rmf" print and the keyboard.
#include "CountEntryWindow.h"

#include "ChooseOrTypeDialog.h"
#include "CountSheetTestSupport.h"
#include "DBControls.h"
#include "InventoryWindows.h"
#include "ItemSearchDialog.h"
#include "ReportPreview.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

const QString kFirstNumber = QStringLiteral("PD202403050001");

class CountEntryTest : public CountSheetTest
{
protected:
    void SetUp() override { window = open<Tfrm_pdsr>(); }

    DBGrid *grid() { return child<DBGrid>(*window, QStringLiteral("DBGridEh1")); }
    DataSet &lines() { return gridRows(*window, QStringLiteral("DBGridEh1")); }
    QString number() { return child<QLineEdit>(*window, QStringLiteral("RzEdit1"))->text(); }
    DateEdit *dateEdit() { return child<DateEdit>(*window, QStringLiteral("RzDateTimeEdit1")); }
    void press(const char *button) { child<QPushButton>(*window, QLatin1String(button))->click(); }
    QVariant value(const char *field) { return lines().fieldByName(QString::fromLatin1(field)).value(); }
    int counter() { return db.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTION WHERE OPTIONNAME='PD'")).toInt(); }

    // A line begun in the grid with the code typed into its first cell.
    void beginLine(const QString &code)
    {
        lines().append();
        grid()->setFocus();
        grid()->setSelectedIndex(0);
        keys(code);
    }
    // The bulk load of a code range.
    void load(const QString &first, const QString &last)
    {
        child<QLineEdit>(*window, QStringLiteral("RzEdit2"))->setText(first);
        child<QLineEdit>(*window, QStringLiteral("RzEdit3"))->setText(last);
        press("RzBitBtn5");
    }
    // The next modal window is the item search: the user picks code, or cancels.
    void pickInSearch(const QString &code)
    {
        messages.onModal([code](QDialog &d) {
            auto &search = dynamic_cast<TForm_ZDCX &>(d);
            search.FormShow();
            if (code.isEmpty())
                return int(QDialog::Rejected);
            child<QLineEdit>(search, QStringLiteral("Edit1"))->setText(code); // the user types over it
            EXPECT_TRUE(search.Query1.locate(u"BM", code));
            return int(QDialog::Accepted);
        });
    }
    // The next modal window is the choose-or-type box: the user types number (empty: cancels);
    // the numbers it listed go into listed.
    void typeInChooser(const QString &number, QStringList *listed = nullptr)
    {
        messages.onModal([number, listed](QDialog &d) {
            auto &chooser = dynamic_cast<Tfrm_select &>(d);
            chooser.FormShow();
            if (listed) {
                for (int i = 0; i < chooser.RzComboBox1->count(); ++i)
                    *listed << chooser.RzComboBox1->itemText(i);
            }
            if (number.isEmpty())
                return int(QDialog::Rejected);
            chooser.RzComboBox1->setEditText(number);
            return int(QDialog::Accepted);
        });
    }
    // A stored sheet of the goods codes, each counted 1, in state.
    void storeSheet(const QString &sheet, const QStringList &codes, int state)
    {
        for (const QString &code : codes)
            db.exec(QStringLiteral("INSERT INTO PDSTORE (DH, GOODSID, DNQTY, SJQTY, PRICE, SRRQ, SRRY, STATE) "
                                   "VALUES (?, ?, 0, 1, 1, '2024-03-01 00:00:00', 'admin', ?)"),
                    {sheet, code, state});
    }

    std::unique_ptr<Tfrm_pdsr> window;
};

} // namespace

TEST_F(CountEntryTest, ANewSheetPeeksItsNumberAndStartsEmpty)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("盘点输入"));
    EXPECT_EQ(child<QLabel>(*window, QStringLiteral("RzPanel1"))->text(), QStringLiteral("盘点单输入"));
    EXPECT_EQ(number(), kFirstNumber);
    EXPECT_EQ(dateEdit()->value(), QDate::currentDate());
    EXPECT_TRUE(lines().isActive());
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_FALSE(child<QProgressBar>(*window, QStringLiteral("pbar"))->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), grid());

    const QStringList titles = {"编码", "名称", "规格", "账面数量", "实际数量", "备注"};
    ASSERT_EQ(grid()->gridColumnCount(), titles.size());
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(grid()->columns()[c].title, titles[c]);
    EXPECT_EQ(grid()->footerText(0), QStringLiteral("合计"));

    // A peek reserves nothing: a second window shows the same number.
    auto second = open<Tfrm_pdsr>();
    EXPECT_EQ(child<QLineEdit>(*second, QStringLiteral("RzEdit1"))->text(), kFirstNumber);
    EXPECT_EQ(counter(), 1);
}

TEST_F(CountEntryTest, ATypedCodeTakesTheCostPriceAndASearchedOneTheSalePriceAtCountZero)
{
    // 1001: sale price 12.50, cost price 8.60, stock 180; 1002: 9.80 for sale, stock 120.
    beginLine(QStringLiteral("1001"));
    auto *box = qobject_cast<QComboBox *>(grid()->openEditor());
    ASSERT_TRUE(box) << "the code cell drops down the codes";
    EXPECT_GT(box->count(), 200);
    EXPECT_TRUE(box->completer()->popup()->isVisible()) << "the list opens while the code is typed";
    // Tab reaches the open list first (it has the keyboard): it moves on as from the cell.
    QTest::keyClick(box->completer()->popup(), Qt::Key_Tab);
    EXPECT_EQ(grid()->selectedIndex(), 1);
    EXPECT_EQ(value("PRICE").value<Money>(), Money::fromUnits(86000));
    EXPECT_EQ(value("lkname").toString(), QStringLiteral("阿莫西林胶囊"));
    EXPECT_FALSE(value("SJQTY").isValid()) << "nothing counted yet";
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(grid()->selectedIndex(), 4);
    keys(QStringLiteral("x1x2")); // letters are refused as they are typed
    key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(value("SJQTY").toDouble(), 12);
    key(Qt::Key_Return); // on to a new line; the first is posted with its book quantity
    ASSERT_EQ(lines().recordCount(), 2);
    EXPECT_EQ(lines().valueAt(0, lines().fieldByName(u"DNQTY")).value<Money>(), Money::fromYuan(180));

    // A code that is not in the dictionary opens the search with it.
    keys(QStringLiteral("zz"));
    pickInSearch(QStringLiteral("1002"));
    key(Qt::Key_Tab);
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().first().className, QStringLiteral("TForm_ZDCX"));
    EXPECT_EQ(value("GOODSID").toString(), QStringLiteral("1002"));
    EXPECT_EQ(value("PRICE").value<Money>(), Money::fromUnits(98000)) << "the sale price";
    EXPECT_DOUBLE_EQ(value("SJQTY").toDouble(), 0);
    EXPECT_EQ(lines().state(), DataSetState::Browse) << "posted at once";
    EXPECT_EQ(value("DNQTY").value<Money>(), Money::fromYuan(120));

    // Cancelled: the typed code stays and the cursor is back on it; F2 searches too.
    for (int c = 1; c < 5; ++c)
        key(Qt::Key_Return);
    key(Qt::Key_Return); // past the last cell: a new line
    ASSERT_EQ(lines().recordCount(), 3);
    keys(QStringLiteral("yy"));
    pickInSearch(QString());
    key(Qt::Key_Tab);
    EXPECT_EQ(value("GOODSID").toString(), QStringLiteral("yy"));
    EXPECT_EQ(grid()->selectedIndex(), 0);
    EXPECT_EQ(lines().state(), DataSetState::Insert);
    pickInSearch(QStringLiteral("1001"));
    key(Qt::Key_F2);
    EXPECT_EQ(messages.modals().size(), 3);
    EXPECT_EQ(value("GOODSID").toString(), QStringLiteral("1001"));
    EXPECT_EQ(value("PRICE").value<Money>(), Money::fromUnits(125000)) << "the same goods searched: its sale price";
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(CountEntryTest, ACodeTypedIntoTheEmptyGridStartsTheFirstLine)
{
    ASSERT_EQ(QApplication::focusWidget(), grid());
    keys(QStringLiteral("1001"));
    auto *box = qobject_cast<QComboBox *>(grid()->openEditor());
    ASSERT_TRUE(box) << "the typed code was dropped";
    EXPECT_EQ(box->currentText(), QStringLiteral("1001"));
    QTest::keyClick(box->completer()->popup(), Qt::Key_Tab);
    ASSERT_EQ(lines().recordCount(), 1);
    EXPECT_EQ(value("GOODSID").toString(), QStringLiteral("1001"));
    EXPECT_EQ(value("lkname").toString(), QStringLiteral("阿莫西林胶囊"));
}

TEST_F(CountEntryTest, TheBookQuantityIsTheStockAtTheLinesLastPost)
{
    addGoods(QStringLiteral("B1"), 10);
    addGoods(QStringLiteral("B2"), QVariant()); // no stock row
    for (const char *code : {"B1", "B2"}) {
        lines().append();
        lines().fieldByName(u"GOODSID").setString(QLatin1String(code));
        lines().post();
    }
    lines().first();
    EXPECT_EQ(value("clDNQTY").toLongLong(), 10);
    EXPECT_EQ(value("DNQTY").value<Money>(), Money::fromYuan(10));
    lines().last();
    EXPECT_EQ(value("clDNQTY").toLongLong(), 0);
    EXPECT_EQ(value("DNQTY").value<Money>(), Money());

    // The stock moves: the column shows it, the stored book quantity waits for the next post.
    db.exec(QStringLiteral("UPDATE STOREQTY SET QTY=7.5 WHERE GOODSID='B1'"));
    lines().first();
    EXPECT_EQ(value("clDNQTY").toLongLong(), 8) << "7.5 shown as a whole number, ties to even";
    EXPECT_EQ(value("DNQTY").value<Money>(), Money::fromYuan(10));
    lines().edit();
    lines().fieldByName(u"SJQTY").setDouble(9);
    lines().post();
    EXPECT_EQ(value("DNQTY").value<Money>(), Money::fromYuan(8));
}

TEST_F(CountEntryTest, TheBulkLoadTakesEightyGoodsAtMostAndAsksForBothCodes)
{
    const QString askBoth = QStringLiteral("输入载入药品的起始编码和结束编码");
    const QString tooMany = QStringLiteral("建议载入药品的数量不要过大，请缩小编码范围再载入");
    struct Refused
    {
        const char *first, *last;
        QString message;
    };
    const Refused refused[] = {
        {"", "1080", askBoth}, {"1001", "", askBoth}, {"", "", askBoth}, {"1001", "1081", tooMany},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(std::string(r.first) + " ~ " + r.last);
        messages.clearRecords();
        load(QLatin1String(r.first), QLatin1String(r.last));
        EXPECT_EQ(messages.messageTexts(), QStringList{r.message});
        EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::Information);
        EXPECT_TRUE(lines().isEmpty());
    }

    messages.clearRecords();
    dateEdit()->setValue(QDate(2024, 3, 1));
    load(QStringLiteral("1001"), QStringLiteral("1080"));
    EXPECT_TRUE(messages.messages().isEmpty());
    ASSERT_EQ(lines().recordCount(), 80);
    EXPECT_FALSE(child<QProgressBar>(*window, QStringLiteral("pbar"))->isVisible());
    for (lines().first(); !lines().eof(); lines().next()) {
        const QString code = value("GOODSID").toString();
        SCOPED_TRACE(code.toStdString());
        const QVariant salePrice = db.scalar(QStringLiteral("SELECT DJ FROM ZD_YP WHERE BM=?"), {code});
        EXPECT_EQ(value("PRICE").value<Money>(), Money::fromDouble(salePrice.toDouble()));
        EXPECT_FALSE(value("SJQTY").isValid()) << "not counted";
        EXPECT_EQ(value("DNQTY").value<Money>(), Money::fromDouble(stockOf(code).toDouble()));
        EXPECT_EQ(value("SRRQ").toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        EXPECT_EQ(value("DH").toString(), kFirstNumber);
    }

    // Lines already on the sheet are not looked at: a range loaded again comes twice.
    load(QStringLiteral("1001"), QStringLiteral("1002"));
    EXPECT_EQ(lines().recordCount(), 82);
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(kFirstNumber), 82);
    EXPECT_EQ(linesOf(kFirstNumber, QStringLiteral("GOODSID='1001'")), 2);
}

TEST_F(CountEntryTest, SavingWritesTheSheetAndConsumesItsNumberOnce)
{
    addGoods(QStringLiteral("S1"), 4);
    // No line: nothing; an untouched new line is no line either.
    press("RzBitBtn2");
    lines().append();
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(kFirstNumber), 0);
    EXPECT_EQ(counter(), 1);

    dateEdit()->setValue(QDate(2024, 3, 4));
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("S1"));
    lines().fieldByName(u"SJQTY").setDouble(3.5);
    lines().append(); // left untouched when the save comes
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(kFirstNumber), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GOODSID || '/' || DNQTY || '/' || SJQTY || '/' || SRRQ || '/' || "
                                       "SRRY || '/' || STATE FROM PDSTORE")).toString(),
              QStringLiteral("S1/4.0/3.5/2024-03-04 00:00:00/admin/0"));
    EXPECT_EQ(counter(), 2);
    EXPECT_TRUE(child<QPushButton>(*window, QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_EQ(lines().recordCount(), 1) << "the sheet stays on screen";
    EXPECT_EQ(number(), kFirstNumber);

    // Saved again from the screen: written once more only where it changed, and another number
    // goes (the sheet keeps its own).
    lines().edit();
    lines().fieldByName(u"SJQTY").setDouble(4);
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(kFirstNumber), 1);
    EXPECT_EQ(linesOf(kFirstNumber, QStringLiteral("SJQTY=4")), 1);
    EXPECT_EQ(counter(), 3);

    // A new sheet: empty, with a freshly peeked number.
    press("RzBitBtn1");
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(number(), QStringLiteral("PD202403050003"));
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(CountEntryTest, AFailedSaveKeepsTheLinesAndTheNumber)
{
    addGoods(QStringLiteral("F1"), 1);
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PDSTORE BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("F1"));
    lines().post();
    press("RzBitBtn2");
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(messages.messages().first().text.startsWith(QStringLiteral("数据有误不能正确保存，请检查！ ")));
    EXPECT_EQ(linesOf(kFirstNumber), 0);
    EXPECT_EQ(counter(), 1);
    EXPECT_FALSE(child<QPushButton>(*window, QStringLiteral("RzBitBtn1"))->isEnabled());
    EXPECT_EQ(lines().recordCount(), 1);

    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(kFirstNumber), 1) << "written once";
    EXPECT_EQ(counter(), 2);
}

TEST_F(CountEntryTest, ReopeningTakesOnlyAnOpenSheet)
{
    storeSheet(QStringLiteral("PDOPEN"), {"1001", "1002"}, 0);
    storeSheet(QStringLiteral("PDDONE"), {"1003"}, 1);
    storeSheet(QStringLiteral("PDHALF"), {"1004"}, 0); // one line confirmed, one open
    storeSheet(QStringLiteral("PDHALF"), {"1005"}, 1);
    addGoods(QStringLiteral("R1"), 2);
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("R1"));
    lines().post();

    // Cancelled, a confirmed sheet, a partly confirmed one and a number of no sheet: the
    // sheet on screen stays.
    QStringList listed;
    typeInChooser(QString(), &listed);
    press("RzBitBtn6");
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"PDHALF", "PDOPEN"})) << "the sheets with an open line";
    struct Refusal
    {
        const char *typed;
        QString message;
    };
    const Refusal refusals[] = {
        {"PDDONE", QStringLiteral("这个盘点单已经确认，不能修改！")},
        {"PDHALF", QStringLiteral("这个盘点单已经确认，不能修改！")},
        {"PD209901010001", QStringLiteral("没有这个盘点单！")},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.typed);
        messages.clearRecords();
        typeInChooser(QLatin1String(r.typed));
        press("RzBitBtn6");
        EXPECT_EQ(messages.messageTexts(), QStringList{r.message});
        EXPECT_EQ(number(), kFirstNumber);
        EXPECT_EQ(lines().recordCount(), 1);
    }

    // An open sheet: its lines, the date edit kept for the lines added to it, no number used.
    messages.clearRecords();
    dateEdit()->setValue(QDate(2024, 3, 2));
    typeInChooser(QStringLiteral("PDOPEN"));
    press("RzBitBtn6");
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(number(), QStringLiteral("PDOPEN"));
    EXPECT_EQ(lines().recordCount(), 2);
    EXPECT_EQ(dateEdit()->value(), QDate(2024, 3, 2));
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("R1"));
    press("RzBitBtn2");
    EXPECT_EQ(linesOf(QStringLiteral("PDOPEN")), 3);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SRRQ FROM PDSTORE WHERE DH='PDOPEN' AND GOODSID='R1'")).toString(),
              QStringLiteral("2024-03-02 00:00:00"));
    EXPECT_EQ(counter(), 1) << "a reopened sheet's save uses no number";
    EXPECT_EQ(linesOf(kFirstNumber), 0) << "the sheet not saved was dropped";

    // A new sheet after it is empty and has the peeked number again.
    press("RzBitBtn1");
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(number(), kFirstNumber);
}

TEST_F(CountEntryTest, ASheetConfirmedMeanwhileTakesNoMoreLines)
{
    storeSheet(QStringLiteral("PDOPEN"), {"1001"}, 0);
    typeInChooser(QStringLiteral("PDOPEN"));
    press("RzBitBtn6");
    ASSERT_EQ(lines().recordCount(), 1);
    // Another workstation confirms the sheet while it is open here.
    db.exec(QStringLiteral("UPDATE PDSTORE SET STATE=1 WHERE DH='PDOPEN'"));
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("1002"));
    press("RzBitBtn2");
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("这个盘点单已经确认，不能保存！")});
    EXPECT_EQ(linesOf(QStringLiteral("PDOPEN")), 1);
    EXPECT_EQ(linesOf(QStringLiteral("PDOPEN"), QStringLiteral("STATE=0")), 0);
}

TEST_F(CountEntryTest, ClosingDropsTheLinesNotSaved)
{
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("1001"));
    lines().post();
    press("RzBitBtn3");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PDSTORE")).toInt(), 0);
    EXPECT_EQ(counter(), 1);
}

TEST_F(CountEntryTest, PrintsTheSheetOnScreenFromItsStoredTemplate)
{
    dateEdit()->setValue(QDate(2024, 2, 29));
    lines().append();
    lines().fieldByName(u"GOODSID").setString(QStringLiteral("1003"));
    lines().fieldByName(u"SJQTY").setDouble(5.5);
    lines().post();

    QStringList texts;
    messages.onModal([&](QDialog &d) {
        if (auto *preview = qobject_cast<ReportPreview *>(&d))
            texts = preview->previewWidget()->report().texts(0);
        return int(QDialog::Rejected);
    });
    press("RzBitBtn4");
    ASSERT_EQ(messages.modals().size(), 1) << "the template previews";
    for (const QString &expected : {QStringLiteral("盘点单号：") + kFirstNumber, QStringLiteral("盘点日期：2024-02-29"),
                                    QStringLiteral("盘点人：admin"), QStringLiteral("复核人："),
                                    QStringLiteral("头孢克肟分散片"), QStringLiteral("50mg*12片"),
                                    QStringLiteral("90"), QStringLiteral("5.5")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(u'|').toStdString();

    // Printed at once, into a PDF where the print folder is set.
    QTemporaryDir printed;
    qputenv("BRELVIN_PRINT_DIR", printed.path().toUtf8());
    db.exec(QStringLiteral("UPDATE ZDBB SET STATE=2 WHERE BBFile='PDDK.rmf'"));
    press("RzBitBtn4");
    qunsetenv("BRELVIN_PRINT_DIR");
    EXPECT_EQ(QDir(printed.path()).entryList({QStringLiteral("*.pdf")}).size(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(CountEntryTest, TheKeyboardAloneReachesEveryControl)
{
    // Space at once does nothing: the lines have the focus.
    ASSERT_EQ(QApplication::focusWidget(), grid());
    key(Qt::Key_Space);
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(messages.modals().isEmpty());

    // Tab from the lines through the header and the buttons and back ("新增单据" is off).
    QStringList reached;
    for (int i = 0; i < 40 && reached.size() < 9; ++i) {
        key(Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        if (!name.isEmpty() && (reached.isEmpty() || reached.last() != name))
            reached << name;
    }
    EXPECT_EQ(reached, (QStringList{"RzDateTimeEdit1", "RzEdit2", "RzEdit3", "RzBitBtn5", "RzBitBtn6",
                                    "RzBitBtn2", "RzBitBtn4", "RzBitBtn3", "DBGridEh1"}));

    // Codes typed and Enter load the range; a letter into a count is refused.
    auto *first = child<QLineEdit>(*window, QStringLiteral("RzEdit2"));
    first->setFocus();
    keys(QStringLiteral("1001"));
    key(Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), child<QLineEdit>(*window, QStringLiteral("RzEdit3")));
    keys(QStringLiteral("1003"));
    key(Qt::Key_Return);
    ASSERT_EQ(lines().recordCount(), 3);
    grid()->setFocus();
    lines().first();
    grid()->setSelectedIndex(4);
    keys(QStringLiteral("a7b"));
    key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(value("SJQTY").toDouble(), 7);

    // Enter on a focused button presses it: "关闭".
    auto *close = child<QPushButton>(*window, QStringLiteral("RzBitBtn3"));
    close->setFocus();
    key(Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(CountEntryTest, TheActionOpensTheWindow)
{
    registerInventoryWindows();
    messages.onModal([](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("盘点输入"));
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(OpenFunctionWindow(QStringLiteral("Actpdsr"), nullptr));
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().first().className, QStringLiteral("Tfrm_pdsr"));
    registerStockAlarmWindow({});
}
