// Datasets and the controls that show them end in either order: a window with query members,
// a grid, edits, a navigator and a look-up combo needs no teardown of its own. Meant to run
// under AddressSanitizer too (scripts/test-sanitized), where a control that kept a destroyed
// dataset shows as a use after free.
#include "DataSetModel.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Query.h"
#include "ScratchDatabase.h"
#include "ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window as the program writes them: its datasets are members, its controls are children,
// so the datasets are destroyed before the controls.
class ItemWindow : public QDialog
{
public:
    // Each control is bound to its dataset while both queries are still closed, and the queries
    // open last. Opening therefore reaches controls that are already attached, which is the order
    // the tests need to start from.
    explicit ItemWindow(Connection &connection) : items(connection), units(connection)
    {
        items.setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
        units.setSql(QStringLiteral("SELECT * FROM UNIT ORDER BY id"));
        auto *layout = new QVBoxLayout(this);
        grid = new DBGrid(this);
        grid->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 60),
                          GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 120),
                          GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"), 60)});
        grid->setFooterVisible(true);
        grid->setDataSet(&items);
        navigator = new DBNavigator(this);
        navigator->setDataSet(&items);
        name = new DBEdit(this);
        name->setDataField(&items, QStringLiteral("MC"));
        price = new DBEdit(this);
        price->setDataField(&items, QStringLiteral("DJ"));
        state = new DBCheckBox(QStringLiteral("停用"), this);
        state->setDataField(&items, QStringLiteral("STATE"));
        date = new DBDateEdit(this);
        date->setDataField(&items, QStringLiteral("RQ"));
        label = new DBLabel(this);
        label->setDataField(&items, QStringLiteral("BM"));
        unit = new DBLookupComboBox(this);
        unit->setDataField(&items, QStringLiteral("QTY"));
        // The combo listens to two datasets at once: items holds the value it edits, units fills
        // its list. Either can go away without the other.
        unit->setListSource(&units, QStringLiteral("id"), QStringLiteral("MC"),
                            {QStringLiteral("id"), QStringLiteral("MC")});
        for (QWidget *w : std::initializer_list<QWidget *>{grid, navigator, name, price, state, date,
                                                           label, unit})
            layout->addWidget(w);
        items.open();
        units.open();
    }

    // Members are destroyed in reverse order, units and then items, and only after that does the
    // QDialog base delete the child widgets. The pointers below own nothing; the dialog does,
    // through the parent given to each control.
    Query items;
    Query units;
    DBGrid *grid;
    DBNavigator *navigator;
    DBEdit *name;
    DBEdit *price;
    DBCheckBox *state;
    DBDateEdit *date;
    DBLabel *label;
    DBLookupComboBox *unit;
};

class DataSetLifetimeTest : public ::testing::Test
{
protected:
    // The UNIT rows go in before the window is built, because its constructor opens the query that
    // reads them.
    void SetUp() override
    {
        db.scalar(QStringLiteral("INSERT INTO UNIT (MC) VALUES ('盒'), ('支')"));
        window = std::make_unique<ItemWindow>(*db.conn);
        window->show();
        QApplication::processEvents();
    }

    // The user in the middle of things: a row being edited, text typed into an edit, a cell
    // editor open in the grid.
    void leaveWorkUnfinished()
    {
        // Leaves three things pending at once, so that the teardown which follows meets a dataset
        // in edit state, a focused edit and an open cell editor.
        window->items.setRecNo(2);
        window->name->setFocus();
        QTest::keyClicks(window->name, QStringLiteral("X"));
        // ASSERT_EQ leaves through a plain return, so this method has to be void, and a failure
        // ends the helper but not the test that called it.
        ASSERT_EQ(window->items.state(), DataSetState::Edit);
        const QModelIndex cell = window->grid->model()->index(0, 2);
        window->grid->setCurrentIndex(cell);
        window->grid->edit(cell);
        QApplication::processEvents();
    }

    // The window is declared last and so destroyed first, while the connection its queries use and
    // the message service still exist.
    ScratchDatabase db;
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<ItemWindow> window;
};

TEST_F(DataSetLifetimeTest, AWindowEndsWithItsDataSetsGoingBeforeItsControls)
{
    leaveWorkUnfinished();
    // QPointer turns null when the grid is destroyed, which the plain pointer in the window could
    // not show once the window is gone.
    QPointer<DBGrid> grid = window->grid;
    window.reset(); // members first, then the children
    QApplication::processEvents();
    EXPECT_TRUE(grid.isNull());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(DataSetLifetimeTest, AWindowEndsWithItsControlsGoingBeforeItsDataSets)
{
    leaveWorkUnfinished();
    // Direct children only: deleting one also deletes the widgets inside it, so a recursive list
    // would hold pointers to widgets already deleted. The list is a copy, so it can be walked
    // while the window loses its children.
    for (QWidget *child : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    // Events left by the deleted controls run here, while the window's datasets are still open.
    QApplication::processEvents();
    window.reset();
    QApplication::processEvents();
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(DataSetLifetimeTest, ControlsOfADestroyedDataSetShowNothingAndTakeAnotherOne)
{
    // Only some bindings move to this query. The combo keeps its data field on items and changes
    // just its list, and price, state, date and label stay on items too.
    auto other = std::make_unique<Query>(*db.conn);
    other->setSql(QStringLiteral("SELECT * FROM ITEM WHERE BM = 'A1'"));
    other->open();
    ItemWindow &w = *window;
    w.grid->setDataSet(other.get());
    w.navigator->setDataSet(other.get());
    w.name->setDataField(other.get(), QStringLiteral("MC"));
    w.unit->setListSource(other.get(), QStringLiteral("BM"), QStringLiteral("MC"));
    ASSERT_EQ(w.grid->model()->rowCount(), 1);
    ASSERT_EQ(w.name->text(), QStringLiteral("阿莫西林"));

    other.reset();
    QApplication::processEvents(); // paints with nothing to show
    EXPECT_EQ(w.grid->dataSet(), nullptr);
    EXPECT_EQ(w.grid->model(), nullptr);
    EXPECT_EQ(w.navigator->dataSet(), nullptr);
    // Insert and Refresh are in the list because they do not depend on a neighbouring row; with no
    // dataset they must be off like the moves.
    for (NavButton b : {NavButton::First, NavButton::Next, NavButton::Insert, NavButton::Refresh})
        EXPECT_FALSE(w.navigator->isButtonEnabled(b));
    EXPECT_EQ(w.name->link().dataSet(), nullptr);
    EXPECT_EQ(w.name->text(), QString());
    EXPECT_EQ(w.unit->listSource(), nullptr);
    EXPECT_EQ(w.unit->count(), 0);

    // Bound again, they work as before.
    w.grid->setDataSet(&w.items);
    // The window's own query stayed open while the other one was destroyed, so binding to it is
    // enough to see its three rows again.
    w.name->setDataField(&w.items, QStringLiteral("MC"));
    w.items.setRecNo(2);
    EXPECT_EQ(w.grid->model()->rowCount(), 3);
    EXPECT_EQ(w.name->text(), QStringLiteral("Aspirin"));
}

TEST_F(DataSetLifetimeTest, OneDataSetBoundAndListedByTheSameComboGoesOnce)
{
    // One dataset fills both roles of the combo, so its end reaches the same control twice over;
    // the combo must let go of both links.
    auto both = std::make_unique<Query>(*db.conn);
    both->setSql(QStringLiteral("SELECT * FROM ITEM ORDER BY BM"));
    both->open();
    auto combo = std::make_unique<DBLookupComboBox>();
    combo->setDataField(both.get(), QStringLiteral("BM"));
    combo->setListSource(both.get(), QStringLiteral("BM"), QStringLiteral("MC"));
    combo->show();
    ASSERT_EQ(combo->count(), 3);
    both.reset();
    EXPECT_EQ(combo->listSource(), nullptr);
    EXPECT_EQ(combo->count(), 0);
    // Destroyed by hand after the dataset, so a link that was left behind would be followed here.
    combo.reset();
}

TEST(DataSetModelLifetime, AModelOutlivingItsDataSetEmptiesItsViewsOnce)
{
    ScratchDatabase db;
    auto items = std::make_unique<Query>(*db.conn);
    items->setSql(QStringLiteral("SELECT BM, MC FROM ITEM"));
    items->open();
    // The model is given the dataset by reference and does not own it. The view is declared after
    // the model and so goes before it.
    DataSetModel model(*items);
    QTableView view;
    view.setModel(&model);
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 3);
    // The spies start after the view is set up, so they count only what the dataset's destruction
    // sends.
    QSignalSpy gone(&model, &DataSetModel::dataSetGone);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    items.reset();
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(model.attached());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(model.fieldAt(0), nullptr);
    // Without a dataset a write is refused by its return value instead of reaching for a record.
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("X")));
    model.setCurrentRow(1); // nothing to move
    QApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 0);
}

} // namespace
