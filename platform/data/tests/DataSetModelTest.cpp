// The item model over a dataset: rows follow the dataset, texts through formats, grid edits.
#include "DataSetModel.h"
#include "MemDataSet.h"
#include "Query.h"
#include "ScratchDatabase.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// An in-memory dataset for the first two tests: three stored fields and CL_FY, which is worked out
// from two of them. A model given no columns of its own shows the fields in this order, so BM is
// column 0, DJ 1, ZL 2 and CL_FY 3. The later tests read their rows through a Query on a
// ScratchDatabase instead.
struct Lines
{
    Lines()
    {
        ds.addFieldDef(QStringLiteral("BM"), FieldType::Text, 20);
        ds.addFieldDef(QStringLiteral("DJ"), FieldType::Money);
        ds.addFieldDef(QStringLiteral("ZL"), FieldType::Money);
        ds.addCalculatedField(QStringLiteral("CL_FY"), FieldType::Money);
        // The product is rounded once, after multiplying: 0.125 * 1 is a tie and goes down to 0.12
        // because 2 is even, while 0.375 * 1 goes up to 0.38.
        ds.onCalcFields = [](DataSet &d) {
            d.fieldByName(u"CL_FY").setMoney(
                (d.fieldByName(u"DJ").asMoney() * d.fieldByName(u"ZL").asMoney()).roundedToCents());
        };
    }
    void add(const char *bm, const char *dj, const char *zl)
    {
        ds.append();
        ds.fieldByName(u"BM").setString(QString::fromUtf8(bm));
        ds.fieldByName(u"DJ").setString(QString::fromLatin1(dj));
        ds.fieldByName(u"ZL").setString(QString::fromLatin1(zl));
        ds.post();
    }
    MemDataSet ds;
};

} // namespace

TEST(DataSetModelTest, RowsFollowTheDataSet)
{
    Lines lines;
    // The model is attached while the dataset is still closed, so it must learn of the rows from
    // the dataset's later changes, not from a read at construction.
    DataSetModel model(lines.ds);
    // The tester checks the model's signals against its contents and aborts on the first mismatch;
    // it is made before the rows arrive so that the changes below are all watched.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.addColumn(QStringLiteral("BM"), QStringLiteral("编码"));
    model.addColumn(QStringLiteral("CL_FY"), QStringLiteral("金额"));
    EXPECT_EQ(model.rowCount(), 0);
    lines.ds.createDataSet();
    lines.add("A1", "1000", "1.5");
    lines.add("B2", "0.125", "1");
    lines.add("C3", "0.375", "1");
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("金额"));

    // The format is set after the rows were posted, and rows already there must show it: 1000 *
    // 1.5 gives 1,500.00.
    lines.ds.fieldByName(u"CL_FY").setDisplayFormat(QStringLiteral("#,##0.00"));
    EXPECT_EQ(model.index(0, 1).data().toString(), "1,500.00");
    EXPECT_EQ(model.index(1, 1).data().toString(), "0.12"); // half-even to the cent
    EXPECT_EQ(model.index(2, 1).data().toString(), "0.38");
    lines.ds.fieldByName(u"BM").onGetText = [](const Field &f) { return f.asString().toLower(); };
    EXPECT_EQ(model.index(2, 0).data().toString(), "c3");
    // A calculated field takes no typed value, so its cells are not editable although the stored
    // field beside it is.
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    QSignalSpy current(&model, &DataSetModel::currentRowChanged);
    lines.ds.first();
    EXPECT_EQ(model.currentRow(), 0);
    // The new row counts in the model before it is posted, and cancel takes it out again: 3, 4, 3.
    lines.ds.insert();
    EXPECT_EQ(model.rowCount(), 4);
    lines.ds.cancel();
    EXPECT_EQ(model.rowCount(), 3);
    // Deleting the last of three rows leaves no row 2 to stand on, so the current row falls back
    // to 1.
    lines.ds.last();
    lines.ds.remove();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.currentRow(), 1);
    EXPECT_GE(current.count(), 3);

    // The filter compares the stored "A1", whereas the cell shows "b2" because onGetText changes
    // only the displayed text.
    lines.ds.setFilter([](const DataSet &d) { return d.fieldByName(u"BM").asString() != u"A1"; });
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "b2");
    lines.ds.setFilter(nullptr);
    lines.ds.close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DataSetModelTest, GridEditsGoThroughTheDataSet)
{
    Lines lines;
    lines.ds.createDataSet();
    lines.add("A1", "2", "1");
    lines.add("B2", "3", "1");
    // This time the dataset is open and filled before the model exists, so the model has to take
    // up the rows it finds.
    DataSetModel model(lines.ds);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    lines.ds.first();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Columns: every field, in order.
    ASSERT_EQ(model.columnCount(), 4);
    // Row 1 is not the current one: setData first moves the dataset there, then edits it. recNo
    // counts from 1, hence 2 for model row 1.
    ASSERT_TRUE(model.setData(model.index(1, 2), QStringLiteral("4")));
    EXPECT_EQ(lines.ds.recNo(), 2);
    EXPECT_EQ(lines.ds.state(), DataSetState::Edit);
    // CL_FY follows while the edit is still unposted: 3 * 4 gives 12.
    EXPECT_EQ(model.index(1, 3).data().toString(), "12");
    EXPECT_GE(changed.count(), 1);

    // Moving to another row posts the edit, as a grid does.
    int posts = 0;
    // Hooked up only now, so the posts made by add() are not counted.
    lines.ds.afterPost = [&](DataSet &) { ++posts; };
    model.setCurrentRow(0);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(lines.ds.state(), DataSetState::Browse);

    QStringList errors;
    model.onError = [&](const AppError &e) { errors << e.text(); };
    // A refused value comes back as false and goes to onError; no exception leaves setData. The
    // error names the field, as column 1 is DJ.
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("abc")));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("DJ")));
    // Once any edit is dropped, DJ still holds the 2 it was added with.
    lines.ds.cancel();
    EXPECT_EQ(lines.ds.fieldByName(u"DJ").asMoney(), Money::fromYuan(2));
}

TEST(DataSetModelTest, RowsReadOnDemandArriveAsTheViewAsksAndWhenTheDataSetReadsOn)
{
    ScratchDatabase db;
    QSqlQuery(db.conn->database())
        .exec(QStringLiteral("INSERT INTO ITEM (BM, DJ) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                             " SELECT i + 1 FROM n WHERE i < 100) SELECT 'N' || i, i FROM n"));
    Query q(*db.conn);
    q.setFetchOnDemand(true, 10);
    // Rowid order puts the rows already in ITEM ahead of the hundred new ones. There are three of
    // them, so N1 is model row 3 and N17 is row 19.
    q.setSql(QStringLiteral("SELECT BM, DJ FROM ITEM ORDER BY rowid"));
    DataSetModel model(q);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    q.open();
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));

    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 20);
    // One block is one insert signal; its arguments are parent, first and last, so rows 10 to 19
    // are the second ten.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 10);
    EXPECT_EQ(inserted[0][2].toInt(), 19);
    EXPECT_EQ(model.index(19, 0).data().toString(), "N17");

    // A count asked of the dataset (a footer, a window) brings the rest into the model.
    EXPECT_EQ(q.recordCount(), 103);
    EXPECT_EQ(model.rowCount(), 103);
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.index(102, 0).data().toString(), "N100");
    EXPECT_EQ(model.index(102, 1).data().toString(), "100");
}

TEST(DataSetModelTest, AQueryReopenedWithOtherValuesIsOneReset)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, QTY FROM ITEM WHERE QTY >= ? ORDER BY BM"));
    DataSetModel model(q);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int opened = 0;
    q.afterOpen = [&](DataSet &) { ++opened; };
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy current(&model, &DataSetModel::currentRowChanged);

    struct Case
    {
        int least;
        QStringList codes;
    };
    // The last case matches no row: the reopen must still give one reset, and the current row is
    // then told as -1.
    for (const Case &c : {Case{0, {"A1", "C3"}}, Case{5, {"C3"}}, Case{9, {}}}) {
        resets.clear();
        current.clear();
        q.reopen({c.least});
        EXPECT_EQ(resets.count(), 1) << c.least;
        // Asserted, because the next line reads the first recorded signal and would run past an
        // empty list.
        ASSERT_EQ(current.count(), 1) << c.least;
        EXPECT_EQ(current[0][0].toInt(), c.codes.isEmpty() ? -1 : 0);
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.index(r, 0).data().toString();
        EXPECT_EQ(shown, c.codes) << c.least;
    }
    EXPECT_EQ(opened, 3);

    // A value that does not fit leaves the dataset closed and the model empty, told once.
    resets.clear();
    // Two values for the statement's single placeholder. The dataset was open, though without
    // rows, so its closing is still a reset.
    EXPECT_THROW(q.reopen({1, 2}), DataError);
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(resets.count(), 1);
}

TEST(DataSetModelTest, AReopenToldAsRowChangesKeepsTheViewsRowsInStep)
{
    ScratchDatabase db;
    Query q(*db.conn);
    q.setSql(QStringLiteral("SELECT BM, QTY FROM ITEM WHERE QTY >= ? ORDER BY BM"));
    DataSetModel model(q);
    // With this on, a reopen of an open dataset is told as rows removed, inserted and changed
    // instead of a reset, so that a view is not rebuilt.
    model.setReopenAsRowChanges(true);
    model.addColumn(QStringLiteral("BM"));
    model.addColumn(QStringLiteral("QTY"));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy replacing(&model, &DataSetModel::rowsReplacing);

    struct Case
    {
        int least;
        QStringList codes;
        int removed, inserted, changed; // rows
    };
    q.reopen({0}); // from closed: the rows come in
    // Each case starts from the rows the previous one left, so the order matters. From A1 and C3,
    // 5 removes A1 and reports C3 as changed; 9 removes C3; 0 inserts both; 3 keeps both and
    // reports two changed rows.
    for (const Case &c : {Case{5, {"C3"}, 1, 0, 1}, Case{9, {}, 1, 0, 0}, Case{0, {"A1", "C3"}, 0, 2, 0},
                          Case{3, {"A1", "C3"}, 0, 0, 2}}) {
        for (QSignalSpy *spy : {&resets, &removed, &inserted, &changed, &replacing})
            spy->clear();
        q.reopen({c.least});
        EXPECT_EQ(resets.count(), 0) << c.least;
        EXPECT_EQ(replacing.count(), 1) << c.least;
        // Measures only the first signal, as last - first + 1: rows 0 to 1 give 2, and no signal
        // gives 0. A change split over several signals would therefore come out too small.
        auto rows = [](const QSignalSpy &spy) {
            return spy.isEmpty() ? 0 : spy[0][2].toInt() - spy[0][1].toInt() + 1;
        };
        EXPECT_EQ(rows(removed), c.removed) << c.least;
        EXPECT_EQ(rows(inserted), c.inserted) << c.least;
        // The second argument of dataChanged is the bottom right cell, so its row + 1 is the
        // number of changed rows provided the range starts at row 0.
        EXPECT_EQ(changed.isEmpty() ? 0 : changed[0][1].toModelIndex().row() + 1, c.changed) << c.least;
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.index(r, 0).data().toString();
        EXPECT_EQ(shown, c.codes) << c.least;
    }

    // Closing is a reset to no rows; a column added meanwhile shows at the next reopen.
    resets.clear();
    q.close();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    q.reopen({0});
    EXPECT_EQ(model.rowCount(), 2);
    model.addColumn(QStringLiteral("BM"), QStringLiteral("again"));
    // Cleared after the column is added, so that only the reopen is held to giving no reset.
    resets.clear();
    q.reopen({5});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.index(0, 2).data().toString(), "C3");
}
