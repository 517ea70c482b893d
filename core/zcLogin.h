// The login window: signs an operator in against the staff table.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

class TFrm_Login : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_Login(QWidget *parent = nullptr);
    ~TFrm_Login() override;

    QLabel *Label1;
    QLineEdit *EditXM;
    QLineEdit *EditPassword;
    QPushButton *ButOK;
    QPushButton *ButExit;
    QLabel *RzLabel1;

    // The hint of the login: the initial operator's code, and the initial password only while
    // that operator still has it.
    static QString InitialOperatorHint();

public slots:
    void FormShow();
    void ButOKClick();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The instance made by the start-up; null when there is none.
extern TFrm_Login *Frm_Login;
