// Un_sftj: the charge statistics' own rules. The totals are summed here rather than by GROUP BY:
// SQLite sorts every line to group them, which over a year of lines takes seconds, while one
// pass through a hash table takes a small part of the reading itself.
#include "ChargeStatistics.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

QString StatementDateText(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
}

QString ShortDateText(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QString StatisticsPeriodText(const QDate &from, const QDate &to)
{
    return QStringLiteral("从") + ShortDateText(from) + QStringLiteral("到") + ShortDateText(to);
}

namespace {

// Above this share of all charges (one in LinesScanShare) every line is read once.
constexpr int LinesScanShare = 3;
// With more items than this the item names are read all at once, not item by item.
constexpr std::size_t NamesScanThreshold = 2000;

DatabaseError failure(Connection &connection, sqlite3 *db)
{
    return connection.error(DatabaseError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))));
}

// Text compared as the columns compare it (NOCASE): ASCII letters folded to lower case.
void foldInto(std::string &key, const unsigned char *text, int bytes)
{
    key.assign(reinterpret_cast<const char *>(text), std::size_t(bytes));
    for (char &c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    }
}

// A statement read column by column, without the data layer's rows.
class RowReader
{
public:
    RowReader(Connection &connection, sqlite3 *db, const char *sql) : m_connection(connection), m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw failure(m_connection, m_db);
    }
    ~RowReader() { sqlite3_finalize(m_stmt); }
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;

    void bind(int i, const QByteArray &utf8)
    {
        if (sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw failure(m_connection, m_db);
    }
    void bind(int i, const std::string &utf8)
    {
        if (sqlite3_bind_text(m_stmt, i, utf8.data(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
            throw failure(m_connection, m_db);
    }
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
    const unsigned char *text(int c, int &bytes) const
    {
        const unsigned char *p = sqlite3_column_text(m_stmt, c);
        bytes = sqlite3_column_bytes(m_stmt, c);
        return p;
    }
    std::string bytesAt(int c) const
    {
        int bytes = 0;
        const unsigned char *p = text(c, bytes);
        return p ? std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)) : std::string();
    }
    QString stringAt(int c) const
    {
        int bytes = 0;
        const unsigned char *p = text(c, bytes);
        return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), bytes) : QString();
    }
    double realAt(int c) const { return sqlite3_column_double(m_stmt, c); }
    sqlite3_int64 intAt(int c) const { return sqlite3_column_int64(m_stmt, c); }

private:
    Connection &m_connection;
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// A sum as SUM() gives it: empty until a value that is not empty comes. Eight bytes, so that the
// groups stay small in the processor's caches.
struct Sum
{
    static constexpr std::int64_t Empty = std::numeric_limits<std::int64_t>::min();
    std::int64_t units = Empty;

    void add(RowReader &row, int column)
    {
        if (row.isNull(column))
            return;
        const std::int64_t v = Money::fromDouble(row.realAt(column)).units();
        units = units == Empty ? v : units + v;
    }
    std::optional<Money> value() const
    {
        return units == Empty ? std::nullopt : std::optional<Money>(Money::fromUnits(units));
    }
};

struct ItemGroup
{
    Sum zl, fy;
    std::uint32_t code = 0; // the code as the first line wrote it, in the group's list of codes
};

struct InvoiceGroup
{
    Sum fy;
    std::uint32_t code = 0;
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

// Text read from a row, folded, as a key (valid until the next fold into the same buffer).
std::string_view foldedKey(std::string &buffer, const RowReader &row, int column)
{
    int bytes = 0;
    const unsigned char *p = row.text(column, bytes);
    if (!p)
        return {};
    foldInto(buffer, p, bytes);
    return buffer;
}

std::string textOf(const RowReader &row, int column)
{
    return row.bytesAt(column);
}

} // namespace

struct ChargeSelection::Data
{
    Connection &connection;
    sqlite3 *db;
    bool snapshot = false;
    // The charge condition on MZ_SF and its values, ?1 to ?4.
    QByteArray condition;
    QByteArray from, to, payment, doctor;
    bool byPayment = false, byDoctor = false;
    // Every row is read once and kept when its charge is one of these (folded numbers).
    bool readAllRows = false;
    FlatTable<char> chosen;

    Data(Connection &c) : connection(c), db(c.handle())
    {
        // The lists that read on demand finish first, so that nothing reads across the snapshot.
        c.finishPendingReads();
    }
    ~Data()
    {
        if (snapshot)
            sqlite3_exec(db, "RELEASE charge_totals", nullptr, nullptr, nullptr);
    }

    void exec(const char *sql)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw failure(connection, db);
    }

    void bindCondition(RowReader &s) const
    {
        s.bind(1, from);
        s.bind(2, to);
        if (byPayment)
            s.bind(3, payment);
        if (byDoctor)
            s.bind(4, doctor);
    }


    // Calls take(row, first) for every row of table not voided whose charge is selected; the
    // columns start at first.
    template <class Take> void eachRow(const char *columns, const char *table, Take take) const
    {
        if (readAllRows) {
            const QByteArray sql = QByteArray("SELECT SFID, ") + columns + " FROM " + table + " WHERE STATE <> 2";
            RowReader rows(connection, db, sql.constData());
            // A charge's rows were written together: its answer serves the rows that follow.
            std::string key, last;
            bool lastChosen = false;
            while (rows.step()) {
                int bytes = 0;
                const unsigned char *p = rows.text(0, bytes);
                if (!p)
                    continue;
                if (last.size() != std::size_t(bytes) || std::memcmp(last.data(), p, std::size_t(bytes)) != 0) {
                    last.assign(reinterpret_cast<const char *>(p), std::size_t(bytes));
                    foldInto(key, p, bytes);
                    lastChosen = chosen.find(key) != nullptr;
                }
                if (lastChosen)
                    take(rows, 1);
            }
            return;
        }
        const QByteArray sql = QByteArray("SELECT ") + columns + " FROM " + table
                               + " WHERE STATE <> 2 AND SFID IN (SELECT SFID FROM MZ_SF WHERE " + condition + ")";
        RowReader rows(connection, db, sql.constData());
        bindCondition(rows);
        while (rows.step())
            take(rows, 0);
    }
};

ChargeSelection::ChargeSelection(Connection &connection, const ChargeCondition &condition, LineReading reading)
    : d(std::make_unique<Data>(connection))
{
    d->exec("SAVEPOINT charge_totals");
    d->snapshot = true;

    d->condition = "STATE <> 2 AND RQ >= ?1 AND RQ < ?2";
    d->from = StatementDateText(condition.from).toUtf8();
    d->to = StatementDateText(condition.to.addDays(1)).toUtf8();
    d->byPayment = !condition.payment.isEmpty();
    if (d->byPayment) {
        d->condition += " AND SFFS = ?3";
        d->payment = condition.payment.toUtf8();
    }
    d->byDoctor = condition.doctorCode.has_value();
    if (d->byDoctor) {
        d->condition += " AND YS = ?4";
        d->doctor = condition.doctorCode->toUtf8();
    }

    const QByteArray sql = "SELECT SFID FROM MZ_SF WHERE " + d->condition;
    RowReader charges(connection, d->db, sql.constData());
    d->bindCondition(charges);
    std::string key;
    while (charges.step()) {
        const std::string_view k = foldedKey(key, charges, 0);
        if (k.data())
            d->chosen.insert(k, [](std::string_view) { return char(1); });
    }

    switch (reading) {
    case LineReading::ByCharge: d->readAllRows = false; break;
    case LineReading::AllLines: d->readAllRows = true; break;
    case LineReading::Chosen: {
        RowReader all(connection, d->db, "SELECT count(*) FROM MZ_SF");
        d->readAllRows = all.step() && sqlite3_int64(d->chosen.size()) * LinesScanShare > all.intAt(0);
        break;
    }
    }
}

ChargeSelection::~ChargeSelection() = default;

std::vector<InvoiceItemTotal> ChargeSelection::invoiceItemTotals() const
{
    FlatTable<InvoiceGroup> groups;
    std::vector<std::string> codes;
    std::string key;
    d->eachRow("FYLB, FY", "MZ_FY", [&](RowReader &row, int c) {
        const std::string_view k = foldedKey(key, row, c);
        if (!k.data())
            return; // no invoice item: nothing to join
        groups.insert(k, [&](std::string_view) {
            codes.push_back(textOf(row, c));
            return InvoiceGroup{{}, std::uint32_t(codes.size() - 1)};
        }).fy.add(row, c + 1);
    });

    // Joined with the invoice items, in the order of their codes.
    std::vector<std::pair<std::string, InvoiceItemTotal>> joined;
    RowReader items(d->connection, d->db, "SELECT BM, MC FROM ZD_FYLB");
    while (items.step()) {
        const std::string_view k = foldedKey(key, items, 0);
        if (const auto *e = k.data() ? groups.find(k) : nullptr)
            joined.push_back({e->key, {QString::fromStdString(codes[e->value.code]), e->value.fy.value(), items.stringAt(1)}});
    }
    std::sort(joined.begin(), joined.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<InvoiceItemTotal> totals;
    totals.reserve(joined.size());
    for (auto &j : joined)
        totals.push_back(std::move(j.second));
    return totals;
}

std::vector<ChargeItemTotal> ChargeSelection::chargeItemTotals() const
{
    FlatTable<ItemGroup> groups(4096);
    std::vector<std::string> codes;
    std::string key;
    d->eachRow("BM, ZL, FY", "MZ_CF", [&](RowReader &row, int c) {
        const std::string_view k = foldedKey(key, row, c);
        if (!k.data())
            return; // no item code: nothing to join
        ItemGroup &g = groups.insert(k, [&](std::string_view) {
            codes.push_back(textOf(row, c));
            return ItemGroup{{}, {}, std::uint32_t(codes.size() - 1)};
        });
        g.zl.add(row, c + 1);
        g.fy.add(row, c + 2);
    });

    // Joined with the charge items (a code is one item without regard to case), then put in the
    // order of the codes: the keys are copied beside their rows, so sorting reads them in place.
    std::vector<std::pair<std::string, std::uint32_t>> order;
    std::vector<ChargeItemTotal> joined;
    order.reserve(groups.size());
    joined.reserve(groups.size());
    auto take = [&](const std::string &folded, const ItemGroup &g, const RowReader &item, int mc) {
        order.emplace_back(folded, std::uint32_t(joined.size()));
        joined.push_back({QString::fromStdString(codes[g.code]), g.zl.value(), g.fy.value(), item.stringAt(mc),
                          item.stringAt(mc + 1)});
    };
    if (groups.size() > NamesScanThreshold) {
        RowReader items(d->connection, d->db, "SELECT BM, MC, DW FROM ZD_YP");
        while (items.step()) {
            const std::string_view k = foldedKey(key, items, 0);
            if (!k.data())
                continue;
            if (const auto *e = groups.find(k))
                take(e->key, e->value, items, 1);
        }
    } else {
        RowReader item(d->connection, d->db, "SELECT MC, DW FROM ZD_YP WHERE BM = ?1");
        for (const auto &entry : groups.entries()) {
            item.bind(1, codes[entry.value.code]);
            if (item.step())
                take(entry.key, entry.value, item, 0);
            item.reset();
        }
    }
    // Items are mostly kept in the order of their codes, and then found in it already.
    if (!std::is_sorted(order.begin(), order.end()))
        std::sort(order.begin(), order.end());
    std::vector<ChargeItemTotal> totals;
    totals.reserve(joined.size());
    for (const auto &o : order)
        totals.push_back(std::move(joined[o.second]));
    return totals;
}
