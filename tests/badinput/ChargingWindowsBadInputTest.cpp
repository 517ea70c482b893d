// Bad input in the charging windows: invoice items, statistics items, contract units, contract
// discounts, charge items, price adjustment, the report centre, the refund, the charge query, the
// statistics windows and the charging window's header and lines (which reach the database only
// through its counters until the charge is saved).
#include "BadInput.h"

#include "ChargeItemsWindow.h"
#include "ChargeNumbers.h"
#include "ChargeQueryWindow.h"
#include "ChargeStatisticsWindow.h"
#include "ChargePricing.h"
#include "ChargingWindow.h"
#include "Child.h"
#include "ContractDiscountWindow.h"
#include "ContractUnitsWindow.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "InvoiceItemsWindow.h"
#include "Money.h"
#include "PriceAdjustWindow.h"
#include "RefundWindow.h"
#include "ReportCentreWindow.h"
#include "SharedVariables.h"
#include "StatisticsItemsWindow.h"
#include "StatisticsWindows.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The row of table where is found by its place, whatever its code becomes.
Landing RowOf(BadInputBench &b, const char *table, const char *column, const QString &where)
{
    const QVariant row = b.scalar(QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(QLatin1String(table), where));
    return {QLatin1String(table), QLatin1String(column), QStringLiteral("rowid=?"), {row}};
}

// The editor of a grid's cell on the row whose key holds value.
std::function<QWidget *(QWidget &, BadInputBench &)> CellOn(const char *grid, const char16_t *key, const QString &value,
                                                           const char *field)
{
    return [grid, key, value, field](QWidget &w, BadInputBench &) {
        gridRows(w, QLatin1String(grid)).locate(QStringView(key), value);
        return CellEditor(w, QLatin1String(grid), QLatin1String(field));
    };
}

auto NavigatorPost()
{
    return [](QWidget &w, BadInputBench &) {
        child<DBNavigator>(w, QStringLiteral("RzDBNavigator1"))->click(NavButton::Post);
        QApplication::processEvents();
    };
}

// A whole percent 0 or more the column holds (what the number cell lets through).
std::optional<QVariant> WholePercent(const QString &held)
{
    if (held.trimmed().isEmpty())
        return QVariant();
    bool whole = false;
    const qlonglong n = held.trimmed().toLongLong(&whole);
    return whole && n >= 0 ? std::optional<QVariant>(n) : std::nullopt;
}

// A quantity of the item 1001 (12.50 a piece) as a line takes it: a decimal amount, zero and
// negative ones too, refused when the line's amount is more than the currency holds.
Accepts LineQuantity()
{
    return Accepts::by([](const QString &held) -> std::optional<QVariant> {
        if (held.trimmed().isEmpty())
            return QVariant();
        const std::optional<Money> quantity = Money::parse(held);
        if (!quantity || !LineAmountFits(Money::fromUnits(125000), *quantity))
            return std::nullopt;
        return QVariant::fromValue(*quantity);
    }, QStringLiteral("太大"));
}

class ChargingWindowsBadInput : public ::testing::Test
{
protected:
    BadInputBench bench;
};

TEST_F(ChargingWindowsBadInput, InvoiceAndStatisticsItemsAndContractUnits)
{
    // A refused row stays in editing without a word, as these lists are.
    const std::vector<InputField> fields = {
        {"发票项目维护", "编码", Accepts::key(10).quietly(), open<TFrm_fpxm>(), CellOn("DBGridEh1", u"BM", "04", "BM"),
         NavigatorPost(), RowOf(bench, "ZD_FYLB", "BM", "BM='04'")},
        {"发票项目维护", "名称", Accepts::text(50).quietly(), open<TFrm_fpxm>(), CellOn("DBGridEh1", u"BM", "04", "MC"),
         NavigatorPost(), RowOf(bench, "ZD_FYLB", "MC", "BM='04'")},
        {"发票项目维护", "折扣", Accepts::by(WholePercent).quietly(), open<TFrm_fpxm>(),
         CellOn("DBGridEh1", u"BM", "04", "STATE"), NavigatorPost(), RowOf(bench, "ZD_FYLB", "STATE", "BM='04'")},
        {"自定义统计项目", "编码", Accepts::key(10).quietly(), open<TFrm_tjxm>(), CellOn("DBGridEh1", u"BM", "05", "BM"),
         NavigatorPost(), RowOf(bench, "ZD_TJXM", "BM", "BM='05'")},
        {"自定义统计项目", "名称", Accepts::text(50).quietly(), open<TFrm_tjxm>(), CellOn("DBGridEh1", u"BM", "05", "MC"),
         NavigatorPost(), RowOf(bench, "ZD_TJXM", "MC", "BM='05'")},
        {"合同单位", "名称", Accepts::text(50).quietly(), open<TFrm_htdw>(), CellOn("DBGridEh1", u"MC", "恒远机械厂", "MC"),
         NavigatorPost(), RowOf(bench, "MZ_HTDW", "MC", "id=2")},
    };
    ReportFigures("发票项目、自定义统计项目、合同单位", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, ContractDiscounts)
{
    // The first unit's discount of the invoice item "01"; a code that names no invoice item
    // opens the pick list, which the user cancels, and stays as typed.
    auto onFirst = [](const char *field) {
        return [field](QWidget &w, BadInputBench &) {
            gridRows(w, QStringLiteral("DBGridEh2")).locate(u"fylb", QStringLiteral("01"));
            return CellEditor(w, QStringLiteral("DBGridEh2"), QLatin1String(field));
        };
    };
    auto save = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn2")); };
    const std::vector<InputField> fields = {
        {"合同单位折扣", "费用类别", Accepts::text(10).quietly(), open<TFrm_dwzk>(), onFirst("fylb"), save,
         RowOf(bench, "MZ_DWZK", "fylb", "dwid=1 AND fylb='01'")},
        {"合同单位折扣", "折扣", Accepts::by(WholePercent).quietly(), open<TFrm_dwzk>(), onFirst("zk"), save,
         RowOf(bench, "MZ_DWZK", "zk", "dwid=1 AND fylb='01'")},
    };
    ReportFigures("合同单位折扣", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, ChargeItems)
{
    // The item 1001 (阿莫西林胶囊), its fields typed on the maintenance page.
    auto edit = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) {
            gridRows(w, QStringLiteral("DBGridEh2")).locate(u"BM", QStringLiteral("1001"));
            return Focused(w, QLatin1String(name));
        };
    };
    auto at = [this](const char *column) { return RowOf(bench, "ZD_YP", column, QStringLiteral("BM='1001'")); };
    const std::vector<InputField> fields = {
        {"收费项目维护", "收费编码", Accepts::key(20), open<Tfrm_SFXM>(), edit("DBEdit7"), NavigatorPost(), at("BM")},
        {"收费项目维护", "收费名称", Accepts::text(50), open<Tfrm_SFXM>(), edit("DBEdit1"), NavigatorPost(), at("MC")},
        {"收费项目维护", "助记符", Accepts::text(30), open<Tfrm_SFXM>(), edit("DBEdit10"), NavigatorPost(), at("ZJF")},
        {"收费项目维护", "规格", Accepts::text(50), open<Tfrm_SFXM>(), edit("DBEdit2"), NavigatorPost(), at("GG")},
        {"收费项目维护", "售价", Accepts::amount(), open<Tfrm_SFXM>(), edit("DBEdit5"), NavigatorPost(), at("DJ")},
        {"收费项目维护", "进价", Accepts::amount(), open<Tfrm_SFXM>(), edit("db1"), NavigatorPost(), at("JJ")},
        {"收费项目维护", "最低库存", Accepts::integer(), open<Tfrm_SFXM>(), edit("RzDBEdit2"), NavigatorPost(), at("ZDKC")},
        {"收费项目维护", "单位", Accepts::text(20), open<Tfrm_SFXM>(), edit("RzDBEdit1"), NavigatorPost(), at("DW")},
        {"收费项目维护", "查找", Accepts::filter(), open<Tfrm_SFXM>(),
         [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("RzEdit1")); },
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn3")); }, {}},
    };
    ReportFigures("收费项目维护", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, PriceAdjustment)
{
    // The percent spin box takes what can be a percent from 0 to 1000 and, left with anything
    // else, goes back to the 10 it showed; the whole part of its percent raises the invoice item
    // "01", whose item 1001 costs 12.50.
    const std::vector<InputField> fields = {
        {"调价处理", "百分比",
         Accepts::by([](const QString &held) -> std::optional<QVariant> {
             bool number = false;
             const double typed = held.toDouble(&number);
             const int percent = number ? int(std::floor(typed)) : 10;
             return QVariant::fromValue(AdjustedPrice(Money::fromUnits(125000), percent, true));
         }),
         open<Tfrm_DJCL>(), [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("RzSpinEdit1")); },
         [](QWidget &w, BadInputBench &b) {
             b.messages().answer(Dialogs::Answer::Yes);
             Click(w, QStringLiteral("RzBitBtn1"));
         },
         {QStringLiteral("ZD_YP"), QStringLiteral("DJ"), QStringLiteral("BM='1001'"), {}}},
    };
    ReportFigures("调价处理", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, ReportCentre)
{
    const std::vector<InputField> fields = {
        {"报表中心", "打印预览",
         Accepts::by([](const QString &held) -> std::optional<QVariant> {
             bool whole = false;
             const int mode = held.trimmed().toInt(&whole);
             return whole && mode >= 0 && mode <= 2 ? std::optional<QVariant>(mode) : std::nullopt;
         }, QStringLiteral("打印预览只能是0、1或2")),
         open<Tfrm_bbc>(), CellOn("DBGrid1", u"BBFile", "JSD.rmf", "STATE"),
         [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn1")); },
         RowOf(bench, "ZDBB", "STATE", "BBFile='JSD.rmf'")},
    };
    ReportFigures("报表中心", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, RefundAndChargeQuery)
{
    // The refund looks the typed number up and voids what it found, the question answered yes:
    // no bad number names a charge, so nothing is voided. The query's conditions are only read.
    auto focused = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) { return Focused(w, QLatin1String(name)); };
    };
    auto lookUpAndVoid = [](QWidget &w, BadInputBench &b) {
        Click(w, QStringLiteral("bsSkinButton1"));
        b.messages().answer(Dialogs::Answer::Yes);
        Click(w, QStringLiteral("bsSkinButton3"));
    };
    auto query = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("bsSkinButton1")); };
    const std::vector<InputField> fields = {
        {"处方退款", "收费号", Accepts::filter(), open<TFrm_tk>(), focused("bsSkinEdit2"), lookUpAndVoid, {}},
        {"处方查询", "姓名", Accepts::filter(), open<TFrm_cfcx>(), focused("bsSkinEdit3"), query, {}},
        {"处方查询", "处方号", Accepts::filter(), open<TFrm_cfcx>(), focused("bsSkinEdit1"), query, {}},
        {"处方查询", "收费号", Accepts::filter(), open<TFrm_cfcx>(), focused("bsSkinEdit2"), query, {}},
        {"处方查询", "起始日期", Accepts::filter(), open<TFrm_cfcx>(), focused("bsSkinDateEdit1"), query, {}},
    };
    ReportFigures("处方退款、处方查询", bench.run(fields), int(fields.size()));
}

TEST_F(ChargingWindowsBadInput, StatisticsWindows)
{
    // Dates and the doctor are conditions: the statistics read, and the daily report fills its
    // work table of days, which may change.
    auto focused = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) { return Focused(w, QLatin1String(name)); };
    };
    auto run = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn1")); };
    const Landing days{{}, {}, {}, {}, {}, {QStringLiteral("TmpRQ"), QStringLiteral("sqlite_sequence")}};
    std::vector<InputField> fields;
    const std::function<std::unique_ptr<QWidget>(BadInputBench &)> windows[] = {
        open<Tfrm_ystj>(), open<Tfrm_selfystj>(), open<Tfrm_yscf>(), open<Tfrm_selfyscf>(), open<Tfrm_selfrtj>(), open<Tfrm_dwtj>(),
    };
    // Each window's caption, and its doctor box where it has one.
    std::vector<QByteArray> captions;
    std::vector<bool> doctor;
    for (const auto &window : windows) {
        const std::unique_ptr<QWidget> w = window(bench);
        captions.push_back(w->windowTitle().toUtf8());
        doctor.push_back(w->findChild<QWidget *>(QStringLiteral("RzButtonEdit1")) != nullptr);
    }
    for (size_t i = 0; i < std::size(windows); ++i) {
        const char *caption = captions[i].constData();
        fields.push_back({caption, "起始日期", Accepts::filter(), windows[i], focused("RzDateTimeEdit1"), run, days});
        fields.push_back({caption, "结束日期", Accepts::filter(), windows[i], focused("RzDateTimeEdit2"), run, days});
        if (doctor[i])
            fields.push_back({caption, "医生", Accepts::filter(), windows[i], focused("RzButtonEdit1"), run, days});
    }
    fields.push_back({"门诊收费统计", "起始日期", Accepts::filter(), open<TForm_sftj>(), focused("bsSkinDateEdit1"),
                      [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("bsSkinButton1")); }, {}});
    ReportFigures("统计窗口", bench.run(fields), int(fields.size()));
}

// The charge saved as the cashier saves it: the name, the doctor 1001 and one line of the item
// 1001, then the compute (F3) and the save (F12); one of them is the field under test.
TEST_F(ChargingWindowsBadInput, SavedCharge)
{
    OperatorCode = QStringLiteral("2001");
    ChargeRounding = false;
    SetChargeClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    qputenv("BRELVIN_PRINT_DIR", QFile::encodeName(bench.folder()));
    auto key = [](Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        QApplication::processEvents();
    };
    // Everything the charge needs but the field under test, typed as the cashier types it.
    auto fillBut = [key](const QString &tested) {
        return [tested, key](QWidget &w) {
            if (tested != u"bsSkinEdit1")
                PutText(Focused(w, QStringLiteral("bsSkinEdit1")), QStringLiteral("张三"));
            PutText(Focused(w, QStringLiteral("bsSkinDBLookupComboBox1")), QStringLiteral("1001"));
            key(Qt::Key_Return);
            key(Qt::Key_Return); // past the discount box to the lines
            QWidget *code = CellEditor(w, QStringLiteral("bsSkinDBGrid1"), QStringLiteral("BM"));
            PutText(code, QStringLiteral("1001"));
            QTest::keyClick(code, Qt::Key_Return);
            QApplication::processEvents();
        };
    };
    auto header = [fillBut](const char *name) {
        return [fillBut, name](QWidget &w, BadInputBench &) {
            fillBut(QLatin1String(name))(w);
            return Focused(w, QLatin1String(name));
        };
    };
    auto quantity = [fillBut](QWidget &w, BadInputBench &) {
        fillBut(QString())(w);
        return CellEditor(w, QStringLiteral("bsSkinDBGrid1"), QStringLiteral("ZL"));
    };
    auto computeAndSave = [key](QWidget &w, BadInputBench &) {
        child<DBGrid>(w, QStringLiteral("bsSkinDBGrid1"))->setFocus();
        key(Qt::Key_F3);
        QApplication::setActiveWindow(&w);
        key(Qt::Key_F12);
    };
    const QStringList alsoWritten = {QStringLiteral("ZD_CONFIG"), QStringLiteral("MZ_FYTMP"), QStringLiteral("MZ_CF"),
                                     QStringLiteral("MZ_FY"), QStringLiteral("STOREQTY"), QStringLiteral("MZ_SF")};
    auto charge = [alsoWritten](const char *table, const char *column) {
        return Landing{QLatin1String(table), QLatin1String(column),
                       QStringLiteral("rowid=(SELECT max(rowid) FROM %1)").arg(QLatin1String(table)), {}, {}, alsoWritten};
    };
    // A name of blanks is no name; any other is the patient's.
    const Accepts name = Accepts::by([](const QString &held) -> std::optional<QVariant> {
        return held.trimmed().isEmpty() ? std::nullopt : std::optional<QVariant>(held);
    }, QStringLiteral("姓名不能为空"));
    const std::vector<InputField> fields = {
        {"门诊前台收费（保存）", "姓名", name, open<TFrm_qtsf>(), header("bsSkinEdit1"), computeAndSave, charge("MZ_SF", "XM")},
        {"门诊前台收费（保存）", "年龄", Accepts::text(10), open<TFrm_qtsf>(), header("bsSkinEdit4"), computeAndSave, charge("MZ_SF", "NL")},
        // Zero and negative quantities are charged as they stand.
        {"门诊前台收费（保存）", "总量",
         LineQuantity(),
         open<TFrm_qtsf>(), quantity, computeAndSave, charge("MZ_CF", "ZL")},
        // The line's amount at 12.50 a piece: a quantity whose amount no amount can hold is refused.
        {"门诊前台收费（保存）", "总量（金额）",
         Accepts::by([](const QString &held) -> std::optional<QVariant> {
             const Money price = Money::fromUnits(125000);
             const Money quantity = Money::parse(held).value_or(Money());
             if (!LineAmountFits(price, quantity))
                 return std::nullopt;
             return QVariant::fromValue(LineAmount(price, quantity));
         }, QStringLiteral("太大")),
         open<TFrm_qtsf>(), quantity, computeAndSave, charge("MZ_CF", "FY")},
    };
    ReportFigures("门诊前台收费（保存）", bench.run(fields), int(fields.size()));
    qunsetenv("BRELVIN_PRINT_DIR");
    SetChargeClock(nullptr);
}

// The charging window keeps its header and lines in memory until the charge is saved: what
// reaches the database now is the numbers it draws (its opening, the name's outpatient number)
// and the work table of the invoice items.
TEST_F(ChargingWindowsBadInput, ChargingWindowHeaderAndLines)
{
    OperatorCode = QStringLiteral("2001");
    ChargeRounding = false;
    SetChargeClock([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)); });
    const QStringList counters = {QStringLiteral("ZD_CONFIG"), QStringLiteral("MZ_FYTMP")};
    auto header = [counters](const char16_t *field) {
        return Landing{{}, {}, {}, {},
                       [field](QWidget &w, BadInputBench &) -> QVariant {
                           return child<DBEdit>(w, QStringLiteral("bsSkinEdit1"))->link().dataSet()->fieldByName(field).value();
                       },
                       counters};
    };
    auto focused = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) { return Focused(w, QLatin1String(name)); };
    };
    // A first line of the item 1001 typed by its code; the quantity cell it moves on to.
    auto quantity = [](QWidget &w, BadInputBench &) {
        DBGrid *lines = child<DBGrid>(w, QStringLiteral("bsSkinDBGrid1"));
        QWidget *code = CellEditor(w, QStringLiteral("bsSkinDBGrid1"), QStringLiteral("BM"));
        PutText(code, QStringLiteral("1001"));
        QTest::keyClick(code, Qt::Key_Return);
        QApplication::processEvents();
        return CellEditor(w, QStringLiteral("bsSkinDBGrid1"), QStringLiteral("ZL")) ? lines->openEditor() : nullptr;
    };
    const Landing line{{}, {}, {}, {},
                       [](QWidget &w, BadInputBench &) -> QVariant {
                           DataSet &rows = gridRows(w, QStringLiteral("bsSkinDBGrid1"));
                           rows.first();
                           return rows.fieldByName(u"ZL").value();
                       },
                       counters};
    // A doctor or code that names none opens its picker, which the user cancels: the text stays
    // as typed until the charge is saved, whose own test has what the columns refuse.
    const Accepts kept = Accepts::by([](const QString &held) -> std::optional<QVariant> { return QVariant(held); });
    const Landing lineCode{{}, {}, {}, {}, [](QWidget &w, BadInputBench &) -> QVariant {
                               DataSet &rows = gridRows(w, QStringLiteral("bsSkinDBGrid1"));
                               rows.first();
                               return rows.fieldByName(u"BM").value();
                           },
                           counters};
    const std::vector<InputField> fields = {
        {"门诊前台收费", "姓名", Accepts::text(40), open<TFrm_qtsf>(), focused("bsSkinEdit1"), {}, header(u"XM")},
        {"门诊前台收费", "年龄", Accepts::text(10), open<TFrm_qtsf>(), focused("bsSkinEdit4"), {}, header(u"NL")},
        {"门诊前台收费", "医生", kept, open<TFrm_qtsf>(), focused("bsSkinDBLookupComboBox1"), {}, header(u"YS")},
        {"门诊前台收费", "合同单位", Accepts::text(50), open<TFrm_qtsf>(), focused("dbhtdw"), {}, header(u"HTDW")},
        {"门诊前台收费", "编码", kept, open<TFrm_qtsf>(),
         [](QWidget &w, BadInputBench &) { return CellEditor(w, QStringLiteral("bsSkinDBGrid1"), QStringLiteral("BM")); }, {}, lineCode},
        {"门诊前台收费", "总量", LineQuantity(), open<TFrm_qtsf>(), quantity, {}, line},
    };
    ReportFigures("门诊前台收费", bench.run(fields), int(fields.size()));
    SetChargeClock(nullptr);
}

} // namespace
