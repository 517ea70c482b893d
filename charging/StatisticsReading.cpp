// The statistics' own reading on the data layer's SQLite handle.
#include "StatisticsReading.h"

#include <mutex>
#include <unordered_map>

namespace StatisticsReading {

DatabaseError failure(Connection &connection, sqlite3 *db)
{
    return connection.error(DatabaseError(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))));
}

Reader::Reader(Connection &connection, sqlite3 *db, const char *sql) : m_connection(connection), m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw failure(m_connection, m_db);
}

void Reader::bind(int i, const QByteArray &utf8)
{
    if (sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw failure(m_connection, m_db);
}

void Reader::bind(int i, const std::string &utf8)
{
    if (sqlite3_bind_text(m_stmt, i, utf8.data(), int(utf8.size()), SQLITE_STATIC) != SQLITE_OK)
        throw failure(m_connection, m_db);
}

std::string Reader::bytesAt(int c) const
{
    int bytes = 0;
    const unsigned char *p = text(c, bytes);
    return p ? std::string(reinterpret_cast<const char *>(p), std::size_t(bytes)) : std::string();
}

QString Reader::stringAt(int c) const
{
    int bytes = 0;
    const unsigned char *p = text(c, bytes);
    return p ? QString::fromUtf8(reinterpret_cast<const char *>(p), bytes) : QString();
}

Snapshot::Snapshot(Connection &connection) : m_connection(connection), m_db(nullptr)
{
    connection.finishPendingReads();
    m_db = connection.handle();
    m_outermost = sqlite3_get_autocommit(m_db) != 0;
    if (sqlite3_exec(m_db, "SAVEPOINT statistics_read", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(m_connection, m_db);
}

Snapshot::~Snapshot()
{
    sqlite3_exec(m_db, "RELEASE statistics_read", nullptr, nullptr, nullptr);
}

namespace {

// Above this share of all charges (one in EveryRowShare) the rows are read whole, once.
constexpr int EveryRowShare = 3;
// The range of the selected numbers is read when it holds at most this many times their charges.
constexpr int RangeSpread = 2;

// The connections numbered, each with a number no other connection of the process ever has; a
// connection's entry goes when it closes (the destructor of the function registered on it).
std::mutex g_registeredLock;
std::unordered_map<sqlite3 *, std::uint64_t> g_registered;
std::uint64_t g_nextConnection = 1;

struct Registration
{
    sqlite3 *db;
    std::uint64_t number;
};

void unregister(void *registration)
{
    auto *r = static_cast<Registration *>(registration);
    {
        const std::lock_guard lock(g_registeredLock);
        g_registered.erase(r->db);
    }
    delete r;
}

// brelvin_connection_number(): the connection's number.
void answerNumber(sqlite3_context *context, int, sqlite3_value **)
{
    sqlite3_result_int64(context, sqlite3_int64(static_cast<Registration *>(sqlite3_user_data(context))->number));
}

} // namespace

std::uint64_t connectionNumber(Connection &connection, sqlite3 *db)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(g_registeredLock);
        if (const auto it = g_registered.find(db); it != g_registered.end())
            return it->second;
        number = g_nextConnection++;
    }
    // Registered once: the function's destructor tells when the connection closes.
    auto *registration = new Registration{db, number};
    if (sqlite3_create_function_v2(db, "brelvin_connection_number", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC, registration,
                                   answerNumber, nullptr, nullptr, unregister)
        != SQLITE_OK)
        throw failure(connection, db); // the destructor has been called
    const std::lock_guard lock(g_registeredLock);
    return g_registered[db] = number;
}

ChargeRowReading SelectedCharges::choose(Connection &connection, sqlite3 *db, ChargeRowReading asked) const
{
    if (asked != ChargeRowReading::Chosen)
        return asked;
    if (m_next.empty())
        return ChargeRowReading::ByCharge;
    const auto selected = sqlite3_int64(m_next.size());
    Reader all(connection, db, "SELECT count(*) FROM MZ_SF");
    if (all.step() && selected * EveryRowShare > all.intAt(0))
        return ChargeRowReading::EveryRow;
    Reader inRange(connection, db, "SELECT count(*) FROM MZ_SF WHERE SFID BETWEEN ?1 AND ?2");
    inRange.bind(1, m_lowest);
    inRange.bind(2, m_highest);
    if (inRange.step() && inRange.intAt(0) <= selected * RangeSpread)
        return ChargeRowReading::NumberRange;
    return ChargeRowReading::ByCharge;
}

} // namespace StatisticsReading
