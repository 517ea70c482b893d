// IniFile: reads and writes one key of a Windows-style INI file per call; nothing is cached.
#pragma once

#include <QByteArray>
#include <QString>

namespace IniFile {

// Settings files are small; a larger file is refused rather than read into memory.
constexpr qsizetype MaxFileSize = 1024 * 1024;

// The value of key in section, or fallback when the file, the section or the key is missing.
// Section and key names compare without regard to case; the value is trimmed, and one pair
// of enclosing double quotes is removed. The empty section name is the section "[]".
// The file is read once. Throws AppError when it is larger than MaxFileSize.
QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &fallback);

// Sets key in section, creating the file, the section or the key when missing. Every line the
// write does not change (other sections, keys, comments, text in other encodings, line ends)
// is kept byte for byte. The file is replaced atomically. Throws AppError, writing nothing,
// when the file is larger than MaxFileSize or the value, key or section would break the file's
// lines (a line break, a key with '=', a section with ']'). Returns false when the file could
// not be written.
bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value);

// The two halves of writeString, for a caller that writes several files together.
// The file's bytes (empty when it is missing or unreadable; *exists says which). Throws
// AppError when it is larger than MaxFileSize.
QByteArray readFile(const QString &path, bool *exists = nullptr);
// content with key set in section, under the same rules as writeString (throws the same).
QByteArray withString(const QByteArray &content, const QString &section, const QString &key,
                      const QString &value);
// The value of key in section of content, or fallback.
QString valueIn(const QByteArray &content, const QString &section, const QString &key,
                const QString &fallback);

} // namespace IniFile
