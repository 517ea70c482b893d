// CoreWindows: the registration of the core's own windows with the main window and the start-up.
#pragma once

// Registers the password change and staff windows under their actions, and the shared look-up
// dialogs that the start-up makes.
void registerCoreWindows();
