// Un_qtsf, Un_selecCF: the files of held prescriptions in the program folder, without a window:
// the hold key, the two files of a held charge and their fields, listing, loading and deleting.
#pragma once

#include "MemDataSet.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The two files of a held charge: the hold key followed by one of these.
inline const QString kHeldHeaderSuffix = QStringLiteral("TmpBH.xml");
inline const QString kHeldLinesSuffix = QStringLiteral("TmpCF.xml");

// A held file larger than this is no held charge and is not read.
constexpr qint64 kHeldFileLimit = 4 * 1024 * 1024;

// The fields a held charge keeps of its header rows and of its lines, in file order (the
// contract unit and the lines' list prices are not held).
const std::vector<MemDataSet::FieldDef> &HeldHeaderFields();
const std::vector<MemDataSet::FieldDef> &HeldLineFields();

// Opens table empty with exactly fields, whatever a file loaded earlier gave it.
void DefineHeldTable(MemDataSet &table, const std::vector<MemDataSet::FieldDef> &fields);

// The patient's name without its outer blanks, then the charge number.
QString HoldKey(const QString &name, const QString &chargeNumber);

// A key a new hold may name its files by: no folder separator ('/' or '\\'), no "..", no
// control character; the files then lie in the program folder itself.
bool IsSafeHoldKey(const QString &key);

// folder + key + suffix, or nothing when that path would not lie directly in folder.
std::optional<QString> HeldFilePath(const QString &folder, const QString &key, const QString &suffix);

// The file of a listed key as it lies in folder: the exact name, or else the one entry whose
// name differs from it in letter case only (a listing sees "*.XML" as well); the exact name
// when neither exists, nothing when the path leaves folder.
std::optional<QString> ExistingHeldFile(const QString &folder, const QString &key, const QString &suffix);

// The hold keys of folder: each ordinary file (no folder, hidden or special file) whose name ends
// in ".xml" in any letter case, in the order the folder lists them, gives its name less the last
// nine characters; a key met again (in any letter case) is listed once and becomes the selected
// one, so the selection rests on the last key whose second file was met (-1: none).
struct HeldListing
{
    QStringList keys;
    int selected = -1;
};
HeldListing ListHeldKeys(const QString &folder);

// Saves header and lines as the two files of key in folder. False, with nothing left of this
// hold, when the key is unsafe or a file could not be written (a header file that this hold
// created is removed again when the lines fail).
bool SaveHeldCharge(MemDataSet &header, MemDataSet &lines, const QString &folder, const QString &key);

// Loads the two files of key into header and lines. False when either is missing, no ordinary
// file, larger than kHeldFileLimit, unreadable, or holds a field that a held charge has not (or
// has with another type); the files are left as they are.
bool LoadHeldCharge(MemDataSet &header, MemDataSet &lines, const QString &folder, const QString &key);

// Deletes both files of key; true when neither is left afterwards.
bool DeleteHeldCharge(const QString &folder, const QString &key);

// Deletes every file of folder whose name ends in either suffix; errors are ignored.
void ClearHeldCharges(const QString &folder);
