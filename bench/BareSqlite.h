// A bare sqlite3 connection and prepared statement, without Qt: the generator fills the
// database through it, and the benchmarks measure SQLite's own cost of a statement with it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bare {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Statement;

class Database
{
public:
    // Opens an existing file read-write (never creates one), with a busy timeout.
    explicit Database(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK) {
            const std::string text = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            throw Error("cannot open " + path + ": " + text);
        }
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Database() { sqlite3_close_v2(m_db); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }

    // Runs statements that return nothing of interest.
    void exec(const std::string &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : sqlite3_errmsg(m_db);
            sqlite3_free(message);
            throw Error(text + "\n" + sql);
        }
    }

    std::int64_t scalarInt(const std::string &sql);

private:
    sqlite3 *m_db = nullptr;
};

class Statement
{
public:
    Statement(Database &db, const std::string &sql) : m_db(db.handle())
    {
        if (sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                               &m_stmt, nullptr)
            != SQLITE_OK)
            throw Error(std::string(sqlite3_errmsg(m_db)) + "\n" + sql);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters are numbered from 1.
    Statement &bind(int i, std::string_view text)
    {
        check(sqlite3_bind_text(m_stmt, i, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, const char *text) { return bind(i, std::string_view(text)); }
    Statement &bind(int i, const std::string &text) { return bind(i, std::string_view(text)); }
    Statement &bind(int i, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, i, value));
        return *this;
    }
    Statement &bind(int i, int value) { return bind(i, std::int64_t(value)); }
    Statement &bind(int i, double value)
    {
        check(sqlite3_bind_double(m_stmt, i, value));
        return *this;
    }
    Statement &bindNull(int i)
    {
        check(sqlite3_bind_null(m_stmt, i));
        return *this;
    }

    // True while a row is there; false at the end. Errors throw.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw Error(sqlite3_errmsg(m_db));
    }
    // Runs a statement without rows and makes it ready for the next bind.
    void run()
    {
        while (step()) {
        }
        reset();
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    int columnCount() const { return sqlite3_column_count(m_stmt); }
    std::int64_t intAt(int c) const { return sqlite3_column_int64(m_stmt, c); }
    double doubleAt(int c) const { return sqlite3_column_double(m_stmt, c); }
    std::string textAt(int c) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, c));
        return p ? std::string(p, size_t(sqlite3_column_bytes(m_stmt, c))) : std::string();
    }
    bool isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }

    // Reads every column of the current row in its stored type, as a program that uses the
    // values would; returns a checksum so that the reads cannot be optimised away.
    std::uint64_t readRow() const
    {
        std::uint64_t sum = 0;
        const int n = sqlite3_column_count(m_stmt);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(m_stmt, c)) {
            case SQLITE_INTEGER: sum += std::uint64_t(sqlite3_column_int64(m_stmt, c)); break;
            case SQLITE_FLOAT: sum += std::uint64_t(sqlite3_column_double(m_stmt, c) * 10000.0); break;
            case SQLITE_TEXT: {
                const unsigned char *p = sqlite3_column_text(m_stmt, c);
                const int bytes = sqlite3_column_bytes(m_stmt, c);
                sum += std::uint64_t(bytes) + (bytes > 0 ? p[0] : 0u);
                break;
            }
            case SQLITE_BLOB: sum += std::uint64_t(sqlite3_column_bytes(m_stmt, c)); break;
            default: break;
            }
        }
        return sum;
    }

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw Error(sqlite3_errmsg(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

inline std::int64_t Database::scalarInt(const std::string &sql)
{
    Statement s(*this, sql);
    return s.step() ? s.intAt(0) : 0;
}

// The smallest and largest of the charge numbers read, compared as the NOCASE column compares
// them (ASCII letters folded), and how many were read.
struct NumberRange
{
    std::string lowest, highest, key;
    std::int64_t count = 0;

    // The text of the statement's column c in its current row.
    void add(const Statement &s, int c)
    {
        key.assign(reinterpret_cast<const char *>(sqlite3_column_text(s.handle(), c)),
                   std::size_t(sqlite3_column_bytes(s.handle(), c)));
        for (char &ch : key)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch + ('a' - 'A'));
        if (count == 0 || key < lowest)
            lowest = key;
        if (count == 0 || key > highest)
            highest = key;
        ++count;
    }
};

} // namespace bare
