// Un_tjxm: the statistics-item window: the user-defined groups of charge items for the reports.
#pragma once

#include "DictionaryList.h"

class TFrm_tjxm : public TDictionaryListForm
{
    Q_OBJECT

public:
    explicit TFrm_tjxm(QWidget *owner = nullptr);
};

extern TFrm_tjxm *Frm_tjxm;
