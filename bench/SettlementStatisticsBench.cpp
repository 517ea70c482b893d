// The cashier settlement's summary ("汇总" of TFrm_sfjs) and the charge statistics' query ("查询"
// of TForm_sftj, a month and a year) in their shown windows, each against the statements they run
// on a bare connection, every row read. The statistics also report what SQLite's own GROUP BY
// takes for the same totals (sql_grouping_ms), which is why the window sums them itself.
#include "BenchSupport.h"

#include "DBGrid.h"
#include "DataSet.h"
#include "SettlementWindow.h"
#include "ChargeStatisticsWindow.h"
#include "Money.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>

#include <algorithm>
#include <tuple>

namespace {

template <class T> T *child(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// Clicks a button of a shown window: the time of its handler, then of the events it leaves
// (the grids' paint).
std::pair<double, double> click(QWidget &window, const char *button)
{
    auto *b = child<QPushButton>(window, button);
    const auto start = bench::Clock::now();
    b->click();
    const double handler = bench::secondsSince(start);
    QApplication::processEvents();
    return {handler, bench::secondsSince(start) - handler};
}

int rowsOf(QWidget &window, const char *grid)
{
    DataSet *ds = child<DBGrid>(window, grid)->dataSet();
    return ds && ds->isActive() ? ds->recordCount() : -1;
}

// --- the settlement ---

void BM_SettlementSummary(benchmark::State &state)
{
    bench::Paired pair(state);
    auto bareDb = bench::openBare();
    std::string cashier;
    {
        bare::Statement most(*bareDb, "SELECT CZRY FROM MZ_SF WHERE STATE = 0 AND CZRY IS NOT NULL "
                                      "GROUP BY CZRY ORDER BY count(*) DESC LIMIT 1");
        if (most.step())
            cashier = most.textAt(0);
    }
    const QString savedOperator = OperatorCode;
    OperatorCode = QString::fromStdString(cashier);

    bare::Statement list(*bareDb, "SELECT SFID, SFFS, CFID, XM, YS, FY, STATE, XB, RQ, CZRY, FPH, SSFY "
                                  "FROM MZ_SF WHERE STATE = 0 AND CZRY = ?1 ORDER BY CFID");
    bare::Statement amounts(*bareDb, "SELECT A.FYLB, A.FY, B.BM, B.MC AS FYMC FROM MZ_FY A, ZD_FYLB B "
                                     "WHERE A.FYLB = B.BM AND A.SFID = ?1 ORDER BY B.BM");
    bare::Statement lines(*bareDb, "SELECT A.BM, A.FY, A.DJ, A.ZL, B.MC, B.DW AS YLDW FROM MZ_CF A, ZD_YP B "
                                   "WHERE A.BM = B.BM AND A.SFID = ?1 ORDER BY A.BM");
    // The list, the amounts to hand over, and the details of the charge the walk ends on.
    auto runBare = [&] {
        std::uint64_t sum = 0;
        Money cash, other;
        std::string last;
        int rows = 0;
        list.bind(1, cashier);
        while (list.step()) {
            sum += list.readRow();
            const Money due = Money::fromDouble(list.doubleAt(11));
            (list.textAt(1) == "现金" ? cash : other) += due;
            last = list.textAt(0);
            ++rows;
        }
        list.reset();
        for (bare::Statement *detail : {&amounts, &lines}) {
            detail->bind(1, last);
            while (detail->step())
                sum += detail->readRow();
            detail->reset();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(cash);
        return rows;
    };

    bool ok = true;
    {
        TFrm_sfjs window;
        window.show();
        QApplication::processEvents();
        click(window, "bsSkinButton1");
        const int rows = runBare();
        if (rowsOf(window, "bsSkinDBGrid3") != rows || !bench::takeUnexpectedMessage().isEmpty()) {
            state.SkipWithError("the window and the bare statements listed different charges");
            ok = false;
        }
        state.SetLabel("settlement summary: " + std::to_string(rows) + " open charges of cashier " + cashier);
        for (auto _ : state) {
            if (!ok)
                break;
            auto project = [&] {
                const auto [handler, paint] = click(window, "bsSkinButton1");
                pair.project(handler);
                pair.extra("paint", paint);
            };
            auto bareSide = [&] { pair.bare(bench::timed(runBare)); };
            pair.iterate(project, bareSide);
        }
    }
    OperatorCode = savedOperator;
    if (ok)
        pair.finish();
}
BENCHMARK(BM_SettlementSummary)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- the statistics ---

// The statements the window runs, on a bare connection in one read, every row read: the period's
// charges, all charges' count, the count of the charges between the smallest and the largest
// selected number (fewer than a third of all), their amounts and lines (every row once from a
// third of all charges on; the rows of that range of numbers when it holds at most twice the
// charges selected; else through the charge numbers' index), the invoice items and the items'
// names. The summing, joining and ordering are the window's own work beyond them.
struct BareStatements
{
    static constexpr const char *kCharges = "SELECT SFID FROM MZ_SF WHERE STATE <> 2 AND RQ >= ?1 AND RQ < ?2";
    bare::Database &db;
    bare::Statement charges{db, kCharges};
    bare::Statement total{db, "SELECT count(*) FROM MZ_SF"};
    bare::Statement inRange{db, "SELECT count(*) FROM MZ_SF WHERE SFID BETWEEN ?1 AND ?2"};
    bare::Statement amountsOf{db, std::string("SELECT SFID, FYLB, FY FROM MZ_FY WHERE STATE <> 2 AND SFID IN (") + kCharges + ")"};
    bare::Statement rangeAmounts{db, "SELECT SFID, FYLB, FY FROM MZ_FY WHERE STATE <> 2 AND SFID BETWEEN ?1 AND ?2"};
    bare::Statement allAmounts{db, "SELECT SFID, FYLB, FY FROM MZ_FY WHERE STATE <> 2"};
    bare::Statement linesOf{db, std::string("SELECT SFID, BM, ZL, FY FROM MZ_CF WHERE STATE <> 2 AND SFID IN (") + kCharges + ")"};
    bare::Statement rangeLines{db, "SELECT SFID, BM, ZL, FY FROM MZ_CF WHERE STATE <> 2 AND SFID BETWEEN ?1 AND ?2"};
    bare::Statement allLines{db, "SELECT SFID, BM, ZL, FY FROM MZ_CF WHERE STATE <> 2"};
    bare::Statement invoiceItems{db, "SELECT BM, MC FROM ZD_FYLB"};
    bare::Statement items{db, "SELECT BM, MC, DW FROM ZD_YP"};

    void run(const std::string &from, const std::string &to)
    {
        std::uint64_t sum = 0;
        auto readAll = [&](bare::Statement &s) {
            while (s.step())
                sum += s.readRow();
            s.reset();
        };
        db.exec("BEGIN");
        bare::NumberRange numbers;
        charges.bind(1, from).bind(2, to);
        while (charges.step()) {
            sum += charges.readRow();
            if (!charges.isNull(0))
                numbers.add(charges, 0);
        }
        charges.reset();
        const std::int64_t selected = numbers.count;
        if (selected > 0) {
            total.step();
            const bool everyRow = selected * 3 > total.intAt(0);
            total.reset();
            bool range = false;
            if (!everyRow) {
                inRange.bind(1, numbers.lowest).bind(2, numbers.highest);
                range = inRange.step() && inRange.intAt(0) <= selected * 2;
                inRange.reset();
            }
            for (auto [every, ranged, byCharge] : {std::tuple{&allAmounts, &rangeAmounts, &amountsOf},
                                                   std::tuple{&allLines, &rangeLines, &linesOf}}) {
                if (everyRow) {
                    readAll(*every);
                } else if (range) {
                    ranged->bind(1, numbers.lowest).bind(2, numbers.highest);
                    readAll(*ranged);
                } else {
                    byCharge->bind(1, from).bind(2, to);
                    readAll(*byCharge);
                }
                readAll(every == &allAmounts ? invoiceItems : items);
            }
        } else {
            readAll(invoiceItems);
        }
        db.exec("COMMIT");
        benchmark::DoNotOptimize(sum);
    }
};

// The same totals as SQLite's GROUP BY gives them, every row read; their numbers of rows.
struct GroupedTotals
{
    bare::Database &db;
    bare::Statement invoice{db, "SELECT A.FYLB, A.FY, B.MC FROM (SELECT FYLB, SUM(FY) AS FY FROM MZ_FY "
                                "WHERE STATE <> 2 AND SFID IN (SELECT SFID FROM MZ_SF WHERE STATE <> 2 "
                                "AND RQ >= ?1 AND RQ < ?2) GROUP BY FYLB) A JOIN ZD_FYLB B ON A.FYLB = B.BM "
                                "ORDER BY B.BM"};
    bare::Statement items{db, "SELECT A.BM, A.ZL, A.FY, B.MC, B.DW AS YLDW FROM (SELECT BM, SUM(ZL) AS ZL, "
                              "SUM(FY) AS FY FROM MZ_CF WHERE STATE <> 2 AND SFID IN (SELECT SFID FROM MZ_SF "
                              "WHERE STATE <> 2 AND RQ >= ?1 AND RQ < ?2) GROUP BY BM) A JOIN ZD_YP B "
                              "ON A.BM = B.BM ORDER BY A.BM"};

    std::pair<int, int> run(const std::string &from, const std::string &to)
    {
        std::uint64_t sum = 0;
        int counts[2] = {0, 0};
        int i = 0;
        for (bare::Statement *s : {&invoice, &items}) {
            s->bind(1, from).bind(2, to);
            while (s->step()) {
                sum += s->readRow();
                ++counts[i];
            }
            s->reset();
            ++i;
        }
        benchmark::DoNotOptimize(sum);
        return {counts[0], counts[1]};
    }
};

void BM_ChargeStatistics(benchmark::State &state, bool wholeYear, const char *work)
{
    bench::Paired pair(state);
    auto bareDb = bench::openBare();
    int year = 2024;
    {
        bare::Statement last(*bareDb, "SELECT max(RQ) FROM MZ_SF");
        if (last.step() && !last.isNull(0))
            year = std::stoi(last.textAt(0).substr(0, 4));
    }
    const QDate from = wholeYear ? QDate(year, 1, 1) : QDate(year, 3, 1);
    const QDate to = wholeYear ? QDate(year, 12, 31) : QDate(year, 3, 31);
    const std::string fromText = from.toString(u"yyyy-MM-dd").toStdString() + " 00:00:00";
    const std::string toText = to.addDays(1).toString(u"yyyy-MM-dd").toStdString() + " 00:00:00";
    BareStatements statements{*bareDb};
    GroupedTotals grouped{*bareDb};

    const std::int32_t savedRights = OperatorRights;
    OperatorRights = SetRightBit(SetRightBit(0, 3, 1), 4, 1);
    bool ok = true;
    {
        TForm_sftj window;
        window.show();
        QApplication::processEvents();
        child<QDateEdit>(window, "bsSkinDateEdit1")->setDate(from);
        child<QDateEdit>(window, "bsSkinDateEdit2")->setDate(to);
        click(window, "bsSkinButton1");
        // The same totals as SQLite's own grouping finds.
        const auto [invoiceRows, itemRows] = grouped.run(fromText, toText);
        if (rowsOf(window, "bsSkinDBGrid3") != invoiceRows || rowsOf(window, "bsSkinDBGrid1") != itemRows
            || !bench::takeUnexpectedMessage().isEmpty()) {
            state.SkipWithError("the window and SQLite's grouping found different totals");
            ok = false;
        }
        state.SetLabel(std::string(work) + " (" + std::to_string(invoiceRows) + " invoice items, "
                       + std::to_string(itemRows) + " charge items)");
        for (auto _ : state) {
            if (!ok)
                break;
            auto project = [&] {
                const auto [handler, paint] = click(window, "bsSkinButton1");
                pair.project(handler);
                pair.extra("paint", paint);
            };
            auto bareSide = [&] {
                pair.bare(bench::timed([&] { statements.run(fromText, toText); }));
                pair.extra("sql_grouping", bench::timed([&] { grouped.run(fromText, toText); }));
            };
            pair.iterate(project, bareSide);
        }
    }
    OperatorRights = savedRights;
    if (ok)
        pair.finish({"sql_grouping"});
}

} // namespace

BENCHMARK_CAPTURE(BM_ChargeStatistics, month, false, "charge statistics of a month")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChargeStatistics, year, true, "charge statistics of a year")
    ->UseManualTime()->Unit(benchmark::kMillisecond);
