// The held prescriptions' files without a window: names that would leave the program folder
// refused and nothing written elsewhere, the listing of keys, files that are no held charge
// refused and left alone, deleting and clearing.
#include "HeldPrescriptions.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the held-charge functions on real files in a temporary folder and checks both their answers
// and what is left on disk. Each test starts with an empty program folder, "bin", nested in an
// outer folder, so a file written one level too high still lands where the tests look. makeCharge
// fills the two shared tables, and it has to run before SaveHeldCharge writes them as the key plus
// TmpBH.xml and the key plus TmpCF.xml. Listing, deleting and clearing work from file names, so
// those tests use dummy files, while loading needs real content.
class HeldPrescriptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(outer.path()).mkpath(QStringLiteral("bin")));
        folder = outer.filePath(QStringLiteral("bin"));
    }

    // A held charge of one header row and one line, named as the caller likes.
    void makeCharge(const QString &name)
    {
        // Defining the table again also drops the rows of an earlier call: the loops below call
        // this once per name and still load back a single line.
        DefineHeldTable(header, HeldHeaderFields());
        header.append();
        header.fieldByName(u"XM").setString(name);
        header.fieldByName(u"SFID").setString(QStringLiteral("202403050001"));
        header.fieldByName(u"RQ").setDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
        header.post();
        DefineHeldTable(lines, HeldLineFields());
        lines.append();
        lines.fieldByName(u"BM").setString(QStringLiteral("1001"));
        lines.fieldByName(u"ZL").setMoney(Money::fromYuan(2));
        lines.post();
    }
    // The default content is no held charge, which is enough where only the name counts. An
    // existing file is overwritten. A failed ASSERT here leaves only this helper, and the test
    // goes on.
    void write(const QString &name, const QByteArray &bytes = "x") const
    {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Missing and unreadable files both read as empty, so a before and after comparison also works
    // for a file that was not there.
    QByteArray read(const QString &name) const
    {
        QFile f(QDir(folder).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString &name) const { return QFileInfo::exists(QDir(folder).filePath(name)); }
    // Every file under the outer folder, the program folder included, relative to it.
    QStringList everyFile() const
    {
        QStringList found;
        // Folders are not reported, so an empty "bin" gives an empty list. Hidden and System bring
        // in dot files and pipes, which would otherwise go unnoticed.
        QDirIterator it(outer.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(outer.path()).relativeFilePath(it.next());
        found.sort();
        return found;
    }

    QTemporaryDir outer;
    QString folder; // the program folder, inside outer
    MemDataSet header;
    MemDataSet lines;
};

TEST_F(HeldPrescriptionsTest, TheKeyIsTheNameWithoutOuterBlanksThenTheChargeNumber)
{
    // Blanks are cut at both ends only; the one inside "李 四" stays part of the key.
    EXPECT_EQ(HoldKey(QStringLiteral("  张三 "), QStringLiteral("202403050001")), QStringLiteral("张三202403050001"));
    EXPECT_EQ(HoldKey(QStringLiteral("李 四"), QStringLiteral("202403050002")), QStringLiteral("李 四202403050002"));
}

TEST_F(HeldPrescriptionsTest, ANameThatWouldLeaveTheProgramFolderIsRefusedAndNothingIsWritten)
{
    // QDir::filePath returns an absolute name unchanged, so a plain join would write this file
    // into the outer folder, where everyFile would find it.
    const QString absolute = outer.filePath(QStringLiteral("abs"));
    // The rule is stricter than leaving the folder requires: "a..b" is refused for its two dots
    // alone, a backslash even where it is an ordinary character, and control characters anywhere
    // in the name.
    const QString refused[] = {
        QStringLiteral("../x"),         QStringLiteral("../../x"),    QStringLiteral("..\\x"),
        QStringLiteral("a/b"),          absolute,                     QStringLiteral("王\t五"),
        QStringLiteral("王\n五"),       QString(QChar(0)) + "x",      QStringLiteral("x\x7f"),
        QStringLiteral(".."),           QStringLiteral("a..b"),       QStringLiteral("\\server\\share"),
    };
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        makeCharge(name);
        const QString key = HoldKey(name, QStringLiteral("202403050001"));
        EXPECT_FALSE(IsSafeHoldKey(key));
        // Saving has to refuse the key by itself, without relying on the caller having asked
        // IsSafeHoldKey first.
        EXPECT_FALSE(SaveHeldCharge(header, lines, folder, key));
        EXPECT_TRUE(everyFile().isEmpty()) << everyFile().join(u' ').toStdString();
    }
    // Whatever a key holds, a path built from it stays in the folder or is none.
    for (const char *key : {"../x", "a/../../x", "/etc/x", "sub/x"})
        EXPECT_FALSE(HeldFilePath(folder, QString::fromLatin1(key), kHeldHeaderSuffix)) << key;
}

TEST_F(HeldPrescriptionsTest, EveryOtherNameKeepsItsFileNamesAndIsListedAndLoadedBack)
{
    // Single dots, quotes, inner blanks and wildcard characters are all accepted. The charge
    // number is the same throughout, so only the name keeps the keys apart.
    const QString kept[] = {QStringLiteral("张三"), QStringLiteral("O'Brien"), QStringLiteral("李 四 (复诊)"),
                            QStringLiteral("a.b"), QStringLiteral("*?:<>|\""), QStringLiteral("王五.")};
    QStringList keys;
    for (const QString &name : kept) {
        SCOPED_TRACE(name.toStdString());
        makeCharge(name);
        const QString key = HoldKey(name, QStringLiteral("202403050001"));
        EXPECT_TRUE(IsSafeHoldKey(key));
        ASSERT_TRUE(SaveHeldCharge(header, lines, folder, key));
        EXPECT_TRUE(exists(key + QStringLiteral("TmpBH.xml")));
        EXPECT_TRUE(exists(key + QStringLiteral("TmpCF.xml")));
        keys << key;

        MemDataSet header2, lines2;
        ASSERT_TRUE(LoadHeldCharge(header2, lines2, folder, key));
        header2.first();
        EXPECT_EQ(header2.fieldByName(u"XM").asString(), name);
        EXPECT_EQ(lines2.recordCount(), 1);
    }
    // Each key has two files but must be listed once. Both lists are sorted because the order of
    // the listing is not part of the check.
    QStringList listed = ListHeldKeys(folder).keys;
    listed.sort();
    keys.sort();
    EXPECT_EQ(listed, keys);
}

TEST_F(HeldPrescriptionsTest, TheListingTakesEveryXmlFileInAnyLetterCaseAndSelectsTheRepeatedKey)
{
    write(QStringLiteral("王五202403050007TmpBH.xml"));
    write(QStringLiteral("王五202403050007TMPCF.XML")); // the same key in another letter case
    // Fourteen characters less nine leave "repor"; nine is the length of "TmpBH.xml".
    write(QStringLiteral("report2024.Xml"));            // any XML file: its name less nine characters
    write(QStringLiteral("ab.xml"));                    // nine characters or fewer: an empty key
    write(QStringLiteral("notes.txt"));
    write(QStringLiteral("xml"));
    write(QStringLiteral(".hiddenTmpBH.xml"));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folderTmpBH.xml")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder).filePath(QStringLiteral("pipeTmpBH.xml"))).constData(), 0600), 0);

    const HeldListing listing = ListHeldKeys(folder);
    QStringList keys = listing.keys;
    keys.sort();
    EXPECT_EQ(keys, (QStringList{QString(), QStringLiteral("repor"), QStringLiteral("王五202403050007")}));
    // Without a repeated key selected is -1, which must not reach the index below.
    ASSERT_GE(listing.selected, 0);
    EXPECT_EQ(listing.keys[listing.selected], QStringLiteral("王五202403050007"));

    // Each key of its own once: nothing is selected.
    QTemporaryDir other;
    for (const char *name : {"aTmpBH.xml", "bTmpCF.xml"}) {
        QFile f(other.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ListHeldKeys(other.path()).selected, -1);
    EXPECT_EQ(ListHeldKeys(other.path()).keys.size(), 2);
}

TEST_F(HeldPrescriptionsTest, AFileThatIsNoHeldChargeIsRefusedAndLeftAlone)
{
    makeCharge(QStringLiteral("张三"));
    ASSERT_TRUE(SaveHeldCharge(header, lines, folder, QStringLiteral("good")));
    const QByteArray goodHeader = read(QStringLiteral("goodTmpBH.xml"));
    const QByteArray goodLines = read(QStringLiteral("goodTmpCF.xml"));
    // An empty result would mean the read failed, and the later comparisons with it would prove
    // nothing.
    ASSERT_FALSE(goodHeader.isEmpty());

    struct Case
    {
        const char *why;
        std::function<void()> make; // the held charge "bad" as it lies in the folder
    };
    const QString bh = QStringLiteral("badTmpBH.xml");
    const QString cf = QStringLiteral("badTmpCF.xml");
    // Each case spoils one thing and keeps the rest valid. In the size case the added blanks after
    // the root element leave the XML well formed, so only the length can cause the refusal.
    const Case cases[] = {
        {"no lines file", [&] { write(bh, goodHeader); }},
        {"no header file", [&] { write(cf, goodLines); }},
        {"damaged", [&] { write(bh, goodHeader.left(goodHeader.size() / 2)); write(cf, goodLines); }},
        {"foreign XML", [&] { write(bh, "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"/>"); write(cf, goodLines); }},
        {"lines as header", [&] { write(bh, goodLines); write(cf, goodLines); }},
        {"header as lines", [&] { write(bh, goodHeader); write(cf, goodHeader); }},
        {"a field of another type",
         [&] {
             QByteArray changed = goodHeader;
             changed.replace("name=\"XM\" type=\"text\"", "name=\"XM\" type=\"integer\"");
             // If the file format words this attribute differently, the replacement does nothing
             // and the case would test a good header.
             ASSERT_NE(changed, goodHeader);
             write(bh, changed);
             write(cf, goodLines);
         }},
        {"over the size limit",
         [&] { write(bh, goodHeader + QByteArray(kHeldFileLimit, ' ')); write(cf, goodLines); }},
        {"a folder", [&] { write(bh, goodHeader); ASSERT_TRUE(QDir(folder).mkdir(cf)); }},
        {"a pipe",
         [&] {
             // Nobody writes to the pipe, so a load that simply opened it for reading would hang
             // instead of failing.
             write(bh, goodHeader);
             ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(folder).filePath(cf)).constData(), 0600), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        for (const QString &name : {bh, cf}) {
            // One of the two calls removes whatever the previous case left, a file or pipe by
            // remove, an empty folder by rmdir. A leftover would make the next mkdir or mkfifo
            // fail.
            QFile::remove(QDir(folder).filePath(name));
            QDir(folder).rmdir(name);
        }
        c.make();
        // Only the header file is compared, since reading the lines file would block in the pipe
        // case.
        const QByteArray before = read(bh);
        MemDataSet header2, lines2;
        EXPECT_FALSE(LoadHeldCharge(header2, lines2, folder, QStringLiteral("bad")));
        // Both tables must end up closed even when one of the two files was good.
        EXPECT_FALSE(header2.isActive());
        EXPECT_FALSE(lines2.isActive());
        // The tables keep the held fields for the next hold.
        EXPECT_EQ(header2.fieldDefs().size(), HeldHeaderFields().size());
        EXPECT_EQ(read(bh), before);
        // Nothing else is affected.
        EXPECT_TRUE(LoadHeldCharge(header2, lines2, folder, QStringLiteral("good")));
        EXPECT_EQ(read(QStringLiteral("goodTmpBH.xml")), goodHeader);
    }
}

TEST_F(HeldPrescriptionsTest, ALinesFileThatCannotBeWrittenLeavesNoHalfHeldCharge)
{
    makeCharge(QStringLiteral("张三"));
    // A folder of that name makes opening the lines file for writing fail, while the header file
    // can still be written.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("keyTmpCF.xml")));
    EXPECT_FALSE(SaveHeldCharge(header, lines, folder, QStringLiteral("key")));
    // A header left alone would be listed as a key that can never be loaded.
    EXPECT_FALSE(exists(QStringLiteral("keyTmpBH.xml")));
}

TEST_F(HeldPrescriptionsTest, DeletingRemovesBothFilesInAnyLetterCaseAndTellsWhenOneStays)
{
    write(QStringLiteral("aTmpBH.xml"));
    write(QStringLiteral("aTmpCF.xml"));
    write(QStringLiteral("BTMPBH.XML")); // as a listing shows it: key "B"
    write(QStringLiteral("BTmpCF.xml"));
    write(QStringLiteral("cTmpBH.xml"));
    // A folder with something in it resists both file removal and rmdir.
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("cTmpCF.xml/inside"))); // cannot be deleted

    EXPECT_TRUE(DeleteHeldCharge(folder, QStringLiteral("a")));
    EXPECT_TRUE(DeleteHeldCharge(folder, QStringLiteral("B")));
    EXPECT_FALSE(DeleteHeldCharge(folder, QStringLiteral("c")));
    // The header file goes although the call reports failure, so a failed delete can still be a
    // partial one.
    EXPECT_FALSE(exists(QStringLiteral("cTmpBH.xml")));
    EXPECT_TRUE(exists(QStringLiteral("cTmpCF.xml")));
    // What remains of "c" is a folder, and folders are not listed.
    EXPECT_EQ(ListHeldKeys(folder).keys, QStringList());
    // A key with nothing left to delete is gone already.
    EXPECT_TRUE(DeleteHeldCharge(folder, QStringLiteral("none")));
}

TEST_F(HeldPrescriptionsTest, ClearingDeletesEveryHeldFileAndNothingElse)
{
    // The hidden file is cleared too, although the listing passes over such files.
    for (const char *name : {"aTmpBH.xml", "aTmpCF.xml", "BTMPBH.XML", "cTmpCF.xml", ".dTmpBH.xml"})
        write(QString::fromLatin1(name));
    // Clearing goes by the full nine-character ending, so report2024.xml stays even though the
    // listing would show it as "repor".
    for (const char *name : {"report2024.xml", "TmpBH.txt", "SecScreen.dll"})
        write(QString::fromLatin1(name));
    ClearHeldCharges(folder);
    // The sort goes by character code, which puts capitals before small letters.
    EXPECT_EQ(everyFile(), (QStringList{"bin/SecScreen.dll", "bin/TmpBH.txt", "bin/report2024.xml"}));
}

} // namespace
