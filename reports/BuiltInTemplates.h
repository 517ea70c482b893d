// The templates the system ships, by their report key ("JSD.rmf").
#pragma once

#include <QByteArray>
#include <QString>

namespace BuiltInTemplates {
// The template stored under key in a new database, or an empty array when none ships yet.
QByteArray forKey(const QString &key);
// The template a window keeps for itself and shows while its template file (fileName, looked up
// in the current directory) is missing, or an empty array: only "DWTJ.rmf" has one.
QByteArray forWindow(const QString &fileName);
}
