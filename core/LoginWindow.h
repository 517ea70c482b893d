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
    // that operator still has it (checked against the stored hash, which takes a while).
    static QString InitialOperatorHint();

    // The hint is shown with the code at once; whether the initial password is still the
    // operator's is checked once the window has been painted, and the hint then completed.
    // True while that check is still to come.
    bool hintPending() const { return FHintPending; }

public slots:
    void FormShow() override;
    void ButOKClick();
    void Button2Click();
    // Completes the hint (the initial password check), when it is still to come.
    void ShowInitialOperatorHint();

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
    bool FHintPending = false;

    void setHint(const QString &text);
};

// The instance made by the start-up; null when there is none.
extern TFrm_Login *Frm_Login;
