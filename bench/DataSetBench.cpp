// Cost of the dataset layer on a charge-item sized table: open, locate, edit and a cached apply;
// and on 80 000 items of the real item table's shape, each path paired with bare sqlite3
// statements doing the same reads or writes on the same file.
#include "Connection.h"
#include "Query.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>

namespace {

// A scratch database with n rows of a ZD_YP-like table, made once per benchmark.
struct Fixture
{
    // The folder is declared first because path is built from it. Members are destroyed in reverse
    // order, so the connection goes before the folder is deleted with the database in it.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.mdb"));
    Connection connection{QStringLiteral("bench")};

    explicit Fixture(int rows)
    {
        {
            // The inner block ends the lives of db and q before removeDatabase below. Qt warns
            // about a connection still in use when a copy or a query of it is left.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE ZD_YP (BM TEXT COLLATE NOCASE UNIQUE, MC TEXT, DJ REAL, ZDKC INTEGER) STRICT"));
            // One transaction holds all the inserts; without it every row would be a commit of its
            // own and the set-up would take far longer.
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO ZD_YP VALUES (?, ?, ?, 50)"));
            for (int i = 0; i < rows; ++i) {
                // Codes start at 100000 so that they all have six digits at the sizes used, and
                // text order is then number order: with 5000 rows they run from 100000 to 104999.
                q.addBindValue(QStringLiteral("%1").arg(100000 + i));
                q.addBindValue(QStringLiteral("药品%1").arg(i));
                q.addBindValue(1.25 + i * 0.01);
                q.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        // The provider captures this object, so a Fixture must stay where it was built for as long
        // as its connection may ask for the path.
        connection.setPathProvider([this] { return path; });
    }
};

void BM_OpenQuery(benchmark::State &state)
{
    // The table is filled before the loop over state. Only that loop is timed, so the set-up does
    // not count.
    Fixture f(int(state.range(0)));
    Query q(f.connection);
    q.setSql(QStringLiteral("SELECT * FROM ZD_YP ORDER BY BM"));
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        q.close();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LocateLastRow(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    Query q(f.connection);
    q.setSql(QStringLiteral("SELECT * FROM ZD_YP ORDER BY BM"));
    q.open();
    // The code of the row that sorts last: for 5000 rows 100000 + 5000 - 1 gives 104999.
    const QString last = QStringLiteral("%1").arg(100000 + state.range(0) - 1);
    for (auto _ : state) {
        // Each pass goes back to the first row, so that it does not begin on the row the pass
        // before has found.
        q.first();
        benchmark::DoNotOptimize(q.locate(u"BM", last));
    }
}

void BM_CachedEditAndApply(benchmark::State &state)
{
    Fixture f(int(state.range(0)));
    Query q(f.connection);
    q.setSql(QStringLiteral("SELECT * FROM ZD_YP ORDER BY BM"));
    q.setCachedUpdates(true);
    q.open();
    int round = 0;
    for (auto _ : state) {
        // The value changes with every pass, so each edit differs from what is stored: the first
        // pass puts 1 over the initial 50, the second puts 2 over 1.
        ++round;
        for (q.first(); !q.eof(); q.next()) {
            q.edit();
            q.fieldByName(u"ZDKC").setInteger(round);
            q.post();
        }
        // The cached edits of all the rows reach the file in one transaction, so a pass pays for
        // one commit, not for one per row. The edit loop above is part of the measured time too.
        f.connection.beginTransaction();
        q.applyUpdates();
        f.connection.commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 80 000 rows shaped like ZD_YP (17 columns: codes, mnemonics, Chinese names, prices), made
// once per run and shared by the benchmarks below.
struct Items
{
    static constexpr int Rows = 80000;
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("items.mdb"));
    Connection connection{QStringLiteral("items")};
    sqlite3 *bare = nullptr; // the bare connection to the same file

    Items()
    {
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        // The journal mode comes before BEGIN because SQLite cannot switch to WAL inside a
        // transaction. WAL is kept in the file, so the two connections opened later use it as
        // well. The BEGIN stays open until the COMMIT after the inserts.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL;"
                     "CREATE TABLE ZD_YP (BM TEXT NOT NULL COLLATE NOCASE UNIQUE, ZJF TEXT COLLATE NOCASE,"
                     " MC TEXT COLLATE NOCASE, DH TEXT, BZDW TEXT, JLDW TEXT, YLDW TEXT, BZ INTEGER,"
                     " JL INTEGER, DJ REAL, JJ REAL, FYLB TEXT, STATE INTEGER, DW TEXT, GG TEXT,"
                     " TJLB TEXT, ZDKC INTEGER DEFAULT 50) STRICT;"
                     "BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *ins = nullptr;
        // Ten of the 17 columns are bound and the others are constants, so parameter numbers are
        // not column numbers: parameter 5 is BZ, the eighth column, and parameter 8 is FYLB, the
        // twelfth.
        sqlite3_prepare_v2(db, "INSERT INTO ZD_YP VALUES (?,?,?,?,'盒','片','mg',?,1,?,?,?,0,?,?,'01',50)",
                           -1, &ins, nullptr);
        // The fixed seed makes the same rows in every run. An extra or missing draw in the loop
        // below would change all the rows after it.
        std::mt19937 rnd(14);
        const QString names = QStringLiteral("阿莫西林胶囊布洛芬缓释片头孢克肟颗粒维生素葡萄糖注射液氯化钠");
        for (int i = 0; i < Rows; ++i) {
            QString zjf, mc;
            // The bound is drawn again at each test, so ZJF has 4 to 7 letters, and MC below has 3
            // to 8 characters before its number.
            for (int k = 0; k < 4 + int(rnd() % 4); ++k)
                zjf += QChar(u'A' + int(rnd() % 26));
            for (int k = 0; k < 3 + int(rnd() % 6); ++k)
                mc += names[int(rnd() % names.size())];
            const QByteArray bm = QByteArray::number(100000 + i), z = zjf.toUtf8(),
                             m = (mc + QString::number(i % 100)).toUtf8(),
                             dh = QByteArray::number(880000 + i), dw = QStringLiteral("某某制药厂").toUtf8(),
                             gg = QStringLiteral("0.25g*24粒").toUtf8();
            // Prices run from 0.00 to 999.99 in steps of a hundredth; JJ is bound below as 80% of
            // this value.
            const double dj = int(rnd() % 100000) / 100.0;
            sqlite3_bind_text(ins, 1, bm.constData(), int(bm.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, z.constData(), int(z.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, m.constData(), int(m.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, dh.constData(), int(dh.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 5, 10 + i % 3);
            sqlite3_bind_double(ins, 6, dj);
            sqlite3_bind_double(ins, 7, dj * 0.8);
            // These two are string literals that outlive the statement, so SQLite need not copy
            // them, unlike the byte arrays of this pass, which are bound as SQLITE_TRANSIENT.
            sqlite3_bind_text(ins, 8, i % 2 ? "01" : "02", 2, SQLITE_STATIC);
            sqlite3_bind_text(ins, 9, dw.constData(), int(dw.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 10, gg.constData(), int(gg.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            // A statement has to be reset before it can be bound and run again for the next row.
            sqlite3_reset(ins);
        }
        // The statement is finalized before the close, because sqlite3_close refuses to close a
        // connection that still has statements.
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Without the create flag a missing file is an error here, not a new empty database.
        sqlite3_open_v2(path.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE, nullptr);
        // Two connections use this file, so a statement that meets the other one's lock waits for
        // up to five seconds before it reports busy.
        sqlite3_busy_timeout(bare, 5000);
        connection.setPathProvider([this] { return path; });
    }
    // Runs before the members are destroyed, so the bare handle is closed while the folder still
    // exists. It relies on each bare benchmark having finalized its own statement.
    ~Items() { sqlite3_close(bare); }

    static Items &shared()
    {
        // Built at the first call, so a run filtered to the other benchmarks does not pay for it.
        // What one benchmark writes is seen by those after it.
        static Items items;
        return items;
    }
};

// Both sides of a pair run this same text, so they ask SQLite for the same rows in the same order.
const char *const AllItems = "SELECT * FROM ZD_YP ORDER BY BM";

// Reads every column of every row the statement gives, as a program on sqlite3 alone would.
std::int64_t readBare(sqlite3_stmt *stmt, int maxRows = -1)
{
    // The sum has no meaning of its own; returning it to DoNotOptimize keeps the compiler from
    // dropping the reads.
    std::int64_t touched = 0;
    const int columns = sqlite3_column_count(stmt);
    // The row limit is tested before the step, so no row beyond maxRows is fetched. A negative
    // maxRows reads to the end.
    for (int r = 0; (maxRows < 0 || r < maxRows) && sqlite3_step(stmt) == SQLITE_ROW; ++r) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(stmt, c); break;
            case SQLITE_FLOAT: touched += std::int64_t(sqlite3_column_double(stmt, c)); break;
            case SQLITE_TEXT:
                touched += *sqlite3_column_text(stmt, c) + sqlite3_column_bytes(stmt, c);
                break;
            default: break;
            }
        }
    }
    // Needed after a limited read, which leaves the statement in mid-result: the reset ends its
    // read and lets the caller bind and run it again.
    sqlite3_reset(stmt);
    return touched;
}

void BM_ItemsOpenAll(benchmark::State &state)
{
    Items &items = Items::shared();
    Query q(items.connection);
    q.setSql(QString::fromLatin1(AllItems));
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        q.close();
    }
    state.SetItemsProcessed(state.iterations() * Items::Rows);
}

void BM_ItemsOpenAllBare(benchmark::State &state)
{
    Items &items = Items::shared();
    sqlite3_stmt *stmt = nullptr;
    // Prepared once outside the loop, so the bare side's time is stepping and reading alone.
    sqlite3_prepare_v2(items.bare, AllItems, -1, &stmt, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(readBare(stmt));
    sqlite3_finalize(stmt);
    state.SetItemsProcessed(state.iterations() * Items::Rows);
}

// A look-up's first screen: the dataset reads one block on demand, as its grid shows it.
void BM_ItemsOpenFirstScreen(benchmark::State &state)
{
    Items &items = Items::shared();
    Query q(items.connection);
    q.setFetchOnDemand(true);
    q.setSql(QString::fromLatin1(AllItems));
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.fetchedRecordCount());
        q.close();
    }
}

void BM_ItemsOpenFirstScreenBare(benchmark::State &state)
{
    Items &items = Items::shared();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(items.bare, AllItems, -1, &stmt, nullptr);
    // Stops after the dataset's own default block size, so both sides of the pair are meant to
    // read the same number of rows.
    for (auto _ : state)
        benchmark::DoNotOptimize(readBare(stmt, DataSet::DefaultFetchBlock));
    sqlite3_finalize(stmt);
}

// One item by its code, the statement run again with another value each time.
void BM_ItemsReopenByCode(benchmark::State &state)
{
    Items &items = Items::shared();
    Query q(items.connection);
    int i = 0;
    for (auto _ : state) {
        q.close();
        q.setSql(QStringLiteral("SELECT * FROM ZD_YP WHERE BM = :BM"));
        q.setParam(QStringLiteral("BM"), QString::number(100000 + (i++ * 7919) % Items::Rows));
        q.open();
        benchmark::DoNotOptimize(q.fieldByName(u"MC").asString());
    }
}

void BM_ItemsReopenByCodeBare(benchmark::State &state)
{
    Items &items = Items::shared();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(items.bare, "SELECT * FROM ZD_YP WHERE BM = ?", -1, &stmt, nullptr);
    int i = 0;
    for (auto _ : state) {
        const QByteArray bm = QByteArray::number(100000 + (i++ * 7919) % Items::Rows);
        // Binding is possible here because readBare reset the statement at the end of the previous
        // pass; SQLite rejects a bind on a statement that is still running.
        sqlite3_bind_text(stmt, 1, bm.constData(), int(bm.size()), SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(readBare(stmt));
    }
    sqlite3_finalize(stmt);
}

// One UPDATE run 1 000 times with new values inside one transaction.
void BM_ItemsExecSqlRepeated(benchmark::State &state)
{
    Items &items = Items::shared();
    Query q(items.connection);
    q.setSql(QStringLiteral("UPDATE ZD_YP SET ZDKC = ? WHERE BM = ?"));
    int round = 0;
    for (auto _ : state) {
        items.connection.beginTransaction();
        for (int i = 0; i < 1000; ++i) {
            // The values follow the order of the question marks, ZDKC and then BM. The step of 71
            // spreads the updates over the table: the last code is 100000 + 999 * 71 = 170929,
            // still below the highest, 179999.
            q.setParams({round + i, QString::number(100000 + i * 71)});
            q.execSql();
        }
        items.connection.commit();
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ItemsExecSqlRepeatedBare(benchmark::State &state)
{
    Items &items = Items::shared();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(items.bare, "UPDATE ZD_YP SET ZDKC = ? WHERE BM = ?", -1, &stmt, nullptr);
    int round = 0;
    for (auto _ : state) {
        // IMMEDIATE takes the write lock at once, so any wait for the other connection falls here
        // and not at the first UPDATE.
        sqlite3_exec(items.bare, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < 1000; ++i) {
            const QByteArray bm = QByteArray::number(100000 + i * 71);
            sqlite3_bind_int(stmt, 1, round + i);
            sqlite3_bind_text(stmt, 2, bm.constData(), int(bm.size()), SQLITE_TRANSIENT);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(items.bare, "COMMIT", nullptr, nullptr, nullptr);
        ++round;
    }
    sqlite3_finalize(stmt);
    state.SetItemsProcessed(state.iterations() * 1000);
}

} // namespace

// The argument arrives as state.range(0), the number of rows the Fixture makes.
BENCHMARK(BM_OpenQuery)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateLastRow)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedEditAndApply)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsOpenAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsOpenAllBare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsOpenFirstScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsOpenFirstScreenBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsReopenByCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemsReopenByCodeBare)->Unit(benchmark::kMicrosecond);
// By default benchmarks run in the order they are registered, so these two, which change ZDKC in
// the shared file, come after the ones that only read it.
BENCHMARK(BM_ItemsExecSqlRepeated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ItemsExecSqlRepeatedBare)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Qt needs the application object to load its SQL driver plugins, so it is created before any
    // benchmark opens a database and lives until the last has run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
