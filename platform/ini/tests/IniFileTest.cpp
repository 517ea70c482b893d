// INI semantics the settings depend on: case, missing parts, empty section, kept lines.
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("win.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

TEST(IniFile, ReadsWithWindowsRules)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir,
        "; comment\r\n"
        "[Other]\r\nDBPath=/elsewhere/\r\n"
        "[Clinic]\r\n  dbpath =  /data/clinic/  \r\nFPRPT=\"SFFPZJ.rmf\"\r\n"
        "LIST=a,b,c\r\nPCT=100%\r\n"
        "[]\r\nDBPath=/empty/\r\n");
    struct Case { const char *section, *key, *expect; };
    const Case cases[] = {
        {"clinic", "DBPATH", "/data/clinic/"},
        {"Clinic", "FPRPT", "SFFPZJ.rmf"},
        {"Clinic", "LIST", "a,b,c"},
        {"Clinic", "PCT", "100%"},
        {"", "DBPath", "/empty/"},
        {"Other", "DBPath", "/elsewhere/"},
        {"Clinic", "missing", "<default>"},
        {"Nowhere", "DBPath", "<default>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IniFile::readString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                      QStringLiteral("<default>")),
                  QString::fromUtf8(c.expect)) << c.section << "/" << c.key;
    EXPECT_EQ(IniFile::readString(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("Clinic"),
                                  QStringLiteral("DBPath"), QStringLiteral("SFFPGD.rmf")),
              QStringLiteral("SFFPGD.rmf"));
}

TEST(IniFile, WriteKeepsEverythingElse)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[A]\nx=1\n; keep me\n\n[Clinic]\nDBPath=/d/\nfprpt=old\n[B]\ny=2\n");
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("CLINIC"), QStringLiteral("FPRPT"), QStringLiteral("JSD.rmf")));
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("Clinic"), QStringLiteral("New"), QStringLiteral("标语,100%")));
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("SECSCREEN"), QStringLiteral("TITLE"), QStringLiteral("祝您早日康复!")));
    EXPECT_EQ(readAll(path), QByteArray("[A]\nx=1\n; keep me\n\n[Clinic]\nDBPath=/d/\nFPRPT=JSD.rmf\nNew=")
                                 + QStringLiteral("标语,100%").toUtf8()
                                 + "\n[B]\ny=2\n\n[SECSCREEN]\nTITLE=" + QStringLiteral("祝您早日康复!").toUtf8() + "\n");
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("secscreen"), QStringLiteral("title"), {}),
              QStringLiteral("祝您早日康复!"));
}

TEST(IniFile, WriteCreatesMissingFileAndFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/win.ini"));
    ASSERT_TRUE(IniFile::writeString(path, QString(), QStringLiteral("DBPath"), QStringLiteral("/x/")));
    EXPECT_EQ(readAll(path), QByteArray("[]\nDBPath=/x/\n"));
}
