// The message service: Qt message boxes, or whatever a test installed in their place.
#include "Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QAbstractButton>

namespace Dialogs {

namespace {

QString captionOrTitle(const QString &caption)
{
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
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

class QtMessageService final : public MessageService
{
public:
    void message(Icon icon, const QString &caption, const QString &text) override
    {
        QMessageBox box(qtIcon(icon), captionOrTitle(caption), text, QMessageBox::Ok, QApplication::activeWindow());
        setButtonText(box, QMessageBox::Ok, QStringLiteral("确定"));
        box.exec();
    }

    Answer question(Icon icon, const QString &caption, const QString &text, Buttons buttons) override
    {
        const QMessageBox::StandardButton positive = buttons == Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok;
        QMessageBox box(qtIcon(icon), captionOrTitle(caption), text, positive | QMessageBox::No,
                        QApplication::activeWindow());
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
        QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        QApplication::activeWindow());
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
