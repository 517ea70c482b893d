// FunctionWindows: the base of the program's windows, the registry of the main window's function
// windows and the start-up's kept windows.
//
// Adding a function window (a window one of the main window's actions opens):
//  - Files: <subsystem>/<WhatItIs>Window.h and .cpp (charging/ChargeItemsWindow.cpp), each
//    opening with a line naming its unit and what it is ("// Un_ZDSFXM: the charge-item
//    window: ..."); the logic that needs no window in plain functions beside it.
//  - Class: the unit's class name (Tfrm_SFXM), derived from FunctionWindow, with its global
//    instance (Tfrm_SFXM *frm_SFXM) taken by setInstance(frm_SFXM) at the end of the
//    constructor. Its datasets are members and its controls children, each with an object name;
//    members are private. FormShow() runs at each show; nothing is to be undone in the
//    destructor (a destroyed dataset lets go of its controls by itself).
//  - Factory and registration: one line in the subsystem's registration file
//    (registerChargingWindows() in charging/ChargingWindows.cpp, registerCoreWindows(),
//    registerInventoryWindows()):
//        registerFunctionWindow(QStringLiteral("Actsfxm"), newFunctionWindow<Tfrm_SFXM>);
//    A window the start-up must make and keep goes through registerStartUpWindows() there.
//  - Tests: <subsystem>/tests/<WhatItIs>Test.cpp, on a TestDatabase of its own (db/testing),
//    the data modules made in the fixture (TDM, TDMjxc), and Dialogs::ScriptedMessages
//    recording the boxes and answering questions and modal windows; controls are found by
//    object name, datasets through the grids that show them (child<T>() and gridRows() of
//    platform/testing/Child.h).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QShowEvent;
class QWidget;

// A window of the program: runs FormShow when it is shown, attaches itself to the skin first,
// and clears its global instance when it is destroyed. A show of a window that was only
// minimised is no new show; the shared look-up dialogs, kept for the whole run, prepare
// themselves at every show event instead.
class FunctionWindow : public QDialog
{
    Q_OBJECT

public:
    enum class ShowRule { EachShow, EveryShowEvent };

    explicit FunctionWindow(QWidget *owner = nullptr, Qt::WindowFlags flags = {},
                            ShowRule rule = ShowRule::EachShow);
    ~FunctionWindow() override;

public slots:
    // The window's own preparation when it is shown; a failure goes to the error box.
    virtual void FormShow() {}

protected:
    // The window becomes the one global points at, until it is destroyed.
    template <class Window> void setInstance(Window *&global)
    {
        global = static_cast<Window *>(this);
        m_clearInstance = [&global, this] {
            if (global == this)
                global = nullptr;
        };
    }

    void showEvent(QShowEvent *event) override;

private:
    ShowRule m_rule;
    std::function<void()> m_clearInstance;
};

// Makes a function window owned by owner (the main window); the caller shows and frees it.
using FunctionWindowFactory = std::function<FunctionWindow *(QWidget *owner)>;

// The factory of a window class whose constructor takes its owner.
template <class Window> FunctionWindow *newFunctionWindow(QWidget *owner)
{
    return new Window(owner);
}

// Registers the window an action opens ("Actqtsf", "Actpass", ...), replacing an earlier one.
void registerFunctionWindow(const QString &actionName, FunctionWindowFactory factory);
// Removes an action's window (tests).
void unregisterFunctionWindow(const QString &actionName);
// True when a window is registered for the action.
bool hasFunctionWindow(const QString &actionName);

// Opens the action's window: created with owner, shown modally through the message service and
// freed when it closes. Returns false, doing nothing, when none is registered.
bool OpenFunctionWindow(const QString &actionName, QWidget *owner);

// Makes the windows of one subsystem that the start-up keeps for the whole run (the shared
// look-up dialogs, the charging window's payment confirmation), owned by owner, each unless its
// global instance already exists.
using StartUpWindowsFactory = std::function<void(QWidget *owner)>;

// Registers what the start-up makes under a name ("SharedLookupDialogs"), replacing an earlier
// one; they are made in the order of their first registration.
void registerStartUpWindows(const QString &name, StartUpWindowsFactory factory);
// Removes them (tests).
void unregisterStartUpWindows(const QString &name);
// Makes every registered start-up window; the start-up calls it once the main window exists.
void CreateStartUpWindows(QWidget *owner);

// Makes the stock list in its low-stock mode, owned by owner, and sets rows to the number of
// goods it lists (the caller shows it only when rows > 0, and frees it).
using StockAlarmFactory = std::function<FunctionWindow *(QWidget *owner, int &rows)>;

// Registers the low-stock warning window (an empty factory removes it).
void registerStockAlarmWindow(StockAlarmFactory factory);
const StockAlarmFactory &stockAlarmWindow();
