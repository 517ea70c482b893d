// InventoryWindows: the inventory windows registered with the main window's actions.
#include "InventoryWindows.h"

#include "FunctionWindows.h"

void registerInventoryWindows()
{
    // No inventory window yet: the vouchers, counts, suppliers and the stock list (also the
    // low-stock warning, through registerStockAlarmWindow()) register here.
}
