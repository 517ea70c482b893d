// Makes a test's database and settings folder, and restores the environment afterwards.
#include "TestDatabase.h"

#include "AppError.h"
#include "DatabaseMaker.h"
#include "SharedVariables.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Gives a test its own database by redirecting the process-wide state the core code reads. The
// constructor saves BRELVIN_WINDIR, SystemName and DatabasePath, points the variable into the
// temporary folder, calls makeDatabase and opens a named SQLite connection. exec and scalar both
// go through run on that connection, and the destructor closes it before restoring what was saved.
// Objects whose lifetimes overlap must therefore end in reverse order of creation.
QSqlDatabase testConnection(const QString &name)
{
    // The false keeps the lookup from opening a closed connection.
    return QSqlDatabase::database(name, false);
}

// Binds the parameters by position; a failure in prepare or exec throws with the SQL appended to
// the driver's message.
QSqlQuery run(const QString &connection, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(testConnection(connection));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw AppError(q.lastError().text() + QStringLiteral("\n") + sql);
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!q.exec())
        throw AppError(q.lastError().text() + QStringLiteral("\n") + sql);
    return q;
}

} // namespace

TestDatabase::TestDatabase() : TestDatabase(Options{}) {}

TestDatabase::TestDatabase(const Options &options) : m_options(options)
{
    if (!m_dir.isValid())
        throw AppError(QStringLiteral("no temporary folder for the test database"));
    QDir(m_dir.path()).mkpath(QStringLiteral("settings"));

    // Whether the variable was set is kept apart from its value, so that an unset one is unset
    // again later.
    m_hadWindir = qEnvironmentVariableIsSet("BRELVIN_WINDIR");
    m_oldWindir = qgetenv("BRELVIN_WINDIR");
    qputenv("BRELVIN_WINDIR", QFile::encodeName(settingsFolder()));
    m_oldSystemName = SystemName;
    m_oldDatabasePath = DatabasePath;

    MakeOptions make;
    make.folder = folder();
    make.systemName = options.systemName;
    make.operatorCode = options.operatorCode;
    make.password = options.password;
    make.demo = options.demo;
    try {
        m_databaseFile = makeDatabase(make).databaseFile;
    } catch (...) {
        // A constructor that throws gets no destructor call, so the restoring must happen here.
        restoreEnvironment();
        throw;
    }

    SystemName = options.systemName;
    DatabasePath = folder() + u'/';

    // Qt replaces a connection that is added under a name in use, hence the serial number.
    static QAtomicInt serial;
    m_connectionName = QStringLiteral("test-database-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_databaseFile);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QString text = db.lastError().text();
        // The handle must be let go before removeDatabase, which expects no users of the
        // connection.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        restoreEnvironment();
        throw AppError(text);
    }
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = testConnection(m_connectionName);
        if (db.isValid())
            db.close();
    }
    // The block above has ended its handle by now; the temporary folder goes later, with the
    // members, once the file is closed.
    QSqlDatabase::removeDatabase(m_connectionName);
    restoreEnvironment();
}

void TestDatabase::restoreEnvironment()
{
    SystemName = m_oldSystemName;
    DatabasePath = m_oldDatabasePath;
    if (m_hadWindir)
        qputenv("BRELVIN_WINDIR", m_oldWindir);
    else
        qunsetenv("BRELVIN_WINDIR");
}

QString TestDatabase::folder() const
{
    return m_dir.path();
}

QString TestDatabase::settingsFolder() const
{
    return m_dir.path() + QStringLiteral("/settings");
}

void TestDatabase::exec(const QString &sql, const QVariantList &params)
{
    run(m_connectionName, sql, params);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &params)
{
    QSqlQuery q = run(m_connectionName, sql, params);
    return q.next() ? q.value(0) : QVariant();
}
