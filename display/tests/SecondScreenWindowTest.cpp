// Tests of Sorquay's window on one monitor: its parts, the commands, the timer and the keys.
#include "SecondScreenWindow.h"

#include "IniFile.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the window inside the test process: a test builds it over a temporary slogan folder,
// calls the poke slot and the timer slot directly, and reads labels, panels and the timer back by
// object name. Ticks are called by hand, so the intervals of 2000 and 120000 ms are compared as
// numbers and not waited for. Windows made in one test share its folder, while the next test gets
// a new one. The order of calls matters, since ShowAsStarted sets the window state that the first
// tick acts on and a poke restarts the timer.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A window with its slogan file in a folder of its own, and its parts by name.
class SecondScreenWindowTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no window is built on a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // Passes the fixture's folder in place of the default, the application's own folder, so a
    // slogan file lying there can't change a result. The caller owns the window.
    std::unique_ptr<TForm_SecScreen> newWindow()
    {
        return std::make_unique<TForm_SecScreen>(m_folder.path());
    }
    // The name must be the object name of a QLabel in the window; findChild gives null for
    // anything else.
    static QString text(TForm_SecScreen &w, const char *name)
    {
        return w.findChild<QLabel *>(name)->text();
    }
    // Asks isHidden because isVisible is false for all children of a window that is not on screen.
    // A panel told to show in such a window is not hidden, so this also works before the window is
    // shown.
    static bool shown(TForm_SecScreen &w, const char *name)
    {
        return !w.findChild<QWidget *>(name)->isHidden();
    }
    static QTimer *timer(TForm_SecScreen &w) { return w.findChild<QTimer *>("Timer1"); }

    QTemporaryDir m_folder;
};

TEST_F(SecondScreenWindowTest, StartsWithTheSloganAlone)
{
    // With a second screen the window would cover that one, and the geometry check below would
    // fail for the wrong reason.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    auto w = newWindow();
    EXPECT_EQ(w->objectName(), "Form_SecScreen");
    EXPECT_EQ(w->windowTitle(), "Form_SecScreen");
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->geometry(), QRect(121, 55, 540, 387)); // one monitor: the design place
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::black));

    // The folder holds no SecScreen.dll yet, so this is the built-in slogan.
    EXPECT_EQ(text(*w, "Label1"), s("祝您早日康复!"));
    EXPECT_FALSE(shown(*w, "PanelBack"));
    EXPECT_FALSE(shown(*w, "PanelSF"));
    EXPECT_EQ(text(*w, "Panel1Caption"), s("正在划价，请稍等.."));
    EXPECT_EQ(text(*w, "Label6"), s("应付:"));
    EXPECT_EQ(text(*w, "Label7"), s("交付:"));
    EXPECT_EQ(text(*w, "Label8"), s("找回:"));
    EXPECT_FALSE(text(*w, "LabelXM").isEmpty());
    EXPECT_TRUE(text(*w, "stYFJE").isEmpty());
    ASSERT_TRUE(timer(*w)->isActive());
    // The interval of a new window; a poke replaces it with 120000.
    EXPECT_EQ(timer(*w)->interval(), 2000);
}

TEST_F(SecondScreenWindowTest, SloganComesFromTheIniFileOnceAtCreation)
{
    // SecScreen.dll is an ini file in spite of its extension.
    const QString ini = m_folder.filePath("SecScreen.dll");
    ASSERT_TRUE(IniFile::writeString(ini, "SECSCREEN", "TITLE", s("欢迎光临")));
    auto w = newWindow();
    EXPECT_EQ(text(*w, "Label1"), s("欢迎光临"));
    // Changing the key while the window exists shows that a later poke doesn't read the file
    // again.
    ASSERT_TRUE(IniFile::writeString(ini, "SECSCREEN", "TITLE", s("改了")));
    w->DdeServerItem1PokeData("XM:a");
    EXPECT_EQ(text(*w, "Label1"), s("欢迎光临"));

    // The key alone, in another section, gives the default.
    QFile::remove(ini);
    // The first file is gone by now, so "不是这个" could show up only if the section name were
    // ignored.
    ASSERT_TRUE(IniFile::writeString(ini, "OTHER", "TITLE", s("不是这个")));
    // The temporary window lives until the end of the statement, so its label can still be read.
    EXPECT_EQ(text(*newWindow(), "Label1"), s("祝您早日康复!"));
}

TEST_F(SecondScreenWindowTest, CommandsShowWhatTheyCarry)
{
    // The fullwidth sign U+FFE5, which looks like U+00A5 but doesn't compare equal to it.
    const QString yuan = QStringLiteral("\uFFE5");
    const QString Sample = "<sample>";
    struct Case
    {
        QStringList pokes;
        QString name;      // Sample: the design name stays
        QString due, paid, change;
        bool amountsShown;
    };
    // The pokes of a row go to one window in order, so later ones act on what earlier ones left.
    // "YS:12:30" is cut at both colons: the argument is "12", which is shown behind the sign, and
    // "30" ends up in the spare part, which is not shown.
    const Case cases[] = {
        {{s("XM:张三")}, s("张三"), "", "", "", false},
        {{"YS:9.00", "XM:"}, "", "", "", "", false},                     // empties the name
        {{"YS:9.00", "XM"}, "", "", "", "", false},
        {{"YS:12:30"}, Sample, yuan + "12", "", "", true},                  // before any XM
        {{"XM:a", "YS:30.00", "JF:50.00", "ZH:20.00"}, "a", yuan + "30.00", yuan + "50.00",
         yuan + "20.00", true},
        {{"YS:30.00", "JF:50.00", "XM:b"}, "b", "", "", "", false},      // XM clears all three
        {{"XM:c", "JF:5\nYS:7"}, "c", "", yuan + "5", "", true},         // first line only
        {{"XM:d", "xm:e", "ys:1", "Xm:f"}, "d", "", "", "", false},      // case matters
        {{"YS:1", "exit", "Exit", ""}, Sample, yuan + "1", "", "", true},
        {{"YS:1", "QQ:2"}, Sample, yuan + "1", "", "", true},
    };
    for (const Case &c : cases) {
        // A new window for each row keeps names and amounts from carrying over.
        auto w = newWindow();
        // Read before the first poke; rows marked Sample are compared with this text.
        const QString sample = text(*w, "LabelXM");
        QSignalSpy closed(w.get(), &TForm_SecScreen::closed);
        for (const QString &poke : c.pokes)
            w->DdeServerItem1PokeData(poke);
        const std::string label = c.pokes.join(" | ").toStdString();
        EXPECT_EQ(text(*w, "LabelXM"), c.name == Sample ? sample : c.name) << label;
        EXPECT_EQ(text(*w, "stYFJE"), c.due) << label;
        EXPECT_EQ(text(*w, "stJFJE"), c.paid) << label;
        EXPECT_EQ(text(*w, "stZHJE"), c.change) << label;
        EXPECT_EQ(shown(*w, "PanelSF"), c.amountsShown) << label;
        // Every poke shows the back panel and restarts the timer with two minutes.
        EXPECT_TRUE(shown(*w, "PanelBack")) << label;
        EXPECT_TRUE(timer(*w)->isActive()) << label;
        // A new window has 2000 here, so the check fails if none of the row's pokes set the longer
        // interval.
        EXPECT_EQ(timer(*w)->interval(), 120000) << label;
        // The "exit" and "Exit" rows rest on this count: a comparison that ignored case would
        // close the window.
        EXPECT_EQ(closed.count(), 0) << label;
    }
}

TEST_F(SecondScreenWindowTest, ExitCloseAndAltF4CloseTheWindow)
{
    // In "EXIT:now" the command is the part before the colon, so the argument doesn't keep the
    // window open.
    for (const char *command : {"EXIT", "Close", "EXIT:now"}) {
        auto w = newWindow();
        // Shown first, so that being invisible afterwards is the work of the command.
        w->ShowAsStarted(StartShowState::Normal);
        QSignalSpy closed(w.get(), &TForm_SecScreen::closed);
        w->DdeServerItem1PokeData(command);
        EXPECT_EQ(closed.count(), 1) << command;
        EXPECT_FALSE(w->isVisible()) << command;
    }

    struct Key { Qt::KeyboardModifiers modifiers; int key; bool closes; };
    // Alt has to be the sole modifier: adding Shift or Ctrl to Alt+F4 leaves the window open.
    const Key keys[] = {
        {Qt::AltModifier, Qt::Key_F4, true},
        {Qt::NoModifier, Qt::Key_F4, false},
        {Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F4, false},
        {Qt::AltModifier | Qt::ControlModifier, Qt::Key_F4, false},
        {Qt::AltModifier, Qt::Key_F3, false},
        {Qt::NoModifier, Qt::Key_Escape, false},
        {Qt::NoModifier, Qt::Key_Return, false},
    };
    for (const Key &k : keys) {
        auto w = newWindow();
        w->ShowAsStarted(StartShowState::Normal);
        QSignalSpy closed(w.get(), &TForm_SecScreen::closed);
        QTest::keyClick(w.get(), Qt::Key(k.key), k.modifiers);
        // A key click is a press and a release, yet closed() must come once.
        EXPECT_EQ(closed.count(), k.closes ? 1 : 0) << k.key << " " << int(k.modifiers);
    }
}

TEST_F(SecondScreenWindowTest, TimerRestoresAStartedMinimisedWindowThenRests)
{
    auto w = newWindow();
    w->ShowAsStarted(StartShowState::MinimisedNotActivated);
    EXPECT_FALSE(w->isVisible());
    // The state is set although the window is not on screen; the first tick shows the window and
    // clears the state.
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);

    // A poke before the first tick is handled while hidden and puts the tick two minutes off.
    w->DdeServerItem1PokeData("XM:a");
    EXPECT_EQ(text(*w, "LabelXM"), "a");
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(timer(*w)->interval(), 120000);

    w->Timer1Timer();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(timer(*w)->isActive());             // rests until the next poke
    EXPECT_FALSE(shown(*w, "PanelBack"));
    EXPECT_EQ(w->geometry(), QRect(121, 55, 540, 387));

    w->DdeServerItem1PokeData("YS:3.00");
    EXPECT_TRUE(timer(*w)->isActive());
}

TEST_F(SecondScreenWindowTest, TimerFallsBackToTheSloganAndKeepsTheTexts)
{
    auto w = newWindow();
    w->ShowAsStarted(StartShowState::Normal);
    EXPECT_TRUE(w->isVisible());
    w->Timer1Timer();                                  // normal state: nothing to restore
    // A tick that finds nothing to restore leaves the timer running, unlike the restoring tick,
    // which stops it.
    EXPECT_TRUE(timer(*w)->isActive());
    EXPECT_EQ(timer(*w)->interval(), 2000);

    w->DdeServerItem1PokeData("XM:a");
    w->DdeServerItem1PokeData("YS:3.00");
    w->Timer1Timer();                                  // two minutes without a poke
    EXPECT_FALSE(shown(*w, "PanelBack"));
    EXPECT_TRUE(timer(*w)->isActive());
    // Falling back to the slogan doesn't bring back the 2000 ms; the interval set by the last poke
    // stays.
    EXPECT_EQ(timer(*w)->interval(), 120000);

    w->DdeServerItem1PokeData("JF:5.00");
    EXPECT_TRUE(shown(*w, "PanelBack"));
    // "JF:5.00" carries just the paid amount, so the name and the 3.00 are still here because the
    // tick hid the panel without clearing its labels.
    EXPECT_EQ(text(*w, "LabelXM"), "a");
    EXPECT_EQ(text(*w, "stYFJE"), QStringLiteral("\uFFE5") + "3.00");

    // Started maximised: the first tick sets the normal state like a minimised start.
    auto max = newWindow();
    max->ShowAsStarted(StartShowState::Maximised);
    EXPECT_TRUE(max->windowState() & Qt::WindowMaximized);
    max->Timer1Timer();
    EXPECT_EQ(max->windowState(), Qt::WindowNoState);
    EXPECT_FALSE(timer(*max)->isActive());
}

TEST_F(SecondScreenWindowTest, MinimisingHidesTheWindowForGood)
{
    auto w = newWindow();
    w->ShowAsStarted(StartShowState::Normal);
    QSignalSpy closed(w.get(), &TForm_SecScreen::closed);
    // Setting the state sends the window the same kind of state-change event as a minimise from
    // the desktop.
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(w->isVisible());
    // The flag has to go as well: a tick restores a window that was started minimised, and this
    // one must stay hidden.
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);

    w->DdeServerItem1PokeData("XM:a");                 // still taking commands, unseen
    w->Timer1Timer();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(text(*w, "LabelXM"), "a");
    w->DdeServerItem1PokeData("EXIT");
    // A hidden window must still emit closed(), because main connects that signal to the
    // application's quit.
    EXPECT_EQ(closed.count(), 1);
}

} // namespace
