// Un_sftj: the charge statistics window: a period's charges, optionally of one doctor and one
// payment, totalled per invoice item and per charge item; prints the charge-item totals and opens
// the cashier settlement.
#pragma once

#include "ComputedDataSet.h"
#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <optional>

class DBGrid;
class QComboBox;
class QDateEdit;
class QPushButton;

class TForm_sftj : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TForm_sftj(QWidget *owner = nullptr);

    void FormShow() override;

private slots:
    void bsSkinButton1Click(); // "查询"
    void bsSkinButton3Click(); // "打印"
    void bsSkinButton2Click(); // "收费员收款统计"
    void RzBitBtn1Click();     // "关闭"

private:
    std::optional<QString> RMRTGetValue(const QString &name) const;
    void query();

    Query ADOQuery1;       // the doctors, in the order of the doctor box after "全部"
    ComputedDataSet cdsCX; // totals per invoice item
    ComputedDataSet cdscf; // totals per charge item
    DataSetSource RMDBDataSet1{cdscf};
    Report RMRT;
    // What the last query counted, for the printed heading.
    QString FPeriodText;
    QString FDoctorText;

    QDateEdit *bsSkinDateEdit1; // from
    QDateEdit *bsSkinDateEdit2; // to
    QComboBox *bsSkinComboBox1;   // doctor
    QComboBox *bsSkinDBComboBox1; // payment
    QPushButton *bsSkinButton2;
    QPushButton *bsSkinButton3;
    QPushButton *bsSkinButton1;
    QPushButton *RzBitBtn1;
    DBGrid *bsSkinDBGrid3; // per invoice item
    DBGrid *bsSkinDBGrid1; // per charge item
};

extern TForm_sftj *Form_sftj;
