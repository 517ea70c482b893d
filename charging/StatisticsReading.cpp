// The statistics' own reading on the data layer's SQLite handle.
#include "StatisticsReading.h"

#include <atomic>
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
    if (sqlite3_exec(m_db, "SAVEPOINT statistics_read", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw failure(m_connection, m_db);
}

Snapshot::~Snapshot()
{
    sqlite3_exec(m_db, "RELEASE statistics_read", nullptr, nullptr, nullptr);
}

namespace {

// The rows published, by id: a statement finds its rows by the id it is given.
std::mutex g_publishedLock;
std::unordered_map<std::int64_t, const ComputedRows *> g_published;
std::atomic<std::int64_t> g_nextId{1};

// The connections the table is registered on, each with a number no other connection of the
// process ever has; a connection's entry goes when it closes (the module's destructor).
std::unordered_map<sqlite3 *, std::uint64_t> g_registered;
std::uint64_t g_nextConnection = 1;

struct Registration
{
    sqlite3 *db;
};

void unregister(void *registration)
{
    auto *r = static_cast<Registration *>(registration);
    {
        const std::lock_guard lock(g_publishedLock);
        g_registered.erase(r->db);
    }
    delete r;
}

constexpr int IdColumn = ComputedRows::MaxColumns; // the hidden argument

struct RowsCursor
{
    sqlite3_vtab_cursor base{};
    const ComputedRows *rows = nullptr;
    std::size_t row = 0;
};

int rowsConnect(sqlite3 *db, void *, int, const char *const *, sqlite3_vtab **table, char **)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(c0, c1, c2, c3, c4, c5, id HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    *table = static_cast<sqlite3_vtab *>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table)
        return SQLITE_NOMEM;
    **table = sqlite3_vtab{};
    return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab *table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

int rowsBestIndex(sqlite3_vtab *, sqlite3_index_info *info)
{
    // Only by the id: without it a statement reads nothing.
    info->idxNum = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto &c = info->aConstraint[i];
        if (c.iColumn == IdColumn && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            if (!c.usable)
                return SQLITE_CONSTRAINT;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
        }
    }
    info->estimatedCost = info->idxNum ? 1.0 : 1e12;
    return SQLITE_OK;
}

int rowsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor)
{
    *cursor = &(new RowsCursor)->base;
    return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<RowsCursor *>(cursor);
    return SQLITE_OK;
}

int rowsFilter(sqlite3_vtab_cursor *cursor, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *c = reinterpret_cast<RowsCursor *>(cursor);
    c->rows = nullptr;
    c->row = 0;
    if (idxNum == 1 && argc == 1) {
        const std::lock_guard lock(g_publishedLock);
        const auto it = g_published.find(sqlite3_value_int64(argv[0]));
        if (it != g_published.end())
            c->rows = it->second;
    }
    return SQLITE_OK;
}

int rowsNext(sqlite3_vtab_cursor *cursor)
{
    ++reinterpret_cast<RowsCursor *>(cursor)->row;
    return SQLITE_OK;
}

int rowsEof(sqlite3_vtab_cursor *cursor)
{
    const auto *c = reinterpret_cast<RowsCursor *>(cursor);
    return !c->rows || c->row >= c->rows->rowCount();
}

int rowsColumn(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column)
{
    const auto *c = reinterpret_cast<RowsCursor *>(cursor);
    if (column >= c->rows->columns()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    const ComputedRows::Cell &cell = c->rows->at(c->row, column);
    switch (cell.kind) {
    case ComputedRows::Cell::Null: sqlite3_result_null(context); break;
    case ComputedRows::Cell::Real: sqlite3_result_double(context, cell.real); break;
    case ComputedRows::Cell::Text:
        sqlite3_result_text(context, cell.text.data(), int(cell.text.size()), SQLITE_STATIC);
        break;
    }
    return SQLITE_OK;
}

int rowsRowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<RowsCursor *>(cursor)->row + 1);
    return SQLITE_OK;
}

const sqlite3_module &rowsModule()
{
    static const sqlite3_module module = [] {
        sqlite3_module m{};
        m.iVersion = 0;
        m.xCreate = nullptr; // eponymous only: no CREATE VIRTUAL TABLE
        m.xConnect = rowsConnect;
        m.xBestIndex = rowsBestIndex;
        m.xDisconnect = rowsDisconnect;
        m.xOpen = rowsOpen;
        m.xClose = rowsClose;
        m.xFilter = rowsFilter;
        m.xNext = rowsNext;
        m.xEof = rowsEof;
        m.xColumn = rowsColumn;
        m.xRowid = rowsRowid;
        return m;
    }();
    return module;
}

} // namespace

ComputedRows::~ComputedRows()
{
    withdraw();
}

std::uint64_t connectionNumber(Connection &connection, sqlite3 *db)
{
    {
        const std::lock_guard lock(g_publishedLock);
        if (const auto it = g_registered.find(db); it != g_registered.end())
            return it->second;
    }
    // Registered once: registering again would replace the table under statements kept prepared.
    auto *registration = new Registration{db};
    if (sqlite3_create_module_v2(db, ComputedRows::Table, &rowsModule(), registration, unregister) != SQLITE_OK)
        throw failure(connection, db); // the destructor has been called
    const std::lock_guard lock(g_publishedLock);
    return g_registered[db] = g_nextConnection++;
}

std::int64_t ComputedRows::publish(Connection &connection, sqlite3 *db)
{
    connectionNumber(connection, db);
    withdraw();
    const std::lock_guard lock(g_publishedLock);
    m_id = g_nextId++;
    g_published[m_id] = this;
    return m_id;
}

void ComputedRows::withdraw()
{
    if (!m_id)
        return;
    const std::lock_guard lock(g_publishedLock);
    g_published.erase(m_id);
    m_id = 0;
}

} // namespace StatisticsReading
