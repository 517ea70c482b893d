// Un_sftj: the charge statistics window.
#include "ChargeStatisticsWindow.h"

#include "ChargeStatistics.h"
#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "SettlementWindow.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

// Totals the charges of a period per invoice item and per charge item, shows both lists in grids
// and prints the second. FormShow sets the period to the current month and fills the doctor box;
// query() turns the boxes into a ChargeCondition and lets one ChargeSelection compute both totals.
// The results go into the in-memory datasets cdsCX and cdscf, which feed the grids, and the report
// prints what cdscf holds at that moment. ADOQuery1 has to stay open between FormShow and query(),
// because the doctor's code is found by the chosen entry's position in it.
TForm_sftj *Form_sftj = nullptr;

namespace {

// The rights bit of the settlement ("收费结算"), whose hand-over marks charges settled.
constexpr int SettlementRightBit = 3;

// The order is a contract with rowsOf(), which fills the values by position, while the grid finds
// them by these names.
std::vector<ComputedDataSet::Column> invoiceItemColumns()
{
    return {{QStringLiteral("FYLB"), FieldType::Text},
            {QStringLiteral("FY"), FieldType::Money},
            {QStringLiteral("MC"), FieldType::Text, 50}};
}

// Same order as the values ChargeItemRows::take() appends; a column added or moved here has to
// change there too.
std::vector<ComputedDataSet::Column> chargeItemColumns()
{
    return {{QStringLiteral("BM"), FieldType::Text},
            {QStringLiteral("ZL"), FieldType::Money},
            {QStringLiteral("FY"), FieldType::Money},
            {QStringLiteral("MC"), FieldType::Text, 50},
            {QStringLiteral("YLDW"), FieldType::Text, 10}};
}

// A total without any amount becomes an invalid QVariant, not zero, so an item whose amounts were
// all empty stays distinguishable from one that adds up to 0.00.
QVariant moneyValue(const std::optional<Money> &m)
{
    return m ? QVariant::fromValue(*m) : QVariant();
}

std::vector<std::vector<QVariant>> rowsOf(const std::vector<InvoiceItemTotal> &totals)
{
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(totals.size());
    for (const InvoiceItemTotal &t : totals)
        rows.push_back({t.fylb, moneyValue(t.fy), t.mc});
    return rows;
}

// The charge items' totals as the grid's rows, made as they come.
struct ChargeItemRows : ChargeItemReceiver
{
    std::vector<std::vector<QVariant>> rows;
    // The number is an upper limit, good for reserving only: codes absent from the charge items
    // are dropped later, so fewer rows may follow.
    void expect(std::size_t items) override { rows.reserve(items); }
    void take(QString &&bm, const std::optional<Money> &zl, const std::optional<Money> &fy, const QString &mc,
              const QString &yldw) override
    {
        // The row is built in place inside rows; the reference holds because nothing else is
        // appended to rows before take() returns.
        std::vector<QVariant> &row = rows.emplace_back();
        row.reserve(5);
        row.emplace_back(std::move(bm));
        row.push_back(moneyValue(zl));
        row.push_back(moneyValue(fy));
        row.emplace_back(mc);
        row.emplace_back(yldw);
    }
};

QDateEdit *dateBox(const char *name, QWidget *parent)
{
    auto *box = new QDateEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}

} // namespace

// Builds the controls and wires them without reading any data. DM has to exist already, since the
// doctor query takes its connection in the initialiser list.
TForm_sftj::TForm_sftj(QWidget *owner)
    : FunctionWindow(owner), ADOQuery1(DM->ADOConnection1), cdsCX(invoiceItemColumns()),
      cdscf(chargeItemColumns())
{
    setObjectName(QStringLiteral("Form_sftj"));
    setWindowTitle(QStringLiteral("门诊收费统计"));
    resize(900, 640);

    // MC is what the doctor box shows and BM what the charge condition needs; both come from the
    // same row, so the position in the box is enough to get from one to the other.
    ADOQuery1.setSql(QStringLiteral("SELECT BM, MC, DH FROM ZD_RY WHERE DH = '医生'"));
    ADOQuery1.setReadOnly(true);
    // Set on opening, so the format is applied again whenever the dataset is opened anew. Only FY
    // gets it, in both datasets; the quantities in ZL keep their default look.
    cdsCX.afterOpen = [](DataSet &ds) { ds.fieldByName(u"FY").setDisplayFormat(QStringLiteral("##0.00")); };
    cdscf.afterOpen = [](DataSet &ds) { ds.fieldByName(u"FY").setDisplayFormat(QStringLiteral("##0.00")); };

    // The report reads the charge-item totals under the dataset's name, as the shipped template
    // does, and under the adapter's name.
    RMRT.attachDataSource(QStringLiteral("cdscf"), &RMDBDataSet1);
    RMRT.attachDataSource(QStringLiteral("RMDBDataSet1"), &RMDBDataSet1);
    RMRT.onGetValue = [this](const QString &name) { return RMRTGetValue(name); };

    // --- "统计条件" ---
    auto *conditions = new QGroupBox(QStringLiteral("统计条件"), this);
    bsSkinDateEdit1 = dateBox("bsSkinDateEdit1", conditions);
    bsSkinDateEdit2 = dateBox("bsSkinDateEdit2", conditions);
    bsSkinComboBox1 = new QComboBox(conditions);
    bsSkinComboBox1->setObjectName(QStringLiteral("bsSkinComboBox1"));
    bsSkinComboBox1->setMinimumWidth(120);
    bsSkinDBComboBox1 = new QComboBox(conditions);
    bsSkinDBComboBox1->setObjectName(QStringLiteral("bsSkinDBComboBox1"));
    // Entry 0 stands for no payment condition. The other texts are compared with SFFS exactly as
    // written here, so rewording one changes which charges it finds.
    bsSkinDBComboBox1->addItems({QStringLiteral("全部"), QStringLiteral("现金"), QStringLiteral("其他")});
    bsSkinDBComboBox1->setCurrentIndex(0);

    auto makeButton = [conditions](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, conditions);
        button->setObjectName(QLatin1String(name));
        // In a dialog, Qt would otherwise let Enter in a date or combo box press one of these
        // buttons.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    bsSkinButton2 = makeButton("bsSkinButton2", QStringLiteral("收费员收款统计"));
    bsSkinButton3 = makeButton("bsSkinButton3", QStringLiteral("打印"));
    bsSkinButton1 = makeButton("bsSkinButton1", QStringLiteral("查询"));
    RzBitBtn1 = makeButton("RzBitBtn1", QStringLiteral("关闭"));
    // Opening the settlement from here hands charges over too: only for who may settle.
    bsSkinButton2->setEnabled(GetRightBit(OperatorRights, SettlementRightBit) == 1);

    auto *form = new QGridLayout(conditions);
    form->addWidget(new QLabel(QStringLiteral("处方日期：从"), conditions), 0, 0);
    form->addWidget(bsSkinDateEdit1, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("到"), conditions), 0, 2);
    form->addWidget(bsSkinDateEdit2, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("医生"), conditions), 1, 0);
    form->addWidget(bsSkinComboBox1, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("收款方式"), conditions), 1, 2);
    form->addWidget(bsSkinDBComboBox1, 1, 3);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {bsSkinButton2, bsSkinButton3, bsSkinButton1, RzBitBtn1})
        buttons->addWidget(b);
    form->addLayout(buttons, 2, 0, 1, 4);
    form->setRowStretch(3, 1);

    // --- "费用信息" ---
    bsSkinDBGrid3 = new DBGrid(this);
    bsSkinDBGrid3->setObjectName(QStringLiteral("bsSkinDBGrid3"));
    // The first column's footer carries a fixed caption, the second the sum of the amounts listed
    // above it.
    bsSkinDBGrid3->setColumns({GridColumn(QStringLiteral("MC"), QStringLiteral("费用名称"), 140).footer(QStringLiteral("名称")),
                               GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 110).sum()});
    bsSkinDBGrid3->setRowSelect(true);
    bsSkinDBGrid3->setGridReadOnly(true);
    bsSkinDBGrid3->setFooterVisible(true);
    bsSkinDBGrid3->setDataSet(&cdsCX);
    auto *costs = new QGroupBox(QStringLiteral("费用信息"), this);
    auto *costsLayout = new QVBoxLayout(costs);
    costsLayout->addWidget(bsSkinDBGrid3);

    // --- "处方药品统计" ---
    bsSkinDBGrid1 = new DBGrid(this);
    bsSkinDBGrid1->setObjectName(QStringLiteral("bsSkinDBGrid1"));
    bsSkinDBGrid1->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 100),
                               GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 260),
                               GridColumn(QStringLiteral("ZL"), QStringLiteral("总量"), 90),
                               GridColumn(QStringLiteral("YLDW"), QStringLiteral("单位"), 60),
                               GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 110)});
    bsSkinDBGrid1->setRowSelect(true);
    bsSkinDBGrid1->setGridReadOnly(true);
    bsSkinDBGrid1->setDataSet(&cdscf);
    auto *items = new QGroupBox(QStringLiteral("处方药品统计"), this);
    auto *itemsLayout = new QVBoxLayout(items);
    itemsLayout->addWidget(bsSkinDBGrid1);

    auto *top = new QHBoxLayout;
    top->addWidget(conditions, 3);
    top->addWidget(costs, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(items, 1);

    setTabOrder(bsSkinDateEdit1, bsSkinDateEdit2);
    setTabOrder(bsSkinDateEdit2, bsSkinComboBox1);
    setTabOrder(bsSkinComboBox1, bsSkinDBComboBox1);
    setTabOrder(bsSkinDBComboBox1, bsSkinButton2);
    setTabOrder(bsSkinButton2, bsSkinButton3);
    setTabOrder(bsSkinButton3, bsSkinButton1);
    setTabOrder(bsSkinButton1, RzBitBtn1);
    setTabOrder(RzBitBtn1, bsSkinDBGrid3);
    setTabOrder(bsSkinDBGrid3, bsSkinDBGrid1);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_sftj::bsSkinButton1Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_sftj::bsSkinButton3Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_sftj::bsSkinButton2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TForm_sftj::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    // The period first.
    bsSkinDateEdit1->setFocus();
    setInstance(Form_sftj);
}

// Puts the conditions back to their starting values and reads the doctors again; the totals of an
// earlier query are left alone.
void TForm_sftj::FormShow()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    bsSkinDateEdit1->setDate(first);
    // The first of the next month less one day gives the right end for months of any length: in
    // February 2024 it goes from 2024-02-01 to 2024-03-01 and back to 2024-02-29.
    bsSkinDateEdit2->setDate(first.addMonths(1).addDays(-1));

    bsSkinComboBox1->clear();
    // Closed first so that opening reads the list afresh. It is left open after the loop because
    // query() goes back to its rows.
    ADOQuery1.close();
    ADOQuery1.open();
    bsSkinComboBox1->addItem(QStringLiteral("全部"));
    for (ADOQuery1.first(); !ADOQuery1.eof(); ADOQuery1.next())
        bsSkinComboBox1->addItem(ADOQuery1.fieldByName(u"MC").asString());
    bsSkinComboBox1->setCurrentIndex(0);
}

// Reads the conditions, then fills the two datasets one after the other, each with its own error
// handling. Errors are passed on to the caller after the dataset concerned is closed. Both days
// count in full, so equal dates select one day, and a from date later than the to date selects
// nothing.
void TForm_sftj::query()
{
    ChargeCondition condition;
    condition.from = bsSkinDateEdit1->date();
    condition.to = bsSkinDateEdit2->date();
    // The doctor box lists "全部" and then the doctors in the order of the doctor list.
    const int doctor = bsSkinComboBox1->currentIndex();
    // Index 0 is "全部" and -1 an empty box; both leave doctorCode unset, which means every doctor.
    if (doctor > 0 && ADOQuery1.isActive()) {
        ADOQuery1.first();
        // The box has one entry more than the query has rows: index 3 is the third doctor, two
        // rows after the first.
        ADOQuery1.moveBy(doctor - 1);
        condition.doctorCode = ADOQuery1.fieldByName(u"BM").asString();
    }
    if (bsSkinDBComboBox1->currentIndex() > 0)
        condition.payment = bsSkinDBComboBox1->currentText();
    // Both texts are taken along with the conditions but kept aside until the reads have
    // succeeded.
    const QString period = StatisticsPeriodText(condition.from, condition.to);
    const QString doctorText = bsSkinComboBox1->currentText();

    // A refused read leaves its own grid empty; the charge items keep their rows when the
    // invoice items failed first.
    std::unique_ptr<ChargeSelection> selection;
    // The selection is made inside this block so that a failure to read the charges also empties
    // the invoice-item grid. The pointer lives outside it because the second block needs the same
    // selection, whose single view of the database makes the two totals agree.
    try {
        selection = std::make_unique<ChargeSelection>(DM->ADOConnection1, condition);
        cdsCX.setRows(rowsOf(selection->invoiceItemTotals()));
    } catch (...) {
        cdsCX.close();
        throw;
    }
    // Reached only when the first block succeeded, so selection is not null here.
    try {
        // The rows gather in a local object and are handed over complete; a read that breaks off
        // halfway puts no partial list into cdscf.
        ChargeItemRows items;
        selection->chargeItemTotals(items);
        cdscf.setRows(std::move(items.rows));
    } catch (...) {
        cdscf.close();
        throw;
    }
    // Stored last, so after a failed invoice-item read the texts still belong to the older rows
    // that cdscf keeps, and a printout's heading matches its lines.
    FPeriodText = period;
    FDoctorText = doctorText;
}

void TForm_sftj::bsSkinButton1Click()
{
    Widgets::guarded([this] { query(); });
}

void TForm_sftj::bsSkinButton3Click()
{
    Widgets::guarded([this] {
        // Nothing to print before the first query.
        if (!cdscf.isActive())
            return;
        // Prints the rows of the last query without reading again; conditions changed since then
        // affect neither the lines nor the period and doctor printed.
        DMjxc->RunStoredReport(RMRT, QStringLiteral("MZBB.rmf"));
    });
}

// Supplies the heading texts the report asks for by name; any other name gets no value from here.
std::optional<QString> TForm_sftj::RMRTGetValue(const QString &name) const
{
    // The double quotes are part of the name being compared, so a plain RQ would not match.
    if (name == u"\"RQ\"")
        return FPeriodText;
    if (name == u"\"YS\"")
        return FDoctorText;
    return std::nullopt;
}

void TForm_sftj::bsSkinButton2Click()
{
    Widgets::guarded([this] {
        // A new settlement window each time, owned here and gone when it closes.
        auto settlement = std::make_unique<TFrm_sfjs>(this);
        // The window is destroyed when this scope ends, also if an exception leaves it; as a Qt
        // child it then drops out of its owner's list and is not deleted twice.
        Dialogs::runModal(*settlement);
    });
}

void TForm_sftj::RzBitBtn1Click()
{
    reject();
}
