// A database of its own for a test: made by the database tool in a temporary folder, with its
// own settings folder, and found by the core code through SystemName and DatabasePath.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

#include <memory>

class TestDatabase
{
public:
    struct Options
    {
        bool demo = false;
        QString systemName = QStringLiteral("test");
        QString operatorCode = QStringLiteral("admin");
        QString password = QStringLiteral("secret");
    };

    TestDatabase();
    explicit TestDatabase(const Options &options);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // The temporary folder that holds the database file (no trailing separator).
    QString folder() const;
    // The database file (folder + "/" + system name + ".mdb").
    QString databaseFile() const { return m_databaseFile; }
    // The settings folder ($BRELVIN_WINDIR while this object lives).
    QString settingsFolder() const;
    const Options &options() const { return m_options; }

    // Runs a statement on the test's own connection; throws AppError when it fails.
    void exec(const QString &sql, const QVariantList &params = {});
    // The first column of the first row (an invalid QVariant when there is no row).
    QVariant scalar(const QString &sql, const QVariantList &params = {});

private:
    void restoreEnvironment();

    Options m_options;
    QTemporaryDir m_dir;
    QString m_databaseFile;
    QString m_connectionName;
    QByteArray m_oldWindir;
    bool m_hadWindir = false;
    QString m_oldSystemName, m_oldDatabasePath;
};
