// Settings from win.ini, the database file name, the lazy connections and the parameter table.
#include "AppError.h"
#include "ChargingDataModule.h"
#include "IniFile.h"
#include "InventoryDataModule.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Points the settings folder at a temporary one for the life of the object.
class SettingsFolder
{
public:
    SettingsFolder() : m_old(qgetenv("BRELVIN_WINDIR")), m_had(qEnvironmentVariableIsSet("BRELVIN_WINDIR"))
    {
        qputenv("BRELVIN_WINDIR", m_dir.path().toUtf8());
    }
    ~SettingsFolder()
    {
        if (m_had)
            qputenv("BRELVIN_WINDIR", m_old);
        else
            qunsetenv("BRELVIN_WINDIR");
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(Settings, WindowsDirFollowsTheEnvironment)
{
    SettingsFolder folder;
    EXPECT_EQ(GetWindowsDir(), folder.path());
    EXPECT_EQ(WinIniPath(), folder.path() + QStringLiteral("/win.ini"));
}

TEST(Settings, DatabasePathDefaultsAndJoin)
{
    SettingsFolder folder;
    SystemName = QStringLiteral("clinic");

    struct Case { const char *dbPath; bool write; QString expectPath; };
    const Case cases[] = {
        {nullptr, false, ProgramDir()},                          // no file at all
        {"/data/clinic/", true, QStringLiteral("/data/clinic/")}, // used as written
        {"SFFPGD.rmf", true, ProgramDir()},                       // the default text counts as missing
        {"/data/clinic", true, QStringLiteral("/data/clinic")},   // no separator: joined as written
    };
    for (const auto &c : cases) {
        QFile::remove(WinIniPath());
        if (c.write)
            IniFile::writeString(WinIniPath(), QStringLiteral("clinic"), QStringLiteral("DBPath"), QString::fromUtf8(c.dbPath));
        LoadSettings();
        EXPECT_EQ(DatabasePath, c.expectPath) << (c.dbPath ? c.dbPath : "(none)");
    }
    EXPECT_EQ(DatabaseFileName(), QStringLiteral("/data/clinicclinic.mdb"));
    EXPECT_EQ(ReadSetting(QStringLiteral("FPRPT")), QStringLiteral("SFFPGD.rmf"));
    ASSERT_TRUE(WriteSetting(QStringLiteral("FPRPT"), QStringLiteral("SFFPZJ.rmf")));
    EXPECT_EQ(ReadSetting(QStringLiteral("fprpt")), QStringLiteral("SFFPZJ.rmf"));

    // Without a system name the section with the empty name is read and the file is ".mdb".
    SystemName.clear();
    IniFile::writeString(WinIniPath(), QString(), QStringLiteral("DBPath"), QStringLiteral("/x/"));
    LoadSettings();
    EXPECT_EQ(DatabaseFileName(), QStringLiteral("/x/.mdb"));
}

TEST(Settings, AnOversizedSettingsFileIsRefusedNamingTheFile)
{
    SettingsFolder folder;
    SystemName = QStringLiteral("clinic");
    for (const QString &path : {WinIniPath(), InstallIniPath()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[clinic]\nDBPath=/data/\nInitialOperatorCode=admin\n");
        f.write(QByteArray(IniFile::MaxFileSize, ';'));
    }
    const struct
    {
        const char *what;
        QString file;
        std::function<void()> read;
    } cases[] = {
        {"win.ini at start-up", WinIniPath(), [] { LoadSettings(); }},
        {"install.ini for the login", InstallIniPath(), [] { InstallSetting(QStringLiteral("InitialOperatorCode")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.read();
            ADD_FAILURE() << "the oversized file was read";
        } catch (const AppError &e) {
            EXPECT_TRUE(e.text().contains(c.file)) << e.text().toStdString();
        }
    }
    SystemName.clear();
}

TEST(Connections, OpenLazilyAndNeverCreateTheFile)
{
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    EXPECT_FALSE(dm.ADOConnection1.isOpen());
    EXPECT_FALSE(dmjxc.ADOConnection1.isOpen());
    EXPECT_EQ(dm.GetConfigValue(QStringLiteral("KINI")), 1);
    EXPECT_TRUE(dm.ADOConnection1.isOpen());
    EXPECT_FALSE(dmjxc.ADOConnection1.isOpen());

    // A missing file fails naming the file and the setting to check, with the database's text;
    // it is not created, and a retry can succeed.
    const QString real = DatabasePath;
    dm.ADOConnection1.close();
    DatabasePath = db.folder() + QStringLiteral("/missing/");
    for (Connection *connection : {&dm.ADOConnection1, &dmjxc.ADOConnection1}) {
        try {
            connection->database();
            ADD_FAILURE() << "a missing file opened";
        } catch (const DatabaseError &e) {
            EXPECT_EQ(e.text(), QStringLiteral("找不到数据库文件“%1”。\n请检查设置文件“%2”中[test]一节的“DBPath”"
                                               "（数据库文件所在的文件夹）。\n(unable to open database file)")
                                    .arg(DatabaseFileName(), WinIniPath()));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(DatabaseFileName()));
    DatabasePath = real;
    EXPECT_EQ(dm.GetConfigValue(QStringLiteral("KINI")), 1);

    // A file that is not a database is refused with SQLite's own words.
    dm.ADOConnection1.close();
    QFile junk(db.folder() + QStringLiteral("/junk.mdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    SystemName = QStringLiteral("junk");
    try {
        dm.GetConfigValue(QStringLiteral("KINI"));
        ADD_FAILURE() << "a foreign file opened";
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("not a database"))) << e.text().toStdString();
    }
}

TEST(ConfigValues, ReadAndWrite)
{
    TestDatabase db;
    TDM dm;
    db.exec(QStringLiteral("UPDATE ZD_CONFIG SET ID=NULL WHERE BZ='CFXG'"));
    struct Case { const char *key; int expect; };
    const Case reads[] = {{"KINI", 1}, {"SFJD", 10}, {"NONE", 10}, {"CFXG", 0}};
    for (const auto &c : reads)
        EXPECT_EQ(dm.GetConfigValue(QString::fromUtf8(c.key)), c.expect) << c.key;

    EXPECT_TRUE(SetConfigValue(QStringLiteral("SFJD"), 5));
    EXPECT_EQ(dm.GetConfigValue(QStringLiteral("SFJD")), 5);
    EXPECT_TRUE(SetConfigValue(QStringLiteral("NEWK"), 7)); // inserted with 1, then set
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ='NEWK'")).toInt(), 7);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_CONFIG WHERE BZ='NEWK'")).toInt(), 1);
    // A write the database refuses is reported, not passed off as success.
    EXPECT_FALSE(SetConfigValue(QStringLiteral("TOOLONGKEY1"), 1));
}
