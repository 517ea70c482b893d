// Un_qtsf, Un_selecCF: the held prescriptions' files: their key, fields, listing, load and delete.
#include "HeldPrescriptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

using Def = MemDataSet::FieldDef;

// Gives one absolute spelling without "." parts or a closing separator, because HeldFilePath
// compares folders as text.
QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// True when the loaded table holds no field that fields lack, nor one of theirs with another
// type: a file of this program written for something else is no held charge.
bool holdsOnly(const MemDataSet &table, const std::vector<Def> &fields)
{
    for (const Def &loaded : table.fieldDefs()) {
        const auto same = std::find_if(fields.begin(), fields.end(), [&](const Def &held) {
            return held.name.compare(loaded.name, Qt::CaseInsensitive) == 0;
        });
        // Names match in any letter case. Sizes are not compared, and a field absent from the file
        // does not refuse it.
        if (same == fields.end() || same->type != loaded.type)
            return false;
    }
    return true;
}

// May return false with the file's rows already in table, when the fields turn out wrong;
// LoadHeldCharge then empties it.
bool loadOne(MemDataSet &table, const std::vector<Def> &fields, const QString &folder,
             const QString &key, const QString &suffix)
{
    const std::optional<QString> path = ExistingHeldFile(folder, key, suffix);
    if (!path)
        return false;
    const QFileInfo file(*path);
    // Tested before loading, so an oversized file is never parsed; one of exactly kHeldFileLimit
    // bytes still is. isFile also refuses a missing file, for which ExistingHeldFile still returns
    // a path.
    if (!file.isFile() || file.size() > kHeldFileLimit)
        return false;
    try {
        table.loadFromFile(*path);
    } catch (const AppError &) {
        return false;
    }
    return holdsOnly(table, fields);
}

} // namespace

const std::vector<MemDataSet::FieldDef> &HeldHeaderFields()
{
    static const std::vector<Def> fields = {
        {QStringLiteral("CFID"), FieldType::Integer, 0}, {QStringLiteral("CZRY"), FieldType::Text, 10},
        {QStringLiteral("YS"), FieldType::Text, 10},     {QStringLiteral("MZH"), FieldType::Text, 20},
        {QStringLiteral("XM"), FieldType::Text, 40},     {QStringLiteral("XB"), FieldType::Text, 2},
        {QStringLiteral("NL"), FieldType::Text, 10},     {QStringLiteral("FY"), FieldType::Money, 0},
        {QStringLiteral("STATE"), FieldType::Integer, 0}, {QStringLiteral("FPH"), FieldType::Text, 20},
        {QStringLiteral("RQ"), FieldType::DateTime, 0},  {QStringLiteral("SFFS"), FieldType::Text, 10},
        {QStringLiteral("SFID"), FieldType::Text, 20},   {QStringLiteral("SSFY"), FieldType::Money, 0},
        {QStringLiteral("ZK"), FieldType::Integer, 0},
    };
    return fields;
}

const std::vector<MemDataSet::FieldDef> &HeldLineFields()
{
    static const std::vector<Def> fields = {
        {QStringLiteral("CFID"), FieldType::Integer, 0}, {QStringLiteral("BM"), FieldType::Text, 20},
        {QStringLiteral("STATE"), FieldType::Integer, 0}, {QStringLiteral("ZL"), FieldType::Money, 0},
        {QStringLiteral("DJ"), FieldType::Money, 0},     {QStringLiteral("FY"), FieldType::Money, 0},
        {QStringLiteral("SFID"), FieldType::Text, 20},
    };
    return fields;
}

void DefineHeldTable(MemDataSet &table, const std::vector<MemDataSet::FieldDef> &fields)
{
    // The old definitions go first, or the new fields would be added to those of an earlier load.
    table.close();
    table.clearFieldDefs();
    for (const Def &d : fields)
        table.addFieldDef(d.name, d.type, d.size);
    table.createDataSet();
}

QString HoldKey(const QString &name, const QString &chargeNumber)
{
    // No separator stands between the parts: " A B " and "0012" give "A B0012", the inner blank
    // kept.
    return name.trimmed() + chargeNumber;
}

bool IsSafeHoldKey(const QString &key)
{
    // Two dots are refused anywhere, so "A..B" fails as well as "../A".
    if (key.contains(u'/') || key.contains(u'\\') || key.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : key) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<QString> HeldFilePath(const QString &folder, const QString &key, const QString &suffix)
{
    const QString home = cleanFolder(folder);
    const QString path = QDir::cleanPath(QDir(home).absoluteFilePath(key + suffix));
    // Both comparisons are needed. In folder "/prog" the key "../x" cleans to a path whose parent
    // is "/", which the first one refuses. The key "a/../b" cleans to a file directly in "/prog",
    // but its name no longer equals key + suffix, so the second one refuses it.
    if (QFileInfo(path).absolutePath() != home || QFileInfo(path).fileName() != key + suffix)
        return std::nullopt;
    return path;
}

std::optional<QString> ExistingHeldFile(const QString &folder, const QString &key, const QString &suffix)
{
    const std::optional<QString> exact = HeldFilePath(folder, key, suffix);
    // A refused path returns at once, so the folder is searched only for a key that stays inside
    // it.
    if (!exact || QFileInfo::exists(*exact))
        return exact;
    const QString name = key + suffix;
    const QDir dir(cleanFolder(folder));
    // Hidden entries, system entries and folders are included, so that whatever bears the name is
    // found; loadOne tests for an ordinary file itself.
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Unsorted);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    // A returned path is therefore no proof that the file exists; callers test that themselves.
    return exact;
}

HeldListing ListHeldKeys(const QString &folder)
{
    HeldListing listing;
    const QDir dir(cleanFolder(folder));
    // Files only: no folders, no hidden files, nothing special (sockets, pipes, broken links).
    const QStringList names = dir.entryList(QDir::Files, QDir::Unsorted);
    for (const QString &name : names) {
        if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            continue;
        // Both suffixes have nine characters, so "A12TmpBH.xml" gives "A12". Any other .xml file
        // is cut the same way: "settings.xml" gives "set". The minimum keeps the cut within a
        // shorter name, so "list.xml" gives an empty key.
        const QString key = name.chopped(std::min<qsizetype>(name.size(), kHeldHeaderSuffix.size()));
        const auto known = std::find_if(listing.keys.cbegin(), listing.keys.cend(), [&](const QString &k) {
            return k.compare(key, Qt::CaseInsensitive) == 0;
        });
        // With A1TmpBH.xml, A1TmpCF.xml and B2TmpBH.xml met in that order, the keys are A1 and B2
        // and selected is 0; a following B2TmpCF.xml would make it 1. The spelling met first is
        // kept.
        if (known != listing.keys.cend())
            listing.selected = int(known - listing.keys.cbegin());
        else
            listing.keys << key;
    }
    return listing;
}

bool SaveHeldCharge(MemDataSet &header, MemDataSet &lines, const QString &folder, const QString &key)
{
    if (!IsSafeHoldKey(key))
        return false;
    // Both paths are settled before anything is written, so a refused key leaves no file behind.
    const std::optional<QString> headerPath = HeldFilePath(folder, key, kHeldHeaderSuffix);
    const std::optional<QString> linesPath = HeldFilePath(folder, key, kHeldLinesSuffix);
    if (!headerPath || !linesPath)
        return false;
    // Has to be asked before the save, after which the header exists in either case.
    const bool headerWasThere = QFileInfo::exists(*headerPath);
    try {
        header.saveToFile(*headerPath);
    } catch (const AppError &) {
        return false;
    }
    try {
        lines.saveToFile(*linesPath);
    } catch (const AppError &) {
        // Half a held charge is none: the header written just now goes again.
        if (!headerWasThere)
            QFile::remove(*headerPath);
        return false;
    }
    return true;
}

bool LoadHeldCharge(MemDataSet &header, MemDataSet &lines, const QString &folder, const QString &key)
{
    // The lines are not read when the header is refused.
    if (loadOne(header, HeldHeaderFields(), folder, key, kHeldHeaderSuffix)
        && loadOne(lines, HeldLineFields(), folder, key, kHeldLinesSuffix))
        return true;
    // Nothing of a refused file stays in the tables.
    DefineHeldTable(header, HeldHeaderFields());
    // DefineHeldTable leaves a table open, so both are closed afterwards: empty, with the fields
    // of a held charge.
    DefineHeldTable(lines, HeldLineFields());
    header.close();
    lines.close();
    return false;
}

bool DeleteHeldCharge(const QString &folder, const QString &key)
{
    bool left = false;
    // A failure on the header does not stop the loop; the lines file is still tried.
    for (const QString &suffix : {kHeldHeaderSuffix, kHeldLinesSuffix}) {
        const std::optional<QString> path = ExistingHeldFile(folder, key, suffix);
        if (!path) {
            left = true; // not a file of the folder: nothing was deleted
            continue;
        }
        if (QFileInfo::exists(*path))
            QFile::remove(*path);
        // The result rests on this second look, not on what remove returned. A file that was
        // missing from the start counts as deleted, while another entry differing only in letter
        // case counts as left.
        const std::optional<QString> after = ExistingHeldFile(folder, key, suffix);
        left = left || (after && QFileInfo::exists(*after));
    }
    return !left;
}

void ClearHeldCharges(const QString &folder)
{
    const QDir dir(cleanFolder(folder));
    // The names are gathered before the first removal. Hidden files are included here, though
    // ListHeldKeys does not show them.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        if (name.endsWith(kHeldHeaderSuffix, Qt::CaseInsensitive)
            || name.endsWith(kHeldLinesSuffix, Qt::CaseInsensitive))
            QFile::remove(dir.filePath(name));
    }
}
