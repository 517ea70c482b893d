// Every message box, question and modal window of the program goes through one service, so
// that tests can record them and answer them from a script.
#pragma once

#include <QString>

class QDialog;
class QWidget;

namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { YesNo, OkNo };
enum class Answer { Yes, No, Ok };

class MessageService
{
public:
    virtual ~MessageService() = default;
    // A box with one OK button. An empty caption means the application's title.
    virtual void message(Icon icon, const QString &caption, const QString &text) = 0;
    // A question; the positive answer is Yes (YesNo) or Ok (OkNo).
    virtual Answer question(Icon icon, const QString &caption, const QString &text, Buttons buttons) = 0;
    // Shows dialog modally and returns its result code (QDialog::Accepted / Rejected or done(n)).
    virtual int runModal(QDialog &dialog) = 0;
    // The application's standard error box for an error no handler caught.
    virtual void errorBox(const QString &text) = 0;
};

// The service in use: the Qt one unless a test installed its own.
MessageService &service();
// Installs a service (nullptr restores the Qt one). The caller keeps ownership.
void setService(MessageService *service);
// The service a caller installed, nullptr while the Qt one is in use.
MessageService *installedService();

// Shortcuts through the service in use.
inline void information(const QString &text, const QString &caption = {}) { service().message(Icon::Information, caption, text); }
inline void warning(const QString &text, const QString &caption = {}) { service().message(Icon::Warning, caption, text); }
inline void error(const QString &text, const QString &caption = {}) { service().message(Icon::Error, caption, text); }
inline void plain(const QString &text, const QString &caption = {}) { service().message(Icon::None, caption, text); }
// True only on the positive answer.
inline bool askYesNo(const QString &text, Icon icon = Icon::Information, const QString &caption = {})
{ return service().question(icon, caption, text, Buttons::YesNo) == Answer::Yes; }
inline bool askOkNo(const QString &text, Icon icon = Icon::Information, const QString &caption = {})
{ return service().question(icon, caption, text, Buttons::OkNo) == Answer::Ok; }
inline int runModal(QDialog &dialog) { return service().runModal(dialog); }
inline void errorBox(const QString &text) { service().errorBox(text); }

} // namespace Dialogs
