// Un_htdw: the contract-unit window: the employers and insurers whose patients get agreed
// discounts.
#pragma once

#include "DictionaryList.h"

class TFrm_htdw : public TDictionaryListForm
{
    Q_OBJECT

public:
    explicit TFrm_htdw(QWidget *owner = nullptr);
};

extern TFrm_htdw *Frm_htdw;
