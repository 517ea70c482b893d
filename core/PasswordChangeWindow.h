// zcModiPass: the password change window: the signed-in operator replaces their own password.
#pragma once

#include "FunctionWindows.h"

class QLineEdit;
class QPushButton;

class Tfrm_modipass : public FunctionWindow
{
    Q_OBJECT
public:
    explicit Tfrm_modipass(QWidget *owner = nullptr);

public slots:
    void RzBitBtn1Click();
    void RzBitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *RzEdit1; // old password
    QLineEdit *RzEdit2; // new password
    QLineEdit *RzEdit3; // new password again
    QPushButton *RzBitBtn1;
    QPushButton *RzBitBtn2;
};

extern Tfrm_modipass *frm_modipass;
