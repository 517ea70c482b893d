// Looks the built-in templates up in the compiled-in resources.
#include "BuiltInTemplates.h"

#include <QFile>

// The resources live in a static library; registering them here keeps the linker from
// dropping them.
static void registerResources()
{
    static const bool done = [] { Q_INIT_RESOURCE(builtin); return true; }();
    (void)done;
}

namespace BuiltInTemplates {

QByteArray forKey(const QString &key)
{
    registerResources();
    QFile f(QStringLiteral(":/reports/") + key);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace BuiltInTemplates
