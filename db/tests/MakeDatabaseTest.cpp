// The database tool: tables and columns, delivered rows, initial operator, settings, refusals.
#include "AppError.h"
#include "BuiltInTemplates.h"
#include "DatabaseMaker.h"
#include "IniFile.h"
#include "Password.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <functional>
#include <sys/stat.h>

using ::testing::HasSubstr;

namespace {

// Tests makeDatabase and the brelvin-makedb program on real files in temporary folders. The
// MadeDatabase tests share one finished database and compare its tables, rows and settings with
// the expectations written here. The MakeDatabase tests each get a new folder and call
// makeDatabase themselves to try refusals, failures and interrupted runs. These compare files and
// folder listings before and after a call, so that leftovers and changed settings show up as well
// as wrong results.
struct Column
{
    const char *name;
    const char *type;
};

// Every table of the system with its columns, in the declared types.
const std::map<QString, std::vector<Column>> &expectedTables()
{
    // Built on the first call and then shared by reference. The order of the columns is part of
    // the expectation, while the order of the tables is not.
    static const std::map<QString, std::vector<Column>> tables = {
        {"ZD_CONFIG", {{"BZ", "TEXT"}, {"ID", "INTEGER"}, {"TS", "INTEGER"}}},
        {"ACCOPTION",
         {{"OPTIONNAME", "TEXT"}, {"PREVALUE", "TEXT"}, {"OPTIONVALUE", "INTEGER"}, {"TS", "INTEGER"}}},
        {"STOREQTY", {{"GOODSID", "TEXT"}, {"QTY", "REAL"}}},
        {"ZD_RY",
         {{"BM", "TEXT"}, {"MC", "TEXT"}, {"DH", "TEXT"}, {"KL", "TEXT"}, {"QXRIGHT", "INTEGER"}}},
        {"MZ_SF",
         {{"SFID", "TEXT"}, {"CFID", "INTEGER"}, {"MZH", "TEXT"}, {"XM", "TEXT"}, {"XB", "TEXT"},
          {"NL", "TEXT"}, {"YS", "TEXT"}, {"CZRY", "TEXT"}, {"RQ", "TEXT"}, {"SFFS", "TEXT"},
          {"FY", "REAL"}, {"SSFY", "REAL"}, {"ZK", "INTEGER"}, {"STATE", "INTEGER"},
          {"FPH", "TEXT"}, {"HTDW", "TEXT"}}},
        {"MZ_CF",
         {{"CFID", "INTEGER"}, {"SFID", "TEXT"}, {"BM", "TEXT"}, {"ZL", "REAL"}, {"DJ", "REAL"},
          {"FY", "REAL"}, {"YDJ", "REAL"}, {"STATE", "INTEGER"}}},
        {"MZ_FY", {{"SFID", "TEXT"}, {"FYLB", "TEXT"}, {"FY", "REAL"}, {"STATE", "INTEGER"}}},
        {"MZ_FYTMP", {{"BM", "TEXT"}, {"MC", "TEXT"}, {"FY", "REAL"}, {"STATE", "INTEGER"}}},
        {"ZD_YP",
         {{"BM", "TEXT"}, {"ZJF", "TEXT"}, {"MC", "TEXT"}, {"DH", "TEXT"}, {"BZDW", "TEXT"},
          {"JLDW", "TEXT"}, {"YLDW", "TEXT"}, {"BZ", "INTEGER"}, {"JL", "INTEGER"}, {"DJ", "REAL"},
          {"JJ", "REAL"}, {"FYLB", "TEXT"}, {"STATE", "INTEGER"}, {"DW", "TEXT"}, {"GG", "TEXT"},
          {"TJLB", "TEXT"}, {"ZDKC", "INTEGER"}}},
        {"ZD_FYLB", {{"BM", "TEXT"}, {"MC", "TEXT"}, {"STATE", "INTEGER"}}},
        {"ZD_TJXM", {{"BM", "TEXT"}, {"MC", "TEXT"}, {"STATE", "INTEGER"}}},
        {"MZ_HTDW", {{"id", "INTEGER"}, {"MC", "TEXT"}}},
        {"MZ_DWZK", {{"dwid", "INTEGER"}, {"fylb", "TEXT"}, {"zk", "REAL"}}},
        {"TmpRQ", {{"ID", "INTEGER"}, {"RQ", "TEXT"}}},
        {"ZDBB",
         {{"BBFile", "TEXT"}, {"BBName", "TEXT"}, {"BBNR", "BLOB"}, {"STATE", "INTEGER"},
          {"BBWIDTH", "INTEGER"}, {"BBHEIGHT", "INTEGER"}, {"BBSIZE", "INTEGER"},
          {"printName", "TEXT"}, {"XH", "INTEGER"}, {"FLAG", "INTEGER"}}},
        {"OUTMSTORE",
         {{"DH", "TEXT"}, {"SRRQ", "TEXT"}, {"SRRY", "TEXT"}, {"BZ", "TEXT"}, {"STATE", "INTEGER"}}},
        {"OUTDSTORE",
         {{"DH", "TEXT"}, {"GOODSID", "TEXT"}, {"QTY", "REAL"}, {"SPRICE", "REAL"}, {"PRICE", "REAL"}}},
        {"INMSTORE",
         {{"DH", "TEXT"}, {"SUPBM", "TEXT"}, {"SRRQ", "TEXT"}, {"SRRY", "TEXT"}, {"BZ", "TEXT"},
          {"STATE", "INTEGER"}, {"CKRQ", "TEXT"}, {"JZRQ", "TEXT"}, {"CKRY", "TEXT"},
          {"JZRY", "TEXT"}}},
        {"INDSTORE",
         {{"DH", "TEXT"}, {"GOODSID", "TEXT"}, {"QTY", "REAL"}, {"PRICE", "REAL"}, {"BZ", "TEXT"}}},
        {"PDSTORE",
         {{"DH", "TEXT"}, {"GOODSID", "TEXT"}, {"DNQTY", "REAL"}, {"SJQTY", "REAL"}, {"PRICE", "REAL"},
          {"SRRQ", "TEXT"}, {"SRRY", "TEXT"}, {"STATE", "INTEGER"}, {"BZ", "TEXT"}}},
        {"GOODSSUPP",
         {{"BM", "TEXT"}, {"SHORTNAME", "TEXT"}, {"NAME", "TEXT"}, {"CONTATOR", "TEXT"},
          {"PHONE", "TEXT"}, {"FAX", "TEXT"}, {"ZIP", "TEXT"}, {"ADDRESS", "TEXT"},
          {"EMAIL", "TEXT"}, {"URL", "TEXT"}, {"BANK", "TEXT"}, {"BANKID", "TEXT"},
          {"TAXID", "TEXT"}, {"CLOSED", "INTEGER"}, {"BALANCE", "REAL"}, {"AREAID", "TEXT"}}},
    };
    return tables;
}

// The complete set of report keys: its size is also the expected row count of ZDBB, so a new
// report must be added here too.
const QStringList kReportKeys = {"SFFPGD.rmf", "SFFPZJ.rmf", "SFFPZK.rmf", "JSD.rmf",
                                 "MZBB.rmf",   "MZCF.rmf",   "CKD.rmf",    "RKD.rmf",
                                 "PDDK.rmf",   "PDD.rmf",    "KCB.rmf"};

// Gives the permission bits with the set-id and sticky bits, so 0600 has to match exactly. A file
// that cannot be examined gives 0, which fails such a comparison.
mode_t fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The marker text for an unreadable path differs from an empty file's content, so a before and
// after comparison notices a file that appears or vanishes. A folder in the file's place also
// gives the marker.
std::string contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<none>");
}

// Every name in a folder, hidden ones included.
QStringList namesIn(const QString &folder)
{
    // Hidden names matter because work files begin with a dot, and the System flag adds broken
    // links. A folder that does not exist gives an empty list, and sorting by name makes two
    // listings comparable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The programs' folder; tests sit in a sibling folder of it when the variable is not set.
QString toolPath()
{
    QString bin = qEnvironmentVariable("BRELVIN_BIN_DIR");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath() + "/../bin";
    return bin + "/brelvin-makedb";
}

// The query must call its column v, and its values must not contain the '|' that joins them. NULL
// values are left out by group_concat.
QStringList column(TestDatabase &db, const QString &sql)
{
    // scalar() gives one value; group_concat gathers a column into it.
    const QString joined =
        db.scalar(QStringLiteral("SELECT group_concat(v, '|') FROM (%1)").arg(sql)).toString();
    // Splitting an empty text would give a list with one empty entry, so no rows is handled apart.
    return joined.isEmpty() ? QStringList() : joined.split(u'|');
}

// One database made with the default TestDatabase options: system "test", operator "admin",
// password "secret". The expectations below rely on these values, and since the database is
// shared, a test must not change its rows.
class MadeDatabase : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { db = new TestDatabase(); }
    static void TearDownTestSuite()
    {
        delete db;
        db = nullptr;
    }
    static TestDatabase *db;
};
TestDatabase *MadeDatabase::db = nullptr;

TEST_F(MadeDatabase, HoldsEveryTableAndColumnAsStrictTables)
{
    // The system's own tables: not the full-text index of the items (a virtual table) nor the
    // tables it keeps its data in.
    const QStringList tables = column(
        *db, "SELECT name AS v FROM pragma_table_list WHERE schema='main' AND type='table' "
             "AND name NOT LIKE 'sqlite_%' ORDER BY name");
    QStringList expectedNames;
    for (const auto &[name, cols] : expectedTables())
        expectedNames << name;
    // Both lists are sorted by the same rule, so the comparison is about which tables exist and
    // not about how SQL or the map orders them.
    QStringList sortedTables = tables;
    sortedTables.sort(Qt::CaseInsensitive);
    expectedNames.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sortedTables, expectedNames);

    for (const auto &[table, cols] : expectedTables()) {
        SCOPED_TRACE(table.toStdString());
        QStringList actual, expected;
        for (const Column &c : cols)
            expected << QStringLiteral("%1 %2").arg(c.name, c.type);
        // Sorting by cid gives the declared order, so swapped columns fail as well as missing or
        // renamed ones. An entry looks like "QTY REAL".
        actual = column(*db, QStringLiteral("SELECT name || ' ' || type AS v FROM "
                                            "pragma_table_info('%1') ORDER BY cid")
                                 .arg(table));
        EXPECT_EQ(actual, expected);
        // In a strict table SQLite enforces the declared types, where an ordinary table would
        // accept text in a REAL column.
        EXPECT_EQ(db->scalar("SELECT strict FROM pragma_table_list WHERE name=?", {table}).toInt(), 1);
    }
}

TEST_F(MadeDatabase, HoldsTheCountersAndParametersWithWorkingDefaults)
{
    struct Row
    {
        const char *key;
        int id;
        // An invalid value, written {} below, means that TS is not checked for this key.
        QVariant ts;
    };
    const Row rows[] = {{"MZH", 0, 0},   {"CFID", 0, 0},  {"SFID", 0, 0},  {"FPXG", 1, {}},
                        {"DJXG", 0, {}}, {"CFXG", 0, {}}, {"CFZC", 1, {}}, {"SRFF", 0, {}},
                        {"SFCZ", 0, {}}, {"JDFS", 0, {}}, {"SFJD", 10, {}}, {"KINI", 1, {}}};
    // With the total fixed at 12 and each key looked up below, an unexpected extra row fails too.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM ZD_CONFIG").toInt(), int(std::size(rows)));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.key);
        // Compared as a QVariant and not through toInt(): a missing row gives an invalid value,
        // which toInt() would turn into the 0 that many keys expect.
        EXPECT_EQ(db->scalar("SELECT ID FROM ZD_CONFIG WHERE BZ=?", {QString(r.key)}), QVariant(r.id));
        const QVariant ts = db->scalar("SELECT TS FROM ZD_CONFIG WHERE BZ=?", {QString(r.key)});
        if (r.ts.isValid()) {
            EXPECT_EQ(ts.toInt(), r.ts.toInt());
        }
    }
    // The lookup is by key without regard to case, as the old database compared text.
    EXPECT_EQ(db->scalar("SELECT ID FROM ZD_CONFIG WHERE BZ='kini'").toInt(), 1);
}

TEST_F(MadeDatabase, HoldsTheVoucherCounters)
{
    // A NULL in one of the columns makes the whole joined text NULL, and group_concat would then
    // drop the row, so this also shows that the columns are filled.
    EXPECT_EQ(column(*db, "SELECT OPTIONNAME || ',' || PREVALUE || ',' || OPTIONVALUE || ',' || TS "
                          "AS v FROM ACCOPTION ORDER BY OPTIONNAME"),
              QStringList({"CK,CK,1,0", "PD,PD,1,0", "RK,RK,1,0"}));
}

TEST_F(MadeDatabase, HoldsOneReportRowPerKey)
{
    // The total and the one row per key below together rule out duplicates and unknown keys.
    EXPECT_EQ(db->scalar("SELECT count(*) FROM ZDBB").toInt(), kReportKeys.size());
    for (const QString &key : kReportKeys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(db->scalar("SELECT count(*) FROM ZDBB WHERE BBFile=?", {key}).toInt(), 1);
        const QString name = db->scalar("SELECT BBName FROM ZDBB WHERE BBFile=?", {key}).toString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(db->scalar("SELECT STATE FROM ZDBB WHERE BBFile=?", {key}).toInt(), 1);
        // The template is a byte field holding the built-in template, present even while empty.
        EXPECT_EQ(db->scalar("SELECT typeof(BBNR) FROM ZDBB WHERE BBFile=?", {key}).toString(), "blob");
        // An empty and a null QByteArray compare equal, so this line alone could not tell an empty
        // template from NULL; the typeof check above does.
        EXPECT_EQ(db->scalar("SELECT BBNR FROM ZDBB WHERE BBFile=?", {key}).toByteArray(),
                  BuiltInTemplates::forKey(key));
        // One product covers three columns: a zero or NULL in one of them brings the result to 0.
        EXPECT_GT(db->scalar("SELECT BBWIDTH * BBHEIGHT * BBSIZE FROM ZDBB WHERE BBFile=?", {key})
                      .toInt(),
                  0);
    }
    // XH selects the three rows and FLAG sets their order, so both columns are checked at once.
    EXPECT_EQ(column(*db, "SELECT BBFile AS v FROM ZDBB WHERE XH=1 ORDER BY FLAG"),
              QStringList({"SFFPGD.rmf", "SFFPZJ.rmf", "SFFPZK.rmf"}));
    // Equal to the number of rows, so no two reports share a FLAG and an order by it is
    // unambiguous.
    EXPECT_EQ(db->scalar("SELECT count(DISTINCT FLAG) FROM ZDBB").toInt(), kReportKeys.size());
}

TEST_F(MadeDatabase, HoldsTheInitialOperatorWithAllRightsAndAHashedPassword)
{
    EXPECT_EQ(db->scalar("SELECT count(*) FROM ZD_RY").toInt(), 1);
    EXPECT_EQ(db->scalar("SELECT MC FROM ZD_RY WHERE BM='admin'").toString(), "系统管理员");
    EXPECT_EQ(db->scalar("SELECT DH FROM ZD_RY WHERE BM='admin'").toString(), "其它");
    // (1 << 28) - 1 is 268435455, which has bits 0 to 27 set and none above, so a right added at
    // bit 28 needs a new value here.
    EXPECT_EQ(db->scalar("SELECT QXRIGHT FROM ZD_RY WHERE BM='admin'").toInt(), (1 << 28) - 1);
    const QString kl = db->scalar("SELECT KL FROM ZD_RY WHERE BM='admin'").toString();
    // The stored text must have the hashed form; the two checks below show that it accepts the
    // password and that case matters.
    EXPECT_TRUE(IsStoredPasswordForm(kl)) << kl.toStdString();
    EXPECT_TRUE(VerifyPassword("secret", kl));
    EXPECT_FALSE(VerifyPassword("Secret", kl));
}

TEST_F(MadeDatabase, HoldsNoDemoRowsWithoutDemo)
{
    // ZD_RY is not in this list, as it holds the initial operator even without the demo.
    for (const char *table : {"ZD_YP", "ZD_FYLB", "ZD_TJXM", "MZ_HTDW", "MZ_DWZK", "GOODSSUPP",
                              "STOREQTY", "MZ_SF", "MZ_CF", "INMSTORE", "PDSTORE"})
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 0) << table;
}

TEST_F(MadeDatabase, IsPrivateAndInWalMode)
{
    EXPECT_EQ(fileMode(db->databaseFile()), mode_t(0600));
    // WAL mode is recorded in the database file, and TestDatabase does not set it on its
    // connection, so the answer shows what makeDatabase left.
    EXPECT_EQ(db->scalar("PRAGMA journal_mode").toString(), "wal");
}

TEST_F(MadeDatabase, IsNamedInTheSettingsSoTheCoreFindsIt)
{
    const QString dbPath = IniFile::readString(WinIniPath(), "test", "DBPath", QString());
    EXPECT_EQ(dbPath, db->folder() + "/");
    EXPECT_TRUE(WinIniPath().startsWith(db->settingsFolder()));

    // TestDatabase has set DatabasePath by hand. Clearing it first means that the file name found
    // below can only be right if LoadSettings read the path from the settings.
    DatabasePath.clear();
    LoadSettings();
    EXPECT_EQ(DatabaseFileName(), db->databaseFile());

    EXPECT_EQ(fileMode(InstallIniPath()), mode_t(0600));
    EXPECT_EQ(InstallSetting("InitialOperatorCode"), "admin");
    EXPECT_EQ(InstallSetting("InitialOperatorPassword"), "secret");
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "test", "DatabasePassword", "missing"), "");
}

// A fresh settings folder and output folder for calls of makeDatabase itself.
class MakeDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        hadWindir = qEnvironmentVariableIsSet("BRELVIN_WINDIR");
        oldWindir = qgetenv("BRELVIN_WINDIR");
        // Only the path is set. The folder does not exist yet, so each test also relies on
        // makeDatabase creating it.
        qputenv("BRELVIN_WINDIR", QFile::encodeName(dir.filePath("settings")));
    }
    void TearDown() override
    {
        // The variable belongs to the process, so leaving it changed would send later tests to a
        // folder that has been deleted.
        if (hadWindir)
            qputenv("BRELVIN_WINDIR", oldWindir);
        else
            qunsetenv("BRELVIN_WINDIR");
    }
    // Gives a copy for the test to alter. The password is fixed, so a test can look for it in
    // install.ini; the operator's code stays "admin" unless changed.
    MakeOptions options(const QString &folder, const QString &system = "clinic")
    {
        MakeOptions o;
        o.folder = folder;
        o.systemName = system;
        o.password = "pw-1234";
        return o;
    }

    QTemporaryDir dir;
    QByteArray oldWindir;
    bool hadWindir = false;
};

TEST_F(MakeDatabase, RefusesToOverwriteAnExistingFile)
{
    const MakeResult first = makeDatabase(options(dir.path()));
    // Read in a lambda called at once, so that the file is closed again before the second attempt.
    const QByteArray before = [&] {
        QFile f(first.databaseFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    MakeOptions again = options(dir.path());
    // A different password, so that a second run that got through would show in install.ini as
    // well as in the file.
    again.password = "other";
    try {
        makeDatabase(again);
        // Without this line, a call that did not throw would let the test go on as if the refusal
        // had happened.
        FAIL() << "a second database was made over the first";
    } catch (const AppError &e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("already exists"));
        EXPECT_THAT(e.text().toStdString(), HasSubstr(first.databaseFile.toStdString()));
    }
    QFile f(first.databaseFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The refused run must not have touched the settings either: the first run's password is still
    // there.
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "clinic", "InitialOperatorPassword", ""), "pw-1234");
}

TEST_F(MakeDatabase, RefusesALinkInThePlaceOfTheFile)
{
    // The target does not exist, so the link dangles. A plain existence check follows links and
    // would report the place as free, and creating the file through the link would then make
    // elsewhere.mdb.
    const QString target = dir.filePath("elsewhere.mdb");
    ASSERT_TRUE(QFile::link(target, dir.filePath("clinic.mdb")));
    EXPECT_THROW(makeDatabase(options(dir.path())), AppError);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(MakeDatabase, WritesTheFolderWithOneTrailingSeparator)
{
    const struct
    {
        const char *given;
        const char *system;
    } cases[] = {{"data", "a"}, {"data/", "b"}, {"data//x/..", "c"}};
    // All three spellings mean the same folder: "data/" loses its extra separator, and
    // "data//x/.." goes down into x and back up. The system names differ so that the files do not
    // collide.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const MakeResult r = makeDatabase(options(dir.filePath(c.given), c.system));
        const QString expectedFolder = dir.filePath("data") + "/";
        EXPECT_EQ(IniFile::readString(WinIniPath(), c.system, "DBPath", ""), expectedFolder);
        EXPECT_EQ(r.databaseFile, expectedFolder + c.system + ".mdb");
        EXPECT_TRUE(QFileInfo(r.databaseFile).isFile());
    }
}

TEST_F(MakeDatabase, GeneratesAPasswordWhenNoneIsGiven)
{
    MakeOptions o = options(dir.path());
    // An empty password asks for a generated one.
    o.password.clear();
    o.operatorCode = "boss";
    const MakeResult r = makeDatabase(o);
    EXPECT_TRUE(r.passwordGenerated);
    EXPECT_GE(r.password.size(), 8);
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "clinic", "InitialOperatorPassword", ""), r.password);
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "clinic", "InitialOperatorCode", ""), "boss");

    QString kl;
    {
        // A connection made by hand, as there is no TestDatabase here. The block ends the query
        // and the handle before removeDatabase is called.
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "generated-password");
        c.setDatabaseName(r.databaseFile);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("SELECT KL FROM ZD_RY WHERE BM='boss'") && q.next());
        kl = q.value(0).toString();
    }
    QSqlDatabase::removeDatabase("generated-password");
    // The password returned to the caller is the one that signs in, and the next check shows that
    // it is not stored in readable form.
    EXPECT_TRUE(VerifyPassword(r.password, kl));
    EXPECT_FALSE(kl.contains(r.password));

    // A second system in the same settings folder must add its own section and leave the first
    // one's operator and password alone.
    const MakeResult other = makeDatabase(options(dir.path(), "second"));
    EXPECT_FALSE(other.passwordGenerated);
    EXPECT_EQ(other.password, "pw-1234");
    // Each system keeps its own initial operator.
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "second", "InitialOperatorCode", ""), "admin");
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "second", "InitialOperatorPassword", ""), "pw-1234");
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "clinic", "InitialOperatorCode", ""), "boss");
    EXPECT_EQ(IniFile::readString(InstallIniPath(), "clinic", "InitialOperatorPassword", ""), r.password);
}

TEST_F(MakeDatabase, RefusesBadOptionsBeforeMakingAnything)
{
    const struct
    {
        const char *what;
        QString system, code, password;
    } cases[] = {
        {"empty system name", "", "admin", "pw"},
        {"system name with a separator", "a/b", "admin", "pw"},
        {"system name that breaks the settings section", "a]b", "admin", "pw"},
        {"empty operator code", "x", "", "pw"},
        {"operator code over 10 characters", "x", "administrat", "pw"},
        {"password that would not read back", "x", "admin", " pw "},
    };
    // Each case spoils one value and keeps the others valid, so a refusal can be put down to that
    // value. For example, "administrat" has 11 characters, one over the limit, and "a]b" would
    // close the section header early.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MakeOptions o = options(dir.filePath("out"), c.system);
        o.operatorCode = c.code;
        o.password = c.password;
        EXPECT_THROW(makeDatabase(o), AppError);
    }
    // The output folder did not exist before, so its absence now shows that the options were
    // checked before the first change on disk.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("settings/win.ini")));
}

TEST_F(MakeDatabase, TheToolReportsItsResultInItsExitCode)
{
    const QString tool = toolPath();
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << tool.toStdString();
    // Runs the real program, which inherits this test's BRELVIN_WINDIR and so writes to the test's
    // settings. A crash gives -1, which cannot be mistaken for one of the exit codes 0, 1 and 2.
    auto run = [&](const QStringList &args, QString *out, QString *err) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
        *err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QString out, err;

    EXPECT_EQ(run({}, &out, &err), 2);
    EXPECT_THAT(err.toStdString(), HasSubstr("usage:"));
    // Folder and name are valid here, so only the unknown option can cause the refusal. The next
    // call ends with an option that lacks its value.
    EXPECT_EQ(run({"--frobnicate", dir.path(), "x"}, &out, &err), 2);
    EXPECT_EQ(run({dir.path(), "x", "--password"}, &out, &err), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.mdb")));

    // Without --password the generated password is printed once, and stored.
    EXPECT_EQ(run({"--operator", "chief", dir.path(), "tool"}, &out, &err), 0) << err.toStdString();
    EXPECT_THAT(out.toStdString(), HasSubstr(dir.filePath("tool.mdb").toStdString()));
    const QString installIni = dir.filePath("settings/install.ini");
    const QString password = IniFile::readString(installIni, "tool", "InitialOperatorPassword", "");
    // Must stop the test here: counting an empty text in the output below would say nothing.
    ASSERT_FALSE(password.isEmpty());
    EXPECT_EQ(out.count(password), 1) << out.toStdString();
    // It says where the password is kept, and claims nothing about showing it once.
    EXPECT_THAT(out.toStdString(), HasSubstr(installIni.toStdString() + ", section [tool]"));
    EXPECT_THAT(out.toStdString(), ::testing::Not(HasSubstr("only once")));
    EXPECT_EQ(IniFile::readString(dir.filePath("settings/win.ini"), "tool", "DBPath", ""), dir.path() + "/");

    // The same system again: the command line is correct, so makeDatabase itself refuses and the
    // code is 1 instead of 2.
    EXPECT_EQ(run({dir.path(), "tool"}, &out, &err), 1);
    EXPECT_THAT(err.toStdString(), HasSubstr("already exists"));

    // A given password is not echoed.
    EXPECT_EQ(run({"--password", "given-pw", dir.path(), "tool2"}, &out, &err), 0) << err.toStdString();
    EXPECT_THAT(out.toStdString(), ::testing::Not(HasSubstr("given-pw")));
}

TEST_F(MakeDatabase, AFailedRunLeavesNoFileAndTheSettingsAsTheyWere)
{
    const QString settings = dir.filePath("settings");
    const QString winIni = settings + "/win.ini", installIni = settings + "/install.ini";
    const struct
    {
        const char *what;
        // Run once a first system exists, to bring the settings into a state in which the next run
        // has to fail.
        std::function<void()> spoil;
    } cases[] = {
        {"win.ini cannot be written (a folder stands there)", [&] {
             // The file has to go first, as mkpath cannot make a folder where a file stands.
             QFile::remove(winIni);
             QDir().mkpath(winIni);
         }},
        {"win.ini over the size limit", [&] {
             // Appending keeps the first system's section and adds MaxFileSize bytes to it, so the
             // file is sure to end up over the limit.
             QFile f(winIni);
             f.open(QIODevice::Append);
             f.write(QByteArray(IniFile::MaxFileSize, ';'));
         }},
        {"install.ini is a link", [&] {
             // The link leads to the real file, so reading through it still gives the old text,
             // and a write that followed the link would show as a change.
             QFile::rename(installIni, settings + "/real-install.ini");
             QFile::link(settings + "/real-install.ini", installIni);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir data;
        // The case before has left a folder, an oversized file or a link behind, so the settings
        // start anew each time.
        QDir(settings).removeRecursively();
        // Gives the settings a section that could be lost; with empty settings, a failed run that
        // wiped them would go unnoticed.
        makeDatabase(options(data.filePath("first"), "first"));
        c.spoil();
        // Taken after the spoiling, so that only the work of the failing run is compared.
        const std::string winBefore = contents(winIni), installBefore = contents(installIni);
        const QStringList settingsBefore = namesIn(settings);

        MakeOptions second = options(data.filePath("out"), "clinic");
        // Unlike the first system's code and password, so that a partial write to install.ini
        // would change its content.
        second.operatorCode = "chief";
        second.password = "pw-other";
        EXPECT_THROW(makeDatabase(second), AppError);
        // An output folder that was not made at all passes too, as its listing is also empty.
        EXPECT_EQ(namesIn(data.filePath("out")), QStringList()) << "no file, no work file";
        EXPECT_EQ(contents(winIni), winBefore);
        EXPECT_EQ(contents(installIni), installBefore);
        // Compares names as well as contents, so a work file forgotten in the settings folder
        // fails the test.
        EXPECT_EQ(namesIn(settings), settingsBefore);
    }
}

// The tool killed at any moment leaves either nothing or a whole system (database and
// settings), and a run after it works.
// A run killed between moving its file into place and its settings leaves a marker naming the
// settings' work files: the next run puts them in place when the file is there, and drops them
// (touching no setting) when it is not or the marker was cut short.
TEST_F(MakeDatabase, TheNextRunFinishesOrDropsARunKilledBeforeItsSettings)
{
    const struct
    {
        const char *what;
        bool fileInPlace;
        bool markerWhole;
        bool finished;
    } cases[] = {
        {"file in place", true, true, true},
        {"file not in place", false, true, false},
        {"marker cut short", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        // Each case has its own root, and so settings that hold only what this case puts there.
        qputenv("BRELVIN_WINDIR", QFile::encodeName(root.filePath("settings")));
        // A second system whose section has to survive, whatever happens to the interrupted one.
        makeDatabase(options(root.filePath("other"), "other"));
        const QString settings = root.filePath("settings");
        const std::string winBefore = contents(settings + "/win.ini");
        const std::string installBefore = contents(settings + "/install.ini");

        // What the killed run of "clinic" left: its file (or not), its settings aside, its marker.
        QDir().mkpath(root.filePath("clinic"));
        const QString file = root.filePath("clinic/clinic.mdb");
        if (c.fileInPlace)
            ASSERT_TRUE(QFile::copy(root.filePath("other/other.mdb"), file));
        // The work files sit beside the real ones under hidden names, which namesIn lists, so the
        // last check of the loop would find them.
        const QString winWork = settings + "/.win.ini.AAAAAA", installWork = settings + "/.install.ini.BBBBBB";
        // The file is closed when the lambda returns, so the text is on disk before makeDatabase
        // reads it.
        auto write = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // A work file holds the complete new settings, the old text with the clinic section added,
        // because putting it in place replaces the whole file.
        write(winWork, QByteArray(winBefore.data()) + "[clinic]\nDBPath=" + QFile::encodeName(root.filePath("clinic")) + "/\n");
        write(installWork, QByteArray(installBefore.data()) + "[clinic]\nInitialOperatorPassword=pw-killed\n");
        // The marker lists the database file, the install.ini work file and the win.ini work file,
        // one per line, and closes with "end". Without that last line it counts as cut short, even
        // though the three paths are complete.
        write(settings + "/.makedb-clinic.pending",
              (file + "\n" + installWork + "\n" + winWork + (c.markerWhole ? "\nend\n" : "\n")).toUtf8());

        if (c.finished) {
            // This call asks for the password "pw-1234", yet "pw-killed" must be found afterwards:
            // finishing the old run takes the place of making a new database.
            const MakeResult r = makeDatabase(options(root.filePath("clinic")));
            EXPECT_TRUE(r.finishedInterruptedRun);
            EXPECT_EQ(IniFile::readString(settings + "/win.ini", "clinic", "DBPath", ""), root.filePath("clinic") + "/");
            EXPECT_EQ(IniFile::readString(settings + "/install.ini", "clinic", "InitialOperatorPassword", ""),
                      "pw-killed");
        } else if (c.fileInPlace) {
            // A marker cut short: the run was killed before its file moved, so the file is not its.
            EXPECT_THROW(makeDatabase(options(root.filePath("clinic"))), AppError);
            // With a marker that cannot be relied on, the prepared work files are dropped, so
            // neither settings file may have gained a clinic section.
            EXPECT_EQ(contents(settings + "/win.ini"), winBefore);
            EXPECT_EQ(contents(settings + "/install.ini"), installBefore);
            // The remains must not block later work: another system can still be made in the same
            // settings folder.
            makeDatabase(options(root.filePath("third"), "third"));
        } else {
            // Without its database the killed run is given up, and this call makes the system from
            // the start with its own password.
            const MakeResult r = makeDatabase(options(root.filePath("clinic")));
            EXPECT_FALSE(r.finishedInterruptedRun);
            EXPECT_EQ(IniFile::readString(settings + "/install.ini", "clinic", "InitialOperatorPassword", ""),
                      "pw-1234");
        }
        // Holds in all three cases: finishing or dropping one system leaves the other's section
        // alone.
        EXPECT_EQ(IniFile::readString(settings + "/install.ini", "other", "InitialOperatorPassword", ""), "pw-1234");
        // An exact listing, so a marker or work file left behind fails the test in each of the
        // cases.
        EXPECT_EQ(namesIn(settings), (QStringList{"install.ini", "win.ini"})) << "no marker or work file left";
    }
    // The last root has been deleted with its case, so the variable goes back to the fixture's own
    // settings folder.
    qputenv("BRELVIN_WINDIR", QFile::encodeName(dir.filePath("settings")));
}

} // namespace
