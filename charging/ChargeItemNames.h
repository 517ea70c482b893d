// The charge items' names for the charge statistics: ZD_YP's codes, names and units read whole,
// in the order of their folded codes, on the statistics' own connection or alongside it.
#pragma once

#include "StatisticsReading.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ChargeItemNames {

// The items as read: codes and units as UTF-8 bytes in one text, names as UTF-16 in another, as
// QString makes them (no Qt objects: a worker thread fills it).
struct ItemNames
{
    static constexpr std::uint32_t Null = 0xffffffffu;
    struct Item
    {
        StatisticsReading::CodeTable::ShortKey shortKey; // the folded code, when of up to eight bytes
        std::uint32_t key = 0, keyBytes = 0;             // the folded code in text
        std::uint32_t name = Null, nameUnits = 0;        // MC in names; Null: NULL
        std::uint32_t unit = Null, unitBytes = 0;        // DW; Null: NULL
    };
    std::vector<Item> items;          // in the table's order
    std::vector<std::uint32_t> order; // the items in the order of their folded codes, equal ones in the table's
    std::string text;
    std::u16string names;

    std::string_view key(const Item &item) const { return {text.data() + item.key, item.keyBytes}; }
    std::string_view bytes(std::uint32_t at, std::uint32_t count) const { return {text.data() + at, count}; }
    // An item's MC as the column's text gives it (null for NULL).
    QString name(const Item &item) const;
};

// Reads "SELECT BM, MC, DW FROM ZD_YP" on db into names, the items whose folded code keep gives
// true for (every item without keep), and orders them. False when SQLite refused, after failed()
// was called with the refusal still on db.
bool readItemNames(sqlite3 *db, const std::function<bool(std::string_view)> &keep, ItemNames &names,
                   const std::function<void()> &failed);

} // namespace ChargeItemNames
