// The data-aware grid: footer sums over cached rows, two-level titles, colours, movement and
// column exit, edit buttons, pick lists, find and the print layout.
#include "DBGrid.h"
#include "MemDataSet.h"
#include "Query.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Lines with a code, a quantity and an amount.
void makeLines(MemDataSet &ds, const QList<QVariantList> &rows)
{
    ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 10);
    ds.addFieldDef(QStringLiteral("MC"), FieldType::Text, 20);
    ds.addFieldDef(QStringLiteral("QTY"), FieldType::Money);
    ds.addFieldDef(QStringLiteral("YK"), FieldType::Money);
    ds.createDataSet();
    for (const QVariantList &r : rows) {
        ds.append();
        for (int i = 0; i < r.size(); ++i)
            ds.fields()[i]->setValue(r[i]);
        ds.post();
    }
    ds.first();
}

QList<GridColumn> lineColumns()
{
    return {GridColumn(QStringLiteral("BM"), QStringLiteral("编码")).footer(QStringLiteral("合计")),
            GridColumn(QStringLiteral("MC"), QStringLiteral("名称")),
            GridColumn(QStringLiteral("QTY"), QStringLiteral("数量")).sum(),
            GridColumn(QStringLiteral("YK"), QStringLiteral("盈亏")).sum().format(QStringLiteral("#,##0.00"))};
}

// Typing into the current cell: the first key opens the editor, the rest go into it.
void typeIntoCell(DBGrid &grid, const QString &text)
{
    QTest::keyClicks(&grid, text.left(1));
    QApplication::processEvents();
    if (text.size() > 1)
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
}

} // namespace

TEST(DBGridFooter, SumsCoverCachedAndUnpostedRowsAndSkipNulls)
{
    TestDatabase db;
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
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(10)) << "the null quantity is skipped";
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
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(17));
    EXPECT_EQ(grid.footerText(1), QStringLiteral("1,013.86"));
    EXPECT_FALSE(grid.footerSum(0).has_value()) << "a text footer is no sum";

    q.cancel();
    EXPECT_EQ(grid.footerSum(2), Money::fromYuan(15)) << "a cancelled insert drops out";
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ITEM")).toInt(), 3) << "nothing written";
}

TEST(DBGridTitles, BarSplitsTitlesAndNeighboursShareTheUpperOne)
{
    MemDataSet ds;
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

    struct Case { int column; const char *upper; const char *lower; int first, last; };
    const Case cases[] = {
        {0, "", "编码", 0, 0}, {1, "单价", "进价", 1, 3}, {3, "单价", "差价", 1, 3},
        {4, "", "数量", 4, 4}, {5, "金额", "进货", 5, 6}, {6, "金额", "销售", 5, 6},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(grid.upperTitle(c.column), QString::fromUtf8(c.upper)) << c.column;
        EXPECT_EQ(grid.lowerTitle(c.column), QString::fromUtf8(c.lower)) << c.column;
        EXPECT_EQ(grid.titleSpan(c.column), std::make_pair(c.first, c.last)) << c.column;
        EXPECT_EQ(grid.model()->headerData(c.column, Qt::Horizontal).toString(), QString::fromUtf8(c.lower));
    }

    DBGrid single;
    single.setColumns({GridColumn(QString(), QStringLiteral("编码"))});
    single.setDataSet(&ds);
    EXPECT_GT(grid.horizontalHeader()->sizeHint().height(),
              single.horizontalHeader()->sizeHint().height() * 3 / 2)
        << "two-level titles take two rows";

    // Printed: "单价" once over its three columns, then the three lower titles.
    const ReportTemplate t = grid.printTemplate(QStringLiteral("入库单"));
    const ReportBand *header = t.band(ReportBand::Type::ColumnHeader);
    ASSERT_TRUE(header);
    int uppers = 0;
    double upperWidth = 0, lowerWidth = 0;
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
    makeLines(ds, {{"A", "gain", 1, 2}, {"B", "loss", 1, -1}, {"C", "small", 1, "0.4"}, {"D", "empty", 1, QVariant()}});
    DBGrid grid;
    grid.setColumns(lineColumns());
    grid.setDataSet(&ds);
    grid.onDrawColumnCell = [&](int row, int, CellColors &colors) {
        const Money yk = ds.valueAt(row, ds.fieldByName(u"YK")).value<Money>();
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
    QApplication::setActiveWindow(&grid);
    grid.setFocus();

    struct Exit { int column; DataSetState state; QString bm; int rows; };
    QList<Exit> exits;
    int redirect = -1;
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
    EXPECT_EQ(exits[0].rows, 1);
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
    grid.onEditButtonClick = [&] {
        ++clicks;
        seen = ds.fieldByName(u"BM").asString();
    };

    grid.setSelectedIndex(1);
    QTest::keyClick(&grid, Qt::Key_F2); // no button on this column: F2 just edits
    QApplication::processEvents();
    if (QWidget *editor = QApplication::focusWidget(); editor && editor != &grid)
        QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(clicks, 0);

    grid.setSelectedIndex(0);
    QTest::keyClick(&grid, Qt::Key_F2);
    EXPECT_EQ(clicks, 1);
    // Typed text is written before the button's handler runs.
    typeIntoCell(grid, QStringLiteral("Z"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(seen, QStringLiteral("Z"));
    ds.post();

    // A double click steps through the pick list, wrapping at its end.
    ds.setRecNo(2);
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName(u"MC").asString(), QStringLiteral("医生"));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(ds.fieldByName(u"MC").asString(), QStringLiteral("护士"));
    ds.post();

    // Find moves the dataset to the next matching row, wrapping to the top.
    ds.first();
    EXPECT_TRUE(grid.findNext(QStringLiteral("asp")));
    EXPECT_EQ(ds.fieldByName(u"BM").asString(), QStringLiteral("C"));
    EXPECT_TRUE(grid.findNext(QStringLiteral("医生"), 1, true));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(grid.findNext(QStringLiteral("nothing")));
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}
