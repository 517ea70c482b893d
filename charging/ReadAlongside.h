// A statistics' side reading (a dictionary it names or groups its totals with) done on a second,
// read-only connection to the same file on a thread of its own, while the statistics' connection
// reads its rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;
namespace StatisticsReading {
class Snapshot;
}

// The side reading serves only when both connections read the same state of the file: the
// second notes the file's data version before the statistics' connection begins to read in its
// snapshot, and again when its own read has begun; the same version means no connection committed
// in between. A database without a file, a snapshot inside a transaction of the caller's (whose
// changes the second connection cannot see), a failed open or a refused or stopped reading: it
// does not serve, and the statistics' connection reads the dictionary itself.
class ReadAlongside
{
public:
    // Right after snapshot was made, before anything is read in it.
    explicit ReadAlongside(const StatisticsReading::Snapshot &snapshot);
    ~ReadAlongside();
    ReadAlongside(const ReadAlongside &) = delete;
    ReadAlongside &operator=(const ReadAlongside &) = delete;

    // Begins the snapshot's read, then runs read(second connection) on the thread; read gives
    // true when it read everything. Data it fills is the caller's until finish() or cancel().
    // False when it cannot run alongside: the snapshot's connection reads it.
    bool start(std::function<bool(sqlite3 *)> read);
    // Waits for the reading; true when it read everything and serves.
    bool finish();
    // Stops the reading, its result not needed.
    void cancel();

private:
    void close();

    sqlite3 *m_db;     // the snapshot's connection
    sqlite3 *m_second = nullptr;
    std::int64_t m_before = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_read = false;
};

// A statement of a side reading (no connection of the program's to tell its errors), finalized at
// its end; stmt is null when it could not be prepared.
struct PlainStatement
{
    sqlite3_stmt *stmt = nullptr;
    PlainStatement(sqlite3 *db, const char *sql);
    ~PlainStatement();
    PlainStatement(const PlainStatement &) = delete;
    PlainStatement &operator=(const PlainStatement &) = delete;
};

// The file's data version as db sees it (another connection's commit changes it); -1 when it
// cannot be read. Inside a transaction the read begins the transaction's view.
std::int64_t DataVersion(sqlite3 *db);
