// Un_xscx: the goods issue query "出库单查询": the issue vouchers by date, the selected voucher's
// lines, and its reprint from "CKD.rmf".
#pragma once

#include "VoucherQueryWindowBase.h"

class TFrm_xscx : public VoucherQueryWindowBase
{
    Q_OBJECT

public:
    explicit TFrm_xscx(QWidget *owner = nullptr);

protected:
    std::optional<QString> RMReport1GetValue(const QString &name) const override;
};

extern TFrm_xscx *Frm_xscx;
