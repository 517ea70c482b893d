// The report format centre: the list by FLAG, print modes typed into the grid and written when
// the row is posted, the designer opened on a row's template and its saves written back.
#include "ChargingDataModule.h"
#include "ChargingWindows.h"
#include "DBGrid.h"
#include "DesignerPanels.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "MainWindow.h"
#include "Report.h"
#include "ReportCentreWindow.h"
#include "ReportDesigner.h"
#include "ReportPrinter.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A page of 100 x 50 with one title text and one data band. SetUp stores it under SFFPGD.rmf, and
// the field list test counts on the names used here: RQ, and MC and JE of cdsMX. JE stands only
// inside a SUM, so finding it there shows that a field is picked out of a function call as well.
constexpr const char *TinyTemplate =
    "<brelvin-report version=\"1\" name=\"tiny\">"
    "<page width=\"100\" height=\"50\" orientation=\"portrait\" paper=\"256\""
    " margin-left=\"5\" margin-top=\"5\" margin-right=\"5\" margin-bottom=\"5\"/>"
    "<band type=\"title\" height=\"10\">"
    "<text name=\"RQ\" x=\"0\" y=\"0\" width=\"80\" height=\"8\">日期 [\"RQ\"]</text>"
    "</band>"
    "<band type=\"master-data\" height=\"6\" dataset=\"cdsMX\">"
    "<text name=\"MC\" x=\"0\" y=\"0\" width=\"40\" height=\"6\">[cdsMX.\"MC\"] [SUM(cdsMX.\"JE\")]</text>"
    "</band></brelvin-report>";

// Each test gets its own database, prepared before the window reads it, and works through the
// window's own grid and buttons. What was written is then read back from ZDBB by SQL with
// stored(), while rows() shows what the window holds in memory; many tests compare the two to tell
// a pending edit from a posted one.
class ReportCentreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // FLAG runs against the keys and the names, so only FLAG can give this order.
        const char *keys[] = {"KCB.rmf", "JSD.rmf", "SFFPGD.rmf"};
        // The flags become -10, -9 and -8, so KCB.rmf, JSD.rmf and SFFPGD.rmf are grid rows 0, 1
        // and 2. The tests that pass a bare row number to typeMode() rely on this.
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("UPDATE ZDBB SET FLAG=? WHERE BBFile=?"), {i - 10, QString::fromLatin1(keys[i])});
        db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=? WHERE BBFile='SFFPGD.rmf'"), {QByteArray(TinyTemplate)});
        // The window is made and shown only after the updates above, so that its list is loaded
        // with the new order and the small template.
        window = std::make_unique<Tfrm_bbc>();
        window->show();
        // Qt reports a focus widget only for the active window, so the focus checks and the key
        // strokes that move the focus need this.
        QApplication::setActiveWindow(window.get());
        grid = window->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
    }

    QPushButton *button(const char *name) const
    {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }
    DataSet &rows() const { return *grid->dataSet(); }
    QVariant stored(const char *column, const QString &key)
    {
        // The column name is put into the SQL text because a column cannot be bound as a
        // parameter; the key is bound. The value comes from the table itself, so an edit that is
        // not posted does not show here.
        return db.scalar(QStringLiteral("SELECT %1 FROM ZDBB WHERE BBFile=?").arg(QLatin1String(column)), {key});
    }
    // Types text into the print mode of a row as the user does: the cell's editor, all its text
    // replaced; the editor is left open.
    QLineEdit *typeMode(int row, const QString &text)
    {
        // The column is found by its field name, so the helper does not depend on the column
        // order.
        const QModelIndex index = grid->model()->index(row, grid->findColumn(QStringLiteral("STATE")));
        grid->setCurrentIndex(index);
        QTest::keyClick(grid, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(grid->openEditor());
        // A gtest ASSERT can only be used in a function returning void, so a missing editor is
        // handed back as null and the callers assert on it.
        if (!editor)
            return nullptr;
        // The old text is deleted in a step of its own: with an empty text no key follows, and the
        // cell must still end up empty.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        return editor;
    }
    // The designer that "设计" opens, handed to script.
    void design(std::function<void(ReportDesigner &)> script)
    {
        // The script has to be queued before the click, because the click does not return until
        // the designer is closed. The lambda returns an int, which rules out ASSERT inside it;
        // hence the EXPECT followed by a plain test of the pointer.
        messages.onModal([script](QDialog &d) {
            auto *designer = qobject_cast<ReportDesigner *>(&d);
            EXPECT_NE(designer, nullptr) << d.metaObject()->className();
            if (designer)
                script(*designer);
            // The designer is always left as rejected, so whatever reaches the table was written
            // by save() or saveAs() within the script and not by closing the dialog.
            return int(QDialog::Rejected);
        });
        button("BitBtn1")->click();
        // No script may be left over: one still waiting would mean that the designer, or a dialog
        // expected inside it, never opened.
        EXPECT_EQ(messages.pendingModals(), 0);
    }
    void moveTo(const QString &key)
    {
        // Makes the row with this key the current one, which is the row that the design button
        // works on.
        ASSERT_TRUE(rows().locate(u"BBFile", key));
    }

    // Members are destroyed in reverse order, so the window goes first, while the messages, the
    // data module and the database it was used with still exist. Keep the database at the top.
    TestDatabase db;
    TDMjxc jxc;
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<Tfrm_bbc> window;
    // Not owned: the grid belongs to the window and has to be looked up again whenever the window
    // is replaced.
    DBGrid *grid = nullptr;
};

TEST_F(ReportCentreTest, ShowsTheTemplatesInTheOrderOfFlag)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("报表中心"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("TitlePanel1"))->text(), QStringLiteral("报表设计中心"));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("StatusBar1"))->text(),
              QStringLiteral("打印预览：0：不打印；1：预览；2：直接打印"));
    EXPECT_EQ(button("RzBitBtn1")->text(), QStringLiteral("保存"));
    EXPECT_EQ(button("BitBtn1")->text(), QStringLiteral("设计"));
    EXPECT_EQ(button("BitBtn2")->text(), QStringLiteral("关闭"));
    ASSERT_EQ(grid->gridColumnCount(), 2);
    EXPECT_EQ(grid->columns()[0].field, QStringLiteral("BBName"));
    EXPECT_EQ(grid->columns()[0].title, QStringLiteral("报表名称"));
    EXPECT_TRUE(grid->columns()[0].readOnly);
    EXPECT_EQ(grid->columns()[1].field, QStringLiteral("STATE"));
    EXPECT_EQ(grid->columns()[1].title, QStringLiteral("打印预览"));
    EXPECT_FALSE(grid->columns()[1].readOnly);

    // The whole list is collected, but only the first four keys are compared: the three flagged in
    // SetUp and the one that follows them. The others are covered by the count of 11.
    QStringList order;
    for (int r = 0; r < rows().recordCount(); ++r)
        order << rows().valueAt(r, rows().fieldByName(u"BBFile")).toString();
    EXPECT_EQ(order.mid(0, 4), (QStringList{QStringLiteral("KCB.rmf"), QStringLiteral("JSD.rmf"),
                                            QStringLiteral("SFFPGD.rmf"), QStringLiteral("SFFPZJ.rmf")}));
    EXPECT_EQ(order.size(), 11);
    EXPECT_EQ(QApplication::focusWidget(), grid) << "the list has the focus first";
}

TEST_F(ReportCentreTest, PrintModeTwoWrittenByMovingOnPrintsTheTemplateAtOnce)
{
    const int row = 2; // SFFPGD.rmf
    ASSERT_EQ(rows().valueAt(row, rows().fieldByName(u"BBFile")).toString(), QStringLiteral("SFFPGD.rmf"));
    QLineEdit *editor = typeMode(row, QStringLiteral("2"));
    ASSERT_NE(editor, nullptr);
    // Down takes the editor's text into the row and moves to the next record, and leaving the row
    // posts it. Row 2 has a row below it, so there is somewhere to go.
    QTest::keyClick(editor, Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(stored("STATE", QStringLiteral("SFFPGD.rmf")).toLongLong(), 2);
    EXPECT_EQ(rows().state(), DataSetState::Browse);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());

    // The next print of that template goes to the printer without a preview.
    QTemporaryDir printDir;
    // With this variable set the print job ends as a PDF file in the temporary directory, where it
    // can be counted. It must be set before the report runs and is removed right after, since the
    // environment is shared by the whole process and would redirect later prints too.
    qputenv("BRELVIN_PRINT_DIR", printDir.path().toUtf8());
    Report report;
    jxc.RunStoredReport(report, QStringLiteral("SFFPGD.rmf"));
    qunsetenv("BRELVIN_PRINT_DIR");
    EXPECT_TRUE(messages.modals().isEmpty()) << "no preview";
    EXPECT_EQ(QDir(printDir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 1);
    QFile pdf(ReportPrinter::lastPrintFile());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, so this tells a real document from an empty or
    // half-written file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// A typed print mode passes through three stages: the editor's text, the row in Edit state, and
// the table. Both cases stop before the last stage and then close the window, and the table must
// still hold 1. The last part saves from the open editor, which has to carry the text through all
// three.
TEST_F(ReportCentreTest, PrintModeNeitherPostedNorSavedIsLostOnClose)
{
    struct Case
    {
        const char *what;
        bool commit; // the editor's text taken into the row before closing
    };
    for (const Case c : {Case{"editor still open", false}, Case{"taken into the row", true}}) {
        SCOPED_TRACE(c.what);
        QLineEdit *editor = typeMode(0, QStringLiteral("2"));
        ASSERT_NE(editor, nullptr);
        if (c.commit) {
            QTest::keyClick(editor, Qt::Key_Tab); // on to the buttons: the row stays in editing
            EXPECT_EQ(rows().state(), DataSetState::Edit);
            EXPECT_EQ(rows().fieldByName(u"STATE").asInteger(), 2);
        }
        // A real mouse press is sent here, not click(), so the focus leaves the grid just as it
        // does for a user who closes the window in the middle of typing.
        QTest::mouseClick(button("BitBtn2"), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(stored("STATE", QStringLiteral("KCB.rmf")).toLongLong(), 1);
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
        // The closed window is replaced for the next case. The old one is destroyed by this
        // assignment and takes its grid with it, so the pointer must be fetched anew before it is
        // used.
        window = std::make_unique<Tfrm_bbc>();
        window->show();
        QApplication::setActiveWindow(window.get());
        grid = window->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        grid->setFocus(Qt::OtherFocusReason);
    }

    // "保存" writes it, silently.
    QLineEdit *editor = typeMode(0, QStringLiteral("0"));
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(button("RzBitBtn1"), Qt::LeftButton);
    EXPECT_EQ(stored("STATE", QStringLiteral("KCB.rmf")).toLongLong(), 0);
    EXPECT_EQ(rows().state(), DataSetState::Browse);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

// The cases share one row and build on each other: after "0", "1" and "2" are taken the table
// holds 2, and each refused text after that must leave this 2 in place.
TEST_F(ReportCentreTest, OnlyZeroOneAndTwoAreTakenAsPrintModes)
{
    struct Case
    {
        const char *typed;
        bool taken;
    };
    // "12" starts with two valid digits, so the whole text has to be judged and not each key.
    // "9999999999" is beyond a 32-bit integer (at most 2147483647) and must be refused like "3",
    // not wrapped to some other number.
    const Case cases[] = {{"0", true}, {"1", true}, {"2", true}, {"3", false},
                          {"12", false}, {"", false}, {"9999999999", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clearRecords();
        // Read afresh for each case, since the accepted ones change it.
        const qint64 before = stored("STATE", QStringLiteral("JSD.rmf")).toLongLong();
        QLineEdit *editor = typeMode(1, QString::fromLatin1(c.typed));
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Down);
        QApplication::processEvents();
        if (c.taken) {
            EXPECT_TRUE(messages.errorBoxes().isEmpty());
            EXPECT_EQ(stored("STATE", QStringLiteral("JSD.rmf")).toLongLong(), QByteArray(c.typed).toLongLong());
            continue;
        }
        ASSERT_EQ(messages.errorBoxes(), QStringList{QStringLiteral("打印预览只能是0、1或2")});
        ASSERT_EQ(grid->openEditor(), editor) << "the editor stays";
        EXPECT_EQ(editor->text(), QString::fromLatin1(c.typed));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        // Record numbers count from 1 while grid rows count from 0, so row 1 is record 2.
        EXPECT_EQ(rows().recNo(), 2) << "the row stays";
        EXPECT_EQ(rows().fieldByName(u"STATE").asInteger(), before);

        // "保存" then finds nothing wrong to write and says nothing.
        button("RzBitBtn1")->click();
        // The single box is still the one from the Down key; the save added none. click() does not
        // move the focus as a mouse press would, so the editor is still there for the Escape that
        // follows.
        EXPECT_EQ(messages.errorBoxes().size(), 1);
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_EQ(stored("STATE", QStringLiteral("JSD.rmf")).toLongLong(), before);
        QTest::keyClick(editor, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(grid->openEditor(), nullptr);
        // Escape only closes the editor. The cancel drops any edit still open on the row, so the
        // next case starts from the stored value.
        rows().cancel();
    }
    // A letter never gets into the cell.
    QLineEdit *editor = typeMode(1, QStringLiteral("a"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->text().isEmpty());
}

// Down on the last row, Ctrl+Delete and Insert are the usual grid keys for appending, deleting and
// inserting. The state is checked besides the count, so that a new row begun but not posted would
// be noticed, and no question shows that a delete was not even offered.
TEST_F(ReportCentreTest, TheGridAddsAndRemovesNoRow)
{
    const int count = rows().recordCount();
    rows().last();
    grid->setCurrentIndex(grid->model()->index(count - 1, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Insert);
    QApplication::processEvents();
    EXPECT_EQ(rows().recordCount(), count);
    EXPECT_NE(rows().state(), DataSetState::Insert);
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZDBB")).toLongLong(), count);
}

// Page sizes are given in millimetres and stored as whole tenths: 139.7 becomes 1397 and 297
// becomes 2970. For a landscape page the width is already the longer side, so 297 x 210 is stored
// as 2970 x 2100 without swapping.
TEST_F(ReportCentreTest, DesignerSaveWritesTheTemplateAndItsPageSize)
{
    struct Case
    {
        const char *what;
        double width, height;
        ReportPage::Orientation orientation;
        int paper;
        qint64 storedWidth, storedHeight;
    };
    const Case cases[] = {
        {"A4", 210, 297, ReportPage::Orientation::Portrait, 9, 2100, 2970},
        {"A4 across", 297, 210, ReportPage::Orientation::Landscape, 9, 2970, 2100},
        {"an invoice slip", 241, 139.7, ReportPage::Orientation::Portrait, 256, 2410, 1397},
    };
    const QString key = QStringLiteral("SFFPGD.rmf");
    // Joins the contents of the other rows into one string, so that a single comparison before and
    // after shows whether a save touched any of them.
    auto otherRows = [&] {
        return db.scalar(QStringLiteral("SELECT group_concat(BBFile||BBNR||STATE||BBWIDTH||BBHEIGHT||BBSIZE, '|') "
                                        "FROM ZDBB WHERE BBFile<>?"),
                         {key})
            .toString();
    };
    const QString othersBefore = otherRows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        moveTo(key);
        // 7 differs from the 256 in the small template and from the paper numbers saved by the
        // cases, so the designer can only have got it from the row.
        db.exec(QStringLiteral("UPDATE ZDBB SET BBSIZE=7 WHERE BBFile=?"), {key});
        // The update above went past the window, so the list is read again, and the row is then
        // located once more because a reload need not keep the current record.
        window->FormShow(); // as stored now
        moveTo(key);
        QByteArray saved;
        design([&](ReportDesigner &d) {
            EXPECT_EQ(d.reportName(), key);
            EXPECT_EQ(d.page().paper, 7) << "the row's paper number is given before the designer opens";
            // Taking over the row's paper number must not count as a change by the user.
            EXPECT_FALSE(d.isModified());
            ReportPage page = d.page();
            page.width = c.width;
            page.height = c.height;
            page.orientation = c.orientation;
            page.paper = c.paper;
            d.document()->setPage(page, QStringLiteral("页面设置"));
            EXPECT_TRUE(d.save());
            EXPECT_FALSE(d.isModified());
            // Taken after the save, so the comparison below is byte for byte with what the
            // designer holds at that moment.
            saved = d.reportTemplate().toXml();
        });
        EXPECT_EQ(stored("BBNR", key).toByteArray(), saved);
        EXPECT_EQ(stored("BBWIDTH", key).toLongLong(), c.storedWidth);
        EXPECT_EQ(stored("BBHEIGHT", key).toLongLong(), c.storedHeight);
        EXPECT_EQ(stored("BBSIZE", key).toLongLong(), c.paper);
        // Nothing else of the row, and no other row.
        EXPECT_EQ(stored("BBName", key).toString(), QStringLiteral("门诊收费发票"));
        EXPECT_EQ(stored("STATE", key).toLongLong(), 1);
        EXPECT_EQ(stored("XH", key).toLongLong(), 1);
        EXPECT_EQ(otherRows(), othersBefore);
        // The save posts the row itself and leaves no edit waiting for the save button.
        EXPECT_EQ(rows().state(), DataSetState::Browse);
        // What was written loads as it was designed.
        Report report;
        report.loadFromBytes(saved);
        EXPECT_DOUBLE_EQ(report.reportTemplate().page.width, c.width);
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
        EXPECT_TRUE(messages.messages().isEmpty());
        messages.clearRecords();
    }
}

// Saving under another name does two things in a fixed order: the row is written, then a file is
// offered. Cancelling the file therefore makes saveAs() return false although the row already has
// the new template.
TEST_F(ReportCentreTest, DesignerSaveAsWritesTheRowAndOffersAFile)
{
    const QString key = QStringLiteral("SFFPGD.rmf");
    moveTo(key);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("发票.rmf"));
    struct Case
    {
        const char *what;
        bool chooseFile;
    };
    for (const Case c : {Case{"file chosen", true}, Case{"file dialog cancelled", false}}) {
        SCOPED_TRACE(c.what);
        messages.clearRecords();
        QByteArray saved;
        design([&](ReportDesigner &d) {
            ReportPage page = d.page();
            // Each case has its own width, 200 stored as 2000 and 190 as 1900, so the second
            // cannot pass on what the first one wrote.
            page.width = c.chooseFile ? 200 : 190;
            d.document()->setPage(page, QStringLiteral("页面设置"));
            // Queued from within the designer's script, since the file dialog opens during
            // saveAs() and needs its script waiting by then.
            messages.onModal([&](QDialog &fileDialog) {
                auto *fd = qobject_cast<QFileDialog *>(&fileDialog);
                EXPECT_NE(fd, nullptr);
                // The row is written before the file is offered.
                EXPECT_EQ(stored("BBWIDTH", key).toLongLong(), c.chooseFile ? 2000 : 1900);
                if (!fd || !c.chooseFile)
                    return int(QDialog::Rejected);
                EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
                fd->selectFile(path);
                return int(QDialog::Accepted);
            });
            EXPECT_EQ(d.saveAs(), c.chooseFile);
            saved = d.reportTemplate().toXml();
        });
        // The file dialog ran inside the designer.
        ASSERT_EQ(messages.modals().size(), 2);
        // The inner dialog comes first in the record although it opened second, because it
        // finished first.
        EXPECT_EQ(messages.modals()[0].className, QStringLiteral("QFileDialog"));
        EXPECT_EQ(messages.modals()[1].className, QStringLiteral("ReportDesigner"));
        EXPECT_EQ(stored("BBNR", key).toByteArray(), saved);
        EXPECT_EQ(stored("BBWIDTH", key).toLongLong(), c.chooseFile ? 2000 : 1900);
        if (c.chooseFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The file is compared as a parsed template, so a difference in mere formatting does
            // not matter; the row above is compared by its bytes.
            EXPECT_EQ(ReportTemplate::fromXml(file.readAll()), ReportTemplate::fromXml(saved));
        }
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
    }
}

TEST_F(ReportCentreTest, DesignerOffersWhatTheWindowGivesAndWhatTheTemplateUses)
{
    // Two invoice items give two codes and two slots, FY1 and FY2. They must be in the table
    // before the designer opens, because the list is built from them.
    db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC) VALUES ('02', '中成药费'), ('01', '西药费')"));
    moveTo(QStringLiteral("SFFPGD.rmf"));
    QStringList offered;
    design([&](ReportDesigner &d) {
        // Walks the entire tree, whatever its nesting, and takes the expression kept in the user
        // data rather than the caption shown.
        for (QTreeWidgetItemIterator it(d.fieldList()->tree()); *it; ++it)
            offered << (*it)->data(0, Qt::UserRole).toString();
    });
    for (const char *expr : {"[\"_XM\"]", "[\"CFNRList\"]", "[\"01\"]", "[\"02\"]", "[\"FY2\"]", // the window's
                             "[\"RQ\"]", "[cdsMX.\"MC\"]", "[cdsMX.\"JE\"]"}) // the template's own
        EXPECT_TRUE(offered.contains(QString::fromUtf8(expr))) << expr << " in " << offered.join(u' ').toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("[\"FY3\"]"))) << "one slot for each invoice item";
}

// The names carry their double quotes, as they are written in a template. The same two codes are
// passed for each key, but only the invoices make use of them. "kcb.RMF" shows that upper and
// lower case in the key do not matter, and an unknown key gives two empty lists.
TEST(WindowVocabulary, WhatEachPrintingWindowGives)
{
    struct Case
    {
        const char *key;
        QStringList variables, fields;
    };
    const QStringList codes{QStringLiteral("01"), QStringLiteral("02")};
    const Case cases[] = {
        {"JSD.rmf", {"\"XM\"", "\"XB\"", "\"YS\""},
         {"cdsCX.\"SFID\"", "cdsCX.\"CFID\"", "cdsCX.\"RQ\"", "cdsCX.\"FY\"", "cdsCX.\"SSFY\""}},
        {"kcb.RMF", {"\"RQ\""},
         {"ADOQuery1.\"GOODSID\"", "ADOQuery1.\"MC\"", "ADOQuery1.\"JJ\"", "ADOQuery1.\"DJ\"", "ADOQuery1.\"CJ\"",
          "ADOQuery1.\"QTY\"", "ADOQuery1.\"JJE\"", "ADOQuery1.\"SJE\"", "ADOQuery1.\"ZDKC\""}},
        {"MZCF.rmf", {},
         {"cdscf.\"BM\"", "cdscf.\"MC\"", "cdscf.\"GG\"", "cdscf.\"DJ\"", "cdscf.\"ZL\"", "cdscf.\"YLDW\"",
          "cdscf.\"FY\"", "cdscf.\"YDJ\"", "cdsCX.\"SFID\"", "cdsCX.\"CFID\"", "cdsCX.\"XM\"", "cdsCX.\"XB\"",
          "cdsCX.\"HTDW\"", "cdsCX.\"SFFS\""}},
        {"OTHER.rmf", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const TemplateVocabulary v = WindowVocabulary(QString::fromLatin1(c.key), codes);
        EXPECT_EQ(v.variables, c.variables);
        EXPECT_EQ(v.fields, c.fields);
    }
    // The invoices: the fixed names, then each item's code and one slot per item.
    for (const char *key : {"SFFPGD.rmf", "SFFPZJ.rmf", "SFFPZK.rmf"}) {
        SCOPED_TRACE(key);
        const TemplateVocabulary v = WindowVocabulary(QString::fromLatin1(key), codes);
        EXPECT_TRUE(v.fields.isEmpty());
        // 24 fixed names, then one code and one slot for each of the two items. The codes start at
        // index 24, and all of them come before the slots: 01, 02, FY1, FY2.
        ASSERT_EQ(v.variables.size(), 24 + 4);
        EXPECT_EQ(v.variables.first(), QStringLiteral("\"_Y\""));
        EXPECT_EQ(v.variables.mid(24), (QStringList{QStringLiteral("\"01\""), QStringLiteral("\"02\""),
                                                    QStringLiteral("\"FY1\""), QStringLiteral("\"FY2\"")}));
        for (const char *name : {"\"HTDW\"", "\"CFGG\"", "\"CFJEList\"", "\"_DX\"", "\"_FEN\""})
            EXPECT_TRUE(v.variables.contains(QString::fromLatin1(name))) << name;
    }
}

// Names are listed in the order in which they first occur, stripped of the blanks around them, and
// repeats are dropped.
TEST(TemplateVocabulary, VariablesAndFieldsOfTheTemplateEachOnce)
{
    ReportTemplate t;
    ReportBand title;
    title.type = ReportBand::Type::Title;
    auto text = [](const QString &s) {
        ReportObject o;
        o.text = s;
        return o;
    };
    // Only XM and RQ count as variables. The page number, the date, the count, the bare word and
    // the name with a stray quote inside are left out. In the second text the field is taken out
    // of the SUM, and "je" repeats "JE" in other letters, so the first spelling stays.
    title.objects = {text(QStringLiteral("[\"XM\"] [ \"RQ\" ] [\"XM\"] [PAGE#] [DATE] [abc] [\"A\"B\"] [COUNT]")),
                     text(QStringLiteral("合计 [SUM(cdsCX.\"JE\")] [ cdsCX . \"SL\" ] [cdsCX.\"je\"]"))};
    ReportBand group;
    group.type = ReportBand::Type::GroupHeader;
    // A group field names no dataset. It gets that of the data band, cdsCX, even though that band
    // comes after the group header.
    group.groupField = QStringLiteral("KSMC");
    ReportBand master;
    master.type = ReportBand::Type::MasterData;
    master.dataset = QStringLiteral("cdsCX");
    ReportObject tab;
    tab.kind = ReportObject::Kind::CrossTab;
    // The cross table has a dataset of its own, so its three fields belong to cdsTJ and not to the
    // cdsCX of the band it lies in.
    tab.crossTab.dataset = QStringLiteral("cdsTJ");
    tab.crossTab.rowField = QStringLiteral("YSMC");
    tab.crossTab.columnField = QStringLiteral("FYLB");
    tab.crossTab.valueField = QStringLiteral("JE");
    master.objects = {tab};
    t.bands = {title, group, master};

    const TemplateVocabulary v = VocabularyOf(t);
    EXPECT_EQ(v.variables, (QStringList{QStringLiteral("\"XM\""), QStringLiteral("\"RQ\"")}));
    EXPECT_EQ(v.fields, (QStringList{QStringLiteral("cdsCX.\"JE\""), QStringLiteral("cdsCX.\"SL\""),
                                     QStringLiteral("cdsCX.\"KSMC\""), QStringLiteral("cdsTJ.\"YSMC\""),
                                     QStringLiteral("cdsTJ.\"FYLB\""), QStringLiteral("cdsTJ.\"JE\"")}));
}

// Opening a template that cannot be read must not replace it: the script does not save, so the
// stored bytes have to be the same afterwards.
TEST_F(ReportCentreTest, UnreadableTemplateIsReportedAndStaysUntilSaved)
{
    const QByteArray bad("\x01\x02 a template of another program");
    db.exec(QStringLiteral("UPDATE ZDBB SET BBNR=? WHERE BBFile='JSD.rmf'"), {bad});
    window->FormShow();
    moveTo(QStringLiteral("JSD.rmf"));
    design([&](ReportDesigner &d) {
        // The message is already there when the script starts, so it is shown before the designer.
        // A failing ASSERT leaves only this lambda; the test itself goes on.
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages()[0].icon, Dialogs::Icon::Error);
        EXPECT_TRUE(messages.messages()[0].text.startsWith(QStringLiteral("报表模板无法读取：")));
        EXPECT_TRUE(d.reportTemplate().isEmpty()) << "an empty page to design anew";
    });
    EXPECT_EQ(stored("BBNR", QStringLiteral("JSD.rmf")).toByteArray(), bad);
}

// Two kinds of change meet in one row: a print mode still pending in the grid and a template saved
// by the designer. When the table refuses the save, the designer's values must be taken back from
// the row in memory while the typed print mode stays.
TEST_F(ReportCentreTest, FailedDesignerSaveKeepsTheRow)
{
    const QString key = QStringLiteral("KCB.rmf");
    moveTo(key);
    const QByteArray before = stored("BBNR", key).toByteArray();
    // A print mode typed before the designer was opened stays pending.
    QLineEdit *editor = typeMode(0, QStringLiteral("2"));
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_EQ(rows().state(), DataSetState::Edit);
    // Created only now, after the typing, and it refuses each update of the table, whichever
    // column is written.
    db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON ZDBB BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    design([&](ReportDesigner &d) {
        ReportPage page = d.page();
        page.width = 150;
        d.document()->setPage(page, QStringLiteral("页面设置"));
        EXPECT_FALSE(d.save());
        // The design still counts as unsaved, so the user can try again.
        EXPECT_TRUE(d.isModified());
    });
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes()[0].contains(QStringLiteral("locked")));
    EXPECT_EQ(stored("BBNR", key).toByteArray(), before);
    EXPECT_EQ(stored("BBWIDTH", key).toLongLong(), 2100);
    // A width of 150 would be 1500. The old 2100 in memory matters as much as the one in the
    // table, because the next post of this row could otherwise carry the refused size along.
    EXPECT_EQ(rows().fieldByName(u"BBWIDTH").asInteger(), 2100);
    EXPECT_EQ(rows().fieldByName(u"BBNR").asBytes(), before);
    EXPECT_EQ(rows().state(), DataSetState::Edit);
    EXPECT_EQ(rows().fieldByName(u"STATE").asInteger(), 2);

    // "保存" fails as well, and says nothing.
    messages.clearRecords();
    button("RzBitBtn1")->click();
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_EQ(stored("STATE", key).toLongLong(), 1);

    db.exec(QStringLiteral("DROP TRIGGER refuse"));
    button("RzBitBtn1")->click();
    EXPECT_EQ(stored("STATE", key).toLongLong(), 2);
    // The later save writes the print mode alone; nothing of the refused design comes with it.
    EXPECT_EQ(stored("BBWIDTH", key).toLongLong(), 2100);
}

TEST(ReportCentreAction, OpensFromTheMainWindowWithItsRight)
{
    TestDatabase db;
    TDM dm;
    TDMjxc jxc;
    Dialogs::ScriptedMessages messages;
    // Has to run before the look-up below, which finds only windows that are registered.
    registerChargingWindows();
    ASSERT_TRUE(hasFunctionWindow(QStringLiteral("Actreport")));
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        messages.clearRecords();
        Tfrm_main main;
        // The right is bit 5, value 32. The refused case sets bits 0 to 27 except that one,
        // 0x0FFFFFDF, so the action must depend on this very bit and not on having some right at
        // all. The mask also keeps the signed value positive.
        OperatorRights = granted ? std::int32_t(1u << 5) : ~std::int32_t(1u << 5) & 0x0FFFFFFF;
        // The actions are enabled or disabled from the rights here, so the rights must be set
        // first.
        main.FormShow();
        QAction *action = main.findChild<QAction *>(QStringLiteral("Actreport"));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->isEnabled(), granted);
        if (!granted)
            continue;
        action->trigger();
        ASSERT_EQ(messages.modals().size(), 1);
        EXPECT_EQ(messages.modals()[0].className, QStringLiteral("Tfrm_bbc"));
        EXPECT_EQ(messages.modals()[0].title, QStringLiteral("报表中心"));
    }
}

} // namespace
