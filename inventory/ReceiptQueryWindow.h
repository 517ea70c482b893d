// Un_rkcx: the goods receipt query "入库单查询": the receipts by date and supplier, the selected
// receipt's lines with their sale prices, and its reprint from "RKD.rmf".
#pragma once

#include "VoucherQueryWindowBase.h"

class TFrm_rkcx : public VoucherQueryWindowBase
{
    Q_OBJECT

public:
    explicit TFrm_rkcx(QWidget *owner = nullptr);

protected:
    std::optional<QString> RMReport1GetValue(const QString &name) const override;

private:
    // The line's sale price, the difference to its cost and its value at the sale price.
    void ADOQuery2CalcFields(DataSet &lines);
};

extern TFrm_rkcx *Frm_rkcx;
