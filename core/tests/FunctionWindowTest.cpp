// The windows' common base and the start-up's kept windows: FormShow at each show (or at every
// show event), the failure of a FormShow in the error box, the global instance cleared at the
// end, and the windows the subsystems register for the start-up.
#include "ChargingDataModule.h"
#include "ChooseOrTypeDialog.h"
#include "CoreWindows.h"
#include "FunctionWindows.h"
#include "ItemSearchDialog.h"
#include "PickListDialog.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include "AppError.h"

#include <QApplication>
#include <QPointer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks when a window's FormShow runs, where its failure ends up and how a global pointer to a
// window is kept right over the window's life. A small window counts its FormShow calls and can be
// told to throw. It hands countingWindow to setInstance, so the tests that use it share one global
// and leave it null by ending their windows. The last two tests turn to named factories:
// registering stores them, CreateStartUpWindows runs them with an owner, and unregistering has to
// follow, since a registration lasts beyond the test that made it.
class CountingWindow;
CountingWindow *countingWindow = nullptr;

class CountingWindow : public FunctionWindow
{
public:
    explicit CountingWindow(ShowRule rule = ShowRule::EachShow, QWidget *owner = nullptr)
        : FunctionWindow(owner, {}, rule)
    {
        // Passes the pointer variable itself: from here it points at this window, and the base
        // sets it to null when this window ends while still the latest.
        setInstance(countingWindow);
    }
    void FormShow() override
    {
        // Counted before the throw, so a FormShow that fails counts as well.
        ++shows;
        if (fail)
            throw AppError(QStringLiteral("打开失败"));
    }

    int shows = 0;
    bool fail = false;
};

// Minimised and restored: the window system shows the window again.
void minimiseAndRestore(QWidget &window)
{
    window.setWindowState(Qt::WindowMinimized);
    // Events are run after each change, so that the minimise has been handled before the restore
    // follows.
    QApplication::processEvents();
    window.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
}

TEST(FunctionWindow, FormShowRunsAtEachShowAndARestoreIsNoNewShowUnlessEveryShowCounts)
{
    struct Case
    {
        FunctionWindow::ShowRule rule;
        int afterRestore; // FormShow runs after show, minimise and restore
    };
    // With EachShow the count goes 1, 1 after the restore, then 2 after hide and show; with
    // EveryShowEvent it goes 1, 2, 3.
    for (const Case c : {Case{FunctionWindow::ShowRule::EachShow, 1},
                         Case{FunctionWindow::ShowRule::EveryShowEvent, 2}}) {
        SCOPED_TRACE(int(c.rule));
        CountingWindow window(c.rule);
        EXPECT_EQ(window.shows, 0) << "made, not shown";
        window.show();
        EXPECT_EQ(window.shows, 1);
        minimiseAndRestore(window);
        EXPECT_EQ(window.shows, c.afterRestore);
        window.hide();
        window.show();
        EXPECT_EQ(window.shows, c.afterRestore + 1) << "hidden and shown again: a new show";
    }
}

TEST(FunctionWindow, AFailingFormShowGoesToTheErrorBoxAndTheWindowStaysOpen)
{
    // Made before the window is shown, so that the box the failure raises is recorded here.
    Dialogs::ScriptedMessages messages;
    CountingWindow window;
    window.fail = true;
    window.show();
    EXPECT_EQ(messages.errorBoxes(), QStringList{QStringLiteral("打开失败")});
    EXPECT_TRUE(window.isVisible());
}

TEST(FunctionWindow, ItsGlobalPointsAtTheLatestWindowUntilThatOneEnds)
{
    auto first = std::make_unique<CountingWindow>();
    EXPECT_EQ(countingWindow, first.get());
    auto second = std::make_unique<CountingWindow>();
    EXPECT_EQ(countingWindow, second.get());
    // The older window ends while the global points at the newer one, so its end may clear the
    // global only if it still points at itself.
    first.reset();
    EXPECT_EQ(countingWindow, second.get()) << "an older window leaves the newer one's global alone";
    second.reset();
    EXPECT_EQ(countingWindow, nullptr);

    // A window freed with its owner clears it too.
    auto owner = std::make_unique<QWidget>();
    // Held by no smart pointer: the owner deletes its children, and a second owner would free the
    // window twice.
    new CountingWindow(FunctionWindow::ShowRule::EachShow, owner.get());
    ASSERT_NE(countingWindow, nullptr);
    EXPECT_EQ(countingWindow->parentWidget(), owner.get());
    owner.reset();
    EXPECT_EQ(countingWindow, nullptr);
}

TEST(StartUpWindows, RegisteredWindowsAreMadeInOrderWithTheirOwnerAndReplacedByName)
{
    QStringList made;
    QWidget owner;
    QWidget *ownerSeen = nullptr;
    registerStartUpWindows(QStringLiteral("A"), [&](QWidget *o) { made << QStringLiteral("A"); ownerSeen = o; });
    registerStartUpWindows(QStringLiteral("B"), [&](QWidget *) { made << QStringLiteral("B"); });
    // The same name takes over the first entry and keeps its place in the order, so the run gives
    // A2, B and not B, A2.
    registerStartUpWindows(QStringLiteral("A"), [&](QWidget *) { made << QStringLiteral("A2"); });
    CreateStartUpWindows(&owner);
    EXPECT_EQ(made, (QStringList{QStringLiteral("A2"), QStringLiteral("B")}));
    EXPECT_EQ(ownerSeen, nullptr) << "the first factory was replaced";
    // The factories refer to this test's local variables, so they have to be gone before it
    // returns.
    unregisterStartUpWindows(QStringLiteral("A"));
    unregisterStartUpWindows(QStringLiteral("B"));
    made.clear();
    CreateStartUpWindows(&owner);
    EXPECT_TRUE(made.isEmpty());
}

TEST(StartUpWindows, TheCoreRegistersTheSharedLookUpDialogsOwnedByTheMainWindow)
{
    TestDatabase db;
    TDM dm;
    registerCoreWindows();
    auto owner = std::make_unique<QWidget>();
    CreateStartUpWindows(owner.get());
    // Asserted, because the loop below reads through all three pointers.
    ASSERT_TRUE(Form_ZDCX && Frm_Help && frm_select);
    for (QWidget *w : std::initializer_list<QWidget *>{Form_ZDCX, Frm_Help, frm_select})
        EXPECT_EQ(w->parentWidget(), owner.get());
    // Taken out again so that a later CreateStartUpWindows in the same process does not make these
    // dialogs.
    unregisterStartUpWindows(QStringLiteral("SharedLookupDialogs"));
    owner.reset();
    EXPECT_FALSE(Form_ZDCX || Frm_Help || frm_select);
}

} // namespace
