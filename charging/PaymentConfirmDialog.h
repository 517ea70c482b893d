// un_SFSure: the payment confirmation "确定收费": the amount due, the amount the patient pays and
// the change, the paid amount and the change sent on to the customer display.
#pragma once

#include "FunctionWindows.h"
#include "Money.h"

class QEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;

class TForm_MZSFSure : public FunctionWindow
{
    Q_OBJECT

public:
    explicit TForm_MZSFSure(QWidget *owner = nullptr);

    // Prepares the next showing for a computed total: the due field takes it ("%-.2n"), the
    // change field "0.00".
    void SetAmountDue(Money total);

public slots:
    // Each showing: the paid field starts with the amount due, all of it selected.
    void FormShow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Leaving the paid field: the paid amount re-formatted, "交付金额不够" when it is below the
    // amount due, else the change, sent to the display with the paid amount when there is any.
    void EditJFJEExit();
    // Enter in the paid field or the change field: on to "关闭" (which runs the paid field's exit).
    bool EditJFJEKeyPress(QKeyEvent *event);
    bool EditZHJEKeyPress(QKeyEvent *event);

    QLineEdit *EditYSJE; // 应收金额, read-only
    QLineEdit *EditJFJE; // 交付金额, six characters can be typed
    QLineEdit *EditZHJE; // 找回金额, read-only
    QPushButton *Button1; // "关闭"
};

extern TForm_MZSFSure *Form_MZSFSure;
