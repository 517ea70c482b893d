// brelvin-makedb: makes a new database file and records it in the settings.
#include "AppError.h"
#include "DatabaseMaker.h"
#include "SharedVariables.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Turns the command line into MakeOptions, hands them to makeDatabase and reports the MakeResult
// as text and an exit code. The code is 0 for a made or finished database and for --help, 1 for an
// AppError and 2 for a wrong command line. Results go to stdout, errors and the usage text to
// stderr, so a script can keep the two apart.
void usage()
{
    std::fputs("usage: brelvin-makedb [--demo] [--operator CODE] [--password PASSWORD] "
               "FOLDER SYSTEM_NAME\n"
               "  Makes FOLDER/SYSTEM_NAME.mdb with every table and the delivered rows,\n"
               "  writes the system's sections of install.ini and win.ini (DBPath) in the\n"
               "  settings folder.\n"
               "  --demo       add a small demo clinic (items, staff, suppliers, stock)\n"
               "  --operator   code of the initial operator (default admin)\n"
               "  --password   initial password (default: a random one, printed)\n",
               stderr);
}

// The text is converted to the locale's encoding, as paths and codes may hold non-ASCII
// characters.
void print(FILE *out, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fputc('\n', out);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    MakeOptions options;
    QStringList positional;
    // Options and positional arguments may be mixed. An option with a value takes the next
    // argument too: in "--operator chief /data x", chief is consumed and /data and x stay
    // positional.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--demo")) {
            options.demo = true;
        } else if (a == QLatin1String("--operator") || a == QLatin1String("--password")) {
            // An empty password is refused here because makeDatabase would take it as a request to
            // generate one.
            if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
                print(stderr, QStringLiteral("brelvin-makedb: %1 needs a non-empty value").arg(a));
                usage();
                return 2;
            }
            (a == QLatin1String("--operator") ? options.operatorCode : options.password) = args[++i];
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            usage();
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            print(stderr, QStringLiteral("brelvin-makedb: unknown option %1").arg(a));
            usage();
            return 2;
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2) {
        usage();
        return 2;
    }
    options.folder = positional[0];
    options.systemName = positional[1];

    try {
        const MakeResult r = makeDatabase(options);
        // The interrupted run's operator and password count here, not those given now, so the
        // output points to install.ini instead of naming either.
        if (r.finishedInterruptedRun) {
            print(stdout, QStringLiteral("Database made: %1 (the settings of an interrupted run "
                                         "were put in place)").arg(r.databaseFile));
            print(stdout, QStringLiteral("The initial password is kept in %1, section [%2].")
                              .arg(InstallIniPath(), options.systemName));
            return 0;
        }
        print(stdout, QStringLiteral("Database made: %1").arg(r.databaseFile));
        // A password the user typed is not echoed; a generated one has to be shown, as the user
        // has not seen it yet.
        if (r.passwordGenerated)
            print(stdout, QStringLiteral("Initial operator: %1  password: %2")
                              .arg(options.operatorCode, r.password));
        else
            print(stdout, QStringLiteral("Initial operator: %1").arg(options.operatorCode));
        print(stdout, QStringLiteral("The initial password is kept in %1, section [%2]; the login "
                                     "window shows it until it is changed.")
                          .arg(InstallIniPath(), options.systemName));
        return 0;
    } catch (const AppError &e) {
        print(stderr, QStringLiteral("brelvin-makedb: %1").arg(e.text()));
        return 1;
    }
}
