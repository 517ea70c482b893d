// MZ_SecScreen: the display's command lines: the first line of a poke and its parts.
#pragma once

#include <QString>

// A command line's parts: the command word, its argument, and a spare part that nothing reads.
struct CommandParts
{
    QString command;
    QString argument;
    QString spare;
};

// The poked text up to its first line break (or end of text).
QString FirstLine(const QString &poked);

// Splits line at its first three colons into the command, the argument and the spare part; the
// text after a third colon is dropped.
CommandParts SplitCommand(const QString &line);
