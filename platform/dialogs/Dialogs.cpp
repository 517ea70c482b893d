// Dialogs: the message service: Qt message boxes, or whatever a test installed in their place.
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QLayout>
#include <QWindow>

namespace Dialogs {

namespace {

// Room a title bar takes besides its text: the window's icon, its buttons and margins.
constexpr int kTitleBarRoom = 140;

QString captionOrTitle(const QString &caption)
{
    return caption.isEmpty() ? QCoreApplication::applicationName() : caption;
}

QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

void setButtonText(QMessageBox &box, QMessageBox::StandardButton button, const QString &text)
{
    if (QAbstractButton *b = box.button(button))
        b->setText(text);
}

bool isUsableAnchor(const QWidget *w)
{
    return w && w->isWindow() && w->isVisible() && !w->isMinimized() && !w->frameGeometry().isEmpty();
}

// The window that asks: the modal window in front, else the active window, else the window
// that has the focus; nothing when none of them is on the screen.
QWidget *askingWindow()
{
    for (QWidget *w : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr})
        if (isUsableAnchor(w))
            return w;
    return nullptr;
}

// A box centred over the window that asked (or the screen) and wide enough for its title.
class PlacedMessageBox final : public QMessageBox
{
public:
    PlacedMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                     QMessageBox::StandardButtons buttons)
        : QMessageBox(icon, title, text, buttons, askingWindow())
    {
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The box takes its width from its layout when it is shown: its row of buttons, which
        // spans the box, asks for the room the title needs.
        if (auto *buttons = findChild<QDialogButtonBox *>()) {
            QFont titleFont = font();
            titleFont.setBold(true);
            const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
            buttons->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(windowTitle())
                                     + kTitleBarRoom - margins.left() - margins.right());
        }
        QMessageBox::showEvent(event);
        placeOverAnchor();
    }

    bool event(QEvent *event) override
    {
        const bool handled = QMessageBox::event(event);
        // The window manager's frame is known only once the box is on the screen (by the time
        // it is activated): centre it again, once, with the frame counted.
        if (event->type() == QEvent::WindowActivate && !m_framed && windowHandle()
            && !windowHandle()->frameMargins().isNull()) {
            m_framed = true;
            placeOverAnchor();
        }
        return handled;
    }

private:
    void placeOverAnchor()
    {
        QWidget *anchor = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen *screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect over = anchor ? anchor->frameGeometry() : area;
        QRect frame = frameGeometry();
        frame.moveCenter(over.center());
        if (!area.isEmpty()) {
            frame.moveRight(qMin(frame.right(), area.right()));
            frame.moveBottom(qMin(frame.bottom(), area.bottom()));
            frame.moveLeft(qMax(frame.left(), area.left()));
            frame.moveTop(qMax(frame.top(), area.top()));
        }
        move(frame.topLeft());
    }

    bool m_framed = false;
};

class QtMessageService final : public MessageService
{
public:
    void message(Icon icon, const QString &caption, const QString &text) override
    {
        PlacedMessageBox box(qtIcon(icon), captionOrTitle(caption), text, QMessageBox::Ok);
        setButtonText(box, QMessageBox::Ok, QStringLiteral("确定"));
        box.exec();
    }

    Answer question(Icon icon, const QString &caption, const QString &text, Buttons buttons) override
    {
        const QMessageBox::StandardButton positive = buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok;
        PlacedMessageBox box(qtIcon(icon), captionOrTitle(caption), text, positive | QMessageBox::No);
        setButtonText(box, QMessageBox::Yes, QStringLiteral("是"));
        setButtonText(box, QMessageBox::Ok, QStringLiteral("确定"));
        setButtonText(box, QMessageBox::No, QStringLiteral("否"));
        box.setDefaultButton(positive);
        box.setEscapeButton(QMessageBox::No); // Esc and the close box answer No
        if (box.exec() != positive)
            return Answer::No;
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }

    int runModal(QDialog &dialog) override { return dialog.exec(); }

    void errorBox(const QString &text) override
    {
        PlacedMessageBox box(QMessageBox::Critical, captionOrTitle({}), text, QMessageBox::Ok);
        setButtonText(box, QMessageBox::Ok, QStringLiteral("确定"));
        box.exec();
    }
};

MessageService *g_installed = nullptr;

} // namespace

MessageService &service()
{
    static QtMessageService qtService;
    return g_installed ? *g_installed : qtService;
}

void setService(MessageService *service)
{
    g_installed = service;
}

MessageService *installedService()
{
    return g_installed;
}

} // namespace Dialogs
