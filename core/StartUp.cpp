// The start-up sequence of Brelvin.
#include "StartUp.h"

#include "BrelvinApp.h"
#include "ChargingDataModule.h"
#include "Dialogs.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "SchemaIndexes.h"
#include "SharedVariables.h"
#include "Skin.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

const QString ApplicationTitle = QStringLiteral("门诊收费系统");

BrelvinSession::BrelvinSession() = default;

BrelvinSession::~BrelvinSession()
{
    mainWindow.reset();
    login.reset();
    dmjxc.reset();
    dm.reset();
}

QString SystemNameFromArguments(const QStringList &arguments)
{
    return arguments.size() > 2 ? arguments.at(2) : QString();
}

namespace {

// The parameters of ZD_CONFIG that the run keeps in shared variables.
void ReadParameters()
{
    auto on = [](const char *key) { return DM->GetConfigValue(QLatin1String(key)) > 0; };
    InvoiceDateEditable = on("FPXG");
    PriceEditable = on("DJXG");
    PrescriptionEditable = on("CFXG");
    PrescriptionHold = on("CFZC");
    ItemSearchContains = on("SRFF");
    SystemInitAllowed = on("KINI");
    ChargeRounding = on("SFCZ");
    RoundingMode = DM->GetConfigValue(QStringLiteral("JDFS"));
}

} // namespace

std::unique_ptr<BrelvinSession> StartBrelvin(const QStringList &arguments)
{
    // The application's title names the program; window titles stay the windows' own captions.
    QCoreApplication::setApplicationName(ApplicationTitle);
    ApplySkin();

    SystemName = SystemNameFromArguments(arguments);
    LoadSettings();

    auto session = std::make_unique<BrelvinSession>();
    session->dm = std::make_unique<TDM>();
    session->dmjxc = std::make_unique<TDMjxc>();
    // A database made before the search indexes gets them now, before anyone signs in (cheap
    // when they are there). One that cannot be opened or written is left as it is: the login's
    // first look-up tells what is wrong with it, and the windows work without the indexes.
    try {
        AddMissingIndexes(session->dm->ADOConnection1);
    } catch (const std::exception &) {
    }

    session->login = std::make_unique<TFrm_Login>();
    if (Dialogs::runModal(*session->login) != QDialog::Accepted)
        return session;

    ReadParameters();
    InvoiceReport = ReadSetting(QStringLiteral("FPRPT"));

    session->mainWindow = std::make_unique<Tfrm_main>();
    // The windows kept for the whole run: the shared look-ups, the payment confirmation.
    CreateStartUpWindows(session->mainWindow.get());
    return session;
}

int RunBrelvin(const QStringList &arguments, const std::function<int()> &messageLoop)
{
    std::unique_ptr<BrelvinSession> session;
    try {
        session = StartBrelvin(arguments);
        if (!session->mainWindow)
            return 0;
        // Without a window manager the maximised state is only a wish: fill the screen anyway.
        Tfrm_main &window = *session->mainWindow;
        if (QScreen *screen = QGuiApplication::primaryScreen())
            window.setGeometry(screen->availableGeometry());
        window.showMaximized();
    } catch (...) {
        ShowUncaughtError(std::current_exception());
        return 1;
    }
    return messageLoop();
}
