// Bad input in the inventory windows: suppliers, the issue and receipt vouchers, the stock list,
// the count entry and the voucher queries (the count confirmation has no edit or cell of its
// own: it confirms what the count entry saved).
#include "BadInput.h"

#include "Child.h"
#include "CountEntryWindow.h"
#include "CountQueryWindow.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "IssueQueryWindow.h"
#include "IssueVoucherWindow.h"
#include "ChooseOrTypeDialog.h"
#include "ReceiptQueryWindow.h"
#include "ReceiptVoucherWindow.h"
#include "StockListWindow.h"
#include "SuppliersWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>


namespace {

// The editor of field on a new sheet's or voucher's first line: the code cell itself, or the
// cell reached once the goods 1001 was typed by its code.
QWidget *OnFirstLine(QWidget &w, const QString &field)
{
    QWidget *code = CellEditor(w, QStringLiteral("DBGridEh1"), QStringLiteral("GOODSID"));
    if (field == u"GOODSID")
        return code;
    PutText(code, QStringLiteral("1001"));
    QTest::keyClick(code, Qt::Key_Tab);
    QApplication::processEvents();
    return CellEditor(w, QStringLiteral("DBGridEh1"), field);
}

class InventoryWindowsBadInput : public ::testing::Test
{
protected:
    BadInputBench bench;
};

TEST_F(InventoryWindowsBadInput, Suppliers)
{
    const QVariant row = bench.scalar(QStringLiteral("SELECT rowid FROM GOODSSUPP WHERE BM='S002'"));
    auto edit = [](const QString &name) {
        return [name](QWidget &w, BadInputBench &) {
            gridRows(w, QStringLiteral("DBGridEh1")).locate(u"BM", QStringLiteral("S002"));
            return Focused(w, name);
        };
    };
    auto post = [](QWidget &w, BadInputBench &) {
        child<DBNavigator>(w, QStringLiteral("RzDBNavigator1"))->click(NavButton::Post);
        QApplication::processEvents();
    };
    struct Column
    {
        const char *name, *label;
        int width;
    };
    const Column columns[] = {
        {"BM", "供应商编码", 10}, {"SHORTNAME", "简称", 20}, {"NAME", "全称", 50},   {"CONTATOR", "联系人", 10},
        {"PHONE", "联系电话", 50}, {"FAX", "传真", 20},       {"ZIP", "邮编", 10},    {"ADDRESS", "详细地址", 100},
        {"EMAIL", "EMAIL", 50},    {"URL", "URL", 50},        {"BANK", "开户行", 20}, {"BANKID", "银行账号", 20},
        {"TAXID", "税号", 20},
    };
    std::vector<InputField> fields;
    for (const Column &c : columns) {
        const QString control = QLatin1String(c.name) == u"BM" ? QStringLiteral("RzEdit1")
                                                               : QStringLiteral("RzDBEdit") + QLatin1String(c.name);
        fields.push_back({"供应商资料", c.label, Accepts::text(c.width), open<Tfrm_sup>(), edit(control), post,
                          {QStringLiteral("GOODSSUPP"), QLatin1String(c.name), QStringLiteral("rowid=?"), {row}}});
    }
    ReportFigures("供应商资料", bench.run(fields), int(fields.size()));
}

TEST_F(InventoryWindowsBadInput, IssueAndReceiptVouchers)
{
    // A new voucher's first line: the goods 1001 typed by its code, then the cell under test (or
    // the remark of the header); the voucher saved. A code that names no goods opens the search,
    // which the user cancels: the line keeps what was typed. Zero and negative quantities and
    // prices are saved as they stand.
    auto cell = [](const char *field) {
        return [field](QWidget &w, BadInputBench &) { return OnFirstLine(w, QLatin1String(field)); };
    };
    auto remark = [](QWidget &w, BadInputBench &) {
        OnFirstLine(w, QStringLiteral("QTY"));
        return Focused(w, QStringLiteral("RzDBEdit1"));
    };
    auto save = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn2")); };
    auto last = [](const char *table, const char *column, const char *header) {
        return Landing{QLatin1String(table), QLatin1String(column), QStringLiteral("rowid=(SELECT max(rowid) FROM %1)").arg(QLatin1String(table)),
                       {}, {}, {QStringLiteral("ACCOPTION"), QLatin1String(header)}};
    };
    auto header = [](const char *table, const char *lines) {
        return Landing{QLatin1String(table), QStringLiteral("BZ"), QStringLiteral("rowid=(SELECT max(rowid) FROM %1)").arg(QLatin1String(table)),
                       {}, {}, {QStringLiteral("ACCOPTION"), QLatin1String(lines)}};
    };
    const std::vector<InputField> fields = {
        {"出库单输入", "编码", Accepts::text(20), open<Tfrm_xsd>(), cell("GOODSID"), save, last("OUTDSTORE", "GOODSID", "OUTMSTORE")},
        {"出库单输入", "数量", Accepts::amount(), open<Tfrm_xsd>(), cell("QTY"), save, last("OUTDSTORE", "QTY", "OUTMSTORE")},
        {"出库单输入", "单价", Accepts::amount(), open<Tfrm_xsd>(), cell("SPRICE"), save, last("OUTDSTORE", "SPRICE", "OUTMSTORE")},
        {"出库单输入", "备注", Accepts::text(50), open<Tfrm_xsd>(), remark, save, header("OUTMSTORE", "OUTDSTORE")},
        {"入库输入", "编码", Accepts::text(20), open<Tfrm_rksr>(), cell("GOODSID"), save, last("INDSTORE", "GOODSID", "INMSTORE")},
        {"入库输入", "进价", Accepts::amount(), open<Tfrm_rksr>(), cell("PRICE"), save, last("INDSTORE", "PRICE", "INMSTORE")},
        {"入库输入", "数量", Accepts::amount(), open<Tfrm_rksr>(), cell("QTY"), save, last("INDSTORE", "QTY", "INMSTORE")},
        {"入库输入", "备注", Accepts::text(50), open<Tfrm_rksr>(), remark, save, header("INMSTORE", "INDSTORE")},
    };
    ReportFigures("出库单输入、入库输入", bench.run(fields), int(fields.size()));
}

TEST_F(InventoryWindowsBadInput, ReopeningByATypedNumber)
{
    // "修改单据" asks for the number in the choose-or-type box, where the user may type any text:
    // a number that names no open sheet or voucher opens nothing and writes nothing. The text
    // is typed into an edit of the box's own, which the box then holds.
    auto typed = [](QWidget &w, BadInputBench &) {
        auto *box = new QLineEdit(&w);
        box->setObjectName(QStringLiteral("typedNumber"));
        box->show();
        return Focused(w, QStringLiteral("typedNumber"));
    };
    auto reopen = [](const char *button) {
        return [button](QWidget &w, BadInputBench &b) {
            const QString number = child<QLineEdit>(w, QStringLiteral("typedNumber"))->text();
            b.messages().onModal([number](QDialog &d) {
                auto *select = qobject_cast<Tfrm_select *>(&d);
                if (!select)
                    return int(QDialog::Rejected);
                select->FormShow();
                select->RzComboBox1->setEditText(number);
                return int(QDialog::Accepted);
            });
            Click(w, QLatin1String(button));
        };
    };
    // A new voucher's peek starts its counter's day afresh.
    const Landing nothing{{}, {}, {}, {}, {}, {QStringLiteral("ACCOPTION")}};
    const std::vector<InputField> fields = {
        {"盘点输入", "修改单据", Accepts::filter(), open<Tfrm_pdsr>(), typed, reopen("RzBitBtn6"), nothing},
        {"出库单输入", "修改单据", Accepts::filter(), open<Tfrm_xsd>(), typed, reopen("RzBitBtn6"), nothing},
        {"入库输入", "修改单据", Accepts::filter(), open<Tfrm_rksr>(), typed, reopen("RzBitBtn5"), nothing},
    };
    ReportFigures("修改单据", bench.run(fields), int(fields.size()));
}

TEST_F(InventoryWindowsBadInput, StockList)
{
    auto list = [](BadInputBench &) { return Shown(std::make_unique<Tfrm_kccx>(nullptr, false)); };
    auto refresh = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn1")); };
    const std::vector<InputField> fields = {
        {"库存查询", "起始编码", Accepts::filter(), list,
         [](QWidget &w, BadInputBench &) { return Focused(w, QStringLiteral("RzEdit1")); }, refresh, {}},
        {"库存查询", "结束编码", Accepts::filter(), list,
         [](QWidget &w, BadInputBench &) {
             PutText(Focused(w, QStringLiteral("RzEdit1")), QStringLiteral("1"));
             return Focused(w, QStringLiteral("RzEdit2"));
         },
         refresh, {}},
    };
    ReportFigures("库存查询", bench.run(fields), int(fields.size()));
}

TEST_F(InventoryWindowsBadInput, CountEntry)
{
    // A new sheet's first line: the goods 1001 typed by its code, then the cell under test; the
    // sheet saved. A code that names no goods opens the search, which the user cancels: the
    // line keeps what was typed.
    auto cell = [](const char *field) {
        return [field](QWidget &w, BadInputBench &) { return OnFirstLine(w, QLatin1String(field)); };
    };
    auto save = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn2")); };
    auto line = [](const char *column) {
        return Landing{QStringLiteral("PDSTORE"), QLatin1String(column), QStringLiteral("rowid=(SELECT max(rowid) FROM PDSTORE)"), {},
                       {}, {QStringLiteral("ACCOPTION")}};
    };
    auto range = [](const char *first, const char *second) {
        return [first, second](QWidget &w, BadInputBench &) {
            if (second)
                PutText(Focused(w, QLatin1String(first)), QStringLiteral("1001"));
            return Focused(w, QLatin1String(second ? second : first));
        };
    };
    // Loads the goods of the range (each a line, or the range's message) and saves the sheet.
    auto loadAndSave = [save](const char *other) {
        return [save, other](QWidget &w, BadInputBench &b) {
            if (other)
                PutText(Focused(w, QLatin1String(other)), QStringLiteral("1010"));
            Click(w, QStringLiteral("RzBitBtn5"));
            save(w, b);
        };
    };
    const Landing loaded{QStringLiteral("PDSTORE"), QStringLiteral("count(*)"), QStringLiteral("1"), {}, {},
                         {QStringLiteral("ACCOPTION")}};
    // The lines a load of first..last saves: the goods between them as the database compares
    // text, none when a code is empty or they are more than 80.
    auto between = [this](bool typedFirst) {
        return Accepts::by([this, typedFirst](const QString &held) -> std::optional<QVariant> {
            const QString first = typedFirst ? held : QStringLiteral("1001");
            const QString last = typedFirst ? QStringLiteral("1010") : held;
            if (first.isEmpty() || last.isEmpty())
                return 0;
            const int n = bench.scalar(QStringLiteral("SELECT count(*) FROM ZD_YP WHERE BM>=? AND BM<=?"), {first, last}).toInt();
            return n > 80 ? 0 : n;
        });
    };
    const std::vector<InputField> fields = {
        {"盘点输入", "编码", Accepts::text(20), open<Tfrm_pdsr>(), cell("GOODSID"), save, line("GOODSID")},
        // Zero and negative counts are counts.
        {"盘点输入", "实际数量", Accepts::amount(), open<Tfrm_pdsr>(), cell("SJQTY"), save, line("SJQTY")},
        {"盘点输入", "备注", Accepts::text(50), open<Tfrm_pdsr>(), cell("BZ"), save, line("BZ")},
        // The range loads what lies between its codes as text: any typed code is only compared.
        {"盘点输入", "载入药品起始编码", between(true), open<Tfrm_pdsr>(), range("RzEdit2", nullptr),
         loadAndSave("RzEdit3"), loaded},
        {"盘点输入", "载入药品结束编码", between(false), open<Tfrm_pdsr>(), range("RzEdit2", "RzEdit3"),
         loadAndSave(nullptr), loaded},
    };
    ReportFigures("盘点输入", bench.run(fields), int(fields.size()));
}

TEST_F(InventoryWindowsBadInput, VoucherQueries)
{
    // The date boxes take digits as a date and refuse any other text; the list is only read.
    auto date = [](const char *name) {
        return [name](QWidget &w, BadInputBench &) { return Focused(w, QLatin1String(name)); };
    };
    auto refresh = [](QWidget &w, BadInputBench &) { Click(w, QStringLiteral("RzBitBtn1")); };
    std::vector<InputField> fields;
    for (const char *box : {"RzDateTimeEdit1", "RzDateTimeEdit2"}) {
        fields.push_back({"出库查询", box, Accepts::filter(), open<TFrm_xscx>(), date(box), refresh, {}});
        fields.push_back({"入库查询", box, Accepts::filter(), open<TFrm_rkcx>(), date(box), refresh, {}});
        fields.push_back({"盘点查询", box, Accepts::filter(), open<TFrm_pdcx>(), date(box), refresh, {}});
    }
    ReportFigures("出库、入库、盘点查询", bench.run(fields), int(fields.size()));
}

} // namespace
