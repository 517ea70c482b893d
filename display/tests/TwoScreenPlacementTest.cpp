// Test of the display window's place with two monitors (Qt's offscreen platform, two screens).
#include "SecondScreenWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(SecondScreenPlacement, WindowCoversTheSecondMonitor)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the test runs with two offscreen screens";

    QTemporaryDir folder;
    TForm_SecScreen window(folder.path());
    window.ShowAsStarted(StartShowState::Normal);
    EXPECT_EQ(window.geometry(), QRect(1600, 0, 800, 600));
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->screen(), screens.at(1));
    EXPECT_EQ(window.screen(), screens.at(1));
}

} // namespace
