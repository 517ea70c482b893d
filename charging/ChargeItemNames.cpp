// The charge items' names for the charge statistics, read on the statistics' connection or on a
// worker thread.
#include "ChargeItemNames.h"

#include "Connection.h"

#include <memory>

namespace ChargeItemNames {

namespace {

using StatisticsReading::CodeTable;

struct Finalize
{
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, Finalize>;

// The database's version as this connection sees it (another connection's commit changes it);
// -1 when it cannot be read. Inside a transaction, the read begins that transaction's view.
std::int64_t dataVersion(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &s, nullptr) != SQLITE_OK)
        return -1;
    const StatementPtr statement(s);
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
}

// Appends a column's text to text; Null for NULL.
std::uint32_t append(std::string &text, sqlite3_stmt *s, int column, std::uint32_t &bytes)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    bytes = std::uint32_t(sqlite3_column_bytes(s, column));
    if (!p)
        return ItemNames::Null;
    const auto at = std::uint32_t(text.size());
    text.append(p, bytes);
    return at;
}

} // namespace

QString ItemNames::name(const Item &item) const
{
    if (item.name == Null)
        return {};
    if (item.nameUnits == 0)
        return QString::fromUtf8("", 0);
    return QString(reinterpret_cast<const QChar *>(names.data() + item.name), qsizetype(item.nameUnits));
}

bool readItemNames(sqlite3 *db, const std::function<bool(std::string_view)> &keep, ItemNames &names,
                   const std::function<void()> &failed)
{
    names = {};
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT BM, MC, DW FROM ZD_YP", -1, &s, nullptr) != SQLITE_OK) {
        failed();
        return false;
    }
    const StatementPtr statement(s);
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
        if (key.size() <= 8)
            item.shortKey = CodeTable::shortKey(key);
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
    if (rc != SQLITE_DONE) {
        failed();
        return false;
    }
    std::vector<std::string_view> keys;
    keys.reserve(names.items.size());
    for (const ItemNames::Item &item : names.items)
        keys.push_back(names.key(item));
    // Items mostly stand in the order of their codes already.
    if (std::is_sorted(keys.begin(), keys.end())) {
        names.order.resize(keys.size());
        for (std::uint32_t i = 0; i < keys.size(); ++i)
            names.order[i] = i;
    } else {
        names.order = StatisticsReading::orderOfKeys(keys);
    }
    return true;
}

ParallelNames::ParallelNames(Connection &connection)
{
    connection.finishPendingReads();
    sqlite3 *db = connection.handle();
    const char *file = sqlite3_db_filename(db, "main");
    if (!file || !*file || !sqlite3_get_autocommit(db))
        return;
    m_version = dataVersion(db);
    if (m_version < 0)
        return;
    if (sqlite3_open_v2(file, &m_reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        close();
        return;
    }
    // The read begins now, before the snapshot's.
    if (sqlite3_exec(m_reader, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK || dataVersion(m_reader) < 0)
        close();
}

ParallelNames::~ParallelNames()
{
    cancel();
}

void ParallelNames::start(sqlite3 *db)
{
    if (!m_reader)
        return;
    // Unchanged from before the second read began to after the snapshot began: both see the same.
    if (dataVersion(db) != m_version) {
        close();
        return;
    }
    // Stopped by cancel() between any thousand of SQLite's steps.
    sqlite3_progress_handler(
        m_reader, 1000, [](void *stop) { return int(static_cast<std::atomic<bool> *>(stop)->load(std::memory_order_relaxed)); },
        &m_stop);
    try {
        m_worker = std::thread([this] {
            try {
                m_read = readItemNames(m_reader, {}, m_names, [] {});
            } catch (...) {
                m_read = false; // out of memory: read on the statistics' connection
            }
        });
    } catch (...) {
        close();
    }
}

const ItemNames *ParallelNames::finish()
{
    if (m_worker.joinable())
        m_worker.join();
    close();
    return m_read ? &m_names : nullptr;
}

void ParallelNames::cancel()
{
    if (m_worker.joinable()) {
        m_stop = true;
        m_worker.join();
        m_read = false;
    }
    close();
}

void ParallelNames::close()
{
    if (m_reader) {
        sqlite3_close(m_reader); // ends its read
        m_reader = nullptr;
    }
}

} // namespace ChargeItemNames
