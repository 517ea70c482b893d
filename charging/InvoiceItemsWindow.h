// Un_fpxm: the invoice-item window: the invoice items with their default discount percent.
#pragma once

#include "DictionaryList.h"

class TFrm_fpxm : public TDictionaryListForm
{
    Q_OBJECT

public:
    explicit TFrm_fpxm(QWidget *owner = nullptr);
};

extern TFrm_fpxm *Frm_fpxm;
