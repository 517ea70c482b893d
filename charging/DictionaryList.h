// The shape the invoice-item, statistics-item and contract-unit windows share: a table edited
// directly in a grid, each posted row written at once, and a delete refused while in use.
#pragma once

#include "DBGrid.h"
#include "FunctionWindows.h"
#include "Query.h"

#include <QList>
#include <QString>

class DBNavigator;
class QLabel;
class QPushButton;
class QShowEvent;

// What makes one list window what it is.
struct DictionaryListSetup
{
    QString objectName;  // the instance's name ("Frm_fpxm")
    QString caption;     // window caption
    QString title;       // title panel
    QString tableSql;    // the whole table in its list order
    QList<GridColumn> columns;
    // A statement that lists a record using the current row; its one parameter is the value of
    // usageField as stored.
    QString usageSql;
    QString usageField;
    QString inUseMessage; // shown (plain box) when the delete is refused
    bool newRowState100 = false; // new rows start with STATE 100
};

class TDictionaryListForm : public FunctionWindow
{
    Q_OBJECT

public:
    // Opens the table over all its rows.
    void FormShow() override;
    void ADOTable2NewRecord(DataSet &dataSet);
    // A row the database refuses stays in editing, without a message.
    void ADOTable2PostError(DataSet &dataSet, const AppError &error, PostErrorAction &action);

public slots:
    // Deletes the current row at once unless another record uses it.
    void RzBitBtn5Click();
    void RzBitBtn1Click();

protected:
    TDictionaryListForm(const DictionaryListSetup &setup, QWidget *owner);

private:
    Query ADOTable2;

    QLabel *TitlePanel1;
    DBNavigator *RzDBNavigator1;
    QPushButton *RzBitBtn5; // delete
    QPushButton *RzBitBtn1; // close
    DBGrid *DBGridEh1;
    QLabel *StatusPanel1;

    bool CurrentRowInUse();

    DictionaryListSetup FSetup;
};
