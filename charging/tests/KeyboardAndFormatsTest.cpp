// The charging dictionary windows at the keyboard alone: the first focus, Space and Enter on the
// focused control, Enter in the find box, refused values in cells and fields, and money shown
// with two decimals in fields, grids and the printed list.
#include "ChargeItemsWindow.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "ContractDiscountWindow.h"
#include "ContractUnitsWindow.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "InventoryDataModule.h"
#include "InvoiceItemsWindow.h"
#include "PriceAdjustWindow.h"
#include "ReportPreview.h"
#include "ScriptedMessages.h"
#include "StatisticsItemsWindow.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The window's navigator.
DBNavigator *navigator(const QWidget &w) { return child<DBNavigator>(w, QStringLiteral("RzDBNavigator1")); }

// The tests drive the windows through widget focus and key events, then compare the data set's
// state, the shown text and the table rows. A test opens its window with open(), finds controls by
// object name through child(), and types into cells through editCell(). Outcomes are read back
// past the window with db.scalar(), so a value that is merely displayed does not pass for a saved
// one. Message and error boxes are collected in messages, whose count runs on through a whole
// test; a test that opens two windows therefore expects running totals.
class KeyboardAndFormats : public ::testing::Test
{
protected:
    // Runs once the members below are built, so the two items are added on top of the demo data.
    // Their prices are chosen for the display tests: 9.8 has to gain a digit to show as 9.80, and
    // 11.106 has to lose one to show as 11.11.
    void SetUp() override
    {
        db.exec(QStringLiteral(
            "INSERT INTO ZD_YP (BM, ZJF, MC, GG, DW, DJ, JJ, FYLB, TJLB, ZDKC) VALUES "
            "('105', 'CSYPJ', '测试药品甲', '10片', '盒', 9.8, 6.5, '01', '01', 50), "
            "('106', 'CSYPY', '测试药品乙', '20片', '盒', 11.106, 8.6, '01', '01', 30)"));
    }
    // The table name is pasted into the SQL because a placeholder cannot stand for an identifier;
    // pass literal names from the tests.
    qlonglong count(const QString &table)
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
    }
    // Shows a window as the user meets it: active, with its own first focus.
    static void open(QWidget &window)
    {
        window.show();
        // QApplication::focusWidget() answers for the active window, so without this focus() could
        // not tell where the keys will go. The events are then processed so that the focus has
        // settled before a test looks at it.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    static QWidget *focus() { return QApplication::focusWidget(); }
    // Takes the display text, formatted as the user sees it, not the stored value. Rows count from
    // 0 here while recNo() counts from 1, which is why callers pass recNo() - 1.
    static QString cell(DBGrid *grid, int row, int column)
    {
        return grid->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    // Opens the editor of a cell of the current row by typing and puts text into it as it stands.
    static QLineEdit *editCell(DBGrid *grid, int column, const QString &text)
    {
        grid->setFocus();
        grid->setSelectedIndex(column);
        // The key reaches the grid, not an editor, and is there to make the grid open one. The
        // digit it may leave behind does not matter, since setText() replaces the whole content.
        QTest::keyClick(grid, Qt::Key_1);
        QApplication::processEvents();
        // No editor on the current cell gives null here, so callers assert the result before
        // sending keys to it.
        auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
        // setText() is not held back by an input validator as typing is. That is how "abc" gets
        // into a number cell, where keyClicks() would lose the letters.
        if (editor)
            editor->setText(text);
        return editor;
    }

    // Members are built in this order and destroyed in reverse, so the database is there before
    // the data modules and outlives them.
    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
};

} // namespace

// One loop over five windows: the focus is compared by widget pointer, then a Space goes to
// whatever holds it. A delete button holding the first focus would be pressed by that Space, and
// the row count would show it.
TEST_F(KeyboardAndFormats, FirstFocusIsTheGridOrTheFindBoxAndASpaceDeletesNothing)
{
    struct Case
    {
        const char *what;
        // A factory and not a finished window, so that a window is created in its own round, after
        // the rows of its table have been counted.
        std::function<std::unique_ptr<QDialog>()> make;
        const char *first; // the control with the focus
        QString table;
    };
    const Case cases[] = {
        {"invoice items", [] { return std::make_unique<TFrm_fpxm>(); }, "DBGridEh1", QStringLiteral("ZD_FYLB")},
        {"statistics items", [] { return std::make_unique<TFrm_tjxm>(); }, "DBGridEh1", QStringLiteral("ZD_TJXM")},
        {"contract units", [] { return std::make_unique<TFrm_htdw>(); }, "DBGridEh1", QStringLiteral("MZ_HTDW")},
        {"contract discounts", [] { return std::make_unique<TFrm_dwzk>(); }, "DBGridEh1", QStringLiteral("MZ_DWZK")},
        {"charge items", [] { return std::make_unique<Tfrm_SFXM>(); }, "RzEdit1", QStringLiteral("ZD_YP")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qlonglong rows = count(c.table);
        // An empty table would let the test pass without proving anything, as there would be no
        // row to lose.
        ASSERT_GT(rows, 0);
        auto w = c.make();
        open(*w);
        EXPECT_EQ(focus(), child<QWidget>(*w, QLatin1String(c.first)));
        QTest::keyClick(focus(), Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(count(c.table), rows);
        // The Space must not have pressed a closing button either.
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(KeyboardAndFormats, EnterPressesTheFocusedButtonAndNavigatorButtonsTakeTheFocus)
{
    TFrm_fpxm w;
    open(w);
    const qlonglong rows = count(QStringLiteral("ZD_FYLB"));

    // Tab reaches the navigator's insert; Enter presses it; typed cells and Enter on post save.
    QToolButton *insert = navigator(w)->button(NavButton::Insert);
    QToolButton *post = navigator(w)->button(NavButton::Post);
    EXPECT_EQ(insert->focusPolicy(), Qt::StrongFocus);
    // Bounded at 12 steps, so a tab order that misses the button fails at the assertion below
    // instead of looping forever.
    for (int i = 0; i < 12 && focus() != insert; ++i)
        QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), insert);
    QTest::keyClick(insert, Qt::Key_Return);
    // Asserted, not just expected: the typing below needs the new row to be there.
    ASSERT_EQ(gridRows(w, QStringLiteral("DBGridEh1")).state(), DataSetState::Insert);
    EXPECT_EQ(focus(), child<DBGrid>(w, QStringLiteral("DBGridEh1"))) << "the new row is typed in the grid";
    EXPECT_EQ(child<DBGrid>(w, QStringLiteral("DBGridEh1"))->selectedIndex(), 0);
    QLineEdit *code = editCell(child<DBGrid>(w, QStringLiteral("DBGridEh1")), 0, QStringLiteral("X1"));
    ASSERT_TRUE(code);
    // Enter in the editor hands the text to the row; the query on BM='X1' further down finds the
    // row by this very code.
    QTest::keyClick(code, Qt::Key_Return);
    QLineEdit *name = editCell(child<DBGrid>(w, QStringLiteral("DBGridEh1")), 1, QStringLiteral("新项目"));
    ASSERT_TRUE(name);
    QTest::keyClick(name, Qt::Key_Return);
    post->setFocus(Qt::TabFocusReason);
    // The keypad's Enter is another key code than the Key_Return used on the insert button, so
    // between them the two presses cover both keys.
    QTest::keyClick(post, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh1")).state(), DataSetState::Browse);
    EXPECT_EQ(count(QStringLiteral("ZD_FYLB")), rows + 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MC FROM ZD_FYLB WHERE BM='X1'")).toString(), QStringLiteral("新项目"));

    // Enter in the grid moves on; it presses no button that lacks the focus.
    child<DBGrid>(w, QStringLiteral("DBGridEh1"))->setFocus();
    // If this key fell through to a default button, the window might close or another row be
    // saved; the two checks below would catch either.
    QTest::keyClick(child<DBGrid>(w, QStringLiteral("DBGridEh1")), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(count(QStringLiteral("ZD_FYLB")), rows + 1);

    // The focused close button is pressed by Enter.
    child<QPushButton>(w, QStringLiteral("RzBitBtn1"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(child<QPushButton>(w, QStringLiteral("RzBitBtn1")), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

// Two windows go through the same steps: refused text, the same editor still open, then a mended
// value that is saved. The error box total is 1 after the first refusal and 2 after the second,
// and it must not grow when the mended values are accepted.
TEST_F(KeyboardAndFormats, RefusedNumberInACellKeepsTheCellTheTextAndTheRow)
{
    // A new invoice item with a percent that is no number, then mended.
    {
        TFrm_fpxm w;
        open(w);
        const qlonglong rows = count(QStringLiteral("ZD_FYLB"));
        navigator(w)->click(NavButton::Insert);
        // Code and name are set straight on the data set, so the percent is the one value that
        // passes through a cell editor.
        gridRows(w, QStringLiteral("DBGridEh1")).fieldByName(u"BM").setString(QStringLiteral("X2"));
        gridRows(w, QStringLiteral("DBGridEh1")).fieldByName(u"MC").setString(QStringLiteral("材料费"));
        QLineEdit *editor = editCell(child<DBGrid>(w, QStringLiteral("DBGridEh1")), 2, QStringLiteral("abc"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(messages.errorBoxes().size(), 1);
        // Compared with the earlier pointer: the refused editor itself must still sit on the
        // current cell. A closed and reopened one would have lost the typed text.
        ASSERT_EQ(child<DBGrid>(w, QStringLiteral("DBGridEh1"))->indexWidget(child<DBGrid>(w, QStringLiteral("DBGridEh1"))->currentIndex()), editor);
        EXPECT_EQ(editor->text(), QStringLiteral("abc"));
        EXPECT_EQ(focus(), editor);
        EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh1")).state(), DataSetState::Insert);
        // The refusal must not cancel the pending row, so a value entered before it is still
        // there.
        EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh1")).fieldByName(u"MC").asString(), QStringLiteral("材料费"));
        editor->clear();
        // Typed key by key, so the editor's input check applies: of 9x5 the x is dropped and 95
        // remains.
        QTest::keyClicks(editor, QStringLiteral("9x5"));
        EXPECT_EQ(editor->text(), QStringLiteral("95")) << "a number cell takes digits only";
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(messages.errorBoxes().size(), 1);
        // Nothing presses post in this block. Enter on the mended cell is expected to write the
        // row as well, unlike the discount block below, which calls RzBitBtn2Click() before it
        // looks in the table.
        EXPECT_EQ(count(QStringLiteral("ZD_FYLB")), rows + 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT STATE FROM ZD_FYLB WHERE BM='X2'")).toLongLong(), 95);
    }
    // A contract discount: the same, saved afterwards.
    {
        TFrm_dwzk w;
        open(w);
        // The id of the unit current in the upper grid. The new discount belongs to it, so the
        // counts below are limited to this dwid.
        const qlonglong id = gridRows(w, QStringLiteral("DBGridEh1")).fieldByName(u"id").asInteger();
        const qlonglong rows = db.scalar(QStringLiteral("SELECT count(*) FROM MZ_DWZK WHERE dwid=?"), {id}).toLongLong();
        navigator(w)->click(NavButton::Insert);
        gridRows(w, QStringLiteral("DBGridEh2")).fieldByName(u"fylb").setString(QStringLiteral("01"));
        QLineEdit *editor = editCell(child<DBGrid>(w, QStringLiteral("DBGridEh2")), 1, QStringLiteral("abc"));
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(messages.errorBoxes().size(), 2);
        ASSERT_EQ(child<DBGrid>(w, QStringLiteral("DBGridEh2"))->indexWidget(child<DBGrid>(w, QStringLiteral("DBGridEh2"))->currentIndex()), editor);
        EXPECT_EQ(editor->text(), QStringLiteral("abc"));
        EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).state(), DataSetState::Insert);
        editor->clear();
        // The minus sign is dropped while typing, so -85 arrives as 85 and no error box is needed.
        QTest::keyClicks(editor, QStringLiteral("-85"));
        EXPECT_EQ(editor->text(), QStringLiteral("85")) << "a percent is never negative";
        QTest::keyClick(editor, Qt::Key_Return);
        w.RzBitBtn2Click();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM MZ_DWZK WHERE dwid=?"), {id}).toLongLong(), rows + 1);
        // The highest rowid of this unit is taken as the row just inserted.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT zk FROM MZ_DWZK WHERE dwid=? ORDER BY rowid DESC LIMIT 1"), {id})
                      .toDouble(), 85);
        // Makes the saved row current again, so that recNo() - 1 below names its grid row. A money
        // column would show 85.00 there.
        ASSERT_TRUE(gridRows(w, QStringLiteral("DBGridEh2")).locate(u"zk", 85));
        EXPECT_EQ(cell(child<DBGrid>(w, QStringLiteral("DBGridEh2")), gridRows(w, QStringLiteral("DBGridEh2")).recNo() - 1, 1), QStringLiteral("85")) << "a percent, not an amount";
    }
    EXPECT_EQ(messages.errorBoxes().size(), 2);
}

TEST_F(KeyboardAndFormats, ChargeItemsFindWithEnterAndARefusedPriceKeepsTheFocus)
{
    Tfrm_SFXM w;
    open(w);
    ASSERT_EQ(focus(), child<QLineEdit>(w, QStringLiteral("RzEdit1")));
    QTest::keyClicks(child<QLineEdit>(w, QStringLiteral("RzEdit1")), QStringLiteral("CSYPJ"));
    QTest::keyClick(child<QLineEdit>(w, QStringLiteral("RzEdit1")), Qt::Key_Return);
    ASSERT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).recordCount(), 1) << "Enter in the find box finds";
    EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).fieldByName(u"BM").asString(), QStringLiteral("105"));

    // A price that is no number: the box, then the focus and the text stay in 售价.
    child<DBEdit>(w, QStringLiteral("DBEdit5"))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // With the focus in it the field shows the plain 9.8, without it the formatted 9.80; compare
    // the 10.50 at the end of this test.
    EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("9.8")) << "the stored value while editing";
    // The typed characters must replace the old price, not be added to it.
    child<DBEdit>(w, QStringLiteral("DBEdit5"))->selectAll();
    // The x is dropped at the key. The minus and the point stay, as a number may begin with them,
    // so the refusal comes when the field is left.
    QTest::keyClicks(child<DBEdit>(w, QStringLiteral("DBEdit5")), QStringLiteral("x-."));
    EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("-."));
    QTest::keyClick(child<DBEdit>(w, QStringLiteral("DBEdit5")), Qt::Key_Return); // the window moves on to 进价
    QApplication::processEvents();
    EXPECT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_EQ(focus(), child<DBEdit>(w, QStringLiteral("DBEdit5")));
    EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("-."));
    // Two presses for the two characters of "-."; the field is then empty and 10.5 is typed from
    // scratch.
    QTest::keyClick(child<DBEdit>(w, QStringLiteral("DBEdit5")), Qt::Key_Backspace);
    QTest::keyClick(child<DBEdit>(w, QStringLiteral("DBEdit5")), Qt::Key_Backspace);
    QTest::keyClicks(child<DBEdit>(w, QStringLiteral("DBEdit5")), QStringLiteral("10.5"));
    // Read while the focus is still in the edit, so the typed price must have reached the record
    // before the field is left.
    EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).fieldByName(u"DJ").asMoney(), *Money::parse(u"10.5"));
    // The refused Enter was on its way to the next field, which must not have received anything.
    EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).fieldByName(u"JJ").asMoney(), *Money::parse(u"6.5")) << "the cost price untouched";

    // Saved from the keyboard: the navigator's post, reached and pressed by keys.
    QToolButton *post = navigator(w)->button(NavButton::Post);
    post->setFocus(Qt::TabFocusReason);
    QTest::keyClick(post, Qt::Key_Return);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT DJ FROM ZD_YP WHERE BM='105'")).toDouble(), 10.5);
    EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("10.50"));
    EXPECT_EQ(messages.errorBoxes().size(), 1);
}

// Separates the shown amount from the stored one: 11.106 appears as 11.11 in field, grid and
// print, while the table keeps 11.106. The second block checks the grid of another window over the
// same item 105.
TEST_F(KeyboardAndFormats, MoneyShowsWithTwoDecimalsAndKeepsItsStoredValue)
{
    {
        Tfrm_SFXM w;
        open(w);
        ASSERT_TRUE(gridRows(w, QStringLiteral("DBGridEh2")).locate(u"BM", QStringLiteral("106")));
        EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("11.11"));
        EXPECT_EQ(child<DBEdit>(w, QStringLiteral("db1"))->text(), QStringLiteral("8.60"));
        EXPECT_EQ(child<DBEdit>(w, QStringLiteral("RzDBEdit2"))->text(), QStringLiteral("30")) << "the minimum stock is no amount";
        const int row = gridRows(w, QStringLiteral("DBGridEh2")).recNo() - 1;
        EXPECT_EQ(cell(child<DBGrid>(w, QStringLiteral("DBGridEh1")), row, 4), QStringLiteral("11.11"));

        // Through the field and out again, and on to another item: nothing is rounded or written.
        child<DBEdit>(w, QStringLiteral("DBEdit5"))->setFocus(Qt::TabFocusReason);
        // Entering the field swaps the rounded text for the full stored value, so editing starts
        // from 11.106 and not from 11.11.
        EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("11.106"));
        child<DBEdit>(w, QStringLiteral("db1"))->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(child<DBEdit>(w, QStringLiteral("DBEdit5"))->text(), QStringLiteral("11.11"));
        // Passing through without typing must not start an edit. If it did, the shown 11.11 could
        // be written over 11.106.
        EXPECT_EQ(gridRows(w, QStringLiteral("DBGridEh2")).state(), DataSetState::Browse);
        ASSERT_TRUE(gridRows(w, QStringLiteral("DBGridEh2")).locate(u"BM", QStringLiteral("105")));
        // An insert that is cancelled makes the window leave and regain a record once more;
        // nothing may be left pending from it.
        navigator(w)->click(NavButton::Insert);
        gridRows(w, QStringLiteral("DBGridEh2")).cancel();
        EXPECT_FALSE(gridRows(w, QStringLiteral("DBGridEh2")).hasPendingUpdates());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT DJ FROM ZD_YP WHERE BM='106'")).toDouble(), 11.106);

        // The printed list too.
        QStringList texts;
        // The handler has to be set before the print button is clicked, because it is called for
        // the dialog that the click opens. It gathers the page texts into the local list by
        // reference and answers Rejected, so nobody has to close the preview.
        messages.onModal([&](QDialog &dialog) {
            if (auto *preview = qobject_cast<ReportPreview *>(&dialog)) {
                const PreparedReport &report = preview->previewWidget()->report();
                for (int p = 0; p < report.pageCount(); ++p)
                    texts << report.texts(p);
            }
            return int(QDialog::Rejected);
        });
        w.RzBitBtn4Click();
        EXPECT_TRUE(texts.contains(QStringLiteral("9.80")));
        EXPECT_TRUE(texts.contains(QStringLiteral("11.11")));
    }
    {
        Tfrm_DJCL w;
        open(w);
        // Puts the drop-down's rows on invoice item 01, to which item 105 belongs, before that
        // item is looked for in the grid.
        ASSERT_TRUE((*child<DBLookupComboBox>(w, QStringLiteral("DBLookupComboBox1"))->listSource()).locate(u"BM", QStringLiteral("01")));
        ASSERT_TRUE(gridRows(w, QStringLiteral("RzDBGrid1")).locate(u"BM", QStringLiteral("105")));
        EXPECT_EQ(cell(child<DBGrid>(w, QStringLiteral("RzDBGrid1")), gridRows(w, QStringLiteral("RzDBGrid1")).recNo() - 1, 3), QStringLiteral("9.80"));
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}
