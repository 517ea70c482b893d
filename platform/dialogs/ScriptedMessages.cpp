// A message service for tests: records every box, answers questions and modal windows from a
// script, and never shows a window or waits.
#include "ScriptedMessages.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace Dialogs {

// Replaces the boxes with queues and lists: answer() and onModal() fill the queues, question() and
// runModal() take from their front, and each call leaves a record in a list. The constructor
// remembers the service installed before it and takes its place, so objects can nest as long as
// they are destroyed in reverse order. Answers and scripts must be queued before the code that
// asks for them runs.
ScriptedMessages::ScriptedMessages() : m_previous(installedService())
{
    setService(this);
}

ScriptedMessages::~ScriptedMessages()
{
    // Leaves the installed service alone when another one has replaced this object since.
    if (installedService() == this)
        setService(m_previous);
}

void ScriptedMessages::answer(Answer answer)
{
    m_answers.push_back(answer);
}

void ScriptedMessages::answer(std::initializer_list<Answer> answers)
{
    m_answers.insert(m_answers.end(), answers);
}

void ScriptedMessages::onModal(ModalScript script)
{
    m_modalScripts.push_back(std::move(script));
}

QStringList ScriptedMessages::messageTexts() const
{
    QStringList texts;
    for (const Message &m : m_messages)
        texts << m.text;
    return texts;
}

QStringList ScriptedMessages::questionTexts() const
{
    QStringList texts;
    for (const Question &q : m_questions)
        texts << q.text;
    return texts;
}

void ScriptedMessages::clearRecords()
{
    m_messages.clear();
    m_questions.clear();
    m_errorBoxes.clear();
    m_modals.clear();
    m_unexpected.clear();
}

void ScriptedMessages::message(Icon icon, const QString &caption, const QString &text)
{
    m_messages.append({icon, caption, text});
}

Answer ScriptedMessages::question(Icon icon, const QString &caption, const QString &text, Buttons buttons)
{
    if (m_answers.empty()) {
        m_questions.append({icon, caption, text, buttons, Answer::No, false});
        m_unexpected.append(text);
        // ADD_FAILURE marks the test failed but does not stop it, so the caller still needs an
        // answer below.
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return Answer::No;
    }
    const Answer a = m_answers.front();
    m_answers.pop_front();
    m_questions.append({icon, caption, text, buttons, a, true});
    return a;
}

int ScriptedMessages::runModal(QDialog &dialog)
{
    // Name and title are read before the script runs, because the script may change them.
    Modal record{QString::fromLatin1(dialog.metaObject()->className()), dialog.objectName(), dialog.windowTitle(),
                 QDialog::Rejected, false};
    if (!m_modalScripts.empty()) {
        // Taken off the queue before it runs, so a modal window opened from inside the script gets
        // the next script, not this one again.
        const ModalScript script = std::move(m_modalScripts.front());
        m_modalScripts.pop_front();
        record.scripted = true;
        record.result = script(dialog);
    }
    // A script that returns 7 without calling done(7) still leaves 7 in dialog.result(), for
    // callers that read it there.
    dialog.setResult(record.result);
    // Appended after the script has run, so a nested modal window is recorded before the one that
    // opened it.
    m_modals.append(record);
    return record.result;
}

void ScriptedMessages::errorBox(const QString &text)
{
    m_errorBoxes.append(text);
}

} // namespace Dialogs
