// Tests of the display's command lines and its start-up show state, without a window.
#include "DisplayCommand.h"
#include "StartShowState.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of inputs through three functions that need no window: FirstLine cuts a poked text
// down to one line, SplitCommand breaks such a line into command, argument and spare, and
// StartShowStateFrom turns program arguments into a start-up state. The checks are EXPECT and not
// ASSERT, so one bad row doesn't hide the rows after it. The input is streamed into the message to
// tell which row failed.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

TEST(SplitCommand, KeepsUpToThreeParts)
{
    struct Case { QString line; QString command, argument, spare; };
    // A missing piece comes back as an empty string, so "XM" and "XM:" give the same parts.
    const Case cases[] = {
        {s("XM:张三"), "XM", s("张三"), ""},
        {"XM:", "XM", "", ""},
        {"XM", "XM", "", ""},
        {"", "", "", ""},
        {"YS:12:30", "YS", "12", "30"},         // a colon in the argument cuts it
        {"A:B:C:D", "A", "B", "C"},             // the fourth piece is dropped
        {"A:B:C:D:E", "A", "B", "C"},
        {"a::", "a", "", ""},
        {":x", "", "x", ""},
    };
    for (const Case &c : cases) {
        const CommandParts parts = SplitCommand(c.line);
        EXPECT_EQ(parts.command, c.command) << c.line.toStdString();
        EXPECT_EQ(parts.argument, c.argument) << c.line.toStdString();
        EXPECT_EQ(parts.spare, c.spare) << c.line.toStdString();
    }
}

TEST(FirstLine, StopsAtTheFirstLineBreak)
{
    struct Case { QString poked; QString line; };
    // The last row is joined from QString pieces, because a plain literal would end at its null
    // character.
    const Case cases[] = {
        {"JF:5", "JF:5"},
        {"JF:5\nXM:a", "JF:5"},
        {"JF:5\r\nXM:a", "JF:5"},
        {"\nXM:a", ""},
        {QString("YS:1") + QChar(0) + "garbage", "YS:1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FirstLine(c.poked), c.line) << c.poked.toStdString();
}

TEST(StartShowState, ReadsOnlyTheShowArgument)
{
    struct Case { QStringList arguments; StartShowState state; };
    // "--show=MINNOACTIVE" has the prefix but matches no value, so it ends as Normal; the bare
    // "minnoactive" lacks the prefix and is skipped.
    const Case cases[] = {
        {{}, StartShowState::Normal},
        {{"--show=minnoactive"}, StartShowState::MinimisedNotActivated},
        {{"--show=maximized"}, StartShowState::Maximised},
        {{"--show=normal"}, StartShowState::Normal},
        {{"--show=MINNOACTIVE"}, StartShowState::Normal},
        {{"-platform", "xcb", "--show=minnoactive"}, StartShowState::MinimisedNotActivated},
        {{"--show=maximized", "--show=minnoactive"}, StartShowState::Maximised},
        {{"minnoactive"}, StartShowState::Normal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StartShowStateFrom(c.arguments), c.state) << c.arguments.join(' ').toStdString();
}

} // namespace
