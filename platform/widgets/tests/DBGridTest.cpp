// The data-aware grid: footer sums over cached rows, the footer's strip and a layout that comes
// to rest as rows fill the grid, two-level titles, colours, movement and column exit, Tab, edit
// buttons, pick lists, refused cell values, number cells, money shown with two decimals, find and
// the print layout.
#include "DBGrid.h"
#include "MemDataSet.h"
#include "Query.h"
#include "ScriptedMessages.h"
#include "ScratchDatabase.h"
#include "WindowedErrorBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Lines with a code, a quantity and an amount.
void makeLines(MemDataSet &ds, const QList<QVariantList> &rows)
{
    // The order of these definitions fixes the field numbers 0 to 3: the loop below fills fields
    // by position, so every row literal in the tests that call this lists code, name, quantity and
    // amount in that order.
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 10);
    ds.addFieldDef(QStringLiteral("MC"), FieldType::Text, 20);
    ds.addFieldDef(QStringLiteral("QTY"), FieldType::Money);
    ds.addFieldDef(QStringLiteral("YK"), FieldType::Money);
    ds.createDataSet();
    // A row may be shorter than the field list, and its last fields are then left unset. A longer
    // one would index past the end of fields(). With no rows at all the data set is created but
    // stays empty, which the title and layout tests use.
    for (const QVariantList &r : rows) {
        ds.append();
        for (int i = 0; i < r.size(); ++i)
            ds.fields()[i]->setValue(r[i]);
        ds.post();
    }
    // The appends leave the last row current, so the cursor goes back to the top. Tests that
    // search or press keys straight after this count on starting from row 1.
    ds.first();
}

QList<GridColumn> lineColumns()
{
    // The tests address these columns by number: 0 code, 1 name, 2 quantity, 3 amount. The amount
    // alone carries a display format, and the two number columns carry sums.
    return {GridColumn(QStringLiteral("BM"), QStringLiteral("编码")).footer(QStringLiteral("合计")),
            GridColumn(QStringLiteral("MC"), QStringLiteral("名称")),
            GridColumn(QStringLiteral("QTY"), QStringLiteral("数量")).sum(),
            GridColumn(QStringLiteral("YK"), QStringLiteral("盈亏")).sum().format(QStringLiteral("#,##0.00"))};
}

// Typing into the current cell: the first key opens the editor, the rest go into it.
void typeIntoCell(DBGrid &grid, const QString &text)
{
    // No editor is open yet, so the first character goes to the grid itself. The text is left in
    // the open editor at the end: the caller must leave the cell, or press Esc, to have it written
    // or dropped.
    QTest::keyClicks(&grid, text.left(1));
    // The focus has to reach the new editor before the rest is typed, because the remaining keys
    // are sent to whichever widget has the focus by then.
    QApplication::processEvents();
    if (text.size() > 1)
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

} // namespace

TEST(DBGridFooter, SumsCoverCachedAndUnpostedRowsAndSkipNulls)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, DJ, QTY FROM ITEM ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open(); // DJ 12.5, 0.125, 1.2346; QTY 3, NULL, 7

    DBGrid grid;
    grid.setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码")).footer(QStringLiteral("合计")),
                     GridColumn(QStringLiteral("DJ"), QStringLiteral("单价")).sum().format(QStringLiteral("#,##0.00")),
                     GridColumn(QStringLiteral("QTY"), QStringLiteral("数量")).sum()});
    grid.setFooterVisible(true);
    grid.setDataSet(&q);
    EXPECT_EQ(grid.footerText(0), QStringLiteral("合计"));
    // 3 + 7 = 10. The middle row has no quantity and must neither count as a value nor turn the
    // whole sum into null.
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(10)) << "the null quantity is skipped";
    // 12.5 + 0.125 + 1.2346 = 13.8596, shown as 13.86. The sum is taken over the stored values and
    // rounded once for display.
    EXPECT_EQ(grid.footerText(1), QStringLiteral("13.86"));

    // A row posted into the cache and a row still being inserted both count.
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("D4"));
    q.fieldByName(u"DJ").setValue(QStringLiteral("1000"));
    q.fieldByName(u"QTY").setInteger(5);
    q.post();
    q.append();
    q.fieldByName(u"BM").setString(QStringLiteral("E5"));
    q.fieldByName(u"QTY").setInteger(2);
    // 10 + 5 from the posted row + 2 from the row still in the insert state. The unit price total
    // grows by 1000 alone, since row E5 has no price: 1013.8596 is shown as 1,013.86.
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(17));
    EXPECT_EQ(grid.footerText(1), QStringLiteral("1,013.86"));
    EXPECT_FALSE(grid.footerSum(0).has_value()) << "a text footer is no sum";

    // This takes away E5, which was never posted, and leaves D4 in the cache: 17 - 2 = 15. The
    // count read from the table itself is still 3, because cached updates hold D4 back from the
    // database.
    q.cancel();
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(15)) << "a cancelled insert drops out";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM")).toInt(), 3) << "nothing written";
}

TEST(DBGridTitles, BarSplitsTitlesAndNeighboursShareTheUpperOne)
{
    MemDataSet ds;
    // Titles depend on the columns alone, so an empty data set is enough, and the columns below
    // are built with an empty field name.
    makeLines(ds, {});
    DBGrid grid;
    const QStringList titles{QStringLiteral("编码"), QStringLiteral("单价|进价"), QStringLiteral("单价|售价"),
                             QStringLiteral("单价|差价"), QStringLiteral("数量"), QStringLiteral("金额|进货"),
                             QStringLiteral("金额|销售")};
    QList<GridColumn> cols;
    for (const QString &t : titles)
        cols.append(GridColumn(QString(), t));
    grid.setColumns(cols);
    grid.setDataSet(&ds);

    // first and last are both inclusive. Columns 1 to 3 share one upper title, so asking about
    // column 1 or column 3 gives the same pair (1, 3), while a title without a bar spans just
    // itself, as (4, 4) does.
    struct Case { int column; const char *upper; const char *lower; int first, last; };
    const Case cases[] = {
        {0, "", "编码", 0, 0}, {1, "单价", "进价", 1, 3}, {3, "单价", "差价", 1, 3},
        {4, "", "数量", 4, 4}, {5, "金额", "进货", 5, 6}, {6, "金额", "销售", 5, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(grid.upperTitle(c.column), QString::fromUtf8(c.upper)) << c.column;
        EXPECT_EQ(grid.lowerTitle(c.column), QString::fromUtf8(c.lower)) << c.column;
        EXPECT_EQ(grid.titleSpan(c.column), std::make_pair(c.first, c.last)) << c.column;
        // The model hands out the lower part alone, so a reader of headerData() sees no bar and no
        // upper title.
        EXPECT_EQ(grid.model()->headerData(c.column, Qt::Horizontal).toString(), QString::fromUtf8(c.lower));
    }

    DBGrid single;
    single.setColumns({GridColumn(QString(), QStringLiteral("编码"))});
    single.setDataSet(&ds);
    // The two-level header must be more than one and a half times as high as a one-level header.
    // The factor leaves room for margins that do not double along with the text.
    EXPECT_GT(grid.horizontalHeader()->sizeHint().height(),
              single.horizontalHeader()->sizeHint().height() * 3 / 2)
        << "two-level titles take two rows";

    // Printed: "单价" once over its three columns, then the three lower titles.
    const ReportTemplate t = grid.printTemplate(QStringLiteral("入库单"));
    const ReportBand *header = t.band(ReportBand::Type::ColumnHeader);
    ASSERT_TRUE(header);
    int uppers = 0;
    double upperWidth = 0, lowerWidth = 0;
    // The upper title must be found once, and as wide as the three lower ones together. The lower
    // widths are added up while the upper width is just assigned, so a title repeated over each
    // column would show up in the count. The tolerance is there because the widths are floating
    // point sums.
    for (const ReportObject &o : header->objects) {
        if (o.text == QStringLiteral("单价")) {
            ++uppers;
            upperWidth = o.rect.width();
        }
        if (o.text == QStringLiteral("进价") || o.text == QStringLiteral("售价") || o.text == QStringLiteral("差价"))
            lowerWidth += o.rect.width();
    }
    EXPECT_EQ(uppers, 1);
    EXPECT_NEAR(upperWidth, lowerWidth, 0.01);
}

TEST(DBGridColours, HookColoursCellsByTheRowsValues)
{
    MemDataSet ds;
    // The four amounts cover the ways through the hook: 2 is a gain, -1 a loss, 0.4 rounds to
    // zero, and the last row has no amount at all.
    makeLines(ds, {{"A", "gain", 1, 2}, {"B", "loss", 1, -1}, {"C", "small", 1, "0.4"}, {"D", "empty", 1, QVariant()}});
    DBGrid grid;
    grid.setColumns(lineColumns());
    grid.setDataSet(&ds);
    grid.onDrawColumnCell = [&](int row, int, CellColors &colors) {
        // The value is read by the row number being painted, not from the current record. The
        // current row stays the first one throughout, so a hook that asked for the current value
        // would colour all four rows alike.
        const Money yk = ds.valueAt(row, ds.fieldByName(u"YK")).value<Money>();
        // The test is on the rounded amount, so 0.4 becomes 0 and takes neither branch. The
        // colours handed in are then left untouched, and the model is expected to answer with an
        // invalid QVariant, meaning no colour of its own.
        if (yk.roundedToInteger() > 0) {
            colors.background = Qt::yellow;
            colors.foreground = Qt::blue;
        } else if (yk.roundedToInteger() < 0) {
            colors.background = Qt::darkCyan;
            colors.foreground = Qt::black;
        }
    };
    struct Case { int row; QVariant bg, fg; };
    const Case cases[] = {
        {0, QColor(Qt::yellow), QColor(Qt::blue)},
        {1, QColor(Qt::darkCyan), QColor(Qt::black)},
        {2, QVariant(), QVariant()},
        {3, QVariant(), QVariant()},
    };
    for (const Case &c : cases)
        for (int col = 0; col < 4; ++col) {
            const QModelIndex i = grid.model()->index(c.row, col);
            EXPECT_EQ(i.data(Qt::BackgroundRole), c.bg) << c.row << "," << col;
            EXPECT_EQ(i.data(Qt::ForegroundRole), c.fg) << c.row << "," << col;
        }
    EXPECT_EQ(grid.model()->index(1, 3).data().toString(), QStringLiteral("-1.00")) << "the column's format";
}

TEST(DBGridMovement, EnterMovesOnAndColumnExitSeesTheEditedRow)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makeLines(ds, {{"A", "one", 1, 0}});
    DBGrid grid;
    grid.setColumns(lineColumns());
    grid.setEnterAsTab(true);
    grid.setDataSet(&ds);
    grid.resize(500, 300);
    grid.show();
    // The keys below are sent to QApplication::focusWidget(), so the grid needs an active window
    // and the focus, or there would be no widget to receive them.
    QApplication::setActiveWindow(&grid);
    grid.setFocus();

    // A snapshot taken inside the exit hook. State, code and row count are copied at that moment,
    // because by the time the key press returns the grid may already have posted the row or
    // appended another.
    struct Exit { int column; DataSetState state; QString bm; int rows; };
    QList<Exit> exits;
    int redirect = -1;
    // redirect is captured by reference, so the test switches the redirection on and off without
    // installing the hook again. At -1 the hook just records.
    grid.onColExit = [&](int column) {
        exits.append({column, ds.state(), ds.fieldByName(u"BM").asString(), ds.recordCount()});
        if (column == 0 && redirect >= 0)
            grid.setSelectedIndex(redirect);
    };

    grid.setSelectedIndex(0);
    typeIntoCell(grid, QStringLiteral("X9"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits[0].column, 0);
    EXPECT_EQ(exits[0].state, DataSetState::Edit) << "the typed code is in the row being edited";
    EXPECT_EQ(exits[0].bm, QStringLiteral("X9"));
    EXPECT_EQ(grid.selectedIndex(), 1);

    // A handler that selects another column wins over the next column; no exit for column 1.
    grid.setSelectedIndex(0);
    // Enter in column 0 would go on to column 1. With the hook selecting column 2 during the exit,
    // the cursor must stay at 2, and the single recorded exit shows that column 1 was not passed
    // through on the way.
    redirect = 2;
    exits.clear();
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(grid.selectedIndex(), 2);
    ASSERT_EQ(exits.size(), 1);
    redirect = -1;

    // Past the last cell of the last row: the exit still sees the edit, then a row is appended.
    grid.setSelectedIndex(3);
    exits.clear();
    QTest::keyClick(&grid, Qt::Key_Return);
    ASSERT_EQ(exits.size(), 1);
    EXPECT_EQ(exits[0].column, 3);
    EXPECT_EQ(exits[0].state, DataSetState::Edit);
    // One row at the time of the exit and two afterwards fixes the order: exit hook first, then
    // post, then append. A hook that checks or changes the row therefore still works on the edited
    // row and not on the new one.
    EXPECT_EQ(exits[0].rows, 1);
    // The row being inserted is counted in recordCount() before it is posted, hence 2 while the
    // state is Insert.
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(grid.selectedIndex(), 0);
    ds.first();
    EXPECT_EQ(ds.fieldByName(u"BM").asString(), QStringLiteral("X9")) << "the edit was posted";

    // An untouched new row is not followed by another.
    ds.last();
    ds.edit();
    ds.cancel();
    ds.append();
    grid.setSelectedIndex(3);
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST(DBGridEditing, EditButtonAndF2PickListSteppingAndFind)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makeLines(ds, {{"A", "医生", 1, 0}, {"B", "其它", 1, 0}, {"C", "Aspirin", 1, 0}});
    DBGrid grid;
    QList<GridColumn> cols = lineColumns();
    // The column builders change the column in place, so they can be applied to the list returned
    // by lineColumns() before it is handed to the grid.
    cols[0].button();
    cols[1].picks({QStringLiteral("医生"), QStringLiteral("护士"), QStringLiteral("收费员"), QStringLiteral("其它")}, true);
    grid.setColumns(cols);
    grid.setDataSet(&ds);
    grid.resize(500, 300);
    grid.show();
    QApplication::setActiveWindow(&grid);
    grid.setFocus();
    int clicks = 0;
    QString seen;
    // The code is read at the moment of the click. That is what later shows whether the text typed
    // into the open editor had reached the row before the handler ran.
    grid.onEditButtonClick = [&] {
        ++clicks;
        seen = ds.fieldByName(u"BM").asString();
    };

    grid.setSelectedIndex(1);
    QTest::keyClick(&grid, Qt::Key_F2); // no button on this column: F2 just edits
    QApplication::processEvents();
    // F2 may have opened an editor on the name column. It is closed again here, since an editor
    // left open would have the focus and take part in the steps that follow.
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != &grid)
        QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(clicks, 0);

    grid.setSelectedIndex(0);
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(clicks, 1);
    // Typed text is written before the button's handler runs.
    typeIntoCell(grid, QStringLiteral("Z"));
    // The key goes to the open editor this time, not to the grid. The editor's F2 has to write "Z"
    // into the row first and call the handler second, so the handler sees "Z" and not the stored
    // "A".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen, QStringLiteral("Z"));
    ds.post();

    // A double click steps through the pick list, wrapping at its end.
    ds.setRecNo(2);
    // Model rows count from 0 and record numbers from 1, so model row 1 is record 2, the one just
    // made current. Its name is the last entry of the pick list, and the first double click wraps
    // to the first entry, the next one goes to the second.
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName(u"MC").asString(), QStringLiteral("医生"));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.fieldByName(u"MC").asString(), QStringLiteral("护士"));
    ds.post();

    // Find moves the dataset to the next matching row, wrapping to the top.
    ds.first();
    // "asp" finds "Aspirin" in the third row: by default part of a cell is enough and case does
    // not matter. The next search starts from that row, looks for a whole cell in column 1, and
    // wraps to record 1. The failed search after it must leave the cursor there.
    EXPECT_TRUE(grid.findNext(QStringLiteral("asp")));
    EXPECT_EQ(ds.fieldByName(u"BM").asString(), QStringLiteral("C"));
    EXPECT_TRUE(grid.findNext(QStringLiteral("医生"), 1, true));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(grid.findNext(QStringLiteral("nothing")));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST(DBGridFooter, TakesItsOwnStripUnderTheRowsAndFollowsTheColumns)
{
    MemDataSet ds;
    QList<QVariantList> rows;
    // Forty rows, coded B00 to B39, are far more than a window 280 high can show, so the vertical
    // scroll bar is needed from the start.
    for (int i = 0; i < 40; ++i)
        rows.append({QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("line"), 1, i});
    makeLines(ds, rows);
    QWidget window; // the grid in a window's layout, as the windows hold it
    auto *layout = new QVBoxLayout(&window);
    // The window owns the grid. The data set is declared before the window, so it is destroyed
    // after it, and the grid does not outlive the rows it points to.
    auto *gridPtr = new DBGrid(&window);
    DBGrid &grid = *gridPtr;
    layout->addWidget(gridPtr);
    QList<GridColumn> cols = lineColumns();
    for (GridColumn &c : cols)
        c.width = 160; // wider than the grid: it scrolls sideways
    grid.setColumns(cols);
    grid.setFooterVisible(true);
    grid.setDataSet(&ds);
    window.resize(440, 280);
    ds.last(); // made current from code before the grid is laid out and shown
    window.show();
    QApplication::setActiveWindow(&window);
    grid.setFocus();
    QApplication::processEvents();

    // The footer is looked up by its object name, so renaming that object breaks this test and the
    // layout test below.
    auto *footer = grid.findChild<QWidget *>(QStringLiteral("GridFooter"));
    ASSERT_TRUE(footer);
    // The viewport's rectangle in the grid's own coordinates, the same as the footer's.
    // QRect::bottom() is the last row of pixels inside the rectangle, so the strip below starts at
    // bottom() + 1. The copy is kept for the comparison after the footer is hidden.
    const QRect vg = grid.viewport()->geometry();
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(footer->geometry().top(), vg.bottom() + 1) << "under the rows, not over them";
    EXPECT_EQ(footer->geometry().left(), grid.horizontalHeader()->geometry().left());
    EXPECT_EQ(footer->width(), grid.horizontalHeader()->width());

    // visualRect() answers in viewport coordinates, so a current row lies fully in view when its
    // top is not negative and its bottom is less than the viewport's height. A row half hidden at
    // either edge fails.
    auto currentRowShown = [&] {
        const QRect r = grid.visualRect(grid.currentIndex());
        return grid.currentIndex().isValid() && r.top() >= 0
               && r.bottom() < grid.viewport()->height();
    };
    // The cases run in order on one grid, so each move but the first sets its own starting row.
    // row counts from 0: setRecNo(20) is expected at row 19.
    struct Case { const char *what; std::function<void()> move; int row; };
    const Case cases[] = {
        {"made current from code before the show", [] {}, 39},
        {"Down from the top to the last row", [&] {
             ds.first();
             for (int i = 0; i < 39; ++i)
                 QTest::keyClick(&grid, Qt::Key_Down);
         }, 39},
        {"Page Down to the end", [&] {
             ds.first();
             for (int i = 0; i < 10; ++i)
                 QTest::keyClick(&grid, Qt::Key_PageDown);
         }, 39},
        {"Ctrl+End", [&] { ds.first(); QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier); }, 39},
        {"last() from code", [&] { ds.first(); ds.last(); }, 39},
        {"a row in the middle from code", [&] { ds.last(); ds.setRecNo(20); }, 19},
    };
    for (const Case &c : cases) {
        c.move();
        QApplication::processEvents();
        EXPECT_EQ(ds.recNo() - 1, c.row) << c.what;
        EXPECT_EQ(grid.currentIndex().row(), c.row) << c.what;
        EXPECT_TRUE(currentRowShown()) << c.what;
    }
    ds.last();
    EXPECT_EQ(grid.verticalScrollBar()->value(), grid.verticalScrollBar()->maximum());
    // The footer's top is in grid coordinates and the row's rectangle in viewport coordinates, so
    // the viewport's own offset is taken off before the two are compared.
    EXPECT_LT(grid.visualRect(grid.currentIndex()).bottom(), footer->geometry().top() - vg.top())
        << "the last row ends above the footer";

    // The footer's column lines stand where the header's columns end, scrolled or resized.
    const auto lineAt = [&](int column) {
        // The line is expected on the last pixel of the section, taken from the header with
        // scrolling included. The same x serves for the footer because both start at the same left
        // edge. The pixel halfway down the painted strip is compared with the palette's Mid
        // colour, and a column scrolled out of the picture gives false and not a read outside the
        // image.
        QHeaderView *h = grid.horizontalHeader();
        const int x = h->sectionViewportPosition(column) + h->sectionSize(column) - 1;
        const QImage image = footer->grab().toImage();
        return x >= 0 && x < image.width()
               && image.pixel(x, image.height() / 2) == footer->palette().color(QPalette::Mid).rgb();
    };
    grid.horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_TRUE(lineAt(0));
    EXPECT_TRUE(lineAt(1));
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    // Proof that the scroll bar really moved. Without it the check on column 2 could pass in a
    // grid that had not scrolled at all.
    EXPECT_LT(grid.horizontalHeader()->sectionViewportPosition(0), 0) << "scrolled";
    EXPECT_TRUE(lineAt(2));
    grid.horizontalScrollBar()->setValue(0);
    // At 90 pixels column 0 ends at x = 89, and every later line moves left with it. Checking
    // column 1 as well shows that the footer follows the shift and not just the resized column.
    grid.setGridColumnWidth(0, 90);
    QApplication::processEvents();
    EXPECT_TRUE(lineAt(0));
    EXPECT_TRUE(lineAt(1));

    // Without the footer the rows take the whole height again.
    const int footerHeight = footer->height();
    // The footer's height was read before this call, and the viewport must grow by exactly that
    // much, with no gap left at the bottom.
    grid.setFooterVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(footer->isVisible());
    EXPECT_EQ(grid.viewport()->geometry().bottom(), vg.bottom() + footerHeight)
        << "the rows take the footer's strip back";
}

namespace {

// A grid that counts its layout passes and, past a limit, lays out no more, so that a layout that
// would never come to rest ends the test instead of hanging it.
class CountingGrid : public DBGrid
{
public:
    using DBGrid::DBGrid;
    // A bound for one row's layout, high enough that a layout which settles does not come near it.
    // The test sets the counter back to 0 before each row.
    static constexpr int limit = 100;
    int passes = 0;

protected:
    // Passes go on being counted past the limit while the real layout is left out. The 100th pass
    // still lays out, the 101st does not, and the counter at 101 is what makes the ASSERT_LE in
    // the test fail. Without the base call nothing asks for a further pass, so the event loop can
    // come to an end.
    void updateGeometries() override
    {
        if (++passes <= limit)
            DBGrid::updateGeometries();
    }
};

} // namespace

// Rows typed one by one into a grid of a fixed size: each row's layout comes to rest, also when
// the rows just fill the strip above the footer and the scroll bar comes; the bars are those the
// rows and columns need, the header and footer as wide as the rows.
TEST(DBGridFooter, LayoutSettlesAsRowsFillTheGridAndTheScrollBarComes)
{
    // The second kind is the hard one: the vertical bar takes width, which brings the horizontal
    // bar, which takes height, which in turn bears on whether the vertical bar is needed. A layout
    // that decides each bar by itself could go back and forth here.
    struct Case { const char *what; bool columnsFitOnlyWithoutTheBar; };
    const Case cases[] = {{"columns that fit beside the scroll bar", false},
                          {"columns that fit only without the scroll bar", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MemDataSet ds;
        makeLines(ds, {});
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new CountingGrid(&window);
        layout->addWidget(grid);
        grid->setColumns(lineColumns());
        grid->setFooterVisible(true);
        grid->setDataSet(&ds);
        window.resize(500, 300);
        window.show();
        QApplication::processEvents();
        QScrollBar *vbar = grid->verticalScrollBar();
        QScrollBar *hbar = grid->horizontalScrollBar();
        // The window must start with no vertical bar, or the rows added below would not pass
        // through the moment at which it appears.
        ASSERT_FALSE(vbar->isVisible());
        if (c.columnsFitOnlyWithoutTheBar) {
            // The last column is sized so that all columns together end 2 pixels short of the
            // viewport. With a viewport of 480 and the others at 300, it becomes 178 and the total
            // 478. That fits until the vertical bar takes more than those 2 pixels.
            const int others = grid->horizontalHeader()->length() - grid->columnWidth(3);
            grid->setGridColumnWidth(3, grid->viewport()->width() - others - 2);
            QApplication::processEvents();
            ASSERT_FALSE(hbar->isVisible());
        }
        auto *footer = grid->findChild<QWidget *>(QStringLiteral("GridFooter"));
        ASSERT_TRUE(footer);

        for (int row = 1; row <= 30; ++row) {
            SCOPED_TRACE(row);
            // Set back for each row, so that the limit bounds the layout of one row and not the
            // total over thirty.
            grid->passes = 0;
            ds.append();
            ds.fieldByName(u"BM").setString(QStringLiteral("B%1").arg(row));
            ds.fieldByName(u"QTY").setInteger(1);
            ds.post();
            QApplication::processEvents();
            ASSERT_LE(grid->passes, CountingGrid::limit) << "the layout does not come to rest";
            // The first turn of the event loop may lay out as often as it needs up to the limit.
            // The count is then held, and a second turn must add nothing: a grid that posts itself
            // one more layout per turn would stay under the limit and still not be at rest.
            const int passes = grid->passes;
            QApplication::processEvents();
            EXPECT_EQ(grid->passes, passes) << "a turn of the event loop at rest lays nothing out";

            const QRect vg = grid->viewport()->geometry();
            // The height of all rows together, in pixels. The bar must be there exactly when this
            // exceeds the viewport, and its range is the difference: rows of 250 in a viewport of
            // 220 give a maximum of 30. A wrong range would leave the last row partly out of
            // reach.
            const int rows = grid->verticalHeader()->length();
            EXPECT_EQ(vbar->isVisible(), rows > vg.height());
            EXPECT_EQ(vbar->maximum(), std::max(0, rows - vg.height())) << "the last row can be reached";
            EXPECT_EQ(hbar->isVisible(), grid->horizontalHeader()->length() > vg.width());
            EXPECT_EQ(grid->horizontalHeader()->width(), vg.width());
            // The strip must sit directly under the viewport and be as wide as it is, also in the
            // round in which a scroll bar has just narrowed or shortened the viewport.
            EXPECT_EQ(footer->geometry(), QRect(vg.left(), vg.bottom() + 1, vg.width(), footer->height()));
        }
        EXPECT_TRUE(vbar->isVisible());
        // By the last row the vertical bar is there in both cases. The horizontal bar must have
        // come with it where the columns had 2 pixels to spare, and must stay away where they
        // still fit beside it.
        EXPECT_EQ(hbar->isVisible(), c.columnsFitOnlyWithoutTheBar);
    }
}

TEST(DBGridFind, CtrlFOpensTheFindDialogThatMovesToTheNextMatch)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    // The rows are built to tell the options apart: "A1" is a code in the first row and a name in
    // the last, and "aspirin" appears once as a whole name and once as part of a longer one, in
    // different case.
    makeLines(ds, {{"A1", "Aspirin", 1, 0}, {"B2", "阿莫西林", 1, 0}, {"C3", "aspirin C", 1, 0}, {"D4", "A1", 1, 0}});
    DBGrid grid;
    grid.setColumns(lineColumns());
    grid.setDataSet(&ds);
    grid.resize(500, 300);
    grid.show();
    QApplication::setActiveWindow(&grid);
    grid.setFocus();

    // Off: Ctrl+F opens nothing.
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(messages.modals().isEmpty());

    grid.setFindEnabled(true);
    // column is -1 for all columns, row counts from 0, and found says whether the search succeeds.
    // A search that fails keeps the row and is expected to show one message.
    struct Step { const char *text; int column; bool whole; int row; bool found; };
    // The steps form a chain: each search begins after the row where the one before it ended.
    // Reordering or adding a step changes the rows expected further down. The last one starts at
    // row 1, passes "aspirin C" in row 2 because the whole cell must match, and wraps to row 0.
    const Step steps[] = {
        {"aspirin", -1, false, 2, true},  // from row 1 on, any column, any case
        {"aspirin", -1, false, 0, true},  // wraps to the top
        {"A1", -1, true, 3, true},        // the whole cell, in any column: the code, then the name
        {"A1", 0, true, 0, true},         // the code column only
        {"阿莫", 1, false, 1, true},
        {"nothing", -1, false, 1, false}, // stays and says so
        {"aspirin", 0, false, 1, false},  // not in the code column
        {"Aspirin", -1, true, 0, true},   // the whole cell: not "aspirin C"
    };
    QStringList columnsListed;
    // The script has to be in place before Ctrl+F is pressed, since it works the dialog while that
    // is open. The controls are found by object name, and if one is missing the script closes the
    // dialog instead of using a null pointer.
    messages.onModal([&](QDialog &dialog) {
        auto *text = dialog.findChild<QLineEdit *>(QStringLiteral("FindText"));
        auto *column = dialog.findChild<QComboBox *>(QStringLiteral("FindColumn"));
        auto *whole = dialog.findChild<QCheckBox *>(QStringLiteral("FindWhole"));
        auto *next = dialog.findChild<QPushButton *>(QStringLiteral("FindNext"));
        EXPECT_TRUE(text && column && whole && next);
        if (!text || !column || !whole || !next)
            return int(QDialog::Rejected);
        for (int i = 0; i < column->count(); ++i)
            columnsListed.append(column->itemText(i));
        for (const Step &s : steps) {
            const QString what = QString::fromUtf8(s.text);
            // Counted anew for each step, so that a failed search must add exactly one message and
            // a successful one none.
            const qsizetype before = messages.messages().size();
            text->setText(what);
            // The entry is found by the column number stored with it, not by its place in the
            // list, where the entry for all columns comes first and moves the others down by one.
            column->setCurrentIndex(column->findData(s.column));
            whole->setChecked(s.whole);
            next->click();
            EXPECT_EQ(ds.recNo() - 1, s.row) << s.text << " in " << s.column;
            EXPECT_EQ(messages.messages().size(), before + (s.found ? 0 : 1)) << s.text;
        }
        return int(QDialog::Rejected);
    });
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].title, QStringLiteral("查找"));
    EXPECT_EQ(columnsListed, (QStringList{QStringLiteral("所有列"), QStringLiteral("编码"), QStringLiteral("名称"),
                                          QStringLiteral("数量"), QStringLiteral("盈亏")}));
    EXPECT_TRUE(messages.messageTexts().contains(QStringLiteral("没有找到“nothing”")));
    EXPECT_EQ(ds.state(), DataSetState::Browse) << "finding edits nothing";
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

namespace {

// Invoice items as the list windows edit them: a code, a name, a percent and a price.
void makeItems(MemDataSet &ds)
{
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 10);
    ds.addFieldDef(QStringLiteral("MC"), FieldType::Text, 20);
    ds.addFieldDef(QStringLiteral("STATE"), FieldType::Integer);
    ds.addFieldDef(QStringLiteral("DJ"), FieldType::Money);
    ds.createDataSet();
    ds.append();
    ds.fieldByName(u"BM").setString(QStringLiteral("01"));
    ds.fieldByName(u"MC").setString(QStringLiteral("西药费"));
    ds.fieldByName(u"STATE").setInteger(100);
    // The third decimal is deliberate: 11.106 shown with two decimals is 11.11, so a test can tell
    // the stored value from the displayed one.
    ds.fieldByName(u"DJ").setValue(QStringLiteral("11.106"));
    ds.post();
    ds.first();
}

// A grid between two edits, in a window of its own with the focus.
struct GridWindow
{
    explicit GridWindow(DataSet &ds)
    {
        auto *layout = new QVBoxLayout(&window);
        // Qt's tab order follows the order in which the widgets are created, so making the edit,
        // the grid and the second edit in this sequence is what puts the grid between the two for
        // Tab and Shift+Tab.
        before = new QLineEdit(&window);
        grid = new DBGrid(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(grid);
        layout->addWidget(after);
        grid->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码")),
                          GridColumn(QStringLiteral("MC"), QStringLiteral("名称")),
                          GridColumn(QStringLiteral("STATE"), QStringLiteral("折扣")),
                          GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"))});
        grid->setEnterAsTab(true);
        grid->setDataSet(&ds);
        window.resize(500, 320);
        window.show();
        QApplication::setActiveWindow(&window);
        grid->setFocus();
        QApplication::processEvents();
    }
    // Null when the current cell has no open editor, and also when its editor is no line edit, so
    // callers check the result before using it.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex())); }
    // Opens the editor of a cell of the current row (F2) and puts text into it as it stands.
    QLineEdit *edit(int column, const QString &text)
    {
        grid->setSelectedIndex(column);
        QTest::keyClick(grid, Qt::Key_F2);
        QApplication::processEvents();
        // QLineEdit::setText() replaces the content without any key events, so text that typing
        // would not let through can be put in. The caller still has to leave the cell to have it
        // written.
        QLineEdit *e = editor();
        if (e)
            e->setText(text);
        return e;
    }

    // Held by value and built before the constructor's body runs, it owns the three widgets below.
    // The data set passed in must outlive this object, which the tests ensure by declaring it
    // first.
    QWidget window;
    QLineEdit *before;
    DBGrid *grid;
    QLineEdit *after;
};

} // namespace

TEST(DBGridEditing, RefusedCellValueKeepsTheEditorTheTextAndTheRow)
{
    WindowedErrorBoxes messages;
    MemDataSet ds;
    makeItems(ds);
    GridWindow w(ds);
    // A second row is begun and left unposted, so that the checks can tell whether a refused value
    // costs the user the row being typed, along with the name already entered in it.
    ds.append();
    ds.fieldByName(u"BM").setString(QStringLiteral("02"));
    ds.fieldByName(u"MC").setString(QStringLiteral("检查费"));

    // Text that is no number, put in as a paste past the typing filter would.
    QLineEdit *editor = w.edit(2, QStringLiteral("abc"));
    ASSERT_TRUE(editor);
    struct Case { const char *what; std::function<void()> leave; };
    const Case cases[] = {
        {"Enter", [&] { QTest::keyClick(editor, Qt::Key_Return); }},
        {"Tab", [&] { QTest::keyClick(editor, Qt::Key_Tab); }},
        {"a click on another cell", [&] {
             QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {},
                               w.grid->visualRect(w.grid->model()->index(0, 1)).center());
         }},
        {"the focus taken by another control", [&] { w.after->setFocus(Qt::MouseFocusReason); }},
    };
    // The expected total goes up by one for each way of leaving. A grid that complained twice, say
    // once for the key and once for the lost focus, would fail as surely as one that said nothing.
    qsizetype boxes = 0;
    for (const Case &c : cases) {
        c.leave();
        QApplication::processEvents();
        EXPECT_EQ(messages.errorBoxes().size(), ++boxes) << c.what;
        // The same object must still be there, not a new editor with the same text: the later
        // cases send their keys to this pointer.
        ASSERT_EQ(w.editor(), editor) << c.what << ": the editor stays open";
        EXPECT_EQ(editor->text(), QStringLiteral("abc")) << c.what;
        EXPECT_EQ(QApplication::focusWidget(), editor) << c.what;
        EXPECT_EQ(w.grid->selectedIndex(), 2) << c.what;
        EXPECT_EQ(ds.state(), DataSetState::Insert) << c.what << ": the row being typed stays";
        EXPECT_EQ(ds.recNo(), 2) << c.what;
        EXPECT_EQ(ds.fieldByName(u"MC").asString(), QStringLiteral("检查费")) << c.what;
    }

    // Mended, the value goes in and the cursor moves on.
    editor->selectAll();
    // These keys go through the typing filter and replace the selected "abc". Enter then writes
    // 90, adds no further error box and moves from column 2 to column 3.
    QTest::keyClicks(editor, QStringLiteral("90"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(messages.errorBoxes().size(), boxes);
    EXPECT_EQ(ds.fieldByName(u"STATE").asInteger(), 90);
    EXPECT_EQ(w.grid->selectedIndex(), 3);

    // Esc gives a refused text up; the row keeps what it had.
    editor = w.edit(3, QStringLiteral("-"));
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(messages.errorBoxes().size(), ++boxes) << "a lone sign is no number";
    ASSERT_EQ(w.editor(), editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    // Esc gives up the cell's text and nothing more. The price was not set in this row and stays
    // null, and the row itself is still being inserted.
    EXPECT_EQ(w.editor(), nullptr);
    EXPECT_TRUE(ds.fieldByName(u"DJ").isNull());
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.recordCount(), 2);
}

TEST(DBGridEditing, NumberCellsTakeOnlyWhatCanBeANumber)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makeItems(ds);
    GridWindow w(ds);
    // The grid's list is copied, changed and handed back. A change to the copy has no effect on
    // the grid until setColumns() is called.
    QList<GridColumn> cols = w.grid->columns();
    cols[2].nonNegative();
    w.grid->setColumns(cols);
    struct Case { int column; const char *typed; const char *kept; };
    // In "-1.2.345x6" the sign, the 1 and the first point are kept, the second point is dropped,
    // 2345 fills the four decimals, and then both the x and the 6 are refused, the 6 as a fifth
    // decimal.
    const Case cases[] = {
        {2, "a1.2x3", "123"},          // whole numbers: digits only
        {2, "-5", "5"},                // a column without negatives
        {3, "-1.2.345x6", "-1.2345"},  // one point, four decimals at most, a leading sign
        {3, "1-2", "12"},              // a sign only in front
        {0, "A-1.", "A-1."},           // text cells take anything
    };
    for (const Case &c : cases) {
        ds.first();
        w.grid->setSelectedIndex(c.column);
        // The first character goes to the grid and opens the editor, so the filter must hold for
        // that key too: "a1.2x3" and "-5" both begin with one that the column refuses.
        typeIntoCell(*w.grid, QString::fromUtf8(c.typed));
        ASSERT_TRUE(w.editor()) << c.typed;
        EXPECT_EQ(w.editor()->text(), QString::fromUtf8(c.kept)) << c.typed;
        // Esc drops the text and cancel() any edit of the row, so the next case starts from the
        // stored values and no typed text is written.
        QTest::keyClick(w.editor(), Qt::Key_Escape);
        ds.cancel();
    }
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST(DBGridMovement, TabMovesAlongTheRowThenOnToTheNextControl)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makeItems(ds);
    GridWindow w(ds);
    w.grid->setSelectedIndex(2);
    QTest::keyClick(w.grid, Qt::Key_Tab);
    EXPECT_EQ(w.grid->selectedIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), w.grid);
    QTest::keyClick(w.grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.after) << "from the last cell to the next control";
    // Enter past the last cell appends a row when it stands for Tab, but Tab itself must not, or
    // walking through the window's controls would leave an empty row behind.
    EXPECT_EQ(ds.recordCount(), 1) << "Tab appends no row";

    w.grid->setFocus(Qt::OtherFocusReason);
    w.grid->setSelectedIndex(1);
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so the test sends that pair.
    QTest::keyClick(w.grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.grid->selectedIndex(), 0);
    QTest::keyClick(w.grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.before);

    // From an open editor: its text is written first.
    w.grid->setFocus(Qt::OtherFocusReason);
    w.grid->setSelectedIndex(3);
    typeIntoCell(*w.grid, QStringLiteral("7.5"));
    // The key goes to the editor that the typing opened. It has to write 7.5 into the row and also
    // carry the focus out of the grid, because column 3 is the last one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.after);
    EXPECT_EQ(ds.fieldByName(u"DJ").asMoney(), Money::parse(u"7.5").value());

    // Ctrl+Tab leaves from any cell, Ctrl+Shift+Tab backwards.
    w.grid->setFocus(Qt::OtherFocusReason);
    w.grid->setSelectedIndex(1);
    QTest::keyClick(w.grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.after);
    w.grid->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w.grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.before);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST(DBGridMoney, ShowsTwoDecimalsAndEditsAndKeepsTheStoredValue)
{
    Dialogs::ScriptedMessages messages;
    MemDataSet ds;
    makeItems(ds);
    GridWindow w(ds);
    w.grid->setFooterVisible(true);
    QList<GridColumn> cols = w.grid->columns();
    cols[3].sum();
    w.grid->setColumns(cols);
    QAbstractItemModel *m = w.grid->model();
    EXPECT_EQ(m->index(0, 3).data(Qt::DisplayRole).toString(), QStringLiteral("11.11"));
    // The percent field is an integer, so the two decimals are not applied to it.
    EXPECT_EQ(m->index(0, 2).data(Qt::DisplayRole).toString(), QStringLiteral("100")) << "no amount";
    EXPECT_EQ(w.grid->footerText(3), QStringLiteral("11.11"));

    // The editor starts with the stored value; left unchanged, nothing is written.
    w.grid->setSelectedIndex(3);
    QTest::keyClick(w.grid, Qt::Key_F2);
    ASSERT_TRUE(w.editor());
    // If the editor started from the displayed 11.11, merely passing through the cell could
    // replace the stored 11.106. It starts from the full value, and leaving it unchanged must not
    // even put the row into the edit state.
    EXPECT_EQ(w.editor()->text(), QStringLiteral("11.106"));
    QTest::keyClick(w.editor(), Qt::Key_Tab);
    EXPECT_EQ(w.editor(), nullptr);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.fieldByName(u"DJ").asMoney(), Money::parse(u"11.106").value());

    // A format of the column or of the field wins.
    cols[3].format(QStringLiteral("0.000"));
    w.grid->setColumns(cols);
    EXPECT_EQ(m->index(0, 3).data(Qt::DisplayRole).toString(), QStringLiteral("11.106"));
    // With the column's format cleared, the field's own format is next in line: "0.0" shows 11.106
    // as 11.1. It is cleared as well afterwards, so that the print check sees the default for
    // money.
    cols[3].format(QString());
    w.grid->setColumns(cols);
    ds.fieldByName(u"DJ").setDisplayFormat(QStringLiteral("0.0"));
    EXPECT_EQ(w.grid->model()->index(0, 3).data(Qt::DisplayRole).toString(), QStringLiteral("11.1"));
    ds.fieldByName(u"DJ").setDisplayFormat(QString());

    // Printed with two decimals too; the text and whole-number columns as they are.
    const ReportTemplate t = w.grid->printTemplate(QStringLiteral("清单"));
    const ReportBand *rows = t.band(ReportBand::Type::MasterData);
    ASSERT_TRUE(rows);
    // The data band holds one object per column in column order, so the indexes below are column
    // numbers.
    ASSERT_EQ(rows->objects.size(), 4u);
    EXPECT_EQ(rows->objects[3].format, QStringLiteral("#,##0.00"));
    EXPECT_TRUE(rows->objects[0].format.isEmpty());
    EXPECT_TRUE(rows->objects[2].format.isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

// Another program changes a row and checkpoints; the frames the checkpoint had to leave.
int changeAndCheckpoint(const QString &path)
{
    int left = -1;
    {
        // Qt requires the connection object and its queries to be gone before removeDatabase() is
        // called, and the inner block sees to that. Removal in turn frees the name "other" for the
        // next call.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        EXPECT_TRUE(other.open());
        QSqlQuery q(other);
        // The dot makes every call a real change, so there is a new frame to checkpoint.
        // coalesce() is needed because in SQL NULL || '.' is still NULL.
        EXPECT_TRUE(q.exec(QStringLiteral("UPDATE ITEM SET MC = coalesce(MC, '') || '.' WHERE BM = 'A1'")));
        // SQLite answers with one row: a busy flag, the frames in the log and the frames
        // checkpointed. A passive checkpoint does not wait for readers, so a read still open holds
        // frames back: 5 in the log and 3 checkpointed leave 2.
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")));
        if (q.next())
            left = q.value(1).toInt() - q.value(2).toInt();
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return left;
}

TEST(DBGridOnDemand, ScrollKeysFooterAndFindReadOnAndTheWindowsCloseReleasesTheRead)
{
    ScratchDatabase db;
    // In WAL mode another connection can commit while a read is open, and an open read limits how
    // far a checkpoint gets. The last part of the test rests on both.
    QSqlQuery(db.conn->database()).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    QSqlQuery(db.conn->database())
        .exec(QStringLiteral("INSERT INTO ITEM (BM, DJ, QTY) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                             " SELECT i + 1 FROM n WHERE i < 500) SELECT 'N' || i, 0.5, i FROM n"));
    Query q(*db.conn);
    q.setFetchOnDemand(true, 20);
    // Rows come in the order of insertion: the three that were there first, then N1 to N500.
    // Record 3 + i is therefore Ni, so N500 is record 503 and N480 is record 483.
    q.setSql(QStringLiteral("SELECT BM, DJ, QTY FROM ITEM ORDER BY rowid"));
    q.open();

    QWidget window;
    auto *grid = new DBGrid(&window);
    grid->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码")).footer(QStringLiteral("合计")),
                      GridColumn(QStringLiteral("DJ"), QStringLiteral("单价")).sum(),
                      GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"))});
    grid->setGeometry(0, 0, 400, 300);
    grid->setDataSet(&q);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    const int shown = grid->model()->rowCount();
    EXPECT_LT(shown, 503) << "a screen of rows, not all";
    EXPECT_GE(shown, 20);

    // Down past the last row read moves on to the next row; Ctrl+End goes to the very last.
    grid->setFocus();
    // The last row read so far is made current, so that the Down key has no loaded row to go to
    // and must fetch. The state afterwards is Browse: the key moved on and did not append a row.
    q.setRecNo(shown);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(q.recNo(), shown + 1);
    EXPECT_EQ(q.state(), DataSetState::Browse);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(q.recNo(), 503);
    EXPECT_EQ(q.fieldByName(u"BM").asString(), "N500");

    // The footer sums every row, and the find looks past the rows read.
    q.close();
    // Ctrl+End has read everything, so the query is opened again to be back at a partial read. The
    // total must still cover all 503 rows: 13.8596 from the first three and 500 times 0.5, which
    // is 250.
    q.open();
    EXPECT_EQ(grid->footerSum(1), Money::fromDouble(12.5 + 0.125 + 1.2346 + 250));
    q.close();
    q.open();
    EXPECT_TRUE(grid->findNext(QStringLiteral("N480"), 0, true));
    EXPECT_EQ(q.fieldByName(u"QTY").asInteger(), 480);

    // Closing the window lets go of a read left open: checkpoints go on; the rest is read when
    // it is asked for, after the last row read, although the database changed meanwhile.
    q.close();
    q.open();
    // If everything had been read already there would be no open read to hold the checkpoint back,
    // and the rest of the test would prove nothing.
    ASSERT_TRUE(q.canFetchMore());
    EXPECT_GT(changeAndCheckpoint(db.path), 0);
    window.close();
    // The same change and checkpoint as before the close, now with no frame left over. The one
    // difference between the two calls is the closed window, while the query itself stays open.
    EXPECT_EQ(changeAndCheckpoint(db.path), 0);
    // Asking for the count brings in the remaining rows. The loop then walks from N1 at record 4
    // and expects quantities 1, 2, 3 and so on, so a row read twice or skipped where the read was
    // taken up again breaks the sequence. After 500 rows the counter stands at 501.
    EXPECT_EQ(q.recordCount(), 503);
    int expected = 1;
    for (q.setRecNo(4); !q.eof(); q.next())
        EXPECT_EQ(q.fieldByName(u"QTY").asInteger(), expected++);
    EXPECT_EQ(expected, 501);
}

TEST(DBGridLook, CellsLookAsTheStyleDrawsThem)
{
    // The grid draws a cell's text itself when it is one line that fits; what it draws must be
    // what the style draws, pixel for pixel: plain and styled, selected and coloured rows, texts
    // that fit, one cut short, an empty one, numbers to the right.
    for (const QString &sheet : {QString(), QStringLiteral("QWidget { color: #22303f; } QTableView { background: #ffffff; "
                                                          "selection-background-color: #cfe0f3; selection-color: #17324f; }")}) {
        MemDataSet ds;
        makeLines(ds, {{"A1", "阿莫西林胶囊", 1, 2},
                       {"b2", "Aspirin", "12.5", -1},
                       {"C3", "复方甘草口服溶液（儿童用）每瓶一百毫升", QVariant(), "0.4"},
                       {"D4", "", 3, QVariant()}});
        QWidget window;
        window.setStyleSheet(sheet);
        auto *layout = new QVBoxLayout(&window);
        // This edit takes the focus, so neither view has it and both paint the selected row in the
        // same state. A focus frame in just one of them would spoil the comparison.
        auto *focus = new QLineEdit(&window);
        auto *grid = new DBGrid(&window);
        QList<GridColumn> columns = lineColumns();
        // Narrow enough that the long name in the third row does not fit, which gives the case of
        // a text cut short.
        columns[1].width = 120;
        grid->setColumns(columns);
        grid->setRowSelect(true);
        grid->setDataSet(&ds);
        grid->onDrawColumnCell = [&](int row, int, CellColors &colors) {
            if (row == 3) {
                colors.background = Qt::yellow;
                colors.foreground = Qt::blue;
            }
        };
        // A plain table view on the same model and selection is the yardstick. It gets the hook's
        // colours through the model's roles and the current row through the shared selection. The
        // model is set first, because setModel() gives the view a new selection model that would
        // replace the shared one.
        auto *reference = new QTableView(&window);
        reference->setModel(grid->model());
        reference->setSelectionModel(grid->selectionModel());
        reference->setSelectionBehavior(QAbstractItemView::SelectRows);
        reference->verticalHeader()->hide();
        // Row height and column widths are copied, and the sizes fixed to the same values, because
        // one pixel of difference in the geometry would make the two pictures unequal whatever the
        // cells look like.
        reference->verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
        for (int c = 0; c < columns.size(); ++c)
            reference->setColumnWidth(c, grid->columnWidth(c));
        for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(grid), static_cast<QAbstractItemView *>(reference)}) {
            view->setFixedSize(420, 160);
            layout->addWidget(view);
        }
        layout->addWidget(focus);
        window.show();
        focus->setFocus();
        ds.setRecNo(2);
        QApplication::processEvents();
        ASSERT_EQ(grid->viewport()->size(), reference->viewport()->size());
        // Both pictures are brought to one pixel format, since QImage's comparison needs equal
        // formats as well as equal pixels.
        const QImage drawn = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage styled = reference->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(drawn == styled) << "style sheet: " << sheet.toStdString();
        // The model comes from the grid, and both views are destroyed with the window at the end
        // of this round. The reference lets go of it first, so it does not depend on which of the
        // two goes first.
        reference->setModel(nullptr);
    }
}

TEST(DBGridReopen, OtherRowsTakeThePlaceOfThoseShownAndAnOpenEditorGoesWithThem)
{
    ScratchDatabase db;
    Query q(*db.conn);
    // A null quantity satisfies no comparison, so the row without one is left out. The parameter 0
    // gives the rows with 3 and 7, and 5 gives just the one with 7.
    q.setSql(QStringLiteral("SELECT BM, MC, QTY FROM ITEM WHERE QTY >= ? ORDER BY BM"));
    q.setCachedUpdates(true);
    QWidget window;
    auto *grid = new DBGrid(&window);
    grid->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码")),
                      GridColumn(QStringLiteral("MC"), QStringLiteral("名称")),
                      GridColumn(QStringLiteral("QTY"), QStringLiteral("数量")).sum()});
    grid->setFooterVisible(true);
    // The grid is attached while the query is still closed, and the rows arrive with the first
    // reopen().
    grid->setDataSet(&q);
    grid->setGeometry(0, 0, 400, 200);
    window.resize(400, 200);
    q.reopen({0});
    window.show();
    grid->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(grid->model()->rowCount(), 2);

    // A name typed but not yet written when the list is opened again: it goes, the rows come.
    q.setRecNo(2);
    grid->setSelectedIndex(1);
    typeIntoCell(*grid, QStringLiteral("xy"));
    // Without an editor open at this point, the check after the reopen would pass for nothing.
    ASSERT_NE(grid->openEditor(), nullptr);
    // The editor sits on the second row, and the new result has just one. The grid has to drop the
    // editor and bring its current row back into range without posting the text, which
    // hasPendingUpdates() confirms.
    q.reopen({5});
    QApplication::processEvents();
    EXPECT_EQ(grid->openEditor(), nullptr);
    EXPECT_EQ(q.state(), DataSetState::Browse);
    EXPECT_FALSE(q.hasPendingUpdates());
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "C3");
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->footerText(2), "7");

    // More rows again: the grid shows them, the footer sums them.
    q.reopen({0});
    QApplication::processEvents();
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // This is the cell in which "xy" was typed. It is empty again, so the text went neither into
    // the cache nor into the table.
    EXPECT_EQ(grid->model()->index(1, 1).data().toString(), "");
    EXPECT_EQ(grid->footerText(2), "10");
}
