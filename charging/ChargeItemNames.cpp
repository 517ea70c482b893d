// The charge items' names for the charge statistics.
#include "ChargeItemNames.h"

#include "ReadAlongside.h"

namespace ChargeItemNames {

namespace {

using StatisticsReading::CodeTable;

// Appends a column's text to text; Null for NULL.
std::uint32_t append(std::string &text, sqlite3_stmt *s, int column, std::uint32_t &bytes)
{
    // The text is asked for before its length, so that the length counts the bytes of the UTF-8
    // form.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    bytes = std::uint32_t(sqlite3_column_bytes(s, column));
    // An empty text still has a pointer, so it gets a position and 0 bytes and stays distinct from
    // NULL.
    if (!p)
        return ItemNames::Null;
    // A position, not a pointer: text may move in memory as it grows.
    const auto at = std::uint32_t(text.size());
    text.append(p, bytes);
    return at;
}

} // namespace

QString ItemNames::name(const Item &item) const
{
    if (item.name == Null)
        return {};
    // Empty but not null, so a caller can tell an empty name from NULL.
    if (item.nameUnits == 0)
        return QString::fromUtf8("", 0);
    return QString(reinterpret_cast<const QChar *>(names.data() + item.name), qsizetype(item.nameUnits));
}

bool readItemNames(sqlite3 *db, const std::function<bool(std::string_view)> &keep, ItemNames &names,
                   const std::function<void()> &failed)
{
    names = {};
    const PlainStatement statement(db, "SELECT BM, MC, DW FROM ZD_YP");
    sqlite3_stmt *s = statement.stmt;
    if (!s) {
        failed();
        return false;
    }
    std::string key;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const unsigned char *code = sqlite3_column_text(s, 0);
        if (!code)
            continue; // no code: nothing to join
        StatisticsReading::foldInto(key, code, sqlite3_column_bytes(s, 0));
        if (keep && !keep(key))
            continue;
        ItemNames::Item &item = names.items.emplace_back();
        // Longer keys leave shortKey as it was constructed; they are found through key and
        // keyBytes.
        if (key.size() <= 8)
            item.shortKey = CodeTable::shortKey(key);
        // The position is taken before the key is appended: with 10 bytes in text, a 4-byte key
        // gets 10 and the unit follows at 14.
        item.key = std::uint32_t(names.text.size());
        item.keyBytes = std::uint32_t(key.size());
        names.text += key;
        if (const unsigned char *name = sqlite3_column_text(s, 1)) {
            const QString utf16 = QString::fromUtf8(reinterpret_cast<const char *>(name), sqlite3_column_bytes(s, 1));
            item.name = std::uint32_t(names.names.size());
            item.nameUnits = std::uint32_t(utf16.size());
            names.names.append(reinterpret_cast<const char16_t *>(utf16.utf16()), std::size_t(utf16.size()));
        }
        item.unit = append(names.text, s, 2, item.unitBytes);
    }
    // The loop also ends on an error; items may then be partly filled while order is still empty.
    if (rc != SQLITE_DONE) {
        failed();
        return false;
    }
    // The views point into names.text, so they are made only after the last append.
    std::vector<std::string_view> keys;
    keys.reserve(names.items.size());
    for (const ItemNames::Item &item : names.items)
        keys.push_back(names.key(item));
    // Items mostly stand in the order of their codes already.
    if (std::is_sorted(keys.begin(), keys.end())) {
        // Equal neighbours count as sorted too, and the plain numbering keeps them in the table's
        // order.
        names.order.resize(keys.size());
        for (std::uint32_t i = 0; i < keys.size(); ++i)
            names.order[i] = i;
    } else {
        names.order = StatisticsReading::orderOfKeys(keys);
    }
    return true;
}

} // namespace ChargeItemNames
