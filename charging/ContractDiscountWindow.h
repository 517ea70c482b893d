// Un_dwzk: the contract-discount window: per contract unit, the percent charged for each invoice
// item.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

class DBGrid;
class DBNavigator;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

class TFrm_dwzk : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_dwzk(QWidget *owner = nullptr);

    void FormShow() override;
    // Another unit: its discount rows replace the cached ones, unsaved changes are dropped.
    void ADOTable2AfterScroll(DataSet &dataSet);
    void ADOQuery1NewRecord(DataSet &dataSet);
    // The code cell shows the invoice item's name.
    QString ADOQuery1fylbGetText(const Field &field) const;
    // Leaving the code column: a known code brings its default percent, another opens the list.
    void DBGridEh2ColExit(int column);
    void DBGridEh2EditButtonClick();
    bool DBGridEh2KeyDown(QKeyEvent *event);

public slots:
    void RzBitBtn5Click();
    void RzBitBtn2Click();
    void RzBitBtn1Click();

private:
    Query ADOTable2; // the contract units
    Query ADOQuery1; // the current unit's discount rows, cached until "Save"
    Query ADOQuery2; // the invoice items

    QLabel *TitlePanel1;
    DBGrid *DBGridEh1; // units
    DBGrid *DBGridEh2; // discount rows
    DBNavigator *RzDBNavigator1;
    QPushButton *RzBitBtn5; // delete
    QPushButton *RzBitBtn2; // "Save"
    QPushButton *RzBitBtn1; // close

    // The pick list over the invoice items; on OK the row being edited takes the chosen item.
    void PickInvoiceItem();
    // The chosen invoice item's code and default percent into the row being edited.
    void TakeInvoiceItem();
    bool HasUnit() const;
};

// A stored percent as the whole number the discount rows keep (ties to even); null stays null.
QVariant WholePercent(const QVariant &percent);

extern TFrm_dwzk *Frm_dwzk;
