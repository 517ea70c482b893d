// The start-up of Brelvin: title, settings, data modules, login, parameters, main window.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDM;
class TDMjxc;
class TFrm_Login;
class Tfrm_main;

// The application's title.
extern const QString ApplicationTitle;

// What the start-up makes, in the order it makes it; freed in the reverse order.
struct BrelvinSession
{
    BrelvinSession();
    ~BrelvinSession();
    BrelvinSession(const BrelvinSession &) = delete;
    BrelvinSession &operator=(const BrelvinSession &) = delete;

    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDMjxc> dmjxc;
    std::unique_ptr<TFrm_Login> login;
    std::unique_ptr<Tfrm_main> mainWindow; // null when the login did not end with OK
};

// The system name: the second argument after the program (arguments[2]), empty when missing.
QString SystemNameFromArguments(const QStringList &arguments);

// Runs the start-up up to the message loop: sets the title and the skin, reads the settings,
// makes both data modules, adds the indexes the database lacks (AddMissingIndexes; a failure
// there is left to the login to tell), shows the login modally and, when it ends with OK, reads the
// parameters and makes the main window (not shown yet) and the windows the subsystems
// registered for the start-up (registerStartUpWindows), owned by it. A failing step throws.
std::unique_ptr<BrelvinSession> StartBrelvin(const QStringList &arguments);

// The whole program: StartBrelvin, then the main window shown maximised and the message loop.
// An error of the start-up is shown in the application's error box and ends the program with 1;
// a login that did not end with OK ends it with 0 without running the loop.
int RunBrelvin(const QStringList &arguments, const std::function<int()> &messageLoop);
