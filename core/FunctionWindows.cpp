// The registry of function windows and the way an action opens one.
#include "FunctionWindows.h"

#include "Dialogs.h"
#include "Skin.h"

#include <QDialog>
#include <QHash>
#include <memory>

namespace {

QHash<QString, FunctionWindowFactory> &registry()
{
    static QHash<QString, FunctionWindowFactory> windows;
    return windows;
}

StockAlarmFactory &alarmFactory()
{
    static StockAlarmFactory factory;
    return factory;
}

} // namespace

void registerFunctionWindow(const QString &actionName, FunctionWindowFactory factory)
{
    if (factory)
        registry().insert(actionName, std::move(factory));
    else
        registry().remove(actionName);
}

void unregisterFunctionWindow(const QString &actionName)
{
    registry().remove(actionName);
}

bool hasFunctionWindow(const QString &actionName)
{
    return registry().contains(actionName);
}

bool OpenFunctionWindow(const QString &actionName, QWidget *owner)
{
    const auto it = registry().constFind(actionName);
    if (it == registry().constEnd())
        return false;
    // A copy: the window may register or replace factories while it is open.
    const FunctionWindowFactory factory = it.value();
    std::unique_ptr<QDialog> window(factory(owner));
    if (!window)
        return false;
    AttachSkin(window.get());
    Dialogs::runModal(*window);
    return true;
}

void registerStockAlarmWindow(StockAlarmFactory factory)
{
    alarmFactory() = std::move(factory);
}

const StockAlarmFactory &stockAlarmWindow()
{
    return alarmFactory();
}
