// InventoryWindows: the registration of the drug inventory's windows.
#pragma once

// Registers every inventory window under the action that opens it, and the low-stock warning.
void registerInventoryWindows();
