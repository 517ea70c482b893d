// brelvin-bench-db: makes the large clinic database the benchmarks run on. The database tool
// makes the file with its demo clinic (as a new installation would have it), then the
// generator fills it.
#include "ClinicGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

void usage()
{
    std::fputs(
        "usage: brelvin-bench-db [--items N] [--charges N] [--lines-per-charge X] [--doctors N]\n"
        "                        [--cashiers N] [--year Y] [--seed N] [--system NAME]\n"
        "                        [--makedb PATH] FOLDER\n"
        "  Makes FOLDER/NAME.mdb (NAME default \"bench\") with brelvin-makedb, its settings in\n"
        "  FOLDER/settings, and fills it: N charge items (default 80000), stock rows for most\n"
        "  goods, staff, and a year of charges (default 200000, 5 lines each on average).\n",
        stderr);
}

// Always returns 1, so main can end with "return fail(...)"; mistakes in the arguments end with 2
// instead.
int fail(const QString &text)
{
    std::fprintf(stderr, "brelvin-bench-db: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object has to exist before applicationDirPath() is asked for the folder of
    // this executable, which is the default place of the database tool.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    ClinicSizes sizes;
    QString system = QStringLiteral("bench");
    QString makedb = QCoreApplication::applicationDirPath() + QStringLiteral("/brelvin-makedb");
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the word after the current option and moves i onto it, so the loop doesn't read it
        // again as an option or folder. An option at the end of the line has no such word and ends
        // the program with 2.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size()) {
                usage();
                std::exit(2);
            }
            return args[++i];
        };
        // Reads the value as a double for all numeric options, so 2e5 is accepted as 200000;
        // options stored as int drop the fraction, so 10.9 becomes 10.
        auto number = [&]() -> double {
            bool ok = false;
            const double v = value().toDouble(&ok);
            if (!ok || v < 0) {
                std::fprintf(stderr, "brelvin-bench-db: %s needs a number\n", a.toLocal8Bit().constData());
                std::exit(2);
            }
            return v;
        };
        // Doctors and cashiers are raised to at least 1, so 0 gives one of each; the other numbers
        // are taken as typed.
        if (a == u"--items")
            sizes.items = int(number());
        else if (a == u"--charges")
            sizes.charges = int(number());
        else if (a == u"--lines-per-charge")
            sizes.linesPerCharge = number();
        else if (a == u"--doctors")
            sizes.doctors = std::max(1, int(number()));
        else if (a == u"--cashiers")
            sizes.cashiers = std::max(1, int(number()));
        else if (a == u"--year")
            sizes.year = int(number());
        else if (a == u"--seed")
            sizes.seed = std::uint64_t(number());
        else if (a == u"--system")
            system = value();
        else if (a == u"--makedb")
            makedb = value();
        else if (a == u"--help" || a == u"-h") {
            usage();
            return 0;
        } else if (a.startsWith(u"--")) {
            usage();
            return 2;
        } else
            positional << a;
    }
    if (positional.size() != 1) {
        usage();
        return 2;
    }
    const QString folder = QFileInfo(positional[0]).absoluteFilePath();
    const QString databaseFile = folder + u'/' + system + QStringLiteral(".mdb");
    const QString settings = folder + QStringLiteral("/settings");
    // Checked before anything is written: the cleanup at the end deletes this path, so it must
    // never name a database that was there before this run.
    if (QFileInfo::exists(databaseFile))
        return fail(QStringLiteral("%1 exists; remove it first").arg(databaseFile));
    // Creates FOLDER as well when it is missing, since mkpath makes every parent.
    QDir().mkpath(settings);

    // The database tool writes its settings into the folder's own settings, never the user's.
    QProcess tool;
    // Starts from the full inherited environment and replaces one variable, so the tool keeps the
    // rest, such as its search paths.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRELVIN_WINDIR"), settings);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(makedb, {QStringLiteral("--demo"), QStringLiteral("--operator"), QStringLiteral("admin"),
                        QStringLiteral("--password"), QStringLiteral("bench-initial-1"), folder, system});
    // Waits at most two minutes. A tool that can't be started also makes waitForFinished return
    // false; the exit status is tested before the code because a crashed process has no meaningful
    // exit code.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return fail(QStringLiteral("%1 failed (%2)").arg(makedb, tool.errorString()));

    try {
        generateClinic(databaseFile.toStdString(), sizes, stdout);
        std::printf("made %s (%.1f MiB)\n", databaseFile.toLocal8Bit().constData(),
                    double(QFileInfo(databaseFile).size()) / (1024.0 * 1024.0));
        for (const TableCount &c : clinicTableCounts(databaseFile.toStdString()))
            std::printf("  %-9s %10lld rows\n", c.table.c_str(), static_cast<long long>(c.rows));
    } catch (const std::exception &e) {
        // A half-filled database would make the next run stop at the existence check, so it goes
        // together with SQLite's write-ahead log and shared-memory files, which belong to it.
        QFile::remove(databaseFile);
        QFile::remove(databaseFile + QStringLiteral("-wal"));
        QFile::remove(databaseFile + QStringLiteral("-shm"));
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
