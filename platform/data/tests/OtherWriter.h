// OtherWriter: another program's connection that takes the write lock of a database file, writes
// a row and holds the lock for a moment before it commits, for tests of writers that must wait.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <chrono>
#include <future>
#include <thread>

class OtherWriter
{
public:
    // Returns once the lock is held (or taking it failed: see locked()).
    OtherWriter(const QString &path, const QString &statement, std::chrono::milliseconds hold)
    {
        std::promise<bool> taken;
        std::future<bool> result = taken.get_future();
        m_thread = std::thread([path, statement, hold, taken = std::move(taken)]() mutable {
            // A connection of this thread alone, as a second program would have.
            const QString name = QStringLiteral("other-writer");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                bool ok = db.open();
                {
                    QSqlQuery q(db);
                    ok = ok && q.exec(QStringLiteral("BEGIN IMMEDIATE")) && q.exec(statement);
                    taken.set_value(ok);
                    std::this_thread::sleep_for(hold);
                    q.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        m_locked = result.get();
    }
    ~OtherWriter() { m_thread.join(); }
    OtherWriter(const OtherWriter &) = delete;
    OtherWriter &operator=(const OtherWriter &) = delete;

    bool locked() const { return m_locked; }

private:
    std::thread m_thread;
    bool m_locked = false;
};
