// Un_data: the purge, the system initialisation, and the backup and restore of the database file.
#include "DataHousekeeping.h"

#include "Connection.h"
#include "Query.h"
#include "SharedProcedures.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString PurgeDayText(const QDate &day)
{
    return QStringLiteral("%1-%2-%3")
        .arg(day.year(), 4, 10, QLatin1Char('0'))
        .arg(day.month())
        .arg(day.day());
}

QString PurgeDayLimit(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

namespace {

// Runs statements, each with its own parameters, in one transaction on query's connection.
bool RunAllOrNothing(Query &query, const QList<std::pair<QString, QVariantList>> &statements)
{
    return query.connection().runInTransaction([&] {
        for (const auto &[sql, params] : statements) {
            if (!RunSql(query, sql, params))
                return false;
        }
        return true;
    });
}

} // namespace

bool PurgeBusinessRecords(Query &query, const QDate &day, const PurgeCounters &counters)
{
    const QVariantList limit{PurgeDayLimit(day)};
    QList<std::pair<QString, QVariantList>> statements = {
        {QStringLiteral("delete from pdstore  where srrq<?"), limit},
        {QStringLiteral("delete from indstore where dh in(select dh from inmstore where srrq<?)"), limit},
        {QStringLiteral("delete from inmstore  where srrq<?"), limit},
        {QStringLiteral("delete from outdstore where dh in(select dh from outmstore where srrq<?)"), limit},
        {QStringLiteral("delete from outmstore  where srrq<?"), limit},
        // The lines go by charge number: prescription numbers restart with the counter, so a
        // number of a purged charge may also belong to a kept one.
        {QStringLiteral("delete from mz_cf where sfid in(select sfid from mz_sf where rq<?)"), limit},
        {QStringLiteral("delete from mz_fy where sfid in(select sfid from mz_sf where rq<?)"), limit},
        {QStringLiteral("delete from mz_sf where rq<?"), limit},
    };
    // A counter is a whole number: any other text (an empty one too) fails the purge.
    const std::pair<const std::optional<QString> &, const char *> asked[] = {
        {counters.outpatient, "MZH"}, {counters.prescription, "CFID"}};
    for (const auto &[text, key] : asked) {
        if (!text)
            continue;
        bool whole = false;
        const int value = text->toInt(&whole);
        if (!whole)
            return false;
        statements.append({QStringLiteral("UPDATE ZD_CONFIG SET ID=? WHERE BZ='%1'").arg(QLatin1String(key)), {value}});
    }
    return RunAllOrNothing(query, statements);
}

bool EmptyBusinessTables(Query &query)
{
    QList<std::pair<QString, QVariantList>> statements;
    for (const char *table : {"STOREQTY", "MZ_SF", "MZ_CF", "MZ_FY", "PDSTORE", "INMSTORE",
                              "INDSTORE", "OUTMSTORE", "OUTDSTORE"})
        statements.append({QStringLiteral("delete from %1  ").arg(QLatin1String(table)), {}});
    return RunAllOrNothing(query, statements);
}

// ---------------------------------------------------------------------------------------------
// Backup and restore

namespace {

const QStringList Companions = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                QStringLiteral("-journal")};

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool exists(const QString &path) // a dangling link counts
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The path with its folder's links resolved (the file itself may be missing or a link).
QString namedPath(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

// True when both paths name one file: the same name in the same folder, or one file reached
// through a link or a second name.
bool sameFile(const QString &a, const QString &b)
{
    if (namedPath(a) == namedPath(b))
        return true;
    struct stat sa {}, sb {};
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

enum class Access {
    ReadWrite,
    ReadOnly,  // reads the file's log too
    Unchanged, // read-only, a file that has no log and that nobody writes: nothing made beside it
};

QString uri(const QString &path, Access access)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    static const char *const modes[] = {"?mode=rw", "?mode=ro", "?mode=ro&immutable=1"};
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/"))
           + QLatin1String(modes[int(access)]);
}

// A connection of its own to one file (never created), closed when it goes.
class FileConnection
{
public:
    FileConnection(const QString &path, Access access)
    {
        static QAtomicInt serial;
        m_name = QStringLiteral("housekeeping-%1").arg(serial.fetchAndAddRelaxed(1));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(uri(path, access));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000")
                             + (access != Access::ReadWrite ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        m_open = db.open();
    }
    ~FileConnection() { close(); }
    FileConnection(const FileConnection &) = delete;
    FileConnection &operator=(const FileConnection &) = delete;

    bool isOpen() const { return m_open; }
    void close()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
        m_open = false;
    }

    // Runs sql with params; the rows' first column when it succeeded.
    std::optional<QStringList> run(const QString &sql, const QVariantList &params = {})
    {
        if (!m_open)
            return std::nullopt;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return std::nullopt;
        for (const QVariant &v : params)
            q.addBindValue(v);
        if (!q.exec())
            return std::nullopt;
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        if (q.lastError().isValid())
            return std::nullopt;
        return rows;
    }

private:
    QString m_name;
    bool m_open = false;
};

// A database file of this system that can be read whole: the integrity check passes and it
// holds the parameter table.
bool isSoundDatabase(FileConnection &source)
{
    const auto check = source.run(QStringLiteral("PRAGMA integrity_check"));
    if (!check || *check != QStringList{QStringLiteral("ok")})
        return false;
    const auto tables = source.run(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type='table' AND name='ZD_CONFIG' COLLATE NOCASE"));
    return tables && tables->size() == 1;
}

// The copy being made, beside the file it is to replace: ".<name>.copy-XXXXXX", mode 0600,
// locked while this run works on it, so that a later run removes what a killed run left and
// leaves another live run's copy alone. Removed with its log files unless moved into place.
class WorkCopy
{
public:
    WorkCopy(const QString &folder, const QString &name) : m_folder(folder)
    {
        removeLeftovers(folder, name);
        QByteArray templ = native(QDir(folder).filePath(prefix(name))) + "XXXXXX";
        const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd < 0)
            return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::unlink(templ.constData());
            ::close(fd);
            return;
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        m_fd = fd;
        m_path = QFile::decodeName(templ);
    }
    ~WorkCopy()
    {
        if (m_fd < 0)
            return;
        if (!m_moved) {
            for (const QString &c : Companions)
                QFile::remove(m_path + c);
            ::unlink(native(m_path).constData());
        }
        ::close(m_fd);
    }
    WorkCopy(const WorkCopy &) = delete;
    WorkCopy &operator=(const WorkCopy &) = delete;

    bool isValid() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }

    // The copy, made by SQLite from its snapshot of the source, is turned to the write-ahead log
    // the system's files run in and brought to the disk.
    bool finish()
    {
        {
            FileConnection copy(m_path, Access::ReadWrite);
            const auto mode = copy.run(QStringLiteral("PRAGMA journal_mode=WAL"));
            if (!mode || mode->value(0).compare(u"wal", Qt::CaseInsensitive) != 0)
                return false;
        }
        // Closing the only connection folded the log back into the file.
        for (const QString &c : Companions) {
            if (exists(m_path + c))
                return false;
        }
        return ::fsync(m_fd) == 0;
    }

    // Moves the copy over target in one step.
    bool replace(const QString &target)
    {
        if (::rename(native(m_path).constData(), native(target).constData()) != 0)
            return false;
        m_moved = true;
        syncFolder(m_folder);
        return true;
    }

private:
    static QString prefix(const QString &name) { return u'.' + name + QStringLiteral(".copy-"); }

    static void removeLeftovers(const QString &folder, const QString &name)
    {
        static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
        const QDir dir(folder);
        const QString start = prefix(name);
        for (const QString &entry : dir.entryList({start + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
            const QString rest = entry.mid(start.size());
            if (!suffix.match(rest).hasMatch())
                continue;
            const QString copy = dir.filePath(entry);
            const int fd = ::open(native(copy).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                for (const QString &c : Companions)
                    QFile::remove(copy + c);
                ::unlink(native(copy).constData());
            }
            ::close(fd);
        }
    }

    QString m_folder;
    QString m_path;
    int m_fd = -1;
    bool m_moved = false;
};

// Copies what source reads into the empty work copy, as one snapshot.
bool vacuumInto(FileConnection &source, WorkCopy &copy)
{
    return copy.isValid() && source.run(QStringLiteral("VACUUM INTO ?"), {copy.path()}).has_value()
           && copy.finish();
}

} // namespace

QString DefaultBackupFolder(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absoluteDir().filePath(QStringLiteral("backup"));
}

bool BackupDatabase(const QString &databaseFile, const QString &folder)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString name = QFileInfo(databaseFile).fileName();
    const QString defaultFolder = DefaultBackupFolder(databaseFile);
    if (!QFileInfo(folder).isDir() && namedPath(folder) == namedPath(defaultFolder)) {
        if (!QDir().mkpath(defaultFolder))
            return false;
        QFile::setPermissions(defaultFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                 | QFileDevice::ExeOwner);
    }
    if (!QFileInfo(folder).isDir())
        return false;
    const QString target = QDir(folder).filePath(name);
    if (sameFile(target, databaseFile))
        return false;

    WorkCopy copy(folder, name);
    {
        // A connection of the backup's own reads one snapshot, whatever the others write.
        FileConnection source(databaseFile, Access::ReadWrite);
        if (!vacuumInto(source, copy))
            return false;
    }
    // The log files of the file being replaced would be read into the new one.
    for (const QString &c : Companions) {
        if (exists(target + c) && !QFile::remove(target + c))
            return false;
    }
    return copy.replace(target);
}

bool RestoreDatabase(const QString &databaseFile, const QString &folder,
                     std::initializer_list<Connection *> connections)
{
    if (folder.trimmed().isEmpty())
        return false;
    const QString name = QFileInfo(databaseFile).fileName();
    const QString source = QDir(folder).filePath(name);
    if (!QFileInfo(source).isFile() || sameFile(source, databaseFile))
        return false;

    // Read-only: the source is not changed, and SQLite takes in its own log. A source without
    // log files is read as it lies, so that none is left beside it.
    const bool hasLog = std::any_of(Companions.begin(), Companions.end(),
                                    [&](const QString &c) { return exists(source + c); });
    FileConnection from(source, hasLog ? Access::ReadOnly : Access::Unchanged);
    if (!from.isOpen() || !isSoundDatabase(from))
        return false;

    auto reopen = [&] {
        try {
            for (Connection *c : connections)
                c->database();
            return true;
        } catch (const std::exception &) {
            return false;
        }
    };
    for (Connection *c : connections) {
        if (c->inTransaction())
            return false;
    }
    for (Connection *c : connections)
        c->close();
    // With the program's connections closed, SQLite has removed the log files unless another
    // process still has the database open.
    for (const QString &c : Companions) {
        if (exists(databaseFile + c)) {
            reopen();
            return false;
        }
    }

    bool replaced = false;
    {
        WorkCopy copy(QFileInfo(databaseFile).absolutePath(), name);
        replaced = vacuumInto(from, copy) && copy.replace(databaseFile);
    }
    from.close();
    return reopen() && replaced;
}
