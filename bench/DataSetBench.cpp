// Cost of the dataset layer on a charge-item sized table: open, locate, edit and a cached apply.
#include "Connection.h"
#include "Query.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A scratch database with n rows of a ZD_YP-like table, made once per benchmark.
struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.mdb"));
    Connection connection{QStringLiteral("bench")};

    explicit Fixture(int rows)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE ZD_YP (BM TEXT COLLATE NOCASE UNIQUE, MC TEXT, DJ REAL, ZDKC INTEGER) STRICT"));
            db.transaction();
            q.prepare(QStringLiteral("INSERT INTO ZD_YP VALUES (?, ?, ?, 50)"));
            for (int i = 0; i < rows; ++i) {
                q.addBindValue(QStringLiteral("%1").arg(100000 + i));
                q.addBindValue(QStringLiteral("药品%1").arg(i));
                q.addBindValue(1.25 + i * 0.01);
                q.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        connection.setPathProvider([this] { return path; });
    }
};

void BM_OpenQuery(benchmark::State &state)
{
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
    const QString last = QStringLiteral("%1").arg(100000 + state.range(0) - 1);
    for (auto _ : state) {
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
        ++round;
        for (q.first(); !q.eof(); q.next()) {
            q.edit();
            q.fieldByName(u"ZDKC").setInteger(round);
            q.post();
        }
        f.connection.beginTransaction();
        q.applyUpdates();
        f.connection.commit();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_OpenQuery)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateLastRow)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedEditAndApply)->Arg(5000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
