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

static QByteArray resource(const QString &path)
{
    registerResources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray forKey(const QString &key)
{
    if (key.contains(u'/'))
        return {};
    return resource(QStringLiteral(":/reports/") + key);
}

QByteArray forWindow(const QString &fileName)
{
    if (fileName.contains(u'/'))
        return {};
    return resource(QStringLiteral(":/reports/window/") + fileName);
}

} // namespace BuiltInTemplates
