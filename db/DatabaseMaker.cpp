// Makes the delivered database: schema, seed rows, templates, initial operator, demo data,
// and the settings that name it.
#include "DatabaseMaker.h"

#include "AppError.h"
#include "BuiltInTemplates.h"
#include "IniFile.h"
#include "Password.h"
#include "Pub_Var.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

// Creates the file empty with mode 0600; refuses any existing name (a dangling link included).
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            throw AppError(QStringLiteral("The database file %1 already exists; it is not "
                                          "overwritten. Choose another folder or system name, "
                                          "or remove the file first.")
                               .arg(path));
        throw AppError(
            QStringLiteral("Cannot create the database file %1: %2").arg(path, systemErrorText()));
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR); // the umask may have taken bits away, never added any
    ::close(fd);
}

void removeDatabaseFiles(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
}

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
        for (const QString &statement : splitSqlStatements(bundledSql(name)))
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
                {
                    QSqlQuery q(db);
                    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                        throw AppError(QStringLiteral("Cannot switch the database to WAL: %1")
                                           .arg(errorText(q.lastError())));
                }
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

// Writes one key of an INI file that must stay private (mode 0600 from its first byte on).
void writePrivateSetting(const QString &path, const QString &section, const QString &key,
                         const QString &value)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw AppError(
            QStringLiteral("Cannot write the installation settings %1: %2").arg(path, systemErrorText()));
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);

    // The INI writer replaces the file through a temporary one: keep that private too.
    const mode_t oldMask = ::umask(S_IRWXG | S_IRWXO);
    const bool ok = IniFile::writeString(path, section, key, value);
    ::umask(oldMask);
    if (!ok || ::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0)
        throw AppError(QStringLiteral("Cannot write the installation settings %1.").arg(path));
}

void writeSettings(const MakeOptions &o, const QString &folder, const QString &password)
{
    const QString settingsDir = GetWindowsDir();
    if (!QFileInfo(settingsDir).isDir()) {
        if (!QDir().mkpath(settingsDir))
            throw AppError(QStringLiteral("Cannot create the settings folder %1.").arg(settingsDir));
        QFile::setPermissions(settingsDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                               | QFileDevice::ExeOwner);
    }

    const QString install = InstallIniPath();
    const QString section = QStringLiteral("Install");
    writePrivateSetting(install, section, QStringLiteral("DatabasePassword"), QString());
    writePrivateSetting(install, section, QStringLiteral("InitialOperatorCode"), o.operatorCode);
    writePrivateSetting(install, section, QStringLiteral("InitialOperatorPassword"), password);

    if (!IniFile::writeString(WinIniPath(), o.systemName, QStringLiteral("DBPath"),
                              withSeparator(folder)))
        throw AppError(QStringLiteral("Cannot write the settings file %1.").arg(WinIniPath()));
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

QStringList splitSqlStatements(const QString &script)
{
    QStringList out;
    QString current;
    enum { Code, Quote, DoubleQuote, LineComment, BlockComment } state = Code;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < n ? script[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u'\'') {
                state = Quote;
            } else if (c == u'"') {
                state = DoubleQuote;
            } else if (c == u'-' && next == u'-') {
                state = LineComment;
                ++i;
                continue;
            } else if (c == u'/' && next == u'*') {
                state = BlockComment;
                ++i;
                continue;
            } else if (c == u';') {
                if (!current.trimmed().isEmpty())
                    out << current.trimmed();
                current.clear();
                continue;
            }
            current += c;
            break;
        case Quote:
        case DoubleQuote:
            current += c;
            if (c == (state == Quote ? u'\'' : u'"'))
                state = Code; // a doubled quote re-enters the quote at the next character
            break;
        case LineComment:
            if (c == u'\n') {
                state = Code;
                current += c;
            }
            break;
        case BlockComment:
            if (c == u'*' && next == u'/') {
                state = Code;
                ++i;
                current += u' ';
            }
            break;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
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
    result.databaseFile = withSeparator(folder) + options.systemName + QStringLiteral(".mdb");

    createPrivateFile(result.databaseFile);
    try {
        fillDatabase(result.databaseFile, options, result.password);
        writeSettings(options, folder, result.password);
    } catch (...) {
        removeDatabaseFiles(result.databaseFile);
        throw;
    }
    return result;
}
