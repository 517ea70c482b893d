// The charge items' names for the charge statistics: ZD_YP's codes, names and units read whole,
// in the order of their folded codes, either on the statistics' own connection or on a second,
// read-only connection to the same file on a worker thread while the lines are read.
#pragma once

#include "StatisticsReading.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class Connection;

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

// The names read on a worker thread over a second connection that sees exactly what the
// statistics' snapshot sees: its read begins after a look at the database's version on the
// statistics' connection and before that connection's snapshot begins, and is kept only when the
// snapshot finds the same version (no other connection committed in between). A memory or
// temporary database, a connection inside a transaction of its own (whose uncommitted writes the
// second connection cannot see), a failed open or a busy or refused read: the names are then
// read on the statistics' connection.
class ParallelNames
{
public:
    // Before the snapshot is made on connection: opens the second connection and begins its read.
    explicit ParallelNames(Connection &connection);
    ~ParallelNames();
    ParallelNames(const ParallelNames &) = delete;
    ParallelNames &operator=(const ParallelNames &) = delete;

    // Right after the snapshot was made on db (the statistics' connection): begins it by
    // reading the version, and starts the worker when that version is the one looked at.
    void start(sqlite3 *db);
    // The names read whole by the worker, or null when they must be read on db.
    const ItemNames *finish();
    // Stops the worker, its names not needed.
    void cancel();

private:
    void close();

    sqlite3 *m_reader = nullptr;
    std::int64_t m_version = -1;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    bool m_read = false; // the worker read the names whole
    ItemNames m_names;
};

} // namespace ChargeItemNames
