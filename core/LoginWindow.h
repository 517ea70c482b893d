// zcLogin: the login window: signs an operator in against the staff table.
#pragma once

#include "FunctionWindows.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFrm_Login : public FunctionWindow
{
    Q_OBJECT
public:
    explicit TFrm_Login(QWidget *parent = nullptr);

    // The hint of the login: the initial operator's code, and the initial password only while
    // that operator still has it.
    static QString InitialOperatorHint();

public slots:
    void FormShow() override;
    void ButOKClick();
    void Button2Click();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *Label1;
    QLineEdit *EditXM;
    QLineEdit *EditPassword;
    QPushButton *ButOK;
    QPushButton *ButExit;
    QLabel *RzLabel1;
};

// The instance made by the start-up; null when there is none.
extern TFrm_Login *Frm_Login;
