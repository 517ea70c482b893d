// Reads and writes one key of a Windows-style INI file per call: nothing is cached.
#pragma once

#include <QString>

namespace IniFile {

// The value of key in section, or fallback when the file, the section or the key is missing.
// Section and key names compare without regard to case; the value is trimmed, and one pair
// of enclosing double quotes is removed. The empty section name is the section "[]".
QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &fallback);

// Sets key in section, creating the file, the section or the key when missing. Every other
// line of the file (sections, keys, comments) is kept. The file is replaced atomically.
// Returns false when the file could not be written.
bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value);

} // namespace IniFile
