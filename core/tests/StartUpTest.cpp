// The start-up of Brelvin, from the command line to the main window.
#include "StartUp.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "FunctionWindows.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Drives the program's start-up with scripted dialogs in place of a user and a temporary database
// in place of a real one. The arguments give the system name, which selects the settings section
// and with it the database; then the login is shown, and only an accepted login leads to the
// parameters and the main window. StartBrelvin stops there and returns the session, while
// RunBrelvin also shows the window, runs the loop it is given and returns an exit code. Global
// variables carry much of the result, so the tests preset or clear them.
const QStringList kArguments = {QStringLiteral("Brelvin"), QString(), QStringLiteral("test")};

// Every file under a folder with a digest of its contents; the database's journal files left
// out (reading may create them).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Keyed by full path, so comparing two snapshots reveals added and removed files as well as
    // changed contents.
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("-wal")) || path.endsWith(QStringLiteral("-shm")))
            continue;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(path, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// Builds a script that plays the user at the login. Name and password are captured by value,
// because the script runs later, when the start-up opens the dialog.
Dialogs::ScriptedMessages::ModalScript signIn(const QString &name, const QString &password)
{
    return [=](QDialog &dialog) {
        // A reference cast throws if some other dialog comes up, so the script cannot type into
        // the wrong window.
        auto &login = dynamic_cast<TFrm_Login &>(dialog);
        // Called by hand before the fields are filled, the same order as when a user sees the
        // window first and types afterwards.
        login.FormShow();
        child<QLineEdit>(login, QStringLiteral("EditXM"))->setText(name);
        child<QLineEdit>(login, QStringLiteral("EditPassword"))->setText(password);
        login.ButOKClick();
        return login.result();
    };
}

// Gives each test a new database and a new message recorder. The recorder answers modal dialogs
// with the script set by onModal and keeps the messages and error boxes for checking.
class StartUpTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The operator is held in globals that outlive the session, so a login in one test would
        // otherwise still be in force in the next.
        OperatorCode = OperatorName = OperatorPassword = QString();
        OperatorRights = 0;
    }

    TestDatabase db;
    Dialogs::ScriptedMessages messages;
};

// The name is taken by position alone, after the program name and one more argument. Options are
// not recognised: with "-platform xcb x" the name is xcb. Too few arguments give an empty name.
TEST(StartUpArguments, SystemNameIsTheSecondArgument)
{
    const std::pair<QStringList, QString> cases[] = {
        {{QStringLiteral("Brelvin")}, QString()},
        {{QStringLiteral("Brelvin"), QStringLiteral("demo")}, QString()},
        {{QStringLiteral("Brelvin"), QString(), QStringLiteral("demo")}, QStringLiteral("demo")},
        {{QStringLiteral("Brelvin"), QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("x")},
         QStringLiteral("xcb")},
    };
    for (const auto &[arguments, name] : cases)
        EXPECT_EQ(SystemNameFromArguments(arguments), name) << arguments.join(u' ').toStdString();
}

TEST_F(StartUpTest, CancelledLoginEndsTheProgramWithNothingWritten)
{
    // Taken before the start so that the last check can prove that no file in the folder was
    // added, removed or changed.
    const auto before = snapshot(db.folder());
    QString shown;
    messages.onModal([&](QDialog &dialog) {
        shown = QString::fromLatin1(dialog.metaObject()->className());
        static_cast<TFrm_Login &>(dialog).Button2Click();
        return dialog.result();
    });
    bool looped = false;
    // Cancelling is a normal end, hence exit code 0, and the loop passed in must not be entered.
    EXPECT_EQ(RunBrelvin(kArguments, [&] { looped = true; return 0; }), 0);
    EXPECT_EQ(shown, QStringLiteral("TFrm_Login"));
    EXPECT_FALSE(looped);
    EXPECT_EQ(messages.modals().size(), 1);
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_EQ(frm_main, nullptr);
    EXPECT_EQ(DM, nullptr) << "the data modules are gone with the program";
    EXPECT_EQ(snapshot(db.folder()), before);
}

TEST_F(StartUpTest, ADatabaseMadeBeforeTheSearchIndexesHasThemWhenTheLoginShows)
{
    db.exec(QStringLiteral("DROP INDEX ZD_YP_MC"));
    db.exec(QStringLiteral("DROP TRIGGER ZD_YP_FTS_UPDATE"));
    db.exec(QStringLiteral("DROP TABLE ZD_YP_FTS"));
    QStringList atLogin;
    // The script reads the schema while the login is open, so the index, table and trigger must
    // have been put back before anyone signs in.
    messages.onModal([&](QDialog &dialog) {
        // The inner SELECT sorts the names before they are joined, which gives the expected text a
        // fixed order.
        atLogin << db.scalar(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                            "WHERE name IN ('ZD_YP_MC', 'ZD_YP_FTS', 'ZD_YP_FTS_UPDATE') ORDER BY name)"))
                       .toString();
        static_cast<TFrm_Login &>(dialog).Button2Click();
        return dialog.result();
    });
    EXPECT_EQ(RunBrelvin(kArguments, [] { return 0; }), 0);
    // One entry in the list also shows that the login came up exactly once.
    EXPECT_EQ(atLogin, QStringList{QStringLiteral("ZD_YP_FTS ZD_YP_FTS_UPDATE ZD_YP_MC")});
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(StartUpTest, SignedInStartReadsSettingsAndParametersAndMakesTheMainWindow)
{
    db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=0 WHERE BZ='CFZC'"));
    db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=1 WHERE BZ='SRFF'"));
    db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=2 WHERE BZ='JDFS'"));
    db.exec(QStringLiteral("DELETE FROM ZD_CONFIG WHERE BZ='KINI'"));
    // Must come before SystemName is cleared, because the setting is written to the section of the
    // current system.
    ASSERT_TRUE(WriteSetting(QStringLiteral("FPRPT"), QStringLiteral("SFFPZJ.rmf")));
    const QString folder = DatabasePath;
    // Cleared so that the values checked later can only come from the command line and win.ini.
    SystemName = QString();
    DatabasePath = QString();
    // These three start as the opposite of what is expected, so a start-up that skipped the
    // parameters would be noticed.
    PrescriptionHold = true;
    ItemSearchContains = false;
    SystemInitAllowed = false;

    messages.onModal(signIn(QStringLiteral("admin"), QStringLiteral("secret")));
    std::unique_ptr<BrelvinSession> session = StartBrelvin(kArguments);
    ASSERT_TRUE(session->mainWindow);
    EXPECT_EQ(SystemName, QStringLiteral("test"));
    EXPECT_EQ(DatabasePath, folder) << "from DBPath of the system's section";
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("门诊收费系统"));
    EXPECT_EQ(session->mainWindow->windowTitle(), QStringLiteral("门诊收费系统"));
    // No display name of its own, which would be added to every window's title: it follows
    // the application's name.
    QCoreApplication::setApplicationName(QStringLiteral("x"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("x"));
    // Put back because the name belongs to the whole process and would reach later tests.
    QCoreApplication::setApplicationName(QStringLiteral("门诊收费系统"));
    EXPECT_EQ(OperatorCode, QStringLiteral("admin"));
    EXPECT_FALSE(PrescriptionHold);
    EXPECT_TRUE(ItemSearchContains);
    EXPECT_TRUE(SystemInitAllowed) << "a missing row reads 10";
    EXPECT_EQ(RoundingMode, 2);
    EXPECT_EQ(InvoiceReport, QStringLiteral("SFFPZJ.rmf"));
    EXPECT_EQ(frm_main, session->mainWindow.get());
    EXPECT_FALSE(session->mainWindow->isVisible()) << "the message loop shows it";
    EXPECT_EQ(session->login->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.messages().isEmpty());
}

// Starts twice with the same registration: a rejected login must not call the maker, and an
// accepted one must call it once with the main window as owner.
TEST_F(StartUpTest, TheWindowsRegisteredForTheStartUpAreMadeAfterTheLoginOwnedByTheMainWindow)
{
    QList<QWidget *> owners;
    registerStartUpWindows(QStringLiteral("StartUpTest"), [&](QWidget *owner) { owners << owner; });
    messages.onModal([](QDialog &dialog) { return int(QDialog::Rejected); });
    EXPECT_FALSE(StartBrelvin(kArguments)->mainWindow);
    EXPECT_TRUE(owners.isEmpty()) << "no login, no windows";

    messages.onModal(signIn(QStringLiteral("admin"), QStringLiteral("secret")));
    std::unique_ptr<BrelvinSession> session = StartBrelvin(kArguments);
    // Done before the assertion, which leaves the test on failure: the registered function refers
    // to the local list and must not outlive it.
    unregisterStartUpWindows(QStringLiteral("StartUpTest"));
    ASSERT_TRUE(session->mainWindow);
    EXPECT_EQ(owners, QList<QWidget *>{session->mainWindow.get()});
}

TEST_F(StartUpTest, RunShowsTheMainWindowMaximisedAndRunsTheLoop)
{
    messages.onModal(signIn(QStringLiteral("admin"), QStringLiteral("secret")));
    bool maximised = false;
    QString title;
    // The window is looked at inside the loop function because it is gone once RunBrelvin returns.
    // The 7 shows that the loop's own result becomes the exit code.
    EXPECT_EQ(RunBrelvin(kArguments, [&] {
                  maximised = frm_main && frm_main->isVisible() && frm_main->isMaximized();
                  title = frm_main ? frm_main->windowTitle() : QString();
                  return 7;
              }),
              7);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(title, QStringLiteral("门诊收费系统"));
    EXPECT_EQ(frm_main, nullptr);
}

// The login works without the parameter table, so the failure comes only when the parameters are
// read. It ends in one error box and exit code 1, with the loop not entered.
TEST_F(StartUpTest, ParameterErrorAfterLoginIsShownAndEndsTheProgram)
{
    db.exec(QStringLiteral("DROP TABLE ZD_CONFIG"));
    messages.onModal(signIn(QStringLiteral("admin"), QStringLiteral("secret")));
    bool looped = false;
    EXPECT_EQ(RunBrelvin(kArguments, [&] { looped = true; return 0; }), 1);
    EXPECT_FALSE(looped);
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().at(0).contains(QStringLiteral("ZD_CONFIG")))
        << messages.errorBoxes().at(0).toStdString();
    EXPECT_EQ(frm_main, nullptr);
}

TEST_F(StartUpTest, AMissingDatabaseIsShownNamingTheFileAndTheSettingToCheck)
{
    // A system without a section of its own: the file is looked for in the program folder.
    const QStringList arguments = {QStringLiteral("Brelvin"), QString(), QStringLiteral("nosuch")};
    messages.onModal(signIn(QStringLiteral("admin"), QStringLiteral("secret")));
    EXPECT_EQ(RunBrelvin(arguments, [] { return 0; }), 1);
    // Joined without a separator, as the program folder's path already ends in one.
    const QString file = ProgramDir() + QStringLiteral("nosuch.mdb");
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_EQ(messages.errorBoxes().at(0),
              QStringLiteral("找不到数据库文件“%1”。\n请检查设置文件“%2”中[nosuch]一节的“DBPath”"
                             "（数据库文件所在的文件夹）。\n(unable to open database file)")
                  .arg(file, WinIniPath()));
    // Opening must not leave an empty database behind, or the next start would find a file and
    // hide the wrong setting.
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
