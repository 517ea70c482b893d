// Looks the built-in templates up in the compiled-in resources.
#include "BuiltInTemplates.h"

#include <QFile>

namespace BuiltInTemplates {

QByteArray forKey(const QString &key)
{
    QFile f(QStringLiteral(":/reports/") + key);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace BuiltInTemplates
