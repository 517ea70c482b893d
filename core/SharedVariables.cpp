// Pub_Var: shared variables and the win.ini settings procedures.
#include "SharedVariables.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>

QString OperatorCode;
QString OperatorName;
QString OperatorPassword;
std::int32_t OperatorRights = 0;
std::uint16_t LoginYear = 0, LoginMonth = 0, LoginDay = 0;

QString SystemName;
QString DatabasePath;
QString InvoiceReport;

bool InvoiceDateEditable = false, PriceEditable = false, PrescriptionEditable = false,
     PrescriptionHold = false;
bool ItemSearchContains = false, ChargeRounding = false, SystemInitAllowed = false;
// 10 is none of the modes RoundingAdjustment knows, so a total rounded with this starting value as
// its mode gets no adjustment.
std::int32_t RoundingMode = 10, ChargePrecision = 10;

namespace {
// Doubles as the mark of a missing key: ReadSetting returns it and LoadSettings compares DBPath
// with it, so changing it here changes both.
const QString kSettingDefault = QStringLiteral("SFFPGD.rmf");
}

QString GetWindowsDir()
{
    QString dir = qEnvironmentVariable("BRELVIN_WINDIR");
    if (dir.isEmpty()) {
        QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
        dir = base + QStringLiteral("/brelvin");
    }
    // Stops at one character so that "/" stays the root; "/opt/cfg//" becomes "/opt/cfg".
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

QString ProgramDir()
{
    QString dir = QCoreApplication::applicationDirPath();
    // DatabaseFileName adds no separator, so the slash has to be here already.
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString WinIniPath()
{
    return GetWindowsDir() + QStringLiteral("/win.ini");
}

QString InstallIniPath()
{
    return GetWindowsDir() + QStringLiteral("/install.ini");
}

QString ReadSetting(const QString &key)
{
    return IniFile::readString(WinIniPath(), SystemName, key, kSettingDefault);
}

bool WriteSetting(const QString &key, const QString &value)
{
    return IniFile::writeString(WinIniPath(), SystemName, key, value);
}

void LoadSettings()
{
    // SystemName names the section, so it must be set before this call.
    DatabasePath = ReadSetting(QStringLiteral("DBPath"));
    if (DatabasePath == kSettingDefault)
        DatabasePath = ProgramDir();
}

QString DatabaseFileName()
{
    // With SystemName "A", the path "/data/" gives "/data/A.mdb", but "/data" gives "/dataA.mdb".
    return DatabasePath + SystemName + QStringLiteral(".mdb");
}

QString InstallSetting(const QString &key)
{
    // A missing key gives an empty text here, not the default of ReadSetting.
    return IniFile::readString(InstallIniPath(), SystemName, key, QString());
}
