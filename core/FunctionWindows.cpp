// FunctionWindows: the windows' common show and end, the registry of function windows, the way
// an action opens one, and the windows the start-up makes.
#include "FunctionWindows.h"

#include "Dialogs.h"
#include "Skin.h"
#include "WidgetSupport.h"

#include <QHash>
#include <QList>
#include <QShowEvent>
#include <memory>
#include <utility>

FunctionWindow::FunctionWindow(QWidget *owner, Qt::WindowFlags flags, ShowRule rule)
    : QDialog(owner, flags), m_rule(rule)
{
}

FunctionWindow::~FunctionWindow()
{
    if (m_clearInstance)
        m_clearInstance();
}

void FunctionWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restored from minimised, the window system shows it again: it is still the same show.
    if (event->spontaneous() && m_rule == ShowRule::EachShow)
        return;
    AttachSkin(this);
    Widgets::guarded([this] { FormShow(); });
}

namespace {

QHash<QString, FunctionWindowFactory> &registry()
{
    static QHash<QString, FunctionWindowFactory> windows;
    return windows;
}

QList<std::pair<QString, StartUpWindowsFactory>> &startUpWindows()
{
    static QList<std::pair<QString, StartUpWindowsFactory>> windows;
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
    std::unique_ptr<FunctionWindow> window(factory(owner));
    if (!window)
        return false;
    Dialogs::runModal(*window);
    return true;
}

void registerStartUpWindows(const QString &name, StartUpWindowsFactory factory)
{
    auto &windows = startUpWindows();
    for (auto &entry : windows) {
        if (entry.first == name) {
            entry.second = std::move(factory);
            return;
        }
    }
    windows.append({name, std::move(factory)});
}

void unregisterStartUpWindows(const QString &name)
{
    startUpWindows().removeIf([&](const auto &entry) { return entry.first == name; });
}

void CreateStartUpWindows(QWidget *owner)
{
    // A copy: a factory may register more.
    const auto windows = startUpWindows();
    for (const auto &[name, factory] : windows) {
        if (factory)
            factory(owner);
    }
}

void registerStockAlarmWindow(StockAlarmFactory factory)
{
    alarmFactory() = std::move(factory);
}

const StockAlarmFactory &stockAlarmWindow()
{
    return alarmFactory();
}
