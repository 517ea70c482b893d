// A main-window action opens its charging window only for an operator who holds its right.
#pragma once

#include "ChargingWindows.h"
#include "Child.h"
#include "FunctionWindows.h"
#include "MainWindow.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"

#include <QAction>
#include <gtest/gtest.h>

// With only right bit granted the action is enabled and opens className titled title, modally;
// with every right but that one it is disabled.
inline void ExpectActionOpensWithItsRight(Dialogs::ScriptedMessages &messages, const char *action, int bit,
                                          const char *className, const QString &title)
{
    registerChargingWindows();
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        messages.clearRecords();
        Tfrm_main main;
        OperatorRights = granted ? (1 << bit) : ~(1 << bit) & 0x0FFFFFFF;
        main.FormShow();
        auto *act = ::child<QAction>(main, QString::fromLatin1(action));
        EXPECT_EQ(act->isEnabled(), granted);
        if (granted) {
            act->trigger();
            ASSERT_EQ(messages.modals().size(), 1);
            EXPECT_EQ(messages.modals()[0].className, QString::fromLatin1(className));
            EXPECT_EQ(messages.modals()[0].title, title);
        }
    }
    unregisterFunctionWindow(QString::fromLatin1(action));
    OperatorRights = 0;
}
