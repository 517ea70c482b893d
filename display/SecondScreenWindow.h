// MZ_SecScreen: Sorquay's borderless window on the second monitor, showing the slogan, the
// patient's name and the amounts that the charging window pokes.
#pragma once

#include "DisplayCommand.h"
#include "StartShowState.h"

#include <QCoreApplication>
#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

class TForm_SecScreen : public QWidget
{
    Q_OBJECT

public:
    // Reads the slogan from "SecScreen.dll" in programFolder.
    explicit TForm_SecScreen(const QString &programFolder = QCoreApplication::applicationDirPath(),
                             QWidget *parent = nullptr);

    // Shows the window as the program was started: minimised and not shown (the first timer
    // tick shows it), maximised, or at once.
    void ShowAsStarted(StartShowState state);

public slots:
    // One poke of "DdeServerItem1": its first line is the command.
    void DdeServerItem1PokeData(const QString &text);
    void Timer1Timer();

signals:
    // The window closed; the program ends with it.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void LoadTitle();
    void FormShow();
    void FormKeyDown(QKeyEvent *event);
    void HandleSysCommand(QEvent *event);
    void ClearAmounts();
    void SetNameText(const QString &name);
    void LayOut();

    QString FProgramFolder;
    CommandParts FCommandParts;

    QLabel *Label1;
    QFrame *PanelBack;
    QFrame *Panel2;
    QLabel *LabelXM;
    QFrame *Panel1;
    QLabel *Panel1Caption;
    QFrame *PanelSF;
    QLabel *Label6;
    QLabel *Label7;
    QLabel *Label8;
    QLabel *stYFJE;
    QLabel *stJFJE;
    QLabel *stZHJE;
    QTimer *Timer1;
};
