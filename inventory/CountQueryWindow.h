// Un_pdcx: the count sheet query "盘点单查询": the count sheets by date, the selected sheet's
// lines with their gains and losses, and its reprint from "PDD.rmf".
#pragma once

#include "VoucherQueryWindowBase.h"

class TFrm_pdcx : public VoucherQueryWindowBase
{
    Q_OBJECT

public:
    explicit TFrm_pdcx(QWidget *owner = nullptr);

protected:
    std::optional<QString> RMReport1GetValue(const QString &name) const override;

private:
    // A gain in yellow and blue, a loss in teal and black.
    void DBGridEh2DrawColumnCell(int row, int column, CellColors &colors);
};

extern TFrm_pdcx *Frm_pdcx;
