// CoreWindows: the core's windows registered with the main window's actions and the start-up.
#include "CoreWindows.h"

#include "ChooseOrTypeDialog.h"
#include "FunctionWindows.h"
#include "ItemSearchDialog.h"
#include "ParametersWindow.h"
#include "PasswordChangeWindow.h"
#include "PickListDialog.h"
#include "StaffWindow.h"

// Maps action names to factories that make a fresh window at each opening, and gives the start-up
// one function for the dialogs it keeps; no window is created here.
void registerCoreWindows()
{
    registerFunctionWindow(QStringLiteral("Actpass"), newFunctionWindow<Tfrm_modipass>);
    registerFunctionWindow(QStringLiteral("Actzdry"), newFunctionWindow<TFrm_czy>);
    registerFunctionWindow(QStringLiteral("Actdata"), newFunctionWindow<TFrm_data>);
    registerStartUpWindows(QStringLiteral("SharedLookupDialogs"), CreateSharedLookupDialogs);
}

void CreateSharedLookupDialogs(QWidget *owner)
{
    if (!Form_ZDCX)
        new TForm_ZDCX(owner);
    // The constructor sets frm_select itself, so a repeated call makes no second dialog.
    if (!frm_select)
        new Tfrm_select(owner);
    if (!Frm_Help)
        new TFrm_Help(owner);
}
