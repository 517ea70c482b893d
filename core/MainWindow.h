// Un_main: the main window: menus, tool bar, navigation bar and status bar over the program's
// actions, enabled by the signed-in operator's rights.
#pragma once

#include <QMainWindow>
#include <QList>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QScrollArea;
class QTimer;
class QToolBar;
class QWidget;

class Tfrm_main : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfrm_main(QWidget *parent = nullptr);
    ~Tfrm_main() override;

    // The action enabled by rights bit n (0 to 27), null for any other n.
    QAction *ActionOfRightBit(int n) const;
    // Every action of the action list, the two hidden ones included.
    const QList<QAction *> &ActionList1() const { return m_actions; }
    bool alarmShown() const { return FAlarmShown; }

public slots:
    void FormShow();
    void FormActivate();
    void N42Click();

    void ActqtsfExecute();
    void ActtkExecute();
    void ActcfcxExecute();
    void ActsfjsExecute();
    void ActsftjExecute();
    void ActreportExecute();
    void ActfpxmExecute();
    void ActsfxmExecute();
    void ActzdryExecute();
    void ActdataExecute();
    void ActystjExecute();
    void ActspExecute();
    void ActrksrExecute();
    void ActrkcxExecute();
    void ActcksrExecute();
    void ActckcxExecute();
    void ActpdsrExecute();
    void ActpdshExecute();
    void ActpdcxExecute();
    void ActkccxExecute();
    void ActDJDTExecute();
    void ActyscfExecute();
    void ActselfyscfExecute();
    void ActselfystjExecute();
    void ActselflbExecute();
    void ActhtdwExecute();
    void ActdwzkExecute();
    void ActdwtjExecute();
    void ActselfRTJExecute();
    void ActpassExecute();
    void ActHelpExecute();
    void ActcloseExecute();
    void ActkctjExecute();
    void ActupdateExecute();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The actions, each named as its object name ("Actqtsf", ...): tests find them by it.
    QAction *Actqtsf, *Acttk, *Actcfcx, *Actsfjs, *Actsftj, *Actreport, *Actfpxm, *Actsfxm;
    QAction *Actzdry, *Actdata, *Actystj, *Actsp, *Actrksr, *Actrkcx, *Actcksr, *Actckcx;
    QAction *Actpdsr, *Actpdsh, *Actpdcx, *Actkccx, *ActDJDT, *Actyscf, *Actselfyscf, *Actselfystj;
    QAction *Actselflb, *Acthtdw, *Actdwzk, *Actdwtj, *ActselfRTJ, *Actpass, *ActHelp, *Actclose;
    // Kept in the action list, never visible, doing nothing.
    QAction *Actkctj, *Actupdate;
    // The check entry "导航栏" of the menu "帮助".
    QAction *N42;
    // The top-level menu entry "退出".
    QAction *MenuExit;

    QMenuBar *MainMenu1;
    QToolBar *RzToolbar1;
    QScrollArea *RzGroupBar1;
    QWidget *Panel1;
    QLabel *Image1;
    QStatusBar *RzStatusBar1;
    QLabel *RzStatusPane1;
    QLabel *RzClockStatus1;

    // What makes each action: its name, caption, hint, group and handler.
    struct ActionSpec;
    static const ActionSpec kActions[];

    void ApplyRights();
    void ShowStockAlarm();
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildNavigation();
    void updateClock();

    QList<QAction *> m_actions;
    QTimer *m_clock = nullptr;
    bool FAlarmShown = false;
    // The activation that follows the error box of a failed low-stock check is not a new try.
    bool m_skipActivation = false;
};

extern Tfrm_main *frm_main;
