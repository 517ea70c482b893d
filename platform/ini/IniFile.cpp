// IniFile: INI reading and writing with the Windows profile-file rules the settings rely on.
#include "IniFile.h"

#include "AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

namespace {

// One line of the file: its bytes as they stand (line end included) and its text for parsing.
struct Line
{
    QByteArray raw;
    QString text; // decoded as UTF-8, without the line end (and without a leading BOM)
    bool terminated = false;
};

const QByteArray kBom("\xEF\xBB\xBF");

// The lines cover content without gap or overlap, so joining every raw gives the file back. "a\nb"
// yields "a\n", terminated, and "b", not terminated; only the last line can lack its end, and
// empty content yields no lines.
QList<Line> splitLines(const QByteArray &content)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        const qsizetype end = nl < 0 ? content.size() : nl + 1;
        Line line;
        line.raw = content.mid(start, end - start);
        line.terminated = nl >= 0;
        QByteArray body = line.raw;
        if (body.endsWith('\n'))
            body.chop(1);
        if (body.endsWith('\r'))
            body.chop(1);
        // Only text loses the BOM; raw keeps it, so withString writes it back.
        if (start == 0 && body.startsWith(kBom))
            body.remove(0, kBom.size());
        // Bytes that are not valid UTF-8 become replacement characters in text. The file does not
        // suffer, because unchanged lines are written from raw.
        line.text = QString::fromUtf8(body);
        lines.append(line);
        start = end;
    }
    return lines;
}

// The section name of a "[name]" line, or a null string for any other line.
QString sectionOf(const QString &line)
{
    // "[ Clinic ] x" gives "Clinic": what follows the first ']' is ignored. "[]" gives an empty
    // but non-null string, so callers must test with isNull(), not isEmpty().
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
    // The first '=' splits, so "a=b=c" is key "a" with value "b=c". Position 0 means an empty name
    // and -1 means no '='; neither is a key line.
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    *value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool hasLineBreak(const QString &s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Refuses what would add, split or hide lines of the file.
void checkEntry(const QString &section, const QString &key, const QString &value)
{
    if (hasLineBreak(value))
        throw AppError(QStringLiteral("设置项 %1 的值含有换行符，不能写入设置文件。").arg(key.trimmed()));
    // The key is checked in its trimmed form because withString writes it trimmed. With a leading
    // ';' or '#' the new line would read back as a comment, and with '[' it could pass for a
    // header.
    const QString k = key.trimmed();
    if (k.isEmpty() || hasLineBreak(k) || k.contains(u'=') || k.startsWith(u'[') || isComment(k))
        throw AppError(QStringLiteral("设置项的名称“%1”不能写入设置文件。").arg(k));
    if (hasLineBreak(section) || section.contains(u']'))
        throw AppError(QStringLiteral("设置节的名称“%1”不能写入设置文件。").arg(section.trimmed()));
}

[[noreturn]] void refuseSize(const QString &path)
{
    throw AppError(QStringLiteral("设置文件 %1 大于 1 MiB，不是正常的设置文件，程序不读写它。"
                                  "请检查或删除这个文件。")
                       .arg(path));
}

} // namespace

namespace IniFile {

QByteArray readFile(const QString &path, bool *exists)
{
    // Stays false until the size check has passed, so it is also false when refuseSize throws.
    if (exists)
        *exists = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One read, never more than the limit and a byte: a larger file is refused unread.
    QByteArray content = f.read(MaxFileSize + 1);
    if (content.size() > MaxFileSize)
        refuseSize(path);
    if (exists)
        *exists = true;
    return content;
}

QString valueIn(const QByteArray &content, const QString &section, const QString &key,
                const QString &fallback)
{
    bool inSection = false;
    for (const Line &line : splitLines(content)) {
        const QString s = sectionOf(line.text);
        // The flag is set anew at each header, so a section that occurs twice is searched in both
        // places and the first matching key wins.
        if (!s.isNull()) {
            inSection = sameName(s, section.trimmed());
            continue;
        }
        QString k, v;
        if (inSection && splitKey(line.text, &k, &v) && sameName(k, key.trimmed())) {
            // The size test keeps a lone quote as it is, since that one character both starts and
            // ends the value. Two quotes alone give an empty value.
            if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
                v = v.mid(1, v.size() - 2);
            return v;
        }
    }
    return fallback;
}

QString readString(const QString &path, const QString &section, const QString &key,
                   const QString &fallback)
{
    bool exists = false;
    const QByteArray content = readFile(path, &exists);
    return exists ? valueIn(content, section, key, fallback) : fallback;
}

QByteArray withString(const QByteArray &content, const QString &section, const QString &key,
                      const QString &value)
{
    checkEntry(section, key, value);
    QList<Line> lines = splitLines(content);
    // New lines end as the file's first line does.
    QByteArray newline("\n");
    // Empty content, or a single line without its end, leaves the default "\n".
    for (const Line &line : lines) {
        if (line.terminated) {
            if (line.raw.endsWith("\r\n"))
                newline = "\r\n";
            break;
        }
    }
    const QByteArray entry = (key.trimmed() + u'=' + value).toUtf8();

    qsizetype sectionStart = -1; // index of the header line
    qsizetype insertAt = -1;     // after the last non-blank line of the section
    qsizetype keyLine = -1;
    for (qsizetype i = 0; i < lines.size() && keyLine < 0; ++i) {
        const QString s = sectionOf(lines[i].text);
        if (!s.isNull()) {
            // A later section of the same name is not searched. A key added to the first one still
            // takes effect, because valueIn meets that section first.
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
        // For "[clinic]", "DBPath=/d/", "", "[B]" insertAt becomes 1, then 2, and stays 2 at the
        // blank line, so a new key lands before the gap between the sections.
        QString k, v;
        if (splitKey(lines[i].text, &k, &v) && sameName(k, key.trimmed()))
            keyLine = i;
        else if (!lines[i].text.trimmed().isEmpty())
            insertAt = i + 1;
    }

    auto terminate = [&](qsizetype i) {
        if (i >= 0 && i < lines.size() && !lines[i].terminated) {
            lines[i].raw += newline;
            lines[i].terminated = true;
        }
    };
    if (keyLine >= 0) {
        Line &line = lines[keyLine];
        // "\r\n" must be tested first, as such a line also ends with '\n'.
        const QByteArray end = line.raw.endsWith("\r\n") ? QByteArray("\r\n")
                             : line.raw.endsWith('\n')   ? QByteArray("\n")
                                                         : QByteArray();
        line.raw = entry + end;
    } else if (sectionStart >= 0) {
        // insertAt is at least sectionStart + 1, so the index is valid. Without this step an
        // unterminated last line would run into the entry, as in "DBPath=/d/FPRPT=x".
        terminate(insertAt - 1);
        lines.insert(insertAt, Line{entry + newline, {}, true});
    } else {
        // For empty content the index is -1, which terminate ignores.
        terminate(lines.size() - 1);
        if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty())
            lines.append(Line{newline, {}, true});
        lines.append(Line{(u'[' + section.trimmed() + u']').toUtf8() + newline, {}, true});
        lines.append(Line{entry + newline, {}, true});
    }

    QByteArray out;
    out.reserve(content.size() + entry.size() + section.size() + 8);
    for (const Line &line : lines)
        out += line.raw;
    // A result of exactly MaxFileSize passes, matching readFile, so whatever is written can be
    // read again.
    if (out.size() > MaxFileSize)
        throw AppError(QStringLiteral("写入设置项 %1 后设置文件将大于 1 MiB，没有写入。").arg(key.trimmed()));
    return out;
}

bool writeString(const QString &path, const QString &section, const QString &key,
                 const QString &value)
{
    bool exists = false;
    // Reading and all checks finish before the disk is touched, so an AppError leaves the file as
    // it was.
    const QByteArray data = withString(readFile(path, &exists), section, key, value);
    if (!exists && QFileInfo::exists(path))
        return false; // there but unreadable: writing would lose what it holds

    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so the folder must
    // exist by now and the early returns below leave the old file intact.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(data) != data.size())
        return false;
    return out.commit();
}

} // namespace IniFile
