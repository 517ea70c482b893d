// InventoryWindows: the inventory windows registered with the main window's actions.
#include "InventoryWindows.h"

#include "CountConfirmationWindow.h"
#include "CountEntryWindow.h"
#include "CountQueryWindow.h"
#include "FunctionWindows.h"
#include "IssueQueryWindow.h"
#include "IssueVoucherWindow.h"
#include "ReceiptQueryWindow.h"
#include "ReceiptVoucherWindow.h"
#include "StockListWindow.h"
#include "SuppliersWindow.h"
#include "WidgetSupport.h"

void registerInventoryWindows()
{
    registerFunctionWindow(QStringLiteral("Actsp"), newFunctionWindow<Tfrm_sup>);
    registerFunctionWindow(QStringLiteral("Actcksr"), newFunctionWindow<Tfrm_xsd>);
    registerFunctionWindow(QStringLiteral("Actrksr"), newFunctionWindow<Tfrm_rksr>);
    // The stock list reads its rows as it is made: a failure is shown and no window opens.
    registerFunctionWindow(QStringLiteral("Actkccx"), [](QWidget *owner) -> FunctionWindow * {
        FunctionWindow *window = nullptr;
        Widgets::guarded([&] { window = new Tfrm_kccx(owner, false); });
        return window;
    });
    registerStockAlarmWindow(&Tfrm_kccx::NewStockAlarm);
    registerFunctionWindow(QStringLiteral("Actpdsr"), newFunctionWindow<Tfrm_pdsr>);
    registerFunctionWindow(QStringLiteral("Actpdsh"), newFunctionWindow<TFrm_pdsh>);
    registerFunctionWindow(QStringLiteral("Actckcx"), newFunctionWindow<TFrm_xscx>);
    registerFunctionWindow(QStringLiteral("Actrkcx"), newFunctionWindow<TFrm_rkcx>);
    registerFunctionWindow(QStringLiteral("Actpdcx"), newFunctionWindow<TFrm_pdcx>);
}
