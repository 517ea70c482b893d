// The charging subsystem's function windows, registered with the main window's actions.
#pragma once

// Registers every charging window under the action that opens it.
void registerChargingWindows();
