// CoreWindows: the registration of the core's own windows with the main window and the start-up.
#pragma once

class QWidget;

// Registers the password change and staff windows under their actions, and the shared look-up
// dialogs that the start-up makes.
void registerCoreWindows();

// Creates the three shared look-up dialogs that are missing, owned by owner (the start-up calls it
// after login, through registerCoreWindows()).
void CreateSharedLookupDialogs(QWidget *owner = nullptr);
