// INI reading and writing with the Windows profile-file rules the settings rely on.
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

QStringList readLines(const QString &path, bool *ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The section name of a "[name]" line, or a null string for any other line.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0)
            return t.mid(1, close - 1).trimmed();
    }
    return QString();
}

bool isComment(const QString &t) { return t.startsWith(u';') || t.startsWith(u'#'); }

// Splits "key = value"; false for lines that hold no key.
bool splitKey(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || isComment(t))
        return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

namespace IniFile {

QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &fallback)
{
    bool ok = false;
    const QStringList lines = readLines(path, &ok);
    if (!ok)
        return fallback;
    bool inSection = false;
    for (const QString &line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            inSection = sameName(s, section.trimmed());
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line, &k, &v) && sameName(k, key.trimmed())) {
            if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return fallback;
}

bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value)
{
    bool ok = false;
    QStringList lines = readLines(path, &ok);
    const QString entry = key.trimmed() + u'=' + value;
    qsizetype sectionStart = -1; // index of the header line
    qsizetype insertAt = -1;     // after the last non-blank line of the section
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            if (sectionStart >= 0)
                break; // left our section
            if (sameName(s, section.trimmed())) {
                sectionStart = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        QString k, v;
        if (splitKey(lines[i], &k, &v) && sameName(k, key.trimmed())) {
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            lines.insert(insertAt, entry);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(u'[' + section.trimmed() + u']');
            lines.append(entry);
        }
    }

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = (lines.join(u'\n') + u'\n').toUtf8();
    if (out.write(data) != data.size())
        return false;
    return out.commit();
}

} // namespace IniFile
