// ChargingWindows: the charging windows registered with the main window's actions.
#include "ChargingWindows.h"

#include "ChargeItemsWindow.h"
#include "ChargeQueryWindow.h"
#include "ChargeStatisticsWindow.h"
#include "ChargingWindow.h"
#include "ContractDiscountWindow.h"
#include "ContractUnitsWindow.h"
#include "FunctionWindows.h"
#include "InvoiceItemsWindow.h"
#include "PaymentConfirmDialog.h"
#include "PriceAdjustWindow.h"
#include "RefundWindow.h"
#include "ReportCentreWindow.h"
#include "SettlementWindow.h"
#include "StatisticsItemsWindow.h"
#include "StatisticsWindows.h"

// Fills the registry of function windows: each registerFunctionWindow call pairs an action name
// with the newFunctionWindow instantiation of one window class. Only the function is handed over,
// so registering builds no window. The action names are plain strings, which the compiler cannot
// check, while a wrong class name fails to compile. The last call differs: it hands the start-up a
// callback that takes an owner and makes a dialog that belongs to no action.
void registerChargingWindows()
{
    registerFunctionWindow(QStringLiteral("Actqtsf"), newFunctionWindow<TFrm_qtsf>);
    registerFunctionWindow(QStringLiteral("Acttk"), newFunctionWindow<TFrm_tk>);
    registerFunctionWindow(QStringLiteral("Actcfcx"), newFunctionWindow<TFrm_cfcx>);
    registerFunctionWindow(QStringLiteral("Actfpxm"), newFunctionWindow<TFrm_fpxm>);
    registerFunctionWindow(QStringLiteral("Actselflb"), newFunctionWindow<TFrm_tjxm>);
    registerFunctionWindow(QStringLiteral("Acthtdw"), newFunctionWindow<TFrm_htdw>);
    registerFunctionWindow(QStringLiteral("Actdwzk"), newFunctionWindow<TFrm_dwzk>);
    registerFunctionWindow(QStringLiteral("Actsfxm"), newFunctionWindow<Tfrm_SFXM>);
    registerFunctionWindow(QStringLiteral("ActDJDT"), newFunctionWindow<Tfrm_DJCL>);
    registerFunctionWindow(QStringLiteral("Actreport"), newFunctionWindow<Tfrm_bbc>);
    registerFunctionWindow(QStringLiteral("Actystj"), newFunctionWindow<Tfrm_ystj>);
    registerFunctionWindow(QStringLiteral("Actselfystj"), newFunctionWindow<Tfrm_selfystj>);
    registerFunctionWindow(QStringLiteral("Actyscf"), newFunctionWindow<Tfrm_yscf>);
    registerFunctionWindow(QStringLiteral("Actselfyscf"), newFunctionWindow<Tfrm_selfyscf>);
    registerFunctionWindow(QStringLiteral("ActselfRTJ"), newFunctionWindow<Tfrm_selfrtj>);
    registerFunctionWindow(QStringLiteral("Actdwtj"), newFunctionWindow<Tfrm_dwtj>);
    registerFunctionWindow(QStringLiteral("Actsfjs"), newFunctionWindow<TFrm_sfjs>);
    registerFunctionWindow(QStringLiteral("Actsftj"), newFunctionWindow<TForm_sftj>);
    // The charging window's payment confirmation, made with the shared dialogs after login.
    registerStartUpWindows(QStringLiteral("PaymentConfirmation"), [](QWidget *owner) {
        // The global pointer is tested first, so an existing dialog is kept and running the
        // callback again makes no second one. The result of new is not stored here; the dialog
        // gets the owner passed in.
        if (!Form_MZSFSure)
            new TForm_MZSFSure(owner);
    });
}
