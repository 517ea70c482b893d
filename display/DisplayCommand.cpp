// MZ_SecScreen: the display's command lines: the first line of a poke and its parts.
#include "DisplayCommand.h"

QString FirstLine(const QString &poked)
{
    // The sender's zero byte ends the text as a line break does.
    qsizetype end = 0;
    while (end < poked.size() && poked.at(end) != QLatin1Char('\n')
           && poked.at(end) != QLatin1Char('\r') && poked.at(end) != QChar(0))
        ++end;
    return poked.left(end);
}

CommandParts SplitCommand(const QString &line)
{
    QString parts[3];
    int closed = 0;
    QString current;
    // A colon cannot be part of a double-byte character of the code page, so walking the
    // characters splits where walking the bytes did.
    for (const QChar c : line) {
        if (c == QLatin1Char(':') && closed < 3) {
            parts[closed++] = current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty() && closed < 3)
        parts[closed] = current;
    return {parts[0], parts[1], parts[2]};
}
