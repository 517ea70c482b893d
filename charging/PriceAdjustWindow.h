// Un_DJCL: the price adjustment window: raises or lowers the sale price of every item of one
// invoice item.
#pragma once

#include "FunctionWindows.h"
#include "Money.h"
#include "Query.h"

#include <QString>

class DBGrid;
class DBLookupComboBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

// The sale price after an adjustment by percent (0 or more) upwards or downwards:
// price x (1 +/- percent/100), rounded to four decimals with ties to even.
Money AdjustedPrice(Money price, int percent, bool up);

// Adjusts the sale price DJ of every charge item whose invoice item is fylb to its AdjustedPrice,
// in one UPDATE on the charging connection (the rounding done by the program's money type,
// through a function registered with SQLite); an item without a price keeps none. Lowering is
// limited to 0 to 100 percent. False, with nothing changed, when the percent is out of range or
// the database refused the update.
bool AdjustPrices(const QString &fylb, int percent, bool up);

class Tfrm_DJCL : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_DJCL(QWidget *owner = nullptr);

public slots:
    void FormShow() override;
    void RzBitBtn1Click();
    void RzBitBtn2Click();

public:
    void ADOQuery2AfterOpen();

private:
    Query ADOQuery1; // the charge items of the current invoice item
    Query ADOQuery2; // the invoice items; the current one is being adjusted
    Query ADOQuery3; // the data behind the drop-down

    DBLookupComboBox *DBLookupComboBox1;
    QComboBox *RzComboBox2;      // "上调" / "下调"
    QDoubleSpinBox *RzSpinEdit1; // percent
    QPushButton *RzBitBtn1;      // "确定"
    QPushButton *RzBitBtn2;      // "关闭"
    DBGrid *RzDBGrid1;
};

extern Tfrm_DJCL *frm_DJCL;
