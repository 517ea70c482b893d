// A message service for tests: records every box, answers questions and modal windows from a
// script, and never shows a window or waits.
#pragma once

#include "Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace Dialogs {

// Installs itself on construction and puts the previous service back on destruction.
// A question with no scripted answer is a test failure: it is recorded in unexpected(), reported
// to GoogleTest and answered No. A modal window with no script is recorded and gives Rejected.
class ScriptedMessages : public MessageService
{
public:
    struct Message
    {
        Icon icon;
        QString caption; // as the caller passed it; empty means the application's title
        QString text;
    };
    struct Question
    {
        Icon icon;
        QString caption;
        QString text;
        Buttons buttons;
        Answer answer; // what the script answered (No when nothing was scripted)
        bool scripted;
    };
    struct Modal
    {
        QString className;  // the dialog's class, e.g. "TForm_MZSFSure"
        QString objectName;
        QString title;      // its window title when it was run
        int result;         // what runModal returned
        bool scripted;
    };
    // Receives the dialog that would be shown; may fill its widgets and press its buttons;
    // returns the dialog's result (QDialog::Accepted, QDialog::Rejected or a done() code).
    using ModalScript = std::function<int(QDialog &)>;

    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    // The answers of the next questions, in order.
    void answer(Answer answer);
    void answer(std::initializer_list<Answer> answers);
    // The scripts of the next modal windows, in order.
    void onModal(ModalScript script);

    const QList<Message> &messages() const { return m_messages; }
    QStringList messageTexts() const;
    const QList<Question> &questions() const { return m_questions; }
    QStringList questionTexts() const;
    const QStringList &errorBoxes() const { return m_errorBoxes; }
    const QList<Modal> &modals() const { return m_modals; }
    // Texts of the questions that found no scripted answer.
    const QStringList &unexpected() const { return m_unexpected; }
    qsizetype pendingAnswers() const { return qsizetype(m_answers.size()); }
    qsizetype pendingModals() const { return qsizetype(m_modalScripts.size()); }
    // Forgets what was recorded; the scripts still pending stay.
    void clearRecords();

    void message(Icon icon, const QString &caption, const QString &text) override;
    Answer question(Icon icon, const QString &caption, const QString &text, Buttons buttons) override;
    int runModal(QDialog &dialog) override;
    void errorBox(const QString &text) override;

private:
    MessageService *m_previous;
    std::deque<Answer> m_answers;
    std::deque<ModalScript> m_modalScripts;
    QList<Message> m_messages;
    QList<Question> m_questions;
    QStringList m_errorBoxes;
    QList<Modal> m_modals;
    QStringList m_unexpected;
};

} // namespace Dialogs
