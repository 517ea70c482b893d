// un_cfcx: the charge query "处方查询": saved charges found by date, patient, doctor, numbers,
// payment and contract unit, a charge's amounts and lines, its prescription detail printed, and
// its invoice printed again from the stored rows.
#pragma once

#include "DBGrid.h"
#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "InvoiceVariables.h"
#include "Money.h"
#include "Query.h"
#include "Report.h"

#include <QDate>
#include <QString>
#include <QVariantList>
#include <optional>

class DateEdit;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// The text of a charge's or an amount's state: 0 "收费", 1 "结算", 2 "作废"; empty otherwise.
QString ChargeStateText(const QVariant &state);

// A read-only list of the query and refund windows over rows: whole rows selected.
DBGrid *NewChargeListGrid(const char *name, QWidget *parent, const QList<GridColumn> &columns, DataSet *rows);
// The columns of a charge's lines: 编码, 名称, 单价, 总量, 单位, 费用.
QList<GridColumn> ChargeLineColumns();

// What the query looks for; an empty text or date sets no condition.
struct ChargeQueryConditions
{
    std::optional<QDate> from;  // charges from 00:00 of this day
    std::optional<QDate> to;    // up to the end of this day
    QString name;               // XM, as typed, when not blank
    QString sex;                // XB
    QString doctorCode;         // YS, when not blank
    QString prescriptionNumber; // CFID, a whole number, when not blank
    QString chargeNumber;       // SFID, as typed, when not blank
    QString payment;            // SFFS, exactly
    QString contractUnit;       // HTDW (charges hold the unit's name)
};

struct ChargeQueryStatement
{
    QString sql;
    QVariantList params;
};

// The statement of the charges found, by prescription number: RQ at or after 00:00 of the from
// day and before 00:00 of the day after the to day (bound as 'YYYY-MM-DD 00:00:00'), and the
// other conditions, every value bound. A prescription number that is no whole number is
// refused with an AppError.
ChargeQueryStatement ChargeQuerySql(const ChargeQueryConditions &conditions);

// The total of a reprinted invoice: the stored amounts' sum, brought to the rounding unit
// (unitFen) again by the rounding mode when rounding is on, as the charge's computation does.
Money ReprintTotal(Money storedSum, bool rounding, int mode, int unitFen);

class TFrm_cfcx : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_cfcx(QWidget *owner = nullptr);

public slots:
    void FormShow() override;

private slots:
    void bsSkinButton1Click(); // "查询"
    void bsSkinButton3Click(); // "打印处方明细"
    void bsSkinButton4Click(); // "重打发票"
    void RzBitBtn1Click();     // "关闭"

private:
    void BuildControls();
    // Lists the charges of the conditions; a database error reaches the caller.
    void RunQuery();
    // The amounts and lines of the charge sfid (the prescription number shows which list row
    // it is; the lines are read by the charge number, which never repeats).
    void LoadChargeDetails(const QString &sfid, qint64 cfid);
    void LoadCurrentCharge();
    void cdsCXCalcFields(DataSet &dataSet);
    void bsSkinDBGrid3DrawColumnCell(int row, int column, CellColors &colors);
    std::optional<QString> Report1GetValue(const QString &name) const;
    // What the reprint of the chosen charge shows, from its stored rows.
    InvoiceContents ReprintContents(Money total);

    // --- datasets, all on the charging connection; nothing is written through them ---
    Query cdsCX;         // the charges found
    Query cdsFP;         // the chosen charge's amounts per invoice item
    Query cdscf;         // the chosen charge's lines
    Query ADOQuery1;     // the doctors
    Query cdsfylb;       // every invoice item, for the reprint
    Query ClientDataSet1; // one stored amount, for the reprint
    DataSetSource RMDBDataSet1{cdscf};
    DataSetSource m_chargeRows{cdsCX};
    Report Report1; // the invoice
    Report Report2; // the prescription detail

    // --- controls ---
    DateEdit *bsSkinDateEdit1;        // "处方日期：从"
    DateEdit *bsSkinDateEdit2;        // "到"
    QLineEdit *bsSkinEdit3;           // "姓名"
    QComboBox *bsSkinComboBox1;       // "性别"
    QComboBox *bsSkinComboBox2;       // "医生"
    QLineEdit *bsSkinEdit1;           // "处方号"
    QLineEdit *bsSkinEdit2;           // "收费号"
    QComboBox *bsSkinDBComboBox1;     // "收款方式"
    QComboBox *cmbhtdw;               // "合同单位"
    QPushButton *bsSkinButton1;       // "查询"
    QPushButton *bsSkinButton3;       // "打印处方明细"
    QPushButton *bsSkinButton4;       // "重打发票"
    DateEdit *RzDateTimeEdit1;        // the invoice date
    QPushButton *RzBitBtn1;           // "关闭"
    DBGrid *bsSkinDBGrid3;            // the charges found
    DBGrid *bsSkinDBGrid2;            // the amounts
    DBGrid *bsSkinDBGrid1;            // the lines

    // --- state ---
    Money FReprintTotal;      // computed afresh by every reprint
    InvoiceContents FInvoice; // what the reprint's variables answer
};

extern TFrm_cfcx *Frm_cfcx;
