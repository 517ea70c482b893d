// The data-aware grid of every window: columns over a dataset's fields, two-level titles, a
// footer row with fixed texts and sums, cell colours, Enter as Tab, column exit events, pick lists,
// cell edit buttons (also F2), a find dialog and printing through the report engine.
// Over a dataset that reads on demand it shows the rows read and reads more as it scrolls, as
// the keys move past them, and for its footer sums and the find; when its window closes, the
// dataset's read is released, so no read stays open.
// Tab moves to the next cell of the row and, from the last one, on to the next control
// (Shift+Tab likewise backwards; Ctrl+Tab leaves at once). A number cell takes only what can be
// a number; a value its field or its column's check refuses keeps the editor open with the
// typed text, after the message.
#pragma once

#include "Money.h"
#include "ReportTemplate.h"
#include "WidgetSupport.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <optional>
#include <utility>

class DataSet;
class Field;
class QKeyEvent;

struct GridColumn
{
    GridColumn() = default;
    GridColumn(QString field, QString title, int width = 80)
        : field(std::move(field)), title(std::move(title)), width(width)
    {
    }

    QString field;         // may be empty: a column bound to no field shows nothing
    QString title;         // "单价|进价": the upper title spans the neighbours that share it
    int width = 80;        // pixels
    bool readOnly = false;
    QString displayFormat; // this grid's format for the field ("#,##0.00", "YYYY-MM-DD")
    QString footerText;    // fixed footer text ("合计")
    bool footerSum = false; // footer: the sum of the field over all rows, cached ones included
    QStringList pickList;  // edited with a drop-down of these values, which opens while typing
    bool dblClickNextValue = false; // a double click steps to the next pick-list value
    bool editButton = false; // an ellipsis button in the cell; F2 presses it too
    bool visible = true;
    bool negatives = true; // a number cell takes a leading '-'
    // Looks at a typed text before it is written into the field: the message that refuses it
    // (the editor stays open with the text, as for a value the field refuses), or none.
    std::function<std::optional<QString>(const QString &text)> check;

    // Chained settings: GridColumn("QTY", "数量").sum().format("#,##0.00")
    GridColumn &readOnlyColumn(bool on = true) { readOnly = on; return *this; }
    GridColumn &format(const QString &f) { displayFormat = f; return *this; }
    GridColumn &footer(const QString &text) { footerText = text; return *this; }
    GridColumn &sum(bool on = true) { footerSum = on; return *this; }
    GridColumn &picks(const QStringList &values, bool dblClickSteps = false)
    {
        pickList = values;
        dblClickNextValue = dblClickSteps;
        return *this;
    }
    GridColumn &button(bool on = true) { editButton = on; return *this; }
    GridColumn &hidden(bool on = true) { visible = !on; return *this; }
    GridColumn &nonNegative(bool on = true) { negatives = !on; return *this; }
    GridColumn &checked(std::function<std::optional<QString>(const QString &text)> f)
    {
        check = std::move(f);
        return *this;
    }
};

// Colours of one cell; invalid colours keep the grid's own.
struct CellColors
{
    QColor background;
    QColor foreground;
};

class GridModel;
class GridHeader;
class GridFooter;

class DBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    // Shows a dataset (nullptr detaches). The columns stay.
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    void setColumns(const QList<GridColumn> &columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    int gridColumnCount() const { return int(m_columns.size()); }
    // The first column showing field (without regard to case), -1 when none.
    int findColumn(const QString &field) const;
    // The field of a column; null when the column has none or the dataset is closed.
    Field *columnField(int column) const;
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnReadOnly(int column, bool readOnly);
    void setGridColumnWidth(int column, int width);

    // --- options ---
    // Lists: the whole row is selected and nothing is edited.
    void setRowSelect(bool rowSelect);
    bool rowSelect() const { return m_rowSelect; }
    void setGridReadOnly(bool readOnly);
    bool gridReadOnly() const { return m_readOnly; }
    // Enter moves to the next cell like Tab (past the last cell: the next row, or a new one).
    void setEnterAsTab(bool on) { m_enterAsTab = on; }
    // Moving past the last cell of the last row appends a row (editable grids only).
    void setAllowAppend(bool on) { m_allowAppend = on; }
    // Ctrl+F opens the find dialog.
    void setFindEnabled(bool on) { m_findEnabled = on; }
    // Ctrl+Del deletes the current row after a question.
    void setAllowDelete(bool on) { m_allowDelete = on; }
    // One footer row under the rows.
    void setFooterVisible(bool visible);
    bool footerVisible() const { return m_footerVisible; }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // --- current cell ---
    int selectedIndex() const;
    // Selects a column from code; leaves no column exit event behind for the columns passed
    // over. Called from an onColExit handler it takes the place of the user's target column.
    void setSelectedIndex(int column);
    Field *selectedField() const;

    // --- what is shown ---
    QString footerText(int column) const;
    // The sum of a footer-sum column over all visible rows, nulls skipped.
    std::optional<Money> footerSum(int column) const;
    QString upperTitle(int column) const;
    QString lowerTitle(int column) const;
    bool hasTwoLevelTitles() const;
    // The first and last column under the same upper title as column (itself when single).
    std::pair<int, int> titleSpan(int column) const;
    CellColors cellColors(int row, int column) const;

    // --- find and print ---
    // Moves to the next row (after the current one, wrapping) where a cell of column (-1: any
    // visible column) holds text (anywhere, or the whole cell text); false when none does.
    bool findNext(const QString &text, int column = -1, bool wholeCell = false);
    void showFindDialog();
    // A report of the grid: page header title, column titles, one band per row, footer row.
    ReportTemplate printTemplate(const QString &pageHeader) const;
    // The print preview of the grid's rows under pageHeader (printing starts from the preview).
    void printPreview(const QString &pageHeader);

    // --- events ---
    std::function<void(int row, int column, CellColors &colors)> onDrawColumnCell;
    // The cursor left column; the dataset is still in the state it had (an edited row is not
    // yet posted when the cursor also goes to another row).
    std::function<void(int column)> onColExit;
    std::function<void()> onEditButtonClick;
    // Keys before the grid's own handling; true when the handler used the key.
    std::function<bool(QKeyEvent *event)> onKeyDown;
    std::function<void()> onDblClick;

    // The user pressed the cell's edit button (or F2): an open editor is written first.
    void editButtonClick();
    // Moves to the next cell as Enter does (past the last cell: the next row, or a new one).
    void moveToNextCell();
    // The cell editor that is open, if any.
    QWidget *openEditor() const { return m_editor; }
    // An open cell editor holding the focus writes its text as leaving the cell does (the focus
    // goes to the grid); true when no editor is left open, false when its field refused the text.
    bool leaveOpenEditor();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridModel;
    friend class GridDelegate;
    friend class GridFooter;

    void applyColumns();
    void syncToDataSet();
    void datasetRowChanged(int row);
    void fireColExit(int column);
    void setCurrentCell(int row, int column);
    int nextVisibleColumn(int from) const;
    int firstVisibleColumn() const;
    bool canModify() const;
    void invalidateFooter();
    void stepPickValue(int column);
    void deleteCurrentRow();
    // Writes the open editor's text and closes it; false, with the editor left open and the
    // message shown, when the field refuses the text.
    bool commitOpenEditor();
    // Keys typed into a cell editor that the grid handles itself; true when used.
    bool editorKeyPress(QKeyEvent *event);
    // Tab and Shift+Tab: the next or previous cell of the row, else the next or previous control.
    void tabTo(bool forward);
    // Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab; true when the key was one of them.
    bool tabKey(QKeyEvent *event);
    int previousVisibleColumn(int from) const;
    // The refused editor's message, then the focus back to it; later when asked for in the
    // middle of a focus change.
    void showRefusal();
    void queueRefusal();
    void dropRefusedEditor();

    DataSet *m_dataSet = nullptr;
    GridModel *m_model = nullptr;
    GridHeader *m_header = nullptr;
    GridFooter *m_footer = nullptr;
    QList<GridColumn> m_columns;
    bool m_rowSelect = false;
    bool m_readOnly = false;
    bool m_enterAsTab = false;
    bool m_allowAppend = true;
    bool m_findEnabled = false;
    bool m_allowDelete = false;
    bool m_footerVisible = false;
    bool m_syncing = false;
    bool m_layingOut = false;
    int m_structural = 0; // inside a change of the model's rows: the cursor is not touched
    bool m_inColExit = false;
    bool m_suppressColExit = false;
    int m_pendingColumn = -1;
    int m_lastColumn = 0;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_refusedEditor; // open with a text its field refused
    std::optional<QString> m_refusal;  // the field's message for the text last written
    bool m_committing = false;
    bool m_showingRefusal = false;
    bool m_refusalQueued = false;
    bool m_keepingRefused = false;
    mutable bool m_footerValid = false;
    mutable QList<std::optional<Money>> m_sums;
};
