// The login and password change windows against a database of their own.
#include "LoginWindow.h"
#include "PasswordChangeWindow.h"

#include "BrelvinApp.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "Connection.h"
#include "DatabaseMaker.h"
#include "IniFile.h"
#include "InventoryDataModule.h"
#include "Password.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using Dialogs::Icon;

namespace {

// The signed-in operator and the login date are globals that outlive a fixture. Left standing,
// they would let a refused attempt look like a success in the next test, or hide that a sign-in
// forgot to set one of them.
void resetOperator()
{
    OperatorCode = OperatorName = OperatorPassword = QString();
    OperatorRights = 0;
    LoginYear = LoginMonth = LoginDay = 0;
}

// Most tests drive the window by calling its handlers directly and never show it. They then read
// three things: the dialog result, the recorded messages and the operator globals. Those that need
// focus or key presses show the window and wait until it is active.
class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared before the window is prepared, so that a test starts with nobody signed in,
        // whatever ran before it.
        resetOperator();
        // This fills the hint with the operator's code and leaves the password check pending. The
        // check runs once events are processed, so a test that never does so sees the short hint
        // only.
        login.FormShow();
    }
    void TearDown() override { resetOperator(); }

    // The login's controls by name.
    QLineEdit *nameEdit() const { return child<QLineEdit>(login, QStringLiteral("EditXM")); }
    QLineEdit *passwordEdit() const { return child<QLineEdit>(login, QStringLiteral("EditPassword")); }
    QLabel *hint() const { return child<QLabel>(login, QStringLiteral("RzLabel1")); }

    // The password goes into the row exactly as given, so the caller decides between a hashed form
    // and a clear text. Password and rights are variants so that an empty one can stand for a
    // missing value.
    void addStaff(const QString &code, const QString &name, const QVariant &password, const QVariant &rights)
    {
        db.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH, KL, QXRIGHT) VALUES (?, ?, '收费员', ?, ?)"),
                {code, name, password, rights});
    }
    // Reads the row itself rather than a global, so a test can tell what was really written. A
    // missing password comes back as an empty string.
    QString storedPassword(const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT KL FROM ZD_RY WHERE BM=?"), {code}).toString();
    }
    // Runs the click handler directly, so the outcome is ready on return. It resets neither the
    // dialog result nor the recorded messages; a test that makes several attempts must do that
    // between them.
    void attempt(const QString &name, const QString &password)
    {
        nameEdit()->setText(name);
        passwordEdit()->setText(password);
        login.ButOKClick();
    }
    // The result of an accepted attempt stays in the dialog until it is set again, so a loop over
    // cases puts it back to 0 before each attempt.
    bool loggedIn() const { return login.result() == QDialog::Accepted; }

    // The order of these members matters: the database is made first and destroyed last, around
    // the data modules, the message recorder and the window.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    // Takes the message boxes in place of a user and keeps their icon and text. Error boxes are
    // recorded apart from ordinary messages, which is why a test for silence looks at both lists.
    Dialogs::ScriptedMessages messages;
    TFrm_Login login;
};

TEST_F(LoginTest, ShowingTheWindowSetsTitleAndEmptiesTheEdits)
{
    // Both edits get a text first, so that finding them empty afterwards proves FormShow emptied
    // them.
    nameEdit()->setText(QStringLiteral("x"));
    passwordEdit()->setText(QStringLiteral("y"));
    login.FormShow();
    EXPECT_EQ(child<QLabel>(login, QStringLiteral("Label1"))->text(), QStringLiteral("登陆门诊收费系统Ver7.0"));
    EXPECT_TRUE(nameEdit()->text().isEmpty());
    EXPECT_TRUE(passwordEdit()->text().isEmpty());
    passwordEdit()->setText(QStringLiteral("pw1"));
    // A widget that was never shown has not been given its style yet. Polishing it here makes the
    // masked text readable: the three characters of "pw1" give three stars.
    login.ensurePolished();
    EXPECT_EQ(passwordEdit()->displayText(), QStringLiteral("***"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LoginTest, RefusedAttemptsSayWhyAndSetNothing)
{
    addStaff(QStringLiteral("c01"), QStringLiteral("张三"), HashPassword(QStringLiteral("pw1")), 5);
    struct Case
    {
        const char *label;
        QString name;
        QString password;
        Icon icon;
        QString message;
        QString nameAfter; // what the name edit shows afterwards
    };
    // The person is looked up before the password is checked. A wrong password for "c01" therefore
    // still replaces the typed code with the name 张三, while an unknown user's text stays as typed.
    // Nothing is trimmed: "c01 " is not "c01", and three blanks count as a name that nobody has.
    // The password "PW1" fails against "pw1" because letter case counts.
    const Case cases[] = {
        {"empty name", QString(), QStringLiteral("pw1"), Icon::Warning, QStringLiteral("输入用户名！"), QString()},
        {"unknown user", QStringLiteral("nobody"), QStringLiteral("pw1"), Icon::Warning,
         QStringLiteral("输入用户不存在！"), QStringLiteral("nobody")},
        {"blanks are a name, not empty", QStringLiteral("   "), QString(), Icon::Warning,
         QStringLiteral("输入用户不存在！"), QStringLiteral("   ")},
        {"code padded with a blank", QStringLiteral("c01 "), QStringLiteral("pw1"), Icon::Warning,
         QStringLiteral("输入用户不存在！"), QStringLiteral("c01 ")},
        {"wrong password by code", QStringLiteral("c01"), QStringLiteral("PW1"), Icon::Error,
         QStringLiteral("口令验证失败！"), QStringLiteral("张三")},
        {"wrong password by name", QStringLiteral("张三"), QString(), Icon::Error, QStringLiteral("口令验证失败！"),
         QStringLiteral("张三")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Without this the count of one message below would include those of the earlier cases.
        messages.clearRecords();
        login.setResult(0);
        attempt(c.name, c.password);
        // This has to stop the test when it fails, because the next lines read the first message.
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages().at(0).icon, c.icon);
        EXPECT_EQ(messages.messages().at(0).text, c.message);
        EXPECT_EQ(nameEdit()->text(), c.nameAfter);
        // A refusal leaves the typed password in its edit.
        EXPECT_EQ(passwordEdit()->text(), c.password);
        EXPECT_FALSE(loggedIn());
        // The globals must still hold the values of resetOperator(), even where the person was
        // found and only the password was wrong.
        EXPECT_TRUE(OperatorCode.isEmpty());
        EXPECT_TRUE(OperatorPassword.isEmpty());
        EXPECT_EQ(OperatorRights, 0);
        EXPECT_EQ(LoginYear, 0);
    }
}

TEST_F(LoginTest, EmptyNamePutsTheFocusInTheNameEdit)
{
    login.show();
    // Keyboard focus exists only in an active window, so the test must activate it and wait before
    // it can say anything about focus.
    QApplication::setActiveWindow(&login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    // The focus is moved away first; otherwise the name edit might hold it already and the check
    // would prove nothing.
    child<QPushButton>(login, QStringLiteral("ButOK"))->setFocus();
    // The name is still empty from the set-up, so this click is refused for the missing name.
    login.ButOKClick();
    EXPECT_EQ(QApplication::focusWidget(), nameEdit());
}

TEST_F(LoginTest, CodeOrNameSignsThePersonIn)
{
    // Kept as a variable so that the end of the test can compare the row with the exact text that
    // was put in.
    const QString stored = HashPassword(QStringLiteral("pw1"));
    addStaff(QStringLiteral("c01"), QStringLiteral("张三"), stored, 5);
    // 0x80000001 is 2147483649, too large for a signed 32-bit number. The rights must keep their
    // bits when read, which gives -2147483647 in OperatorRights.
    addStaff(QStringLiteral("Top"), QStringLiteral("李四"), HashPassword(QStringLiteral("pw2")),
             QVariant::fromValue(qint64(0x80000001LL)));
    // This person has the hashed form of an empty password, which is not the same as a missing
    // one, and no rights value at all.
    addStaff(QStringLiteral("n0"), QStringLiteral("王五"), HashPassword(QString()), QVariant());
    struct Case
    {
        const char *label;
        QString typed;
        QString password;
        QString code;
        QString name;
        std::int32_t rights;
    };
    // Whatever was typed, the globals take the spelling of the row: "C01" signs in as "c01" and
    // "top" as "Top". The name edit ends up showing the person's name in each case.
    const Case cases[] = {
        {"by code", QStringLiteral("c01"), QStringLiteral("pw1"), QStringLiteral("c01"), QStringLiteral("张三"), 5},
        {"by name", QStringLiteral("张三"), QStringLiteral("pw1"), QStringLiteral("c01"), QStringLiteral("张三"), 5},
        {"code in other letter case", QStringLiteral("C01"), QStringLiteral("pw1"), QStringLiteral("c01"),
         QStringLiteral("张三"), 5},
        {"name is found without regard to case", QStringLiteral("top"), QStringLiteral("pw2"),
         QStringLiteral("Top"), QStringLiteral("李四"), std::int32_t(0x80000001u)},
        {"empty rights read as 0", QStringLiteral("n0"), QString(), QStringLiteral("n0"), QStringLiteral("王五"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The first three cases sign in the same person, so without a reset the later ones would
        // pass on values left by the first.
        resetOperator();
        login.setResult(0);
        attempt(c.typed, c.password);
        EXPECT_TRUE(messages.messages().isEmpty());
        EXPECT_TRUE(loggedIn());
        EXPECT_EQ(nameEdit()->text(), c.name);
        EXPECT_EQ(OperatorCode, c.code);
        EXPECT_EQ(OperatorName, c.name);
        EXPECT_EQ(OperatorRights, c.rights);
        // The global holds the password as the row stores it, not as it was typed.
        EXPECT_EQ(OperatorPassword, storedPassword(c.code));
        const QDate today = QDate::currentDate();
        EXPECT_EQ(LoginYear, today.year());
        EXPECT_EQ(LoginMonth, today.month());
        EXPECT_EQ(LoginDay, today.day());
    }
    // Only clear passwords are replaced at sign-in; a row that already holds a hashed form must
    // keep the very same text.
    EXPECT_EQ(storedPassword(QStringLiteral("c01")), stored) << "a stored form is not rewritten";
}

TEST_F(LoginTest, OneRowDecidesWhenCodeAndNameBelongToTwoPeople)
{
    // "c02" is one person's code and another person's name; the row the database returns first
    // decides, and the password must be that row's.
    addStaff(QStringLiteral("c02"), QStringLiteral("赵六"), HashPassword(QStringLiteral("first")), 1);
    // This row's name equals the code of the row before it, so typing "c02" matches both.
    addStaff(QStringLiteral("c03"), QStringLiteral("c02"), HashPassword(QStringLiteral("second")), 2);
    // The password is right for the second row but the first one decides, so the attempt fails.
    // The search does not go on to another match after a wrong password.
    attempt(QStringLiteral("c02"), QStringLiteral("second"));
    ASSERT_EQ(messages.messageTexts(), QStringList{QStringLiteral("口令验证失败！")});
    // The edit names the person whose password was checked, which shows that the first row was the
    // one taken.
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("赵六"));
    messages.clearRecords();
    attempt(QStringLiteral("c02"), QStringLiteral("first"));
    EXPECT_TRUE(loggedIn());
    EXPECT_EQ(OperatorCode, QStringLiteral("c02"));
}

TEST_F(LoginTest, ClearPasswordOfAnOlderDatabaseIsReplacedByItsStoredForm)
{
    // Stored as plain text, without HashPassword, as an older database holds it.
    addStaff(QStringLiteral("old"), QStringLiteral("老用户"), QStringLiteral("Clear1"), 3);
    addStaff(QStringLiteral("nopw"), QStringLiteral("无口令"), QVariant(), 0);

    attempt(QStringLiteral("old"), QStringLiteral("clear1"));
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("口令验证失败！")}) << "case counts";
    attempt(QStringLiteral("old"), QStringLiteral("Clear1 "));
    EXPECT_FALSE(loggedIn()) << "nothing is trimmed";
    // Failed attempts must not upgrade the row; only a correct password may replace the clear
    // text.
    EXPECT_EQ(storedPassword(QStringLiteral("old")), QStringLiteral("Clear1"));

    // Two refusals are on record by now. Clearing them lets the last check of the test cover both
    // of the successful sign-ins that follow.
    messages.clearRecords();
    attempt(QStringLiteral("old"), QStringLiteral("Clear1"));
    ASSERT_TRUE(loggedIn());
    const QString upgraded = storedPassword(QStringLiteral("old"));
    EXPECT_TRUE(IsStoredPasswordForm(upgraded));
    // The row must have changed to a form that still accepts the same password and does not
    // contain it in readable form.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Clear1"), upgraded));
    EXPECT_FALSE(upgraded.contains(QStringLiteral("Clear1")));
    // The global follows the row to the new form instead of keeping the clear text that was read
    // at first.
    EXPECT_EQ(OperatorPassword, upgraded);

    // A missing password is a clear empty one.
    login.setResult(0);
    attempt(QStringLiteral("nopw"), QString());
    ASSERT_TRUE(loggedIn());
    EXPECT_TRUE(VerifyPassword(QString(), storedPassword(QStringLiteral("nopw"))));
    EXPECT_TRUE(IsStoredPasswordForm(storedPassword(QStringLiteral("nopw"))));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LoginTest, FailedUpgradeStillSignsInAndKeepsTheClearPassword)
{
    addStaff(QStringLiteral("old"), QStringLiteral("老用户"), QStringLiteral("Clear1"), 3);
    // The trigger makes every update of a staff row fail while reads still work. Signing in needs
    // only the read, so the upgrade is the one step that breaks.
    db.exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON ZD_RY BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    attempt(QStringLiteral("old"), QStringLiteral("Clear1"));
    EXPECT_TRUE(loggedIn());
    // The operator is told nothing about the failed upgrade, neither by a message nor by an error
    // box.
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    EXPECT_EQ(storedPassword(QStringLiteral("old")), QStringLiteral("Clear1"));
    // With the row unchanged, the global keeps the clear text too, so that both still agree.
    EXPECT_EQ(OperatorPassword, QStringLiteral("Clear1"));
    EXPECT_EQ(OperatorCode, QStringLiteral("old"));
}

TEST_F(LoginTest, CancelClosesWithCancelAndSetsNothing)
{
    // These are the working name and password of the test database, so the globals would be filled
    // if cancelling signed anyone in.
    nameEdit()->setText(QStringLiteral("admin"));
    passwordEdit()->setText(QStringLiteral("secret"));
    login.Button2Click();
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_TRUE(OperatorCode.isEmpty());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LoginTest, HintShowsTheInitialPasswordOnlyWhileItIsUnchanged)
{
    // The slow check of the password comes after the code is shown.
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin"));
    // Runs the pending check. The initial password still fits the stored one, so the hint now adds
    // it.
    QApplication::processEvents();
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin ;口令：secret"));
    db.exec(QStringLiteral("UPDATE ZD_RY SET KL=? WHERE BM='admin'"), {HashPassword(QStringLiteral("changed"))});
    // Each FormShow puts the short hint back and asks for a new check, so a password shown earlier
    // does not stay on the screen after it was changed.
    login.FormShow();
    QApplication::processEvents();
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin"));
    // With no row for the initial operator there is nothing to check against, and the hint stays
    // short.
    db.exec(QStringLiteral("DELETE FROM ZD_RY WHERE BM='admin'"));
    login.FormShow();
    QApplication::processEvents();
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin"));
    // A check that finds no row counts as done as well; it must not stay pending.
    EXPECT_FALSE(login.hintPending());
}

TEST_F(LoginTest, ShownWindowChecksTheInitialPasswordOnlyAfterItsFirstPaint)
{
    QApplication::processEvents(); // the check of the set-up's FormShow
    login.show();
    // Showing the window makes a new check pending. It may not run inside show(), since it is slow
    // and would delay the first picture of the window.
    EXPECT_TRUE(login.hintPending());
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    // Being exposed does not mean that the check has run, so the test waits for the flag itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !login.hintPending(); }));
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin ;口令：secret"));
    login.hide();
}

TEST_F(LoginTest, HintNamesTheInitialOperatorOfItsOwnSystem)
{
    // A second system made beside this one has another initial operator.
    QTemporaryDir other;
    MakeOptions make;
    make.folder = other.path();
    make.systemName = QStringLiteral("branch");
    make.operatorCode = QStringLiteral("chief");
    make.password = QStringLiteral("pw-branch");
    // Although the branch is made last and has an operator "chief", the hint of the current system
    // must go on naming "admin" with its own password.
    makeDatabase(make);
    login.FormShow();
    QApplication::processEvents();
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin ;口令：secret"));
}

TEST_F(LoginTest, KeyboardMovesThroughTheWindowAndSignsIn)
{
    login.show();
    QApplication::setActiveWindow(&login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    nameEdit()->setFocus();
    QTest::keyClicks(nameEdit(), QStringLiteral("admin"));
    // Return and the keypad's Enter are different keys in Qt. The test uses one in each edit,
    // since both must move the focus on.
    QTest::keyClick(nameEdit(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), passwordEdit());
    QTest::keyClicks(passwordEdit(), QStringLiteral("secret"));
    QTest::keyClick(passwordEdit(), Qt::Key_Enter);
    ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(login, QStringLiteral("ButOK")));
    EXPECT_FALSE(loggedIn()) << "Enter in an edit only moves on";
    // Only the focused button turns the key into a sign-in.
    QTest::keyClick(child<QPushButton>(login, QStringLiteral("ButOK")), Qt::Key_Return);
    EXPECT_TRUE(loggedIn());
    EXPECT_EQ(OperatorCode, QStringLiteral("admin"));
}

TEST_F(LoginTest, EscapeCancels)
{
    login.show();
    QApplication::setActiveWindow(&login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    nameEdit()->setFocus();
    QTest::keyClicks(nameEdit(), QStringLiteral("admin"));
    // The key is sent to the edit, not to the window, so it must get from there to the dialog and
    // close it.
    QTest::keyClick(nameEdit(), Qt::Key_Escape);
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(OperatorCode.isEmpty());
}

TEST_F(LoginTest, MissingDatabaseFileFailsAtTheFirstAttemptAndLeavesTheLoginOpen)
{
    // The database file name follows from the system name, so this points the program at a file
    // that does not exist.
    SystemName = QStringLiteral("missing");
    // The hint takes the operator's code from this section of the ini file. Without the entry
    // there would be no "admin" to show for the new system name.
    ASSERT_TRUE(IniFile::writeString(InstallIniPath(), SystemName, QStringLiteral("InitialOperatorCode"),
                                     QStringLiteral("admin")));
    // An open connection would go on serving the old database. Once closed, the next use has to
    // open the file under the new name.
    dm.ADOConnection1.close();
    const QString missing = DatabaseFileName();
    login.FormShow();
    QApplication::processEvents(); // the hint's check meets the missing file and says nothing
    EXPECT_EQ(hint()->text(), QStringLiteral("  系统初始化用户:admin"));
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());

    nameEdit()->setText(QStringLiteral("admin"));
    passwordEdit()->setText(QStringLiteral("secret"));
    // The handler lets the database error out to its caller. No event loop stands above this
    // direct call to catch it, so the test hands it to ShowUncaughtError() itself.
    try {
        login.ButOKClick();
        ADD_FAILURE() << "the attempt should fail with the database's error";
    } catch (const DatabaseError &) {
        ShowUncaughtError(std::current_exception());
    }
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().at(0).contains(QStringLiteral("unable to open database file")))
        << messages.errorBoxes().at(0).toStdString();
    // A failed open must not leave a new, empty database file behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(loggedIn());
    EXPECT_TRUE(OperatorCode.isEmpty());
    EXPECT_EQ(nameEdit()->text(), QStringLiteral("admin"));

    // The file is back: the next attempt opens it.
    SystemName = db.options().systemName;
    // Both edits still hold their texts after the error, so clicking again is enough and nothing
    // has to be typed.
    login.ButOKClick();
    EXPECT_TRUE(loggedIn());
    EXPECT_EQ(OperatorCode, QStringLiteral("admin"));
}

// The password change, for the operator "admin" signed in with "secret".
class PasswordChangeTest : public ::testing::Test
{
protected:
    // Stands in for a login: the globals get what a sign-in would leave, the operator's code and
    // the password as the row stores it.
    void SetUp() override
    {
        OperatorCode = QStringLiteral("admin");
        OperatorPassword = storedPassword();
    }
    void TearDown() override { resetOperator(); }

    QString storedPassword() { return db.scalar(QStringLiteral("SELECT KL FROM ZD_RY WHERE BM='admin'")).toString(); }
    // The window's edits by name: the old password, the new one and the new one again.
    QLineEdit *oldEdit() const { return child<QLineEdit>(window, QStringLiteral("RzEdit1")); }
    QLineEdit *newEdit() const { return child<QLineEdit>(window, QStringLiteral("RzEdit2")); }
    QLineEdit *againEdit() const { return child<QLineEdit>(window, QStringLiteral("RzEdit3")); }
    // Unlike the login's attempt(), this drops earlier messages first, so the records afterwards
    // belong to this one change.
    void change(const QString &oldPassword, const QString &newPassword, const QString &again)
    {
        messages.clearRecords();
        oldEdit()->setText(oldPassword);
        newEdit()->setText(newPassword);
        againEdit()->setText(again);
        window.RzBitBtn1Click();
    }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    // The window is made before SetUp fills the operator globals, so it has to read them at the
    // click and not when it is built.
    Tfrm_modipass window;
};

TEST_F(PasswordChangeTest, RefusedChangesWriteNothing)
{
    const QString before = storedPassword();
    struct Case
    {
        const char *label;
        QString oldPassword, newPassword, again, message;
    };
    // Both checks respect letter case: "Secret" is not the old password "secret", and "N1" does
    // not repeat "n1".
    const Case cases[] = {
        {"wrong old password", QStringLiteral("Secret"), QStringLiteral("n1"), QStringLiteral("n1"),
         QStringLiteral("旧密码不正确,请检查!")},
        {"repetition differs", QStringLiteral("secret"), QStringLiteral("n1"), QStringLiteral("N1"),
         QStringLiteral("新密码验证不一致,请检查!")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        change(c.oldPassword, c.newPassword, c.again);
        ASSERT_EQ(messages.messages().size(), 1);
        EXPECT_EQ(messages.messages().at(0).icon, Icon::Information);
        EXPECT_EQ(messages.messages().at(0).text, c.message);
        // The row and the global are compared separately, because a refusal may change neither of
        // them.
        EXPECT_EQ(storedPassword(), before);
        EXPECT_EQ(OperatorPassword, before);
        EXPECT_EQ(newEdit()->text(), c.newPassword) << "the typed texts stay";
    }
}

TEST_F(PasswordChangeTest, ChangeStoresTheNewFormAndTheNextChangeNeedsTheNewPassword)
{
    change(QStringLiteral("secret"), QStringLiteral("n1"), QStringLiteral("n1"));
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("密码修改成功!")});
    const QString stored = storedPassword();
    EXPECT_TRUE(IsStoredPasswordForm(stored));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("n1"), stored));
    // The global must change together with the row, or the next change in the same session would
    // be judged by the password that was just replaced.
    EXPECT_EQ(OperatorPassword, stored);

    // The former password is refused from now on, without a new login in between.
    change(QStringLiteral("secret"), QStringLiteral("n2"), QStringLiteral("n2"));
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("旧密码不正确,请检查!")});
    change(QStringLiteral("n1"), QString(), QString());
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("密码修改成功!")}) << "an empty password is allowed";
    EXPECT_TRUE(VerifyPassword(QString(), storedPassword()));
    EXPECT_EQ(window.result(), 0) << "the window stays open";
}

TEST_F(PasswordChangeTest, FailedUpdateSaysSoAndChangesNothing)
{
    const QString before = storedPassword();
    // Blocks the write only, so the old password and the repetition pass their checks and the
    // change fails at the update.
    db.exec(QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON ZD_RY BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    change(QStringLiteral("secret"), QStringLiteral("n1"), QStringLiteral("n1"));
    ASSERT_EQ(messages.messages().size(), 1);
    // Here a failed write is reported, unlike the silent upgrade at login: the operator must know
    // that the old password still holds.
    EXPECT_EQ(messages.messages().at(0).icon, Icon::Error);
    EXPECT_EQ(messages.messages().at(0).text, QStringLiteral("密码修改失败!"));
    EXPECT_EQ(storedPassword(), before);
    EXPECT_EQ(OperatorPassword, before);

    // The operator's row is gone (renamed in the staff window): not a success either.
    db.exec(QStringLiteral("DROP TRIGGER no_update"));
    // This rename needs the trigger gone, as it is itself an update of a staff row.
    db.exec(QStringLiteral("UPDATE ZD_RY SET BM='adm2' WHERE BM='admin'"));
    // The update now runs without an error but finds no row for "admin". Success therefore has to
    // depend on a row having been changed, not just on the statement having run.
    change(QStringLiteral("secret"), QStringLiteral("n1"), QStringLiteral("n1"));
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("密码修改失败!")});
    EXPECT_EQ(OperatorPassword, before);
}

TEST_F(PasswordChangeTest, KeyboardMovesOnAndEscapeCloses)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("口令设置"));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    oldEdit()->setFocus();
    QTest::keyClicks(oldEdit(), QStringLiteral("abc"));
    EXPECT_EQ(oldEdit()->displayText(), QStringLiteral("***"));
    QTest::keyClick(oldEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), newEdit());
    QTest::keyClick(newEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), againEdit());
    QTest::keyClick(againEdit(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(window, QStringLiteral("RzBitBtn1")));
    // Return in the edits only moved the focus; a change started by it would have left a message
    // about the wrong old password.
    EXPECT_TRUE(messages.messages().isEmpty());
    // Escape must work from the button as well as from an edit.
    QTest::keyClick(child<QPushButton>(window, QStringLiteral("RzBitBtn1")), Qt::Key_Escape);
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
