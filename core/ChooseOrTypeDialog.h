// Un_select: the choose-or-type dialog: lists the first column of a caller's statement in an
// editable combo box and gives back the chosen or typed text.
#pragma once

#include "FunctionWindows.h"

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

class Tfrm_select : public FunctionWindow
{
    Q_OBJECT

public:
    explicit Tfrm_select(QWidget *owner = nullptr);

    // The statement whose first column lists the choices; kept between uses.
    QString FSql;

    // After OK: the chosen or typed text.
    QComboBox *RzComboBox1;

public slots:
    void FormShow() override;
    void RzBitBtn1Click();

private:
    QLabel *RzLabel1;
    QPushButton *RzBitBtn1; // "确定"
    QPushButton *RzBitBtn2; // "关闭"

    void FillChoices();
};

extern Tfrm_select *frm_select;
