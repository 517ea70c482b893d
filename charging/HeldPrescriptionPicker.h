// Un_selecCF: the picker of held prescriptions "选择暂存处方": lists the hold keys of the program
// folder, gives the chosen one back to the charging window, and deletes a held charge.
#pragma once

#include "FunctionWindows.h"

#include <QString>

class QListWidget;
class QPushButton;

class TFrm_selectCF : public FunctionWindow
{
    Q_OBJECT

public:
    // programFolder: where the held charges lie (the running program's folder unless told).
    explicit TFrm_selectCF(QWidget *owner = nullptr, const QString &programFolder = QString());

    // After OK: the key of the chosen held charge.
    QString FHeldKey;

public slots:
    void FormShow() override;

private slots:
    void RzBitBtn1Click(); // "确定"
    void RzBitBtn2Click(); // "退出"
    void RzBitBtn3Click(); // "删除"

private:
    void FillHeldList();
    // The selected key; false, after the box, when none is selected.
    bool SelectedKey(QString &key);

    QString FProgramFolder;
    QListWidget *lstCF;
    QPushButton *RzBitBtn3; // "删除"
    QPushButton *RzBitBtn1; // "确定"
    QPushButton *RzBitBtn2; // "退出"
};

extern TFrm_selectCF *Frm_selectCF;
