// Un_rksr: the goods receipt window "入库输入": one receipt voucher (INMSTORE and its INDSTORE
// lines) from a supplier entered, saved, reopened while open, printed from "RKD.rmf" and
// confirmed into the stock with the moving-average cost price.
#pragma once

#include "VoucherWindowBase.h"

class DBLabel;
class DBLookupComboBox;

class Tfrm_rksr : public VoucherWindowBase
{
    Q_OBJECT

public:
    explicit Tfrm_rksr(QWidget *owner = nullptr);

public slots:
    void RzBitBtn5Click(); // "修改单据"
    void RzBitBtn6Click(); // "确认"

private:
    void openLookups() override;
    void takeGoods(const DataSet &goods, bool searched) override;
    std::optional<QString> headerVariable(const QString &name) const override;
    void ADOQMNewRecord(DataSet &header);
    void ADOQDCalcFields(DataSet &lines);

    Query ADOTable1; // every supplier

    DBLookupComboBox *RzDBLookupComboBox2; // the supplier's short name; sets SUPBM
    DBLabel *RzDBLabel2;                   // SUPBM
};

extern Tfrm_rksr *frm_rksr;
