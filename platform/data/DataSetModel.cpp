// The table model over a dataset: rows follow the dataset's visible rows and its changes.
#include "DataSetModel.h"

#include <QPointer>
#include <algorithm>

// Presents a dataset's fetched visible rows to Qt views by turning the dataset's observer calls
// into model change signals. Cell reads go to the dataset by row position, while an edit first
// moves its cursor to the row and then sets the field. A dataset reset becomes a model reset, or,
// with m_reopenAsChanges set, row insertions, removals and a data change, with rowCount()
// answering from the remembered m_rows. No fetch starts while m_signalling is above zero, and once
// m_detached is set the dataset is not used again.
DataSetModel::DataSetModel(DataSet &dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    m_dataSet.addObserver(this);
    m_rows = liveRowCount();
    m_columnsKnown = columnCount();
}

DataSetModel::~DataSetModel()
{
    // A destroyed dataset has already forgotten this observer, and the reference to it is then
    // dangling.
    if (!m_detached)
        m_dataSet.removeObserver(this);
}

void DataSetModel::setColumns(const QList<Column> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_rows = liveRowCount();
    m_columnsKnown = columnCount();
    endResetModel();
}

void DataSetModel::addColumn(const QString &field, const QString &title)
{
    const int at = int(m_columns.size());
    // Without explicit columns the model shows every field, so the first one added replaces them
    // all: 5 columns may become 1. That is no insertion, hence the reset.
    const bool implicit = m_columns.isEmpty();
    if (implicit)
        beginResetModel();
    else
        beginInsertColumns(QModelIndex(), at, at);
    m_columns.append({field, title});
    m_rows = liveRowCount();
    m_columnsKnown = columnCount();
    if (implicit)
        endResetModel();
    else
        endInsertColumns();
}

Field *DataSetModel::fieldAt(int column) const
{
    if (m_detached)
        return nullptr;
    if (m_columns.isEmpty()) {
        const auto &fields = m_dataSet.fields();
        return column >= 0 && column < fields.size() ? fields[column] : nullptr;
    }
    if (column < 0 || column >= m_columns.size())
        return nullptr;
    // Resolved by name at each call, so a column may name a field that the dataset does not have
    // yet; its cells stay empty until it does.
    return m_dataSet.findField(m_columns[column].field);
}

int DataSetModel::currentRow() const
{
    if (m_detached)
        return -1;
    // recNo() counts from 1 and model rows from 0: record 3 is row 2. An empty or closed dataset
    // gives -1.
    return m_dataSet.isActive() && m_dataSet.fetchedRecordCount() > 0 ? m_dataSet.recNo() - 1 : -1;
}

void DataSetModel::setCurrentRow(int row)
{
    // Asking for the current row must do nothing, because a cursor move posts or cancels the row
    // in editing.
    if (m_detached || row < 0 || row == currentRow() || !m_dataSet.isActive())
        return;
    m_dataSet.setRecNo(row + 1);
}

int DataSetModel::liveRowCount() const
{
    if (m_detached || !m_dataSet.isActive())
        return 0;
    // recordCount() would read the whole result first and defeat reading on demand.
    return m_dataSet.fetchedRecordCount();
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_detached)
        return 0;
    // Views must see the count last announced to them, even when the dataset already holds other
    // rows; replaceRows() moves m_rows along with its signals.
    if (m_reopenAsChanges)
        return m_rows;
    return m_resetting ? 0 : liveRowCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_detached)
        return 0;
    return m_columns.isEmpty() ? int(m_dataSet.fields().size()) : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // The last test matters when rowCount() answers from m_rows: with 10 rows remembered and the
    // dataset closed, rows 0 to 9 exist but have no values.
    if (!index.isValid() || index.row() >= rowCount() || m_replacing || index.row() >= liveRowCount())
        return QVariant();
    const Field *field = fieldAt(index.column());
    if (!field)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return m_dataSet.displayTextAt(index.row(), *field);
    case Qt::EditRole:
        return m_dataSet.editTextAt(index.row(), *field);
    case Qt::TextAlignmentRole:
        switch (field->dataType()) {
        case FieldType::Integer:
        case FieldType::Money:
        case FieldType::Float:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
        }
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!m_columns.isEmpty()) {
        if (section < 0 || section >= m_columns.size())
            return QVariant();
        const Column &c = m_columns[section];
        return c.title.isEmpty() ? c.field : c.title;
    }
    const Field *field = fieldAt(section);
    return field ? QVariant(field->name()) : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field *field = fieldAt(index.column());
    if (field && !m_readOnly && !m_detached && !m_dataSet.readOnly() && !field->readOnly()
        && field->kind() == FieldKind::Data)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    Field *field = fieldAt(index.column());
    try {
        // The cursor moves first because the field writes to the dataset's current row. If this
        // row is already in Edit or Insert state, the edit goes on and edit() is not called again.
        setCurrentRow(index.row());
        if (m_dataSet.state() == DataSetState::Browse)
            m_dataSet.edit();
        field->setValue(value);
    } catch (const AbortError &) {
        // Must come before the AppError handler, its base class, or a silent stop would be
        // reported as an error.
        return false;
    } catch (const AppError &error) {
        if (!onError)
            throw;
        onError(error);
        return false;
    }
    return true;
}

bool DataSetModel::canFetchMore(const QModelIndex &parent) const
{
    // Not from within the model's own change signals: the change is not over for every listener.
    return !parent.isValid() && !m_detached && !m_resetting && !m_replacing && m_signalling == 0
           && m_dataSet.isActive()
           && m_dataSet.canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    try {
        m_dataSet.fetchMore();
    } catch (const AppError &error) {
        if (!onError)
            throw;
        onError(error);
    }
}

// ---------------------------------------------------------------------------------------------
// Dataset notifications

void DataSetModel::dataSetAboutToReset()
{
    if (m_reopenAsChanges) {
        // What follows is decided once the dataset has its new rows; until then the views
        // see the rows they know, without values.
        m_replacing = true;
        return;
    }
    beginResetModel();
    m_resetting = true;
}

void DataSetModel::dataSetReset()
{
    if (m_reopenAsChanges) {
        replaceRows();
        return;
    }
    // Cleared before the reset ends, so that views reading the model again from that signal find
    // the live rows rather than none.
    m_resetting = false;
    ++m_signalling;
    endResetModel();
    --m_signalling;
}

// Ends a reopen as row changes at the tail. From 10 rows to 7, rows 7 to 9 are removed and 0 to 6
// reported changed; from 7 to 10, rows 7 to 9 are inserted and 0 to 6 reported changed.
void DataSetModel::replaceRows()
{
    const bool replacing = m_replacing;
    m_replacing = false;
    const int rows = liveRowCount();
    const int columns = columnCount();
    ++m_signalling;
    // Row changes cannot express a different set of columns, and without a matching start there is
    // nothing to compare with, so these cases take a full reset.
    if (!replacing || !m_dataSet.isActive() || columns == 0 || columns != m_columnsKnown) {
        beginResetModel();
        m_rows = rows;
        m_columnsKnown = columns;
        endResetModel();
        --m_signalling;
        return;
    }
    emit rowsReplacing();
    const int kept = std::min(rows, m_rows);
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        // Set between the begin and end calls, since rowCount() returns it here: the old count
        // must hold until the removal is announced, the new one when it ends.
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    if (kept > 0)
        emit dataChanged(index(0, 0), index(kept - 1, columns - 1));
    --m_signalling;
}

void DataSetModel::rowAboutToBeInserted(int pos)
{
    beginInsertRows(QModelIndex(), pos, pos);
}

void DataSetModel::rowInserted(int pos)
{
    ++m_signalling;
    m_rows = liveRowCount();
    endInsertRows();
    --m_signalling;
}

void DataSetModel::rowAboutToBeRemoved(int pos)
{
    beginRemoveRows(QModelIndex(), pos, pos);
}

void DataSetModel::rowRemoved(int pos)
{
    ++m_signalling;
    m_rows = liveRowCount();
    endRemoveRows();
    --m_signalling;
}

void DataSetModel::rowsAboutToBeAppended(int first, int last)
{
    // Held in both halves of an append, so that a view answering either signal cannot ask for
    // another block in the middle of this one.
    ++m_signalling;
    beginInsertRows(QModelIndex(), first, last);
    --m_signalling;
}

void DataSetModel::rowsAppended(int first, int last)
{
    ++m_signalling;
    m_rows = liveRowCount();
    endInsertRows();
    --m_signalling;
}

void DataSetModel::rowChanged(int pos)
{
    const int columns = columnCount();
    // With no columns the last index would be invalid.
    if (columns > 0)
        emit dataChanged(index(pos, 0), index(pos, columns - 1));
}

void DataSetModel::currentChanged(int pos)
{
    emit currentRowChanged(pos);
}

void DataSetModel::dataSetDestroyed()
{
    // Set before any signal, so that listeners calling back get no rows, columns or fields instead
    // of reaching the dataset.
    m_detached = true;
    QPointer<DataSetModel> self(this);
    emit dataSetGone();
    // A listener may delete this model; after that no member may be touched.
    if (!self)
        return; // freed by its owner
    beginResetModel();
    m_resetting = false;
    // The dataset may go between the two halves of a reset, so both marks are cleared here.
    m_replacing = false;
    m_rows = 0;
    endResetModel();
}
