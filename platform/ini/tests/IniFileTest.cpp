// IniFile: the semantics the settings depend on: case, missing parts, empty section, lines kept
// byte for byte, refused values, the size limit.
#include "IniFile.h"

#include "AppError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The QFile closes when the function returns, so the bytes are on disk before a test uses the
// path. An existing win.ini is truncated.
QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("win.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// Opened without text mode, so "\r\n" reaches the comparison unchanged.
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
    // DBPath stands in three sections with different values, so a lookup that ignored the section
    // would return the wrong path. The spaces around dbpath and the quotes around SFFPZJ.rmf
    // exercise the trimming and the quote removal.
    const QString path = writeFile(dir,
        "; comment\r\n"
        "[Other]\r\nDBPath=/elsewhere/\r\n"
        "[Clinic]\r\n  dbpath =  /data/clinic/  \r\nFPRPT=\"SFFPZJ.rmf\"\r\n"
        "LIST=a,b,c\r\nPCT=100%\r\n"
        "[]\r\nDBPath=/empty/\r\n");
    struct Case { const char *section, *key, *expect; };
    // The last two rows miss the key and then the section; both must give the fallback.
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
    // A file that does not exist gives the fallback too, without an exception.
    EXPECT_EQ(IniFile::readString(dir.filePath(QStringLiteral("none.ini")), QStringLiteral("Clinic"),
                                  QStringLiteral("DBPath"), QStringLiteral("SFFPGD.rmf")),
              QStringLiteral("SFFPGD.rmf"));
}

TEST(IniFile, WriteKeepsEverythingElse)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[A]\nx=1\n; keep me\n\n[Clinic]\nDBPath=/d/\nfprpt=old\n[B]\ny=2\n");
    // The three writes build on each other. This one replaces "fprpt=old" in place: the key takes
    // the caller's spelling, while the header stays "[Clinic]" although the call says CLINIC.
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("CLINIC"), QStringLiteral("FPRPT"), QStringLiteral("JSD.rmf")));
    // [Clinic] has no such key, so the line goes after the section's last one, directly before
    // "[B]".
    ASSERT_TRUE(IniFile::writeString(path, QStringLiteral("Clinic"), QStringLiteral("New"), QStringLiteral("标语,100%")));
    // No such section exists, so a blank line, the header and the key are appended at the end.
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
    // Creates the folder "sub" as well. The null section name is written as "[]", and with no
    // content before it there is no blank line above the header.
    ASSERT_TRUE(IniFile::writeString(path, QString(), QStringLiteral("DBPath"), QStringLiteral("/x/")));
    EXPECT_EQ(readAll(path), QByteArray("[]\nDBPath=/x/\n"));
}

TEST(IniFile, WriteKeepsOtherLinesByteForByte)
{
    // Another program's section in GBK, CRLF line ends, a BOM, a last line without its end.
    const QByteArray gbkTitle("TITLE=\xD7\xA3\xC4\xFA\xD4\xE7\xC8\xD5\xBF\xB5\xB8\xB4!\r\n"); // 祝您早日康复!
    const QByteArray bom("\xEF\xBB\xBF");
    // Each row gives the whole file before and after one write. In the first, "y=2" stays without
    // a line end because the insertion happens elsewhere; in the fourth, the last line gains "\n"
    // because the new key follows it.
    const struct
    {
        const char *what;
        QByteArray before;
        const char *section, *key, *value;
        QByteArray after;
    } cases[] = {
        {"new key after the section's last key, in the file's line ends",
         bom + "[SECSCREEN]\r\n" + gbkTitle + "[clinic]\r\nDBPath=/d/\r\n\r\n[B]\r\ny=2",
         "clinic", "FPRPT", "JSD.rmf",
         bom + "[SECSCREEN]\r\n" + gbkTitle + "[clinic]\r\nDBPath=/d/\r\nFPRPT=JSD.rmf\r\n\r\n[B]\r\ny=2"},
        {"changed key keeps its line end", "[clinic]\r\nFPRPT=old\r\n" + gbkTitle, "CLINIC", "fprpt", "新",
         "[clinic]\r\nfprpt=" + QStringLiteral("新").toUtf8() + "\r\n" + gbkTitle},
        {"changed last line without its end", "[A]\nx=1\n[clinic]\nFPRPT=old", "clinic", "FPRPT", "new",
         "[A]\nx=1\n[clinic]\nFPRPT=new"},
        {"new key after a last line without its end", "[clinic]\nDBPath=/d/", "clinic", "FPRPT", "x",
         "[clinic]\nDBPath=/d/\nFPRPT=x\n"},
        {"new section after GBK text", "[SECSCREEN]\r\n" + gbkTitle, "clinic", "DBPath", "/d/",
         "[SECSCREEN]\r\n" + gbkTitle + "\r\n[clinic]\r\nDBPath=/d/\r\n"},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = writeFile(dir, c.before);
        ASSERT_TRUE(IniFile::writeString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                         QString::fromUtf8(c.value)));
        // The GBK bytes are not valid UTF-8, so this comparison would fail if unchanged lines were
        // written from their decoded text.
        EXPECT_EQ(readAll(path), c.after);
        EXPECT_EQ(IniFile::readString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key), {}),
                  QString::fromUtf8(c.value));
    }
}

TEST(IniFile, RefusesWhatWouldAddOrBreakLines)
{
    const QByteArray before("[clinic]\nDBPath=/d/\nFPRPT=SFFPGD.rmf\n");
    // The first three rows put "\n", "\r\n" and a lone "\r" in the value. The others try a key
    // with a line break, a key with '=' and a section that closes its bracket early.
    const struct
    {
        const char *section, *key, *value;
    } cases[] = {
        {"clinic", "FPRPT", "A.rmf\nDBPath=/evil/"},
        {"clinic", "FPRPT", "A.rmf\r\nDBPath=/evil/"},
        {"clinic", "FPRPT", "A.rmf\rDBPath=/evil/"},
        {"clinic", "DBPath=/evil/\nFPRPT", "x"},
        {"clinic", "DBPath=/evil/", "x"},
        {"clinic]\nDBPath=/evil/\n[x", "FPRPT", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        QTemporaryDir dir;
        const QString path = writeFile(dir, before);
        EXPECT_THROW(IniFile::writeString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                          QString::fromUtf8(c.value)),
                     AppError);
        // The exception alone is not enough: the file must also be untouched, and DBPath must
        // still read as "/d/".
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(IniFile::readString(path, QStringLiteral("clinic"), QStringLiteral("DBPath"), {}),
                  QStringLiteral("/d/"));
    }
}

TEST(IniFile, RefusesAFileOverOneMebibyte)
{
    QTemporaryDir dir;
    const QByteArray head("[clinic]\nDBPath=/d/\n");
    // At the limit the file is read; one byte more and it is refused, for reading and writing.
    const QString path = writeFile(dir, head + QByteArray(IniFile::MaxFileSize - head.size(), ';'));
    EXPECT_EQ(IniFile::readString(path, QStringLiteral("clinic"), QStringLiteral("DBPath"), {}),
              QStringLiteral("/d/"));
    // The write would add "\n" to the comment line and then "FPRPT=x\n", 9 bytes in all, so
    // withString refuses the result although the file itself was readable.
    EXPECT_THROW(IniFile::writeString(path, QStringLiteral("clinic"), QStringLiteral("FPRPT"), QStringLiteral("x")),
                 AppError) << "the write would take the file over the limit";

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(";");
    // Closing flushes the extra byte, which the reads below depend on.
    f.close();
    const QByteArray before = readAll(path);
    // Caught by hand rather than with EXPECT_THROW because the message is checked: it must name
    // the file and the limit.
    try {
        IniFile::readString(path, QStringLiteral("clinic"), QStringLiteral("DBPath"), {});
        ADD_FAILURE() << "an oversized file was read";
    } catch (const AppError &e) {
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("1 MiB"))) << e.text().toStdString();
    }
    // "/x/" is as long as "/d/", so the refusal comes from reading the oversized file, not from
    // growth.
    EXPECT_THROW(IniFile::writeString(path, QStringLiteral("clinic"), QStringLiteral("DBPath"), QStringLiteral("/x/")),
                 AppError);
    EXPECT_EQ(readAll(path), before);
}
