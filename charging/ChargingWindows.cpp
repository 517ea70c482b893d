// Registration of the charging windows with the main window's actions.
#include "ChargingWindows.h"

#include "FunctionWindows.h"
#include "Un_DJCL.h"
#include "Un_ZDSFXM.h"
#include "Un_dwzk.h"
#include "Un_fpxm.h"
#include "Un_htdw.h"
#include "Un_tjxm.h"

void registerChargingWindows()
{
    registerFunctionWindow(QStringLiteral("Actfpxm"), [](QWidget *owner) { return new TFrm_fpxm(owner); });
    registerFunctionWindow(QStringLiteral("Actselflb"), [](QWidget *owner) { return new TFrm_tjxm(owner); });
    registerFunctionWindow(QStringLiteral("Acthtdw"), [](QWidget *owner) { return new TFrm_htdw(owner); });
    registerFunctionWindow(QStringLiteral("Actdwzk"), [](QWidget *owner) { return new TFrm_dwzk(owner); });
    registerFunctionWindow(QStringLiteral("Actsfxm"), CreateFrm_SFXM);
    registerFunctionWindow(QStringLiteral("ActDJDT"), CreateFrm_DJCL);
}
