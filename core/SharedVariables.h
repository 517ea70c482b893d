// Pub_Var: the shared variables of the run (operator, login date, parameters, settings) and the
// settings procedures over win.ini.
#pragma once

#include <QString>
#include <cstdint>

// Operator signed in, set by the login.
extern QString OperatorCode;
extern QString OperatorName;
extern QString OperatorPassword;
extern std::int32_t OperatorRights;
extern std::uint16_t LoginYear, LoginMonth, LoginDay;

// Settings and the database file.
extern QString SystemName;     // the second command-line argument
extern QString DatabasePath;   // folder of the database file, used exactly as written
extern QString InvoiceReport;  // ZDBB key of the invoice template in use

// Parameters read from ZD_CONFIG after login.
extern bool InvoiceDateEditable, PriceEditable, PrescriptionEditable, PrescriptionHold;
extern bool ItemSearchContains, ChargeRounding, SystemInitAllowed;
extern std::int32_t RoundingMode, ChargePrecision;

// The settings folder: $BRELVIN_WINDIR, else $XDG_CONFIG_HOME/brelvin, else ~/.config/brelvin
// (no trailing separator).
QString GetWindowsDir();
// The folder of the running program, with its trailing separator.
QString ProgramDir();
// GetWindowsDir() + "/win.ini".
QString WinIniPath();
// GetWindowsDir() + "/install.ini": the installation settings (never shown or logged).
QString InstallIniPath();

// A key of the system's section of win.ini, "SFFPGD.rmf" when missing.
QString ReadSetting(const QString &key);
// Writes a key of the system's section; false when the file could not be written.
bool WriteSetting(const QString &key, const QString &value);
// DatabasePath := "DBPath", or the program folder when it is missing.
void LoadSettings();
// DatabasePath + SystemName + ".mdb", joined as written.
QString DatabaseFileName();

// One value of the system's installation settings (the section named SystemName of
// install.ini), read when needed.
QString InstallSetting(const QString &key);
