// Sorquay: how the window is first shown, from the one argument the program reads ("--show=").
#include "StartShowState.h"

StartShowState StartShowStateFrom(const QStringList &arguments)
{
    const QString prefix = QStringLiteral("--show=");
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QString value = argument.mid(prefix.size());
        if (value == QLatin1String("minnoactive"))
            return StartShowState::MinimisedNotActivated;
        if (value == QLatin1String("maximized"))
            return StartShowState::Maximised;
        return StartShowState::Normal;
    }
    return StartShowState::Normal;
}
