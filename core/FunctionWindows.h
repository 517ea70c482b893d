// The registry of the main window's function windows: each subsystem registers the windows of
// its actions at start-up, and an action opens the window registered under its name.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

// Makes a function window owned by owner (the main window); the caller shows and frees it.
using FunctionWindowFactory = std::function<QDialog *(QWidget *owner)>;

// Registers the window an action opens ("Actqtsf", "Actpass", ...), replacing an earlier one.
void registerFunctionWindow(const QString &actionName, FunctionWindowFactory factory);
// Removes an action's window (tests).
void unregisterFunctionWindow(const QString &actionName);
// True when a window is registered for the action.
bool hasFunctionWindow(const QString &actionName);

// Opens the action's window: created with owner, attached to the skin, shown modally through the
// message service and freed when it closes. Returns false, doing nothing, when none is registered.
bool OpenFunctionWindow(const QString &actionName, QWidget *owner);

// Makes the stock list in its low-stock mode, owned by owner, and sets rows to the number of
// goods it lists (the caller shows it only when rows > 0, and frees it).
using StockAlarmFactory = std::function<QDialog *(QWidget *owner, int &rows)>;

// Registers the low-stock warning window (an empty factory removes it).
void registerStockAlarmWindow(StockAlarmFactory factory);
const StockAlarmFactory &stockAlarmWindow();
