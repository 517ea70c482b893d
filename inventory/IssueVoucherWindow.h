// Un_xsd: the goods issue window "出库单输入": one issue voucher (OUTMSTORE and its OUTDSTORE
// lines) entered, saved, reopened while open, printed from "CKD.rmf" and confirmed off the stock.
#pragma once

#include "VoucherWindowBase.h"

class Tfrm_xsd : public VoucherWindowBase
{
    Q_OBJECT

public:
    explicit Tfrm_xsd(QWidget *owner = nullptr);

public slots:
    void RzBitBtn5Click(); // "确认"
    void RzBitBtn6Click(); // "修改单据"

private:
    void newHeaderOpened() override;
    void takeGoods(const DataSet &goods, bool searched) override;
    std::optional<QString> headerVariable(const QString &name) const override;
    void ADOQDCalcFields(DataSet &lines);
};

extern Tfrm_xsd *frm_xsd;
