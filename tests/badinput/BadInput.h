// BadInput: the table test of bad input: every value of BadInputs() put into an edit or grid cell
// of a window as a user puts it there (typed, or pasted where keys cannot type it), left and
// saved; then no crash, every box in Chinese, and the database either holding the value as it
// stands (only that row changed) or, refused with a message, exactly as it was.
//
// A field is one line of a window's table:
//     {"收费项目维护", "收费名称", Accepts::text(50),
//      open<Tfrm_SFXM>(),                                   // the window as its action shows it
//      edit("DBEdit1"),                                     // the control, the row put in editing
//      navigatorPost(),                                     // how the user saves
//      lands("ZD_YP", "MC", "BM='Y1'")},                    // where the value goes
#pragma once

#include "ScriptedMessages.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
class DBGrid;
class BadInputBench;

// One bad value and its name in the report.
struct BadValue
{
    const char *name;
    QString text;
};

// Empty, blanks, over-long, non-numeric, negative, 10^15, quotes, %, _, a line break, and
// characters outside GB2312.
const std::vector<BadValue> &BadInputs();

// What a field takes, from the text the control holds once the value was put in.
struct Accepts
{
    enum class Kind {
        Text,    // any text up to width characters
        Key,     // a text key up to width (the empty text is a text too)
        Integer, // a whole number (empty: none); one the column cannot hold is refused
        Amount,  // a decimal amount of up to four decimals (empty: none)
        Percent, // a whole percent 0 or more, empty: none
        Secret,  // a password: stored as its hash, whatever it is (an edit left empty keeps it)
        Filter,  // only read with: nothing is written
        Rule,    // rule gives what is stored, or nothing for a value refused
    };
    Kind kind = Kind::Text;
    int width = 0;
    // The window's own message for a value it refuses: a part of its text.
    QString refusedWith;
    std::function<std::optional<QVariant>(const QString &held)> rule = {};
    // A refused value shows no message where the window refuses without one.
    bool quiet = false;

    static Accepts text(int width) { return {Kind::Text, width, {}}; }
    static Accepts key(int width) { return {Kind::Key, width, {}}; }
    static Accepts integer() { return {Kind::Integer, 0, {}}; }
    static Accepts amount() { return {Kind::Amount, 0, {}}; }
    static Accepts percent() { return {Kind::Percent, 0, {}}; }
    // emptyKeeps: an edit left empty leaves the stored password as it was.
    static Accepts secret(bool emptyKeeps = false) { return {Kind::Secret, emptyKeeps ? 1 : 0, {}}; }
    static Accepts filter() { return {Kind::Filter, 0, {}}; }
    static Accepts by(std::function<std::optional<QVariant>(const QString &)> rule, const QString &refusedWith = {})
    {
        return {Kind::Rule, 0, refusedWith, std::move(rule)};
    }
    Accepts quietly() const
    {
        Accepts a = *this;
        a.quiet = true;
        return a;
    }
    // With the window's own message for a refused value.
    Accepts saying(const QString &message) const
    {
        Accepts a = *this;
        a.refusedWith = message;
        return a;
    }
};

// Where a field's value is stored: the column of the one row where selects (bound params).
struct Landing
{
    QString table;
    QString column;
    QString where;
    QVariantList params;
    // Or where else it is kept, read once saved and before the window closes (the window's own
    // dataset before its save, a settings file).
    std::function<QVariant(QWidget &window, BadInputBench &)> read = {};
    // Tables that may change besides (counters drawn as the user types).
    QStringList alsoChanges = {};
};

struct InputField
{
    const char *window;  // the window's caption
    const char *control; // the field's label or column
    Accepts accepts;
    // The window as its action shows it.
    std::function<std::unique_ptr<QWidget>(BadInputBench &)> open;
    // Puts the row into editing and gives the control to type into.
    std::function<QWidget *(QWidget &window, BadInputBench &)> reach;
    // The user's save once the control was left.
    std::function<void(QWidget &window, BadInputBench &)> save;
    Landing landing;
    // Rows of the field's own, added to the database before each value (none: the demo's).
    std::function<void(BadInputBench &)> prepare = {};
};

// The test's database (the demo clinic, put back as it was made before each value), its data
// modules, the operator admin signed in on 2024-03-05, and the message boxes of one value.
class BadInputBench
{
public:
    BadInputBench();
    ~BadInputBench();

    QString databaseFile() const;
    // The test's own folder (the database's, and the programs' for files beside them).
    QString folder() const;
    void exec(const QString &sql, const QVariantList &params = {});
    QVariant scalar(const QString &sql, const QVariantList &params = {});
    Dialogs::ScriptedMessages &messages() { return *m_messages; }
    // Records afresh for the next value.
    void resetMessages();

    // Puts every value of BadInputs() into each field and checks what came of it; the number
    // of values put in.
    int run(const std::vector<InputField> &fields);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<Dialogs::ScriptedMessages> m_messages;
};

// Prints a window's figures (the inputs put in, over how many fields) and records them.
void ReportFigures(const char *window, int inputs, int fields);

// --- the pieces of a field's line ---

// A window made and shown, as its action shows it (and active, so the keys reach it).
std::unique_ptr<QWidget> Shown(std::unique_ptr<QWidget> window);
template <class Window> std::function<std::unique_ptr<QWidget>(BadInputBench &)> open()
{
    return [](BadInputBench &) { return Shown(std::make_unique<Window>()); };
}

// The control named name, given the focus.
QWidget *Focused(QWidget &window, const QString &name);
// The cell of the grid named grid in the current row, column field: its editor, open.
QWidget *CellEditor(QWidget &window, const QString &grid, const QString &field);

// Puts text into the control as a user does: printable ASCII typed key by key, anything else
// pasted (an input method or the clipboard is how it gets there); the control's old text is
// selected first and replaced. An editor of a grid cell opened by the first key is followed.
void PutText(QWidget *control, const QString &text);
// The text the control holds now.
QString HeldText(const QWidget *control);
// Leaves the control as the user does, with Tab.
void Leave(QWidget *control);
// The button named name clicked.
void Click(QWidget &window, const QString &name);
