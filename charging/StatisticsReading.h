// The statistics' own reading: statements run on the data layer's SQLite handle and read column
// by column, text keys compared as the columns compare them (NOCASE), sums as SUM() gives them,
// and tables of short text keys. The charge statistics and the doctor statistics sum in the
// program with these instead of GROUP BY: SQLite sorts every row it groups, which over a year of
// lines takes seconds, while one pass through a hash table takes a small part of the reading.
#pragma once

#include "Connection.h"
#include "DatabaseError.h"
#include "Money.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace StatisticsReading {

// The database's refusal on connection, as the data layer tells it.
DatabaseError failure(Connection &connection, sqlite3 *db);

// A statement read column by column, without the data layer's rows.
class Reader
{
public:
    Reader(Connection &connection, sqlite3 *db, const char *sql);
    ~Reader() { sqlite3_finalize(m_stmt); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    void bind(int i, const QByteArray &utf8);
    void bind(int i, const std::string &utf8);
    // True on a row, false at the end; a refusal throws.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw failure(m_connection, m_db);
    }
    void reset() { sqlite3_reset(m_stmt); }

    bool isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    // The text of a column (null for NULL) and its length in bytes.
    const unsigned char *text(int c, int &bytes) const
    {
        const unsigned char *p = sqlite3_column_text(m_stmt, c);
        bytes = sqlite3_column_bytes(m_stmt, c);
        return p;
    }
    std::string bytesAt(int c) const;
    QString stringAt(int c) const;
    double realAt(int c) const { return sqlite3_column_double(m_stmt, c); }
    sqlite3_int64 intAt(int c) const { return sqlite3_column_int64(m_stmt, c); }

private:
    Connection &m_connection;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// Everything read between its making and its end sees the database as it was at the start (a
// savepoint: inside the connection's transaction, that transaction's own view). The lists that
// read on demand finish their reads first, so that none reads across it.
class Snapshot
{
public:
    explicit Snapshot(Connection &connection);
    ~Snapshot();
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;

    Connection &connection() const { return m_connection; }
    sqlite3 *db() const { return m_db; }
    // True when it began the connection's transaction: no changes of the connection's own are
    // pending, and another connection of the file sees what it sees once no commit came between.
    bool outermost() const { return m_outermost; }

private:
    Connection &m_connection;
    sqlite3 *m_db;
    bool m_outermost = false;
};

// Text as the NOCASE columns compare it: ASCII letters folded to lower case.
inline void foldInto(std::string &key, const unsigned char *text, int bytes)
{
    key.assign(reinterpret_cast<const char *>(text), std::size_t(bytes));
    for (char &c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
}

// A column's text folded into buffer, as a key; a view without data for NULL (valid until the
// next fold into the same buffer).
inline std::string_view foldedKey(std::string &buffer, const Reader &row, int column)
{
    int bytes = 0;
    const unsigned char *p = row.text(column, bytes);
    if (!p)
        return {};
    foldInto(buffer, p, bytes);
    return buffer;
}

// A sum as SUM() gives it: empty until a value that is not empty comes. Eight bytes, so that the
// groups stay small in the processor's caches.
struct Sum
{
    static constexpr std::int64_t Empty = std::numeric_limits<std::int64_t>::min();
    std::int64_t units = Empty;

    void add(const Reader &row, int column)
    {
        if (row.isNull(column))
            return;
        add(Money::fromDouble(row.realAt(column)).units());
    }
    void add(std::int64_t v) { units = units == Empty ? v : units + v; }
    void add(const Sum &other)
    {
        if (other.units != Empty)
            add(other.units);
    }
    std::optional<Money> value() const
    {
        return units == Empty ? std::nullopt : std::optional<Money>(Money::fromUnits(units));
    }
};

// A hash table of short text keys kept in one array, so that a look-up touches little memory:
// the slots hold an entry's place and part of its hash, the entries follow in insertion order.
template <class Value> class FlatTable
{
public:
    struct Entry
    {
        std::string key;
        Value value;
    };

    explicit FlatTable(std::size_t expected = 256) { grow(expected * 2); }

    const Entry *find(std::string_view key) const
    {
        const std::uint64_t h = hashOf(key);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot s = m_slots[i];
            if (s.place == 0)
                return nullptr;
            if (s.hash == std::uint32_t(h >> 32) && m_entries[s.place - 1].key == key)
                return &m_entries[s.place - 1];
        }
    }
    // The value of key, made with make(key) when it is new.
    template <class Make> Value &insert(std::string_view key, Make make)
    {
        const std::uint64_t h = hashOf(key);
        std::size_t i = h & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const Slot s = m_slots[i];
            if (s.place == 0)
                break;
            if (s.hash == std::uint32_t(h >> 32) && m_entries[s.place - 1].key == key)
                return m_entries[s.place - 1].value;
        }
        m_entries.push_back({std::string(key), make(key)});
        m_slots[i] = {std::uint32_t(m_entries.size()), std::uint32_t(h >> 32)};
        if (m_entries.size() * 2 > m_slots.size())
            grow(m_slots.size() * 2);
        return m_entries.back().value;
    }
    std::size_t size() const { return m_entries.size(); }
    const std::vector<Entry> &entries() const { return m_entries; }
    std::vector<Entry> &entries() { return m_entries; }

private:
    struct Slot
    {
        std::uint32_t place = 0; // entry index + 1; 0: empty
        std::uint32_t hash = 0;  // the upper half of the key's hash
    };

    static std::uint64_t hashOf(std::string_view key)
    {
        std::uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, then mixed
        for (const char c : key)
            h = (h ^ std::uint8_t(c)) * 0x100000001b3ull;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }
    void grow(std::size_t atLeast)
    {
        std::size_t size = 16;
        while (size < atLeast)
            size *= 2;
        m_slots.assign(size, Slot{});
        m_mask = size - 1;
        for (std::size_t e = 0; e < m_entries.size(); ++e) {
            const std::uint64_t h = hashOf(m_entries[e].key);
            std::size_t i = h & m_mask;
            while (m_slots[i].place != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = {std::uint32_t(e + 1), std::uint32_t(h >> 32)};
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<Entry> m_entries;
};

// Text keys to numbers, for a large table looked up once for each row read (the items' codes):
// a key of up to eight bytes is kept in its slot with its value, so that a look-up touches one
// place in memory; longer keys go to a FlatTable.
class CodeTable
{
public:
    explicit CodeTable(std::size_t expected = 1024) : m_long(64) { grow(expected * 2); }

    const std::uint32_t *find(std::string_view key) const
    {
        if (key.size() > 8) {
            const auto *e = m_long.find(key);
            return e ? &e->value : nullptr;
        }
        return find(shortKey(key));
    }

    // A key of up to eight bytes held by value, to be looked up after its slot was fetched
    // ahead (a look-up in a large table mostly waits for memory: several can wait at once).
    struct ShortKey
    {
        std::uint64_t packed = 0;
        std::uint32_t length = 0; // the key's length + 1
    };
    static ShortKey shortKey(std::string_view key) { return {pack(key), std::uint32_t(key.size() + 1)}; }
    void prefetch(const ShortKey &key) const { __builtin_prefetch(&m_slots[hashOf(key.packed, key.length) & m_mask]); }
    const std::uint32_t *find(const ShortKey &key) const
    {
        for (std::size_t i = hashOf(key.packed, key.length) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.length == 0)
                return nullptr;
            if (s.key == key.packed && s.length == key.length)
                return &s.value;
        }
    }
    // Keeps the first value given for a key.
    void insert(std::string_view key, std::uint32_t value) { findOrInsert(key, value); }
    // The value kept for key: the one given when the key is new.
    std::uint32_t findOrInsert(std::string_view key, std::uint32_t value)
    {
        if (key.size() > 8)
            return m_long.insert(key, [&](std::string_view) { return value; });
        return findOrInsert(shortKey(key), value);
    }
    std::uint32_t findOrInsert(const ShortKey &key, std::uint32_t value)
    {
        const std::uint64_t packed = key.packed;
        const std::uint32_t length = key.length;
        std::size_t i = hashOf(packed, length) & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.length == 0)
                break;
            if (s.key == packed && s.length == length)
                return s.value;
        }
        m_slots[i] = {packed, value, length};
        if (++m_used * 4 > m_slots.size() * 3)
            grow(m_slots.size() * 2);
        return value;
    }
    // Room for this many keys without growing.
    void reserve(std::size_t keys)
    {
        if (keys * 4 > m_slots.size() * 3)
            grow(keys * 4 / 3 + 1);
    }

private:
    struct Slot
    {
        std::uint64_t key = 0;
        std::uint32_t value = 0;
        std::uint32_t length = 0; // the key's length + 1; 0: empty
    };

    static std::uint64_t pack(std::string_view key)
    {
        std::uint64_t packed = 0;
        std::memcpy(&packed, key.data(), key.size());
        return packed;
    }
    static std::uint64_t hashOf(std::uint64_t packed, std::uint32_t length)
    {
        std::uint64_t h = (packed ^ (std::uint64_t(length) << 59)) * 0x9e3779b97f4a7c15ull;
        return h ^ (h >> 29);
    }
    void grow(std::size_t atLeast)
    {
        std::size_t size = 16;
        while (size < atLeast)
            size *= 2;
        std::vector<Slot> old(size);
        old.swap(m_slots);
        m_mask = size - 1;
        for (const Slot &s : old) {
            if (s.length == 0)
                continue;
            std::size_t i = hashOf(s.key, s.length) & m_mask;
            while (m_slots[i].length != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::size_t m_used = 0;
    FlatTable<std::uint32_t> m_long;
};

// The places of keys in the order of std::string's operator< (bytes unsigned, a prefix first;
// equal keys in their places' order), compared mostly by their first eight bytes as one number.
inline std::vector<std::uint32_t> orderOfKeys(const std::vector<std::string_view> &keys)
{
    struct Place
    {
        std::uint64_t head; // the first eight bytes, most significant first, zeros after the end
        std::uint32_t place;
    };
    std::vector<Place> places(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        std::uint64_t head = 0;
        const std::size_t n = std::min<std::size_t>(keys[k].size(), 8);
        for (std::size_t b = 0; b < 8; ++b)
            head = (head << 8) | (b < n ? std::uint8_t(keys[k][b]) : 0u);
        places[k] = {head, std::uint32_t(k)};
    }
    std::sort(places.begin(), places.end(), [&](const Place &a, const Place &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int c = keys[a.place].compare(keys[b.place]);
        return c != 0 ? c < 0 : a.place < b.place; // equal keys keep their order
    });
    std::vector<std::uint32_t> order(places.size());
    for (std::size_t k = 0; k < places.size(); ++k)
        order[k] = places[k].place;
    return order;
}

// A number for the connection that no other connection of the process has had or will have.
std::uint64_t connectionNumber(Connection &connection, sqlite3 *db);

// How the rows of a table keyed by charge number (SFID) are read for the charges selected: every
// row once, the rows whose number lies between the smallest and the largest selected one, or
// through the charge numbers' index for each charge; Chosen picks one by the charges' share.
enum class ChargeRowReading { Chosen, EveryRow, NumberRange, ByCharge };

// The charges a statistic selected, by their folded numbers: a number may have more than one
// charge, and a row of its number belongs to each of them.
class SelectedCharges
{
public:
    static constexpr std::uint32_t None = 0xffffffffu;

    explicit SelectedCharges(std::size_t expected = 1024) : m_byNumber(expected + 16) {}

    // Adds a charge of this folded number; its place, counted from 0.
    std::uint32_t add(std::string_view folded)
    {
        const auto c = std::uint32_t(m_next.size());
        std::uint32_t &head = m_byNumber.insert(folded, [](std::string_view) { return None; });
        m_next.push_back(head);
        head = c;
        if (c == 0 || folded < m_lowest)
            m_lowest.assign(folded);
        if (c == 0 || folded > m_highest)
            m_highest.assign(folded);
        return c;
    }
    std::size_t size() const { return m_next.size(); }
    // The latest charge of a folded number (None: not selected); next() gives the others.
    std::uint32_t first(std::string_view folded) const
    {
        const auto *e = m_byNumber.find(folded);
        return e ? e->value : None;
    }
    std::uint32_t next(std::uint32_t charge) const { return m_next[charge]; }

    // The reading for these charges: every row once when they are a third of all charges or
    // more; the range of their numbers when it holds few other charges; else each charge's.
    ChargeRowReading choose(Connection &connection, sqlite3 *db, ChargeRowReading asked) const;

    // Calls take(row, first) for every row of "SELECT SFID, columns FROM table [WHERE where]" of
    // a selected charge's number, read as reading says (Chosen: as choose() picks), the row's
    // columns from 1 on and first its number's latest charge. A charge's rows come one after the
    // other; ByCharge reads the rows of the charges "SFID IN (charges)" gives, with its
    // parameters bound by bindCharges.
    template <class Bind, class Take>
    void eachRow(Connection &connection, sqlite3 *db, ChargeRowReading reading, const char *columns, const char *table,
                 const char *where, const QByteArray &charges, Bind bindCharges, Take take) const
    {
        if (m_next.empty())
            return;
        QByteArray sql = QByteArray("SELECT SFID") + columns + " FROM " + table;
        QByteArray condition = where ? QByteArray(where) : QByteArray();
        auto also = [&](const QByteArray &c) { condition = condition.isEmpty() ? c : condition + " AND " + c; };
        if (reading == ChargeRowReading::NumberRange)
            also("SFID BETWEEN ?1 AND ?2");
        else if (reading == ChargeRowReading::ByCharge)
            also("SFID IN (" + charges + ")");
        if (!condition.isEmpty())
            sql += " WHERE " + condition;
        Reader rows(connection, db, sql.constData());
        if (reading == ChargeRowReading::NumberRange) {
            rows.bind(1, m_lowest);
            rows.bind(2, m_highest);
        } else if (reading == ChargeRowReading::ByCharge) {
            bindCharges(rows);
        }
        // A charge's rows were written together (and come together by the index): one look-up
        // serves the rows that follow it.
        std::string last, key;
        bool any = false;
        std::uint32_t head = None;
        while (rows.step()) {
            int bytes = 0;
            const unsigned char *p = rows.text(0, bytes);
            if (!p)
                continue;
            if (!any || last.size() != std::size_t(bytes) || std::memcmp(last.data(), p, std::size_t(bytes)) != 0) {
                last.assign(reinterpret_cast<const char *>(p), std::size_t(bytes));
                foldInto(key, p, bytes);
                head = first(key);
                any = true;
            }
            if (head != None)
                take(rows, head);
        }
    }

private:
    FlatTable<std::uint32_t> m_byNumber;
    std::vector<std::uint32_t> m_next;
    std::string m_lowest, m_highest;
};

} // namespace StatisticsReading
