// Un_sftj: the charge statistics' own rules. The totals are summed here rather than by GROUP BY:
// SQLite sorts every line to group them, which over a year of lines takes seconds, while one
// pass through a hash table takes a small part of the reading itself.
#include "ChargeStatistics.h"

#include "Connection.h"
#include "DatabaseError.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

sqlite3 *handleOf(Connection &connection)
{
    const QVariant handle = connection.database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DatabaseError(QStringLiteral("数据库连接不可用。"));
    sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
    if (!db)
        throw DatabaseError(QStringLiteral("数据库连接不可用。"));
    return db;
}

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

class Statement
{
public:
    Statement(Connection &connection, sqlite3 *db, const char *sql) : m_connection(connection), m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            throw failure(m_connection, m_db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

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

// A sum as SUM() gives it: empty until a value that is not empty comes.
struct Sum
{
    Money total;
    bool any = false;

    void add(Statement &row, int column)
    {
        if (row.isNull(column))
            return;
        total += Money::fromDouble(row.realAt(column));
        any = true;
    }
    std::optional<Money> value() const { return any ? std::optional<Money>(total) : std::nullopt; }
};

struct ItemGroup
{
    std::string code; // as the first line wrote it
    Sum zl, fy;
};

struct InvoiceGroup
{
    std::string code;
    Sum fy;
};

template <class Group> using Groups = std::unordered_map<std::string, Group>;

} // namespace

struct ChargeSelection::Data
{
    Connection &connection;
    sqlite3 *db;
    bool snapshot = false;
    // The selected charges' numbers, folded, and as written (once each).
    std::unordered_set<std::string> folded;
    std::vector<std::string> numbers;
    bool readAllLines = false;

    Data(Connection &c) : connection(c), db(handleOf(c)) {}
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

    bool selected(std::string &key, Statement &row, int column) const
    {
        int bytes = 0;
        const unsigned char *p = row.text(column, bytes);
        if (!p)
            return false;
        foldInto(key, p, bytes);
        return folded.count(key) > 0;
    }

    // Calls take(row) for every row of the selected charges in table, whose first column (in
    // perCharge: the row's own columns; in allRows: the charge number first, then those).
    template <class Take>
    void eachRow(const char *perCharge, const char *allRows, Take take) const
    {
        if (readAllLines) {
            Statement rows(connection, db, allRows);
            std::string key;
            while (rows.step()) {
                if (selected(key, rows, 0))
                    take(rows, 1);
            }
            return;
        }
        Statement rows(connection, db, perCharge);
        for (const std::string &number : numbers) {
            rows.bind(1, number);
            while (rows.step())
                take(rows, 0);
            rows.reset();
        }
    }
};

ChargeSelection::ChargeSelection(Connection &connection, const ChargeCondition &condition, LineReading reading)
    : d(std::make_unique<Data>(connection))
{
    d->exec("SAVEPOINT charge_totals");
    d->snapshot = true;

    QByteArray sql = "SELECT SFID FROM MZ_SF WHERE STATE <> 2 AND RQ >= ?1 AND RQ < ?2";
    if (!condition.payment.isEmpty())
        sql += " AND SFFS = ?3";
    if (condition.doctorCode)
        sql += " AND YS = ?4";
    Statement charges(connection, d->db, sql.constData());
    charges.bind(1, StatementDateText(condition.from).toUtf8());
    charges.bind(2, StatementDateText(condition.to.addDays(1)).toUtf8());
    if (!condition.payment.isEmpty())
        charges.bind(3, condition.payment.toUtf8());
    if (condition.doctorCode)
        charges.bind(4, condition.doctorCode->toUtf8());
    std::string key;
    while (charges.step()) {
        int bytes = 0;
        const unsigned char *p = charges.text(0, bytes);
        if (!p)
            continue;
        foldInto(key, p, bytes);
        if (d->folded.insert(key).second)
            d->numbers.emplace_back(reinterpret_cast<const char *>(p), std::size_t(bytes));
    }

    switch (reading) {
    case LineReading::ByCharge: d->readAllLines = false; break;
    case LineReading::AllLines: d->readAllLines = true; break;
    case LineReading::Chosen: {
        Statement all(connection, d->db, "SELECT count(*) FROM MZ_SF");
        const sqlite3_int64 total = all.step() ? all.intAt(0) : 0;
        d->readAllLines = sqlite3_int64(d->numbers.size()) * LinesScanShare > total;
        break;
    }
    }
}

ChargeSelection::~ChargeSelection() = default;

int ChargeSelection::chargeCount() const
{
    return int(d->numbers.size());
}

std::vector<InvoiceItemTotal> ChargeSelection::invoiceItemTotals() const
{
    Groups<InvoiceGroup> groups;
    std::string key;
    d->eachRow("SELECT FYLB, FY FROM MZ_FY WHERE SFID = ?1 AND STATE <> 2",
               "SELECT SFID, FYLB, FY FROM MZ_FY WHERE STATE <> 2", [&](Statement &row, int c) {
                   int bytes = 0;
                   const unsigned char *p = row.text(c, bytes);
                   if (!p)
                       return; // no invoice item: nothing to join
                   foldInto(key, p, bytes);
                   auto it = groups.find(key);
                   if (it == groups.end())
                       it = groups.emplace(key, InvoiceGroup{std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)), {}}).first;
                   it->second.fy.add(row, c + 1);
               });

    // Joined with the invoice items, in the order of their codes.
    std::vector<std::pair<std::string, InvoiceItemTotal>> joined;
    Statement items(d->connection, d->db, "SELECT BM, MC FROM ZD_FYLB");
    while (items.step()) {
        int bytes = 0;
        const unsigned char *p = items.text(0, bytes);
        if (!p)
            continue;
        foldInto(key, p, bytes);
        const auto it = groups.find(key);
        if (it == groups.end())
            continue;
        joined.push_back({key, {QString::fromStdString(it->second.code), it->second.fy.value(), items.stringAt(1)}});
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
    Groups<ItemGroup> groups;
    groups.reserve(4096);
    std::string key;
    d->eachRow("SELECT BM, ZL, FY FROM MZ_CF WHERE SFID = ?1 AND STATE <> 2",
               "SELECT SFID, BM, ZL, FY FROM MZ_CF WHERE STATE <> 2", [&](Statement &row, int c) {
                   int bytes = 0;
                   const unsigned char *p = row.text(c, bytes);
                   if (!p)
                       return; // no item code: nothing to join
                   foldInto(key, p, bytes);
                   auto it = groups.find(key);
                   if (it == groups.end())
                       it = groups.emplace(key, ItemGroup{std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)), {}, {}}).first;
                   it->second.zl.add(row, c + 1);
                   it->second.fy.add(row, c + 2);
               });

    // Joined with the charge items (a code is one item without regard to case).
    std::vector<std::pair<const std::string *, ChargeItemTotal>> joined;
    joined.reserve(groups.size());
    auto take = [&](const std::string &folded, const ItemGroup &g, const Statement &item, int mc) {
        joined.push_back({&folded, {QString::fromStdString(g.code), g.zl.value(), g.fy.value(),
                                    item.stringAt(mc), item.stringAt(mc + 1)}});
    };
    if (groups.size() > NamesScanThreshold) {
        Statement items(d->connection, d->db, "SELECT BM, MC, DW FROM ZD_YP");
        while (items.step()) {
            int bytes = 0;
            const unsigned char *p = items.text(0, bytes);
            if (!p)
                continue;
            foldInto(key, p, bytes);
            const auto it = groups.find(key);
            if (it != groups.end())
                take(it->first, it->second, items, 1);
        }
    } else {
        Statement item(d->connection, d->db, "SELECT MC, DW FROM ZD_YP WHERE BM = ?1");
        for (const auto &[folded, g] : groups) {
            item.bind(1, g.code);
            if (item.step())
                take(folded, g, item, 0);
            item.reset();
        }
    }
    std::sort(joined.begin(), joined.end(), [](const auto &a, const auto &b) { return *a.first < *b.first; });
    std::vector<ChargeItemTotal> totals;
    totals.reserve(joined.size());
    for (auto &j : joined)
        totals.push_back(std::move(j.second));
    return totals;
}
