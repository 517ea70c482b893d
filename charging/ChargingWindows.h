// ChargingWindows: the registration of the charging subsystem's windows.
#pragma once

// Registers every charging window under the action that opens it, and the charging windows
// that the start-up makes.
void registerChargingWindows();
