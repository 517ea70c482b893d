// un_TK: the refund "处方退款": a saved charge looked up by its charge number, its amounts and
// lines shown, and the charge voided with its stock put back.
#pragma once

#include "FunctionWindows.h"
#include "Query.h"

#include <QString>

class Connection;
class DBGrid;
class QLineEdit;
class QPushButton;

// What a void did.
enum class VoidOutcome {
    Voided,  // the charge and its amounts are voided and its lines are back in the stock
    Refused, // the charge was voided already, or there is no such charge: nothing changed
};

// Voids the charge number in one transaction on connection: its amounts (MZ_FY) and its charge
// row (MZ_SF) go to state 2 and its lines go back into the stock, all committed together or
// not at all. A charge is voided once: when its row is already voided (or missing) nothing
// changes and the result is Refused. A database error rolls everything back and reaches the
// caller.
VoidOutcome VoidCharge(Connection &connection, const QString &number);

class TFrm_tk : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_tk(QWidget *owner = nullptr);

private slots:
    void bsSkinButton1Click(); // "查询"
    void bsSkinButton3Click(); // "退款/冲销"
    void RzBitBtn1Click();     // "关闭"

private:
    void BuildControls();
    // Reads both lists again for number, as typed; a list that cannot be read is shown in the
    // error box and stays empty.
    void LookUp(const QString &number);
    void cdsFPCalcFields(DataSet &dataSet);

    // --- datasets, on the charging connection ---
    Query cdsFP; // the charge's amounts per invoice item
    Query cdscf; // the charge's lines

    // --- controls ---
    QLineEdit *bsSkinEdit2;     // "收费号"
    QPushButton *bsSkinButton1; // "查询"
    QPushButton *bsSkinButton3; // "退款/冲销"
    QPushButton *RzBitBtn1;     // "关闭"
    DBGrid *bsSkinDBGrid2;      // "发票费用"
    DBGrid *bsSkinDBGrid1;      // "处方明细"

    // --- state ---
    bool FLookedUp = false; // a look-up has been made
    QString FNumber;        // the charge number of the last look-up, whose rows are shown
};

extern TFrm_tk *Frm_tk;
