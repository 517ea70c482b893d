// Un_sfjs: the cashier settlement window: the signed-in cashier's charges not yet handed over,
// the amounts to hand over, each charge's amounts and lines, the settlement sheet and the
// hand-over.
#pragma once

#include "DataSetSource.h"
#include "FunctionWindows.h"
#include "Query.h"
#include "Report.h"

#include <QString>
#include <optional>

class DBGrid;
class QLabel;
class QPushButton;

class TFrm_sfjs : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TFrm_sfjs(QWidget *owner = nullptr);

private slots:
    void bsSkinButton1Click(); // "汇总"
    void bsSkinButton3Click(); // "打印结算单"
    void bsSkinButton2Click(); // "上缴"
    void RzBitBtn1Click();     // "关闭"

private:
    void cdsCXAfterOpen();
    void cdsCXAfterScroll();
    void cdsCXCalcFields(DataSet &dataSet);
    QString cdsCXFPHGetText(const Field &field) const;
    std::optional<QString> ReportCFGetValue(const QString &name) const;
    // The amounts and lines of the list's current charge (none without one).
    void LoadChargeDetails();
    void summary();

    Query cdsCX; // the cashier's charges not yet handed over
    Query cdsFP; // the current charge's amounts per invoice item
    Query cdscf; // the current charge's lines
    DataSetSource RMDBDataSet1{cdsCX};
    Report ReportCF;
    // While the summary or the sheet walks the list, the details wait for the walk's end.
    bool FDetailsHeld = false;

    DBGrid *bsSkinDBGrid3; // the list
    DBGrid *bsSkinDBGrid2; // amounts per invoice item
    DBGrid *bsSkinDBGrid1; // lines
    QPushButton *bsSkinButton1;
    QPushButton *bsSkinButton3;
    QPushButton *bsSkinButton2;
    QPushButton *RzBitBtn1;
    QLabel *sjje; // the amounts to hand over
};

extern TFrm_sfjs *Frm_sfjs;
