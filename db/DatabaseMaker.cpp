// Makes the delivered database: schema, seed rows, templates, initial operator, demo data,
// and the settings that name it.
#include "DatabaseMaker.h"

#include "AppError.h"
#include "BuiltInTemplates.h"
#include "IniFile.h"
#include "Password.h"
#include "SchemaIndexes.h"
#include "SharedVariables.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The SQL lives in this static library's resources; registering them keeps the linker from
// dropping them (the macro must stand outside any namespace).
static void initDbResources()
{
    Q_INIT_RESOURCE(db);
}

namespace {

constexpr int kOperatorCodeWidth = 10; // ZD_RY.BM
constexpr int kAllRights = 0x0FFFFFFF; // bits 0 to 27
const QString kDemoPasswordMark = QStringLiteral("*");

void initResources()
{
    static const bool done = [] {
        initDbResources();
        return true;
    }();
    Q_UNUSED(done);
}

QString systemErrorText(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

void checkOptions(const MakeOptions &o)
{
    if (o.folder.trimmed().isEmpty())
        throw AppError(QStringLiteral("No folder given for the database."));
    if (o.systemName.trimmed().isEmpty())
        throw AppError(QStringLiteral("The system name must not be empty."));
    if (o.systemName.contains(u'/') || o.systemName.contains(u'[') || o.systemName.contains(u']')
        || o.systemName != o.systemName.trimmed() || hasControlCharacter(o.systemName))
        throw AppError(QStringLiteral("The system name \"%1\" cannot name a file and a settings "
                                      "section: use no '/', '[', ']', control characters or "
                                      "surrounding blanks.")
                           .arg(o.systemName));
    const QString code = o.operatorCode;
    if (code.trimmed().isEmpty())
        throw AppError(QStringLiteral("The operator code must not be empty."));
    if (code.size() > kOperatorCodeWidth)
        throw AppError(QStringLiteral("The operator code \"%1\" is longer than %2 characters.")
                           .arg(code)
                           .arg(kOperatorCodeWidth));
    if (code != code.trimmed() || hasControlCharacter(code))
        throw AppError(QStringLiteral("The operator code must have no surrounding blanks or "
                                      "control characters."));
    // install.ini keeps the password as a trimmed, unquoted value: it must read back the same.
    const QString &pw = o.password;
    if (!pw.isEmpty()
        && (pw != pw.trimmed() || hasControlCharacter(pw)
            || (pw.size() >= 2 && pw.startsWith(u'"') && pw.endsWith(u'"'))))
        throw AppError(QStringLiteral("The password must have no surrounding blanks, quotes or "
                                      "control characters."));
}

// The folder as an absolute path without a trailing separator ("/" stays "/").
QString absoluteFolder(const QString &folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool pathExists(const QString &path) // a dangling link counts
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0;
}

bool isSymLink(const QString &path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

const QStringList kSqliteCompanions = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                       QStringLiteral("-shm")};

// Work files are named ".<name>.XXXXXX" beside the file they become, and locked (flock) while
// a run works on them: a later run removes those of a killed run and leaves a live run's alone.
QString workPattern(const QString &name)
{
    return u'.' + name + u'.';
}

// Removes the work files of killed runs for name in folder (with SQLite's files beside them).
void removeLeftovers(const QString &folder, const QString &name)
{
    const QString prefix = workPattern(name);
    static const QRegularExpression suffix(QStringLiteral("^[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        QString rest = entry.mid(prefix.size());
        QString companion;
        for (const QString &c : kSqliteCompanions) {
            if (rest.endsWith(c)) {
                companion = c;
                rest.chop(c.size());
                break;
            }
        }
        if (!suffix.match(rest).hasMatch())
            continue;
        const QString work = dir.filePath(prefix + rest);
        if (!companion.isEmpty()) {
            if (!pathExists(work)) // its work file is gone: a leftover of a cleaning
                QFile::remove(dir.filePath(entry));
            continue;
        }
        const int fd = ::open(native(work).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            for (const QString &c : kSqliteCompanions)
                QFile::remove(work + c);
            ::unlink(native(work).constData());
        }
        ::close(fd);
    }
}

// A work file of this run: created with the given mode, locked until this object goes, and
// removed with it unless it was moved into place.
class WorkFile
{
public:
    WorkFile(const QString &folder, const QString &name, mode_t mode)
    {
        for (int attempt = 0; attempt < 10 && m_fd < 0; ++attempt) {
            QByteArray templ = native(withSeparator(folder) + workPattern(name)) + "XXXXXX";
            const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
            if (fd < 0)
                throw AppError(QStringLiteral("Cannot create a file in %1: %2")
                                   .arg(folder, systemErrorText()));
            // Another run's cleaning may have taken the new name before it was locked.
            struct stat mine {}, named {};
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &mine) != 0
                || ::lstat(templ.constData(), &named) != 0 || mine.st_ino != named.st_ino
                || mine.st_dev != named.st_dev) {
                ::close(fd);
                continue;
            }
            ::fchmod(fd, mode);
            m_fd = fd;
            m_path = QFile::decodeName(templ);
        }
        if (m_fd < 0)
            throw AppError(QStringLiteral("Cannot create a work file in %1.").arg(folder));
    }
    ~WorkFile()
    {
        if (!m_moved) {
            for (const QString &c : kSqliteCompanions)
                QFile::remove(m_path + c);
            ::unlink(native(m_path).constData());
        }
        ::close(m_fd);
    }
    WorkFile(const WorkFile &) = delete;
    WorkFile &operator=(const WorkFile &) = delete;

    const QString &path() const { return m_path; }

    void write(const QByteArray &data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(m_fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, systemErrorText()));
            done += n;
        }
        if (::fsync(m_fd) != 0)
            throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, systemErrorText()));
    }

    // Moves the file to target, never over an existing file (a link included).
    void moveIntoPlace(const QString &target)
    {
        const QByteArray from = native(m_path), to = native(target);
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link fails on an existing name just the same.
            rc = ::link(from.constData(), to.constData());
            if (rc == 0)
                ::unlink(from.constData());
        }
        if (rc != 0)
            throw AppError(errno == EEXIST ? alreadyExists(target)
                                           : QStringLiteral("Cannot move the new file to %1: %2")
                                                 .arg(target, systemErrorText()));
        m_moved = true;
        m_target = target;
    }

    // Moves the file over target (replacing it).
    void replace(const QString &target)
    {
        if (::rename(native(m_path).constData(), native(target).constData()) != 0)
            throw AppError(QStringLiteral("Cannot replace %1: %2").arg(target, systemErrorText()));
        m_moved = true;
        m_target = target;
    }

    // Takes a moved file away again, provided the name still holds this file.
    void removeFromPlace()
    {
        struct stat mine {}, named {};
        if (m_moved && ::fstat(m_fd, &mine) == 0
            && ::lstat(native(m_target).constData(), &named) == 0 && mine.st_ino == named.st_ino
            && mine.st_dev == named.st_dev)
            ::unlink(native(m_target).constData());
    }

    static QString alreadyExists(const QString &path)
    {
        return QStringLiteral("The database file %1 already exists; it is not overwritten. Choose "
                              "another folder or system name, or remove the file first.")
            .arg(path);
    }

private:
    int m_fd = -1;
    QString m_path;
    QString m_target;
    bool m_moved = false;
};

QString errorText(const QSqlError &e)
{
    const QString db = e.databaseText();
    return db.isEmpty() ? e.text() : db;
}

class Builder
{
public:
    explicit Builder(QSqlDatabase db) : m_db(std::move(db)) {}

    void exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(m_db);
        if (!q.prepare(sql))
            fail(sql, q.lastError());
        for (const QVariant &v : params)
            q.addBindValue(v);
        if (!q.exec())
            fail(sql, q.lastError());
    }

    void runScript(const QString &name)
    {
        for (const QString &statement : SplitSqlScript(bundledSql(name)))
            exec(statement);
    }

    QStringList column(const QString &sql)
    {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            fail(sql, q.lastError());
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

private:
    [[noreturn]] static void fail(const QString &sql, const QSqlError &e)
    {
        throw AppError(QStringLiteral("The database could not be made: %1\nStatement: %2")
                           .arg(errorText(e), sql.left(200)));
    }

    QSqlDatabase m_db;
};

void fillDatabase(const QString &file, const MakeOptions &o, const QString &password)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("brelvin-makedb-%1").arg(serial.fetchAndAddRelaxed(1));
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) {
            failure = QStringLiteral("Cannot open the new database file %1: %2")
                          .arg(file, errorText(db.lastError()));
        } else {
            try {
                Builder b(db);
                if (!db.transaction())
                    throw AppError(errorText(db.lastError()));
                try {
                    b.runScript(QStringLiteral("schema"));
                    b.runScript(QStringLiteral("seed"));

                    for (const QString &key :
                         b.column(QStringLiteral("SELECT BBFile FROM ZDBB ORDER BY FLAG"))) {
                        const QByteArray tpl = BuiltInTemplates::forKey(key);
                        if (!tpl.isEmpty())
                            b.exec(QStringLiteral("UPDATE ZDBB SET BBNR=? WHERE BBFile=?"),
                                   {tpl, key});
                    }

                    b.exec(QStringLiteral("INSERT INTO ZD_RY (BM, MC, DH, KL, QXRIGHT) "
                                          "VALUES (?, ?, ?, ?, ?)"),
                           {o.operatorCode, QStringLiteral("系统管理员"), QStringLiteral("其它"),
                            HashPassword(password), kAllRights});

                    if (o.demo) {
                        b.runScript(QStringLiteral("demo"));
                        // The demo staff sign in with the initial password; each gets its own salt.
                        const QStringList staff = b.column(
                            QStringLiteral("SELECT BM FROM ZD_RY WHERE KL='%1' ORDER BY BM")
                                .arg(kDemoPasswordMark));
                        for (const QString &code : staff)
                            b.exec(QStringLiteral("UPDATE ZD_RY SET KL=? WHERE BM=?"),
                                   {HashPassword(password), code});
                    }
                    if (!db.commit())
                        throw AppError(errorText(db.lastError()));
                } catch (...) {
                    db.rollback();
                    throw;
                }
                // Built with a rollback journal beside the work file; the delivered file runs in
                // WAL mode, which the file itself records. Closing folds the log back in.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()
                    || q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) != 0)
                    throw AppError(QStringLiteral("Cannot switch the database to WAL: %1")
                                       .arg(errorText(q.lastError())));
            } catch (const AppError &e) {
                failure = e.text();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw AppError(failure);
}

// One settings file to change: what it held, what it will hold, and its work file.
struct SettingsChange
{
    QString path;
    bool existed = false;
    QByteArray before;
    QByteArray after;
    mode_t mode = 0;
    std::unique_ptr<WorkFile> work;
};

// Reads a settings file and works out its new contents; refuses a file it cannot read or
// replace, so that nothing is touched when one of them would fail.
SettingsChange prepareChange(const QString &path, bool privateFile,
                             const std::function<QByteArray(const QByteArray &)> &change)
{
    SettingsChange c;
    c.path = path;
    if (isSymLink(path)) {
        if (privateFile)
            throw AppError(QStringLiteral("The installation settings %1 are a link; they are "
                                          "written only as a file of their own.")
                               .arg(path));
        c.path = QFileInfo(path).canonicalFilePath(); // write where the link leads
        if (c.path.isEmpty())
            throw AppError(QStringLiteral("The settings file %1 is a link to nothing.").arg(path));
    }
    c.before = IniFile::readFile(c.path, &c.existed);
    struct stat st {};
    if (!c.existed && ::lstat(native(c.path).constData(), &st) == 0)
        throw AppError(QStringLiteral("Cannot read the settings file %1.").arg(c.path));
    if (c.existed && ::access(native(c.path).constData(), W_OK) != 0)
        throw AppError(QStringLiteral("Cannot write the settings file %1: %2")
                           .arg(c.path, systemErrorText()));
    if (privateFile) {
        c.mode = S_IRUSR | S_IWUSR;
    } else if (c.existed && ::stat(native(c.path).constData(), &st) == 0) {
        c.mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        c.mode = 0666 & ~mask;
    }
    c.after = change(c.before);
    return c;
}

void writeWorkFile(SettingsChange &c)
{
    const QFileInfo info(c.path);
    c.work = std::make_unique<WorkFile>(info.absolutePath(), info.fileName(), c.mode);
    c.work->write(c.after);
}

// Puts a settings file back as it was before this run replaced it.
void restore(const SettingsChange &c)
{
    if (!c.existed) {
        ::unlink(native(c.path).constData());
        return;
    }
    try {
        const QFileInfo info(c.path);
        WorkFile back(info.absolutePath(), info.fileName(), c.mode);
        back.write(c.before);
        back.replace(c.path);
    } catch (const AppError &) {
        // Nothing better to do: the error that led here is the one reported.
    }
}

// Holds the settings folder locked (flock) so that two runs do not interleave their changes.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
        : m_fd(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0)
            throw AppError(QStringLiteral("Cannot use the settings folder %1: %2")
                               .arg(folder, systemErrorText()));
    }
    ~FolderLock() { ::close(m_fd); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

// The moment a run's database is in place and its settings are not yet: a marker in the
// settings folder names the settings' work files, so that the next run finishes a run killed
// there (its database is in place) or drops it (it is not). Written whole before the database
// moves, removed once both settings are in place.
QString pendingMarkerPrefix()
{
    return QStringLiteral(".makedb-");
}

class PendingSettings
{
public:
    PendingSettings(const QString &settings, const QString &system, const QStringList &lines)
        : m_path(withSeparator(settings) + pendingMarkerPrefix() + system + QStringLiteral(".pending"))
    {
        QFile f(m_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write((lines.join(u'\n') + QStringLiteral("\nend\n")).toUtf8()) < 0 || !f.flush()
            || ::fsync(f.handle()) != 0)
            throw AppError(QStringLiteral("Cannot write %1: %2").arg(m_path, f.errorString()));
        f.close();
        syncFolder(settings);
    }
    ~PendingSettings() { ::unlink(native(m_path).constData()); }
    PendingSettings(const PendingSettings &) = delete;
    PendingSettings &operator=(const PendingSettings &) = delete;

private:
    QString m_path;
};

// Finishes or drops the runs that were killed between moving their database into place and
// putting their settings there; returns the system names of the runs finished. Called with the
// settings folder locked, before the work files of killed runs are removed.
QStringList finishInterruptedRuns(const QString &settings)
{
    QStringList finished;
    const QDir dir(settings);
    const QStringList markers = dir.entryList({pendingMarkerPrefix() + QStringLiteral("*.pending")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : markers) {
        const QString marker = dir.filePath(name);
        QFile f(marker);
        QStringList lines;
        if (f.open(QIODevice::ReadOnly) && f.size() < 64 * 1024)
            lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        f.close();
        // A marker cut short was written by a run killed before its database moved.
        if (lines.size() == 4 && lines[3] == QLatin1String("end") && pathExists(lines[0])) {
            const QStringList targets = {InstallIniPath(), WinIniPath()};
            for (int i = 0; i < 2; ++i) {
                if (pathExists(lines[1 + i]) && !isSymLink(lines[1 + i]))
                    ::rename(native(lines[1 + i]).constData(), native(targets[i]).constData());
            }
            finished << name.mid(pendingMarkerPrefix().size()).chopped(QStringLiteral(".pending").size());
        }
        ::unlink(native(marker).constData());
        syncFolder(settings);
    }
    return finished;
}

QString settingsFolder()
{
    const QString dir = GetWindowsDir();
    if (!QFileInfo(dir).isDir()) {
        if (!QDir().mkpath(dir))
            throw AppError(QStringLiteral("Cannot create the settings folder %1.").arg(dir));
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                       | QFileDevice::ExeOwner);
    }
    return dir;
}

} // namespace

QString bundledSql(const QString &name)
{
    initResources();
    QFile f(QStringLiteral(":/db/%1.sql").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The database tool lacks its SQL \"%1\".").arg(name));
    return QString::fromUtf8(f.readAll());
}

MakeResult makeDatabase(const MakeOptions &options)
{
    checkOptions(options);

    MakeResult result;
    result.password = options.password;
    if (result.password.isEmpty()) {
        result.password = RandomPassword();
        result.passwordGenerated = true;
    }

    const QString folder = absoluteFolder(options.folder);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create the folder %1.").arg(folder));
    const QString fileName = options.systemName + QStringLiteral(".mdb");
    result.databaseFile = withSeparator(folder) + fileName;
    {
        // A run of this system killed just after its database went into place is finished here.
        const QString settings = settingsFolder();
        FolderLock lock(settings);
        if (finishInterruptedRuns(settings).contains(options.systemName)
            && pathExists(result.databaseFile)) {
            result.password.clear();
            result.passwordGenerated = false;
            result.finishedInterruptedRun = true;
            return result;
        }
    }
    if (pathExists(result.databaseFile))
        throw AppError(WorkFile::alreadyExists(result.databaseFile));

    // The database is built under a work name and appears whole or not at all.
    removeLeftovers(folder, fileName);
    WorkFile database(folder, fileName, S_IRUSR | S_IWUSR);
    fillDatabase(database.path(), options, result.password);

    // The settings last: both worked out and written aside first, then put in place together.
    const QString settings = settingsFolder();
    FolderLock lock(settings);
    finishInterruptedRuns(settings);
    for (const QString &name : {QStringLiteral("install.ini"), QStringLiteral("win.ini")})
        removeLeftovers(settings, name);
    SettingsChange install = prepareChange(InstallIniPath(), true, [&](QByteArray text) {
        text = IniFile::withString(text, options.systemName, QStringLiteral("DatabasePassword"), {});
        text = IniFile::withString(text, options.systemName, QStringLiteral("InitialOperatorCode"),
                                   options.operatorCode);
        return IniFile::withString(text, options.systemName,
                                   QStringLiteral("InitialOperatorPassword"), result.password);
    });
    SettingsChange win = prepareChange(WinIniPath(), false, [&](const QByteArray &text) {
        return IniFile::withString(text, options.systemName, QStringLiteral("DBPath"),
                                   withSeparator(folder));
    });
    writeWorkFile(install);
    writeWorkFile(win);

    const PendingSettings pending(settings, options.systemName,
                                  {result.databaseFile, install.work->path(), win.work->path()});
    database.moveIntoPlace(result.databaseFile);
    try {
        install.work->replace(install.path);
        try {
            win.work->replace(win.path);
        } catch (...) {
            restore(install);
            throw;
        }
    } catch (...) {
        database.removeFromPlace();
        syncFolder(folder);
        throw;
    }
    syncFolder(folder);
    syncFolder(settings);
    return result;
}
