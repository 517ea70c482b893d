// The main window: actions, rights, navigation, help, function windows, the stock warning, exit.
#include "MainWindow.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "CoreWindows.h"
#include "FunctionWindows.h"
#include "InventoryDataModule.h"
#include "PasswordChangeWindow.h"
#include "Rights.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "StartUp.h"
#include "TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// These four actions stay enabled under any rights mask. expectedEnabled adds them to each
// expected list, so a test names just the actions that its own bits turn on.
const QStringList kAlwaysEnabled = {QStringLiteral("ActselfRTJ"), QStringLiteral("Actpass"), QStringLiteral("ActHelp"),
                                    QStringLiteral("Actclose")};

// Shared set-up for the main window tests. The window is a member, so it is built before SetUp
// fills in the operator globals; a test that depends on them calls showWithRights or FormShow to
// have the window read them again.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The operator's name, code and rights are globals that outlive a single test, so each
        // test starts from the same values and TearDown clears them again.
        OperatorCode = QStringLiteral("admin");
        OperatorName = QStringLiteral("系统管理员");
        OperatorRights = 0;
    }
    void TearDown() override
    {
        OperatorCode = OperatorName = QString();
        OperatorRights = 0;
        // Tests register callbacks that capture their own local variables by reference. Dropping
        // the callback here keeps it from being called in a later test, when those locals are
        // gone.
        registerStockAlarmWindow({});
    }

    // Searches the window's whole object tree by object name, so it also finds entries such as N42
    // and MenuExit. An unknown name gives null.
    QAction *action(const QString &name) const { return window.findChild<QAction *>(name); }
    // Hidden actions are left out even if they are enabled, because the operator cannot reach
    // them. The names are sorted so that comparing with expectedEnabled does not depend on the
    // order of the action list.
    QStringList enabledActions() const
    {
        QStringList names;
        for (QAction *a : window.ActionList1())
            if (a->isEnabled() && a->isVisible())
                names << a->objectName();
        names.sort();
        return names;
    }
    // Sorted the same way as enabledActions, and duplicates are kept: a right that named one of
    // the always enabled actions would make the two lists differ.
    QStringList expectedEnabled(const QStringList &byRight) const
    {
        QStringList names = byRight + kAlwaysEnabled;
        names.sort();
        return names;
    }
    // The mask has to be in the global before FormShow runs, since FormShow is what turns it into
    // enabled and disabled actions. It can be called repeatedly on the same window.
    void showWithRights(std::int32_t rights)
    {
        OperatorRights = rights;
        window.FormShow();
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the database and the data modules exist before the window and are still there
    // while it is destroyed.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    Tfrm_main window;
};

// An empty hint in the table means that the tool tip must equal the caption. For Actselflb both
// are 自定义统计项目, while Actystj drops the bracketed part of its caption in the hint.
TEST_F(MainWindowTest, EveryActionWithItsCaptionHintAndShortcut)
{
    struct Case
    {
        const char *name;
        QString caption;
        QString hint;
    };
    // The captions whose hint differs, and a few that keep their caption as hint.
    const Case cases[] = {
        {"Actqtsf", QStringLiteral("前台收费"), QStringLiteral("前台收费")},
        {"Actystj", QStringLiteral("医生收入统计[按发票项目]"), QStringLiteral("医生收入统计")},
        {"Actyscf", QStringLiteral("医生处方分析[按发票项目]"), QStringLiteral("医生处方分析")},
        {"Actdwtj", QStringLiteral("合约单位统计[按发票项目]"), QStringLiteral("合约单位费用统计")},
        {"Actselfyscf", QStringLiteral("医生处方分析[按定义项目]"), QString()},
        {"Actselfystj", QStringLiteral("医生收入统计[按定义项目]"), QString()},
        {"Actselflb", QStringLiteral("自定义统计项目"), QString()},
        {"ActselfRTJ", QStringLiteral("医生处方日报表[按自定义]"), QString()},
        {"Actpdsr", QStringLiteral("盘点单输入"), QStringLiteral("盘点单输入")},
        {"Actpass", QStringLiteral("口令设置"), QStringLiteral("口令设置")},
        {"ActHelp", QStringLiteral("帮助主题"), QStringLiteral("帮助主题")},
        {"Actclose", QStringLiteral("退出"), QStringLiteral("退出")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QAction *a = action(QLatin1String(c.name));
        // Stops the test on a missing action, since the lines after it use the pointer.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), c.caption);
        EXPECT_EQ(a->toolTip(), c.hint.isEmpty() ? c.caption : c.hint);
    }
    // The 34 are the 28 actions governed by rights, the 4 in kAlwaysEnabled and the 2 hidden ones
    // checked at the end, which leaves 32 visible.
    EXPECT_EQ(window.ActionList1().size(), 34);
    int visible = 0;
    for (QAction *a : window.ActionList1()) {
        visible += a->isVisible() ? 1 : 0;
        // Exit alone may carry a shortcut; the loop reports any other action that has one by its
        // object name.
        if (a != action(QStringLiteral("Actclose"))) {
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
        }
    }
    EXPECT_EQ(visible, 32);
    EXPECT_EQ(action(QStringLiteral("Actclose"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    EXPECT_FALSE(action(QStringLiteral("Actkctj"))->isVisible());
    EXPECT_FALSE(action(QStringLiteral("Actupdate"))->isVisible());
}

TEST_F(MainWindowTest, MenusToolBarAndNavigationHoldTheirActionsInOrder)
{
    // Turns a list of actions into object names with "-" for a separator, so that one comparison
    // covers the entries, their order and their grouping.
    auto names = [](const QList<QAction *> &actions) {
        QStringList out;
        for (QAction *a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        return out;
    };
    QStringList titles;
    QMap<QString, QStringList> menus;
    for (QAction *top : child<QMenuBar>(window, QStringLiteral("MainMenu1"))->actions()) {
        titles << top->text();
        // A top entry without a drop-down adds only its title and gets no list in the map.
        if (top->menu())
            menus[top->text()] = names(top->menu()->actions());
    }
    EXPECT_EQ(titles, (QStringList{"前台业务", "报表", "库存管理", "基本资料", "帮助", "退出"}));
    EXPECT_EQ(menus.value("前台业务"), (QStringList{"Actqtsf", "-", "Acttk", "-", "Actcfcx"}));
    EXPECT_EQ(menus.value("报表"), (QStringList{"Actsfjs", "-", "Actsftj", "-", "Actdwtj", "Actystj", "Actyscf", "-",
                                              "Actselfystj", "Actselfyscf", "ActselfRTJ", "-", "Actreport"}));
    EXPECT_EQ(menus.value("库存管理"), (QStringList{"Actrksr", "Actrkcx", "-", "Actcksr", "Actckcx", "-", "Actpdsr",
                                                "Actpdsh", "Actpdcx", "-", "Actkccx", "Actkctj"}));
    EXPECT_EQ(menus.value("基本资料"), (QStringList{"Acthtdw", "Actselflb", "-", "Actfpxm", "Actsfxm", "ActDJDT",
                                                "Actdwzk", "-", "Actsp", "-", "Actzdry", "Actpass", "-", "Actdata"}));
    EXPECT_EQ(menus.value("帮助"), (QStringList{"N42", "-", "ActHelp", "Actupdate"}));
    // The navigation entry is checkable and starts checked, which agrees with the bar being shown
    // at start.
    EXPECT_TRUE(action(QStringLiteral("N42"))->isChecked());

    EXPECT_EQ(names(child<QToolBar>(window, QStringLiteral("RzToolbar1"))->actions()),
              (QStringList{"Actqtsf", "Actcfcx", "-", "Actsfxm", "Actfpxm", "Actzdry", "Actpass", "-", "Actdata", "-",
                           "ActHelp", "-", "Actclose"}));

    QStringList groups;
    // The names run 1, 2, 4, 3 on purpose: RzGroup4 is headed 库存管理 and RzGroup3 基础资料, so this
    // order lines the captions up with the expected list below.
    for (const char *g : {"RzGroup1", "RzGroup2", "RzGroup4", "RzGroup3"}) {
        auto *header = child<QScrollArea>(window, QStringLiteral("RzGroupBar1"))->findChild<QToolButton *>(QLatin1String(g));
        ASSERT_NE(header, nullptr) << g;
        groups << header->text();
        EXPECT_TRUE(header->isChecked()) << "open at start";
    }
    EXPECT_EQ(groups, (QStringList{"前台业务", "报表", "库存管理", "基础资料"}));
    // A group's buttons sit in a widget named after the group with "Items" added, such as
    // RzGroup1Items. Only direct children are taken, and each button is identified by its default
    // action, which ties it to the same action object as the menus.
    auto items = [this](const char *group) {
        QStringList out;
        auto *box = child<QScrollArea>(window, QStringLiteral("RzGroupBar1"))->findChild<QWidget *>(QLatin1String(group) + QStringLiteral("Items"));
        for (auto *b : box->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            out << b->defaultAction()->objectName();
        return out;
    };
    EXPECT_EQ(items("RzGroup1"), (QStringList{"Actqtsf", "Acttk", "Actcfcx"}));
    EXPECT_EQ(items("RzGroup2"), (QStringList{"Actsfjs", "Actsftj", "Actystj", "Actyscf", "Actselfystj", "Actselfyscf",
                                              "ActselfRTJ", "Actdwtj"}));
    EXPECT_EQ(items("RzGroup4"), (QStringList{"Actrksr", "Actcksr", "Actpdsr", "Actkccx"}));
    EXPECT_EQ(items("RzGroup3"), (QStringList{"Actfpxm", "Actsfxm", "Actzdry", "Actselflb", "Acthtdw", "Actdwzk"}));
}

// Bit n of the mask stands for entry n of Rights. The same window is shown again for each mask, so
// FormShow must switch actions off as well as on.
TEST_F(MainWindowTest, RightsMaskEnablesExactlyItsActions)
{
    showWithRights(0);
    EXPECT_EQ(enabledActions(), expectedEnabled({}));

    // Bits 0 to 27 are all set, one for each entry of Rights.
    showWithRights(0x0FFFFFFF);
    QStringList all;
    for (const RightEntry &right : Rights)
        all << QLatin1String(right.action);
    EXPECT_EQ(enabledActions(), expectedEnabled(all));

    showWithRights(-1); // bits 28 to 31 play no part
    EXPECT_EQ(enabledActions(), expectedEnabled(all));

    // Tries every right alone. With n = 2 the mask is 4 and Rights[2], which is Actcfcx, must be
    // the only addition to the always enabled four. An action left on from the round before would
    // show up as an extra name.
    for (int n = 0; n < 28; ++n) {
        SCOPED_TRACE(n);
        showWithRights(std::int32_t(1u << n));
        EXPECT_EQ(enabledActions(), expectedEnabled({QLatin1String(Rights[n].action)}));
    }

    // The sign bit must not leak into the bits below it.
    showWithRights(std::int32_t(0x80000001u));
    // Bit 31 makes the mask negative, and bit 0 is the only one that counts, so just Actqtsf is
    // added.
    EXPECT_EQ(enabledActions(), expectedEnabled({QStringLiteral("Actqtsf")}));
    showWithRights(std::int32_t(0x80000000u | (1u << 27)));
    // The same check at the upper end: bit 27 is the highest one in use and must work beside the
    // set sign bit without pulling in bits 28 to 31.
    EXPECT_EQ(enabledActions(), expectedEnabled({QStringLiteral("Actdwtj")}));
}

TEST_F(MainWindowTest, DisabledActionGreysItsButtonAndNavigationItem)
{
    showWithRights(1 << 2); // 处方查询 only
    // Collects the tool buttons that show an action by comparing their default action. A button
    // follows its default action's enabled state, so checking the buttons proves that they are
    // bound to the action and not merely captioned like it.
    auto buttonsOf = [this](QAction *a) {
        QList<QToolButton *> out;
        for (auto *b : window.findChildren<QToolButton *>())
            if (b->defaultAction() == a)
                out << b;
        return out;
    };
    ASSERT_EQ(buttonsOf(action(QStringLiteral("Actqtsf"))).size(), 2); // tool bar and navigation bar
    for (auto *b : buttonsOf(action(QStringLiteral("Actqtsf"))))
        EXPECT_FALSE(b->isEnabled());
    for (auto *b : buttonsOf(action(QStringLiteral("Actcfcx"))))
        EXPECT_TRUE(b->isEnabled());
    // The menu bar's exit entry is not in kAlwaysEnabled, so it is checked here by itself: an
    // operator with a single right must still be able to leave.
    EXPECT_TRUE(action(QStringLiteral("MenuExit"))->isEnabled());
}

TEST_F(MainWindowTest, ShowingReadsTheRoundingUnitAndShowsTheOperator)
{
    db.exec(QStringLiteral("DELETE FROM ZD_CONFIG WHERE BZ='SFJD'"));
    // Zero is neither of the values expected below, so the 10 can only have come from FormShow.
    ChargePrecision = 0;
    showWithRights(0);
    EXPECT_EQ(ChargePrecision, 10) << "a missing row reads 10";
    db.exec(QStringLiteral("INSERT INTO ZD_CONFIG (BZ, ID) VALUES ('SFJD', 5)"));
    // A second showing must read the table again and replace the 10 from the first one.
    window.FormShow();
    EXPECT_EQ(ChargePrecision, 5);
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("RzStatusPane1"))->text(), QStringLiteral("操作员:系统管理员(admin)"));
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("RzClockStatus1"))->width(), 126);
    // The time itself is not predictable, so the test only asks that the pane's text parses as
    // hours, minutes and seconds.
    EXPECT_EQ(QTime::fromString(child<QLabel>(window, QStringLiteral("RzClockStatus1"))->text(), QStringLiteral("HH:mm:ss")).isValid(), true);
}

// Qt sends a hovered action's status tip to the main window's status bar, and a temporary message
// there hides the ordinary panes. The tips must therefore be empty, or the operator's name would
// vanish while a menu is in use.
TEST_F(MainWindowTest, HoveringAMenuEntryLeavesTheOperatorPane)
{
    // A child widget counts as visible only when its window is shown, so the pane check further
    // down needs this.
    window.show();
    showWithRights(-1);
    for (QMenu *menu : child<QMenuBar>(window, QStringLiteral("MainMenu1"))->findChildren<QMenu *>()) {
        menu->popup(window.geometry().center());
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            SCOPED_TRACE(a->text().toStdString());
            // Making the entry the active one stands in for the mouse moving over it.
            menu->setActiveAction(a);
            EXPECT_TRUE(a->statusTip().isEmpty());
            EXPECT_TRUE(child<QStatusBar>(window, QStringLiteral("RzStatusBar1"))->currentMessage().isEmpty());
            EXPECT_TRUE(child<QLabel>(window, QStringLiteral("RzStatusPane1"))->isVisible());
        }
        menu->hide();
    }
    EXPECT_EQ(child<QLabel>(window, QStringLiteral("RzStatusPane1"))->text(), QStringLiteral("操作员:系统管理员(admin)"));
}

TEST_F(MainWindowTest, NavigationEntryHidesAndShowsTheBar)
{
    window.show();
    // The widths compared below are meaningful only once the window is really on screen and laid
    // out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int withBar = child<QWidget>(window, QStringLiteral("Panel1"))->width();
    action(QStringLiteral("N42"))->trigger();
    EXPECT_TRUE(child<QScrollArea>(window, QStringLiteral("RzGroupBar1"))->isHidden());
    EXPECT_FALSE(action(QStringLiteral("N42"))->isChecked());
    QApplication::processEvents();
    // Applies the pending layout change at once, so the panel already has its new width when it is
    // read.
    window.centralWidget()->layout()->activate();
    EXPECT_GT(child<QWidget>(window, QStringLiteral("Panel1"))->width(), withBar);
    action(QStringLiteral("N42"))->trigger();
    EXPECT_FALSE(child<QScrollArea>(window, QStringLiteral("RzGroupBar1"))->isHidden());
    EXPECT_TRUE(action(QStringLiteral("N42"))->isChecked());
    window.centralWidget()->layout()->activate();
    // Showing the bar again must give back exactly the old width, so hiding it may not lose the
    // bar's own width of 241.
    EXPECT_EQ(child<QWidget>(window, QStringLiteral("Panel1"))->width(), withBar);
    EXPECT_EQ(child<QScrollArea>(window, QStringLiteral("RzGroupBar1"))->width(), 241);
}

TEST_F(MainWindowTest, HelpWithoutItsFileSaysSo)
{
    // The message appears only when the help file is absent, so the test first makes sure that it
    // does not lie beside the program.
    ASSERT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("readmeN.txt")));
    action(QStringLiteral("ActHelp"))->trigger();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().at(0).icon, Dialogs::Icon::Error);
    EXPECT_EQ(messages.messages().at(0).text, QStringLiteral("抱歉！暂时没有提供帮助文件"));
}

TEST_F(MainWindowTest, ActionOpensItsRegisteredWindowOwnedByTheMainWindowAndFreesIt)
{
    // Nothing registered: nothing opens.
    unregisterFunctionWindow(QStringLiteral("Acttk"));
    action(QStringLiteral("Acttk"))->trigger();
    EXPECT_TRUE(messages.modals().isEmpty());

    // A QPointer turns null when its object is destroyed, which lets the test see after the call
    // that the dialog was freed.
    QPointer<QDialog> opened;
    registerFunctionWindow(QStringLiteral("Acttk"), [&](QWidget *owner) {
        auto *d = new FunctionWindow(owner);
        d->setObjectName(QStringLiteral("Frm_tk"));
        opened = d;
        return d;
    });
    QWidget *parentSeen = nullptr;
    messages.onModal([&](QDialog &d) {
        // The parent is noted while the dialog is open, because the dialog no longer exists once
        // trigger returns.
        parentSeen = d.parentWidget();
        return int(QDialog::Accepted);
    });
    action(QStringLiteral("Acttk"))->trigger();
    // Removed before the first assertion that could end the test early, since the registered
    // function refers to the local variable opened.
    unregisterFunctionWindow(QStringLiteral("Acttk"));
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().at(0).objectName, QStringLiteral("Frm_tk"));
    EXPECT_EQ(parentSeen, &window);
    EXPECT_TRUE(opened.isNull()) << "freed when it closes";

    // The password change is the core's own.
    registerCoreWindows();
    action(QStringLiteral("Actpass"))->trigger();
    ASSERT_EQ(messages.modals().size(), 2);
    EXPECT_EQ(messages.modals().at(1).className, QStringLiteral("Tfrm_modipass"));
    EXPECT_EQ(messages.modals().at(1).title, QStringLiteral("口令设置"));
    // The global pointer to the password window must be null again after closing, so nothing keeps
    // the address of a freed window.
    EXPECT_EQ(frm_modipass, nullptr);
}

TEST_F(MainWindowTest, StockWarningIsShownOnceAndOnlyWhenSomethingIsLow)
{
    int created = 0;
    int rowsToList = 0;
    QPointer<QDialog> last;
    // The callback builds the window and reports through rows how many entries it would list. With
    // 0 the main window frees it unseen; with more it shows it modally.
    registerStockAlarmWindow([&](QWidget *owner, int &rows) {
        ++created;
        rows = rowsToList;
        auto *d = new FunctionWindow(owner);
        d->setObjectName(QStringLiteral("frm_kccx"));
        last = d;
        return d;
    });
    showWithRights(0); // the warning does not depend on the rights

    window.FormActivate();
    window.FormActivate();
    // The counter tells looks apart from showings: two activations built two windows, yet no modal
    // was opened.
    EXPECT_EQ(created, 2) << "nothing low: every activation looks again";
    EXPECT_TRUE(messages.modals().isEmpty());
    EXPECT_TRUE(last.isNull());
    EXPECT_FALSE(window.alarmShown());

    // The third look finds 3 rows and shows the window. The fourth activation must not call the
    // callback at all, so created stays at 3.
    rowsToList = 3;
    window.FormActivate();
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals().at(0).objectName, QStringLiteral("frm_kccx"));
    EXPECT_TRUE(window.alarmShown());
    EXPECT_TRUE(last.isNull());
    window.FormActivate();
    EXPECT_EQ(created, 3) << "shown once: no more looks";
    EXPECT_EQ(messages.modals().size(), 1);
}

// After a failed check exactly one activation is skipped, the one caused by the error box closing.
// Without that skip a lasting error would open box after box. The failure does not count as shown,
// so the activation after that looks again.
TEST_F(MainWindowTest, FailedStockCheckShowsTheErrorAndTriesAgainLater)
{
    bool fail = true;
    int created = 0;
    registerStockAlarmWindow([&](QWidget *owner, int &rows) -> FunctionWindow * {
        ++created;
        if (fail)
            throw DatabaseError(QStringLiteral("no such table: STOREQTY"));
        rows = 1;
        return new FunctionWindow(owner);
    });
    window.FormActivate();
    EXPECT_EQ(messages.errorBoxes(), QStringList{QStringLiteral("no such table: STOREQTY")});
    window.FormActivate(); // the error box closing gives the window back its activation
    // Still 1, because the second activation did not reach the callback.
    EXPECT_EQ(created, 1);
    fail = false;
    window.FormActivate();
    // The third activation calls the callback again; it now succeeds with one row and the window
    // is shown.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(messages.modals().size(), 1);
    EXPECT_TRUE(window.alarmShown());
}

// Runs the message loop until it ends or a safety timeout passes; true when it ended by itself.
bool loopEndsAfter(const std::function<void()> &step)
{
    bool timedOut = false;
    // Queued rather than called directly, because a request to quit has no effect before the loop
    // is running.
    QTimer::singleShot(0, step);
    // Ends a loop that the step failed to end, so the test fails instead of hanging. The exit code
    // 99 differs from the 0 of a normal end.
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    const int code = QCoreApplication::exec();
    QCoreApplication::processEvents();
    return !timedOut && code == 0;
}

TEST_F(MainWindowTest, ExitEndsTheMessageLoopWithoutAQuestion)
{
    // Each way out is a function run from inside the message loop, paired with a label that names
    // it in a failure report.
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"action", [this] { action(QStringLiteral("Actclose"))->trigger(); }},
        {"menu entry", [this] { action(QStringLiteral("MenuExit"))->trigger(); }},
        {"Ctrl+F4", [this] { QTest::keyClick(&window, Qt::Key_F4, Qt::ControlModifier); }},
        {"closing the window", [this] { window.close(); }},
    };
    for (const auto &[label, way] : ways) {
        SCOPED_TRACE(label);
        window.show(); // ending the loop closes the windows
        QApplication::setActiveWindow(&window);
        // Ctrl+F4 works as a shortcut only in the active window, so each round waits for
        // activation before it starts the loop.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(loopEndsAfter(way));
    }
    // Checked once after all four ways, as the recorder keeps the questions from every round.
    EXPECT_TRUE(messages.questions().isEmpty());
}

} // namespace
