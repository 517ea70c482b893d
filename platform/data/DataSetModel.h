// A Qt table model over a dataset, for grids: one column per configured field, display text
// through the field's format or get-text handler, edits through the dataset. Over a dataset that
// reads on demand it has the rows read so far, and its view fetches more as it scrolls. When the
// dataset is destroyed first the model lets go of it: it says so (dataSetGone) and stays empty.
#pragma once

#include "DataSet.h"

#include <QAbstractTableModel>

class DataSetModel : public QAbstractTableModel, private DataSetObserver
{
    Q_OBJECT

public:
    struct Column
    {
        QString field;
        QString title; // empty: the field's name
    };

    explicit DataSetModel(DataSet &dataSet, QObject *parent = nullptr);
    ~DataSetModel() override;

    // The dataset shown; only while attached().
    DataSet &dataSet() const { return m_dataSet; }
    // False once the dataset was destroyed: the model has no rows and no fields any more.
    bool attached() const { return !m_detached; }

    // Without configured columns every field of the dataset is a column.
    void setColumns(const QList<Column> &columns);
    void addColumn(const QString &field, const QString &title = QString());
    const QList<Column> &columns() const { return m_columns; }
    // The field shown in a column; null for a name the dataset lacks (or when closed).
    Field *fieldAt(int column) const;

    // A dataset opened again on the same columns (a new search, another charge's lines) is told
    // to the views as rows changed, removed and added, not as a reset, so that a view keeps its
    // layout and titles as they were; rowsReplacing comes first. Off by default.
    void setReopenAsRowChanges(bool on) { m_reopenAsChanges = on; }

    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }

    // The dataset's current row (0-based), -1 when it has none.
    int currentRow() const;
    // Moves the dataset's cursor, posting an edited row first, like a grid.
    void setCurrentRow(int row);

    // Receives errors of setData (a value that does not fit, a refused post); without it they
    // propagate to the caller.
    std::function<void(const AppError &)> onError;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    // Errors of the read go to onError when it is set.
    void fetchMore(const QModelIndex &parent) override;

signals:
    void currentRowChanged(int row);
    // The dataset is being destroyed; the model is empty from now on. A receiver may free the
    // model here.
    void dataSetGone();
    // The rows shown are about to give way to those of the dataset opened again (with
    // setReopenAsRowChanges): a view closes its editors here.
    void rowsReplacing();

private:
    void dataSetAboutToReset() override;
    void dataSetReset() override;
    void rowAboutToBeInserted(int pos) override;
    void rowInserted(int pos) override;
    void rowAboutToBeRemoved(int pos) override;
    void rowRemoved(int pos) override;
    void rowsAboutToBeAppended(int first, int last) override;
    void rowsAppended(int first, int last) override;
    void rowChanged(int pos) override;
    void currentChanged(int pos) override;
    void dataSetDestroyed() override;
    int liveRowCount() const;
    void replaceRows();

    DataSet &m_dataSet;
    QList<Column> m_columns;
    bool m_readOnly = false;
    bool m_resetting = false;
    bool m_detached = false; // the dataset is gone: m_dataSet may not be touched
    int m_signalling = 0;
    bool m_reopenAsChanges = false;
    bool m_replacing = false; // between a reopen's two notifications: the old rows are shown
    int m_rows = 0;           // with m_reopenAsChanges: the rows the views know of
    int m_columnsKnown = -1;  // the columns at the last reset
};
