// Side readings of the statistics on a second connection, on a thread of their own.
#include "ReadAlongside.h"

#include "StatisticsReading.h"

#include <sqlite3.h>

// Runs one reading on a second, read-only connection in its own thread and accepts the result only
// if the file's data version has not moved. The constructor opens the connection and notes the
// version, start fixes the snapshot's view and launches the thread, and finish or cancel joins it
// before closing the connection. A null m_second makes start refuse. The thread's m_read is looked
// at only after the join, so it needs no lock.
PlainStatement::PlainStatement(sqlite3 *db, const char *sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

PlainStatement::~PlainStatement()
{
    sqlite3_finalize(stmt);
}

std::int64_t DataVersion(sqlite3 *db)
{
    const PlainStatement pragma(db, "PRAGMA data_version");
    return pragma.stmt && sqlite3_step(pragma.stmt) == SQLITE_ROW ? sqlite3_column_int64(pragma.stmt, 0) : -1;
}

ReadAlongside::ReadAlongside(const StatisticsReading::Snapshot &snapshot) : m_db(snapshot.db())
{
    const char *file = sqlite3_db_filename(m_db, "main");
    if (!snapshot.outermost() || !file || !*file)
        return;
    // SQLite's own locking can be left out because the connection is handed to the thread and used
    // here again only after the join.
    if (sqlite3_open_v2(file, &m_second, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        close();
        return;
    }
    m_before = DataVersion(m_second);
    if (m_before < 0)
        close();
}

ReadAlongside::~ReadAlongside()
{
    cancel();
}

bool ReadAlongside::start(std::function<bool(sqlite3 *)> read)
{
    if (!m_second)
        return false;
    // The snapshot's view begins here, after the version was noted.
    if (DataVersion(m_db) < 0) {
        close();
        return false;
    }
    // Stopped by cancel() between any thousand of SQLite's steps.
    sqlite3_progress_handler(
        m_second, 1000,
        [](void *stop) { return int(static_cast<std::atomic<bool> *>(stop)->load(std::memory_order_relaxed)); },
        &m_stop);
    try {
        m_thread = std::thread([this, read = std::move(read)] {
            try {
                if (sqlite3_exec(m_second, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                    return;
                // Both versions come from m_second, as data_version values of different
                // connections cannot be compared. On a mismatch read is not called.
                m_read = DataVersion(m_second) == m_before && read(m_second);
                sqlite3_exec(m_second, "ROLLBACK", nullptr, nullptr, nullptr);
            } catch (...) {
                m_read = false; // out of memory: the snapshot's connection reads it
            }
        });
    } catch (...) {
        close(); // no thread
        return false;
    }
    return true;
}

bool ReadAlongside::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    close();
    return m_read;
}

void ReadAlongside::cancel()
{
    if (m_thread.joinable()) {
        // The progress handler sees the flag and interrupts the running statement, so the join
        // need not wait for the full reading.
        m_stop = true;
        m_thread.join();
        m_read = false;
    }
    close();
}

void ReadAlongside::close()
{
    if (m_second) {
        sqlite3_close(m_second);
        m_second = nullptr;
    }
}
