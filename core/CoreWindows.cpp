// CoreWindows: the core's windows registered with the main window's actions and the start-up.
#include "CoreWindows.h"

#include "FunctionWindows.h"
#include "StaffWindow.h"
#include "ChooseOrTypeDialog.h"
#include "PasswordChangeWindow.h"

void registerCoreWindows()
{
    registerFunctionWindow(QStringLiteral("Actpass"), newFunctionWindow<Tfrm_modipass>);
    registerFunctionWindow(QStringLiteral("Actzdry"), newFunctionWindow<TFrm_czy>);
    registerStartUpWindows(QStringLiteral("SharedLookupDialogs"), CreateSharedLookupDialogs);
}
