// A message service for tests whose error box behaves as a real one does: a window of its own
// takes the focus and runs its own event loop until it is closed; then the window manager gives
// the window that asked its focus back.
#pragma once

#include "ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

class WindowedErrorBoxes : public Dialogs::ScriptedMessages
{
public:
    void errorBox(const QString &text) override
    {
        ScriptedMessages::errorBox(text);
        QWidget *asking = QApplication::activeWindow();
        QDialog box;
        box.setWindowTitle(QStringLiteral("错误"));
        QTimer::singleShot(20, &box, &QDialog::accept);
        box.exec();
        if (asking)
            QApplication::setActiveWindow(asking);
    }
};
