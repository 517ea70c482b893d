// Datasets: rows of named fields with a cursor, editing states, events and cached updates; the
// common base of the query and in-memory datasets that every window works with.
#pragma once

#include "AppError.h"
#include "Money.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_METATYPE(Money)

// A misuse of a dataset or a value that does not fit its field ("Field 'X' not found").
class DataError : public AppError
{
public:
    using AppError::AppError;
};

// A silent stop of the current action (a post error handler chose to abort): nothing is shown.
class AbortError : public AppError
{
public:
    AbortError() : AppError(QString()) {}
};

enum class FieldType { Text, Integer, Money, Float, DateTime, Blob, Boolean };
enum class FieldKind { Data, Calculated, Lookup };
// CalcFields is the state while onCalcFields runs: only calculated and lookup fields may be set.
enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };
// What a post error handler wants: raise the error, stop silently, or try the post again.
enum class PostErrorAction { Fail, Abort, Retry };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(QStringView name);

class DataSet;

// One column of a dataset; its value is that of the dataset's current row.
class Field
{
public:
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    const QString &name() const { return m_name; }
    FieldType dataType() const { return m_type; }
    FieldKind kind() const { return m_kind; }
    DataSet &dataSet() const { return *m_dataSet; }

    // Width of a text field in characters; a longer text set into it is cut (0: no limit).
    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // "#,##0.00", "##0.00" for numbers; "YYYY.MM.DD", "YYYY-MM-DD HH:NN:SS" for dates.
    const QString &displayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString &format) { m_displayFormat = format; }
    // The name the window gives the field ("收费编码"), used by the messages that name it;
    // empty when the window gave none. Kept by the dataset, so it survives a reopen.
    QString caption() const;
    void setCaption(const QString &caption);
    // The caption, or the field's name when there is none.
    QString displayLabel() const;

    // Text shown for the field (in grids and when editing begins); replaces the format.
    std::function<QString(const Field &)> onGetText;

    bool isNull() const { return !value().isValid(); }
    // The value in the field's own type (QString, qlonglong, Money, double, QDateTime,
    // QByteArray, bool); an invalid QVariant for null.
    QVariant value() const;
    // In Edit state the value before the edit began; otherwise the value itself (null in Insert).
    QVariant oldValue() const;
    // The value as the database holds it: a cached row's value before its first change, the
    // value before the edit began; null for a row not yet written.
    QVariant storedValue() const;
    QString asString() const;
    qint64 asInteger() const;
    Money asMoney() const;
    double asDouble() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;
    bool asBoolean() const;
    // Through onGetText when set, else the display format, else the plain text.
    QString displayText() const;
    // The text an editor starts with: onGetText when set, else the plain text.
    QString editText() const;

    // Setting needs the dataset in Edit or Insert state (calculated fields also in CalcFields).
    // A value is converted to the field's type; an empty text makes a non-text field null.
    void setValue(const QVariant &value);
    void setString(const QString &text) { setValue(text); }
    void setInteger(qint64 value) { setValue(QVariant::fromValue(value)); }
    void setMoney(Money value) { setValue(QVariant::fromValue(value)); }
    void setDouble(double value) { setValue(value); }
    void setDateTime(const QDateTime &value) { setValue(value); }
    void setBytes(const QByteArray &value) { setValue(value); }
    void setBoolean(bool value) { setValue(value); }
    void setNull() { setValue(QVariant()); }

private:
    friend class DataSet;
    Field(DataSet *dataSet, QString name, FieldType type, FieldKind kind, int size);

    struct LookupDef
    {
        QString keyField;
        DataSet *lookup = nullptr;
        QString lookupKeyField;
        QString resultField;
    };

    DataSet *m_dataSet;
    QString m_name;
    FieldType m_type;
    FieldKind m_kind;
    int m_size;
    bool m_readOnly = false;
    QString m_displayFormat;
    int m_slot = -1; // index into the row's data values or its calculated values
    LookupDef m_lookup;
};

// Converts a value to the canonical form of a field type; throws DataError when it does not fit.
QVariant convertToFieldType(FieldType type, const QVariant &value, const QString &fieldName);
// A date-time as stored and bound: 'YYYY-MM-DD HH:MM:SS'.
QString dateTimeToSqlText(const QDateTime &value);
// Applies a date display format such as "YYYY.MM.DD" or "YYYY-MM-DD HH:NN:SS".
QString formatDateTime(const QDateTime &value, QStringView format);

// Told of every change of a dataset's rows and cursor; the item model and grids listen here.
// The dataset also tells its observers when it is destroyed, so a window needs no teardown
// order between its datasets and the controls that show them.
class DataSetObserver
{
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetAboutToReset() {}
    virtual void dataSetReset() {}
    virtual void rowAboutToBeInserted(int pos) {}
    virtual void rowInserted(int pos) {}
    virtual void rowAboutToBeRemoved(int pos) {}
    virtual void rowRemoved(int pos) {}
    // Rows read on demand, placed after the visible rows read before.
    virtual void rowsAboutToBeAppended(int first, int last) {}
    virtual void rowsAppended(int first, int last) {}
    virtual void rowChanged(int pos) {}
    virtual void currentChanged(int pos) {}
    virtual void stateChanged(DataSetState state) {}
    // The dataset is being destroyed and has already forgotten this observer: forget the
    // dataset and use it no more. Told even while the dataset's controls are disabled.
    virtual void dataSetDestroyed() {}
};

class DataSet
{
public:
    using Event = std::function<void(DataSet &)>;

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    // --- opening ---
    void open();
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }

    // --- fields ---
    const QList<Field *> &fields() const { return m_fieldList; }
    Field *findField(QStringView name) const;
    Field &fieldByName(QStringView name) const;
    // Declares the type of a data field for the next open (and converts it now when open).
    void setFieldType(const QString &name, FieldType type);
    // Captions of fields by name (case-insensitive), for the messages that name a field; they
    // may be given before the dataset opens and stay across opens.
    void setFieldCaption(const QString &name, const QString &caption);
    void setFieldCaptions(const QList<std::pair<QString, QString>> &captions);
    // The caption given for the field, empty when none.
    QString fieldCaption(QStringView name) const;
    Field &addCalculatedField(const QString &name, FieldType type, int size = 0);
    // A field showing resultField of the row of lookup whose lookupKeyField equals keyField.
    Field &addLookupField(const QString &name, const QString &keyField, DataSet *lookup,
                          const QString &lookupKeyField, const QString &resultField);

    // --- rows read on demand ---
    // For a large result that a window shows (look-ups, lists): open reads a first block of
    // rows, and the rest is read as it is needed: as a view scrolls on (fetchMore), by a move
    // past the rows read, the last row, a record count, a locate or lookup, an append, and
    // before a write on the dataset's connection. What the dataset gives is the same as when
    // every row is read at open. Takes effect at the next open; turned off on an open dataset,
    // it reads the rest.
    static constexpr int DefaultFetchBlock = 64;
    void setFetchOnDemand(bool onDemand, int blockRows = DefaultFetchBlock);
    bool fetchOnDemand() const { return m_fetchOnDemand; }
    int fetchBlock() const { return m_fetchBlock; }
    // Rows of the result are still unread.
    bool canFetchMore() const { return m_moreRows; }
    // Reads the next block of rows.
    void fetchMore();
    // Reads every row left and ends the read (the statement lets go of the database).
    void fetchAll();
    // Ends a read left open without reading on (its window closes): the statement lets go of
    // the database, holding no checkpoint back. Rows still unread are read when needed by
    // running the statement again past the rows read: the same rows when the database has not
    // changed since, else the rows after the last one read as the database is then. With
    // changes cached or a row in editing, the rest is read now instead.
    void releaseRead();
    // The visible rows read so far, reading nothing (recordCount() reads the rest first).
    int fetchedRecordCount() const { return int(m_view.size()); }

    // --- cursor (positions count visible rows; recNo is 1-based, 0 when empty) ---
    void first();
    void last();
    void next() { moveBy(1); }
    void prior() { moveBy(-1); }
    int moveBy(int distance);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recNo() const { return m_pos + 1; }
    void setRecNo(int recNo);
    int recordCount() const;
    bool isEmpty() const { return !ensureRows(1); }
    // Moves to the first row whose field equals value exactly; false (cursor kept) otherwise.
    bool locate(QStringView field, const QVariant &value);
    // resultField of the first row whose keyField equals keyValue, without moving the cursor.
    QVariant lookupValue(QStringView keyField, const QVariant &keyValue,
                         QStringView resultField) const;
    // Hides the rows the predicate refuses (it reads the row through the fields); null: none.
    void setFilter(std::function<bool(const DataSet &)> filter);
    bool isFiltered() const { return bool(m_filter); }

    // Values of another visible row without moving the cursor (for grids and reports).
    QVariant valueAt(int pos, const Field &field) const;
    QString displayTextAt(int pos, const Field &field) const;
    QString editTextAt(int pos, const Field &field) const;

    // --- editing ---
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void remove();
    // Posts a changed row and cancels an untouched one, as every move of the cursor does.
    void checkBrowseMode();
    // A field was set since the edit or insert began (fields set by onNewRecord do not count).
    bool isModified() const { return m_modified; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    UpdateStatus updateStatus() const;

    // --- cached updates ---
    bool cachedUpdates() const { return m_cached; }
    void setCachedUpdates(bool cached);
    bool hasPendingUpdates() const;
    // Writes every cached change in the order the changes happened; see Query.
    virtual void applyUpdates();
    // Drops every cached change, bringing back the rows as they were loaded.
    void cancelUpdates();

    // --- screen updates ---
    // While disabled, observers hear nothing; enabling resets them once. Observers are told
    // of the dataset's destruction (the last added first) and need not remove themselves.
    void disableControls() { ++m_disabled; }
    void enableControls();
    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // --- events ---
    Event beforeInsert, onNewRecord, afterInsert, beforeEdit, afterEdit, beforePost, afterPost,
        afterCancel, beforeDelete, afterDelete, afterOpen, beforeClose, afterClose, afterScroll,
        onCalcFields, onStateChange;
    std::function<void(DataSet &, const AppError &, PostErrorAction &)> onPostError;

protected:
    // What only a changed or inserted row needs; most rows of a large result never have it.
    struct RowChanges
    {
        std::vector<QVariant> original; // cached changes: the values before the first change
        std::vector<bool> assigned;     // inserted rows: the data fields set since the insert
        std::uint64_t changeSeq = 0;
    };
    // A row's changes, held apart from it and made when first needed; copied with the row.
    class RowChangesPtr
    {
    public:
        RowChangesPtr() = default;
        RowChangesPtr(const RowChangesPtr &other)
            : m_p(other.m_p ? std::make_unique<RowChanges>(*other.m_p) : nullptr) {}
        RowChangesPtr &operator=(const RowChangesPtr &other)
        {
            if (this != &other)
                m_p = other.m_p ? std::make_unique<RowChanges>(*other.m_p) : nullptr;
            return *this;
        }
        RowChangesPtr(RowChangesPtr &&) noexcept = default;
        RowChangesPtr &operator=(RowChangesPtr &&) noexcept = default;

        const RowChanges *get() const { return m_p.get(); }
        RowChanges &make()
        {
            if (!m_p)
                m_p = std::make_unique<RowChanges>();
            return *m_p;
        }
        void reset() { m_p.reset(); }

    private:
        std::unique_ptr<RowChanges> m_p;
    };
    struct Row
    {
        std::vector<QVariant> values; // data fields
        std::vector<QVariant> calc;   // calculated and lookup fields
        RowChangesPtr changes;
        std::int64_t rowid = 0;
        std::uint64_t order = 0; // place among the rows as loaded or last written
        std::uint64_t calcEpoch = 0;
        UpdateStatus status = UpdateStatus::Unmodified;
        bool hasRowid = false;
        bool calcValid = false;

        // The values before the first cached change; empty when none.
        const std::vector<QVariant> &original() const;
        bool assigned(int slot) const;
        std::uint64_t changeSeq() const { return changes.get() ? changes.get()->changeSeq : 0; }
    };
    struct ColumnSpec
    {
        QString name;
        FieldType type;
        int size = 0;
    };

    // Subclasses fill the data fields and rows: setDataColumns() then m_rows. A subclass that
    // reads on demand leaves rows unread with setMoreRows(true), and doFetch() appends up to
    // count more rows to m_rows, returning whether rows are left.
    virtual void doOpen() = 0;
    virtual void doClose() {}
    virtual bool doFetch(int count) { return false; }
    virtual void doReleaseRead() {}
    void setMoreRows(bool more) { m_moreRows = more; }
    // Immediate mode: writes one posted or deleted row. before holds the values before an edit.
    virtual void writeInsert(Row &row) {}
    virtual void writeUpdate(Row &row, const std::vector<QVariant> &before) {}
    virtual void writeDelete(Row &row) {}

    // Removes every row and cached change, staying open (no events but the model's reset).
    void clearRows();
    // Creates or reuses the data fields for these columns, in this order.
    void setDataColumns(const std::vector<ColumnSpec> &columns);
    // For doOpen() over rows the program worked out: the data fields for these columns and a row
    // for each list of values, already in their fields' types (a list of another length throws).
    void setComputedRows(const std::vector<ColumnSpec> &columns, std::vector<std::vector<QVariant>> rows);
    std::optional<FieldType> typeOverride(const QString &name) const;
    std::unique_ptr<Row> newRow() const;
    int dataFieldCount() const { return int(m_dataFields.size()); }
    static int dataFieldIndex(const Field &field) { return field.m_slot; }
    Field *dataField(int slot) const { return m_dataFields[slot]; }
    bool sameValue(const QVariant &a, const QVariant &b) const;

    // Every cached change in the order it happened (rows in m_rows and deleted ones).
    std::vector<Row *> pendingChanges();
    // After a successful write of every pending change: the rows become unmodified.
    void mergeChanges();
    // A copy of rows and cache, to go back to when the transaction that wrote them rolls back.
    struct Snapshot;
    std::shared_ptr<Snapshot> takeSnapshot() const;
    void restoreSnapshot(const Snapshot &snapshot);
    void notifyRowChanged(Row *row);

    std::vector<std::unique_ptr<Row>> m_rows;    // every row, in dataset order
    std::vector<std::unique_ptr<Row>> m_deleted; // cached deletes

private:
    friend class Field;

    Row *activeRow() const;
    const QVariant &cell(const Field &field) const;
    void setCell(Field &field, const QVariant &value);
    void calculate(Row *row) const;
    void ensureCalculated(Row *row) const;
    int keyIndexOf(const Field &field) const;
    QString valueKey(const Field &field, const QVariant &canonical) const;
    bool rowPasses(Row *row) const;
    void rebuildView();
    int viewIndexOf(const Row *row) const;
    int storageIndexOf(const Row *row) const;
    void setState(DataSetState state);
    void touchData() const;
    void fire(const Event &event);
    void moveTo(int pos, bool scrollEvent);
    void doInsert(bool atEnd);
    void checkActive() const;
    void dropInsertedRow();
    template <typename F> void notify(F f);
    void prepareLoadedRows(size_t from);
    bool fetchRows(int count) const;
    // Reads on until count rows are visible or none are left; true when count are visible.
    bool ensureRows(int count) const;
    // Within an observer reset: reads on to a first visible row; a failed read ends the reset.
    void firstRowInReset();

    class TempRow;

    DataSetState m_state = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<std::unique_ptr<Field>> m_retired; // fields of an earlier open, kept alive
    QList<Field *> m_fieldList;
    std::vector<Field *> m_dataFields;
    QHash<QString, Field *> m_byName; // case-folded name -> field
    QHash<QString, FieldType> m_typeOverrides;
    QHash<QString, QString> m_captions; // case-folded name -> caption
    int m_calcCount = 0;
    bool m_hasLookups = false;
    bool m_lookupSource = false;

    std::vector<Row *> m_view; // visible rows
    int m_pos = -1;
    bool m_bof = true;
    bool m_eof = true;
    std::function<bool(const DataSet &)> m_filter;

    bool m_modified = false;
    bool m_readOnly = false;
    std::vector<QVariant> m_editBackup; // values before the edit
    int m_posBeforeInsert = -1;
    bool m_cached = false;
    std::uint64_t m_changeSeq = 0;

    mutable Row *m_tempRow = nullptr;
    mutable bool m_calculating = false;
    mutable DataSetState m_stateBeforeCalc = DataSetState::Inactive;
    mutable std::uint64_t m_dataVersion = 0;
    mutable std::uint64_t m_indexVersion = ~std::uint64_t(0);
    mutable QHash<int, QHash<QString, int>> m_index; // field key -> value key -> view position

    int m_disabled = 0;
    std::vector<DataSetObserver *> m_observers;

    bool m_fetchOnDemand = false;
    int m_fetchBlock = DefaultFetchBlock;
    bool m_moreRows = false;
    mutable bool m_fetching = false;
    bool m_inReset = false; // between an observer reset's two halves: rows read are not told
    std::uint64_t m_nextOrder = 0;
};
