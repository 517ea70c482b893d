// The templates the system ships, by their report key ("JSD.rmf").
#pragma once

#include <QByteArray>
#include <QString>

namespace BuiltInTemplates {
// The template stored under key in a new database, or an empty array when none ships yet.
QByteArray forKey(const QString &key);
}
