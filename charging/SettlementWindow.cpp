// Un_sfjs: the cashier settlement window.
#include "SettlementWindow.h"

#include "CashierSettlement.h"
#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Shows a cashier's charges, sums them, prints the settlement sheet and hands the charges over.
// summary() runs the list query for OperatorCode, adds the rows up and puts the totals in the
// caption; a successful hand-over runs it again. Moving through the list reloads two detail
// queries by the charge's SFID, through the dataset's events. FDetailsHeld switches that off while
// the summary or the report works on the list, and code that sets it has to call
// LoadChargeDetails() afterwards, or the grids keep showing an earlier charge.
TFrm_sfjs *Frm_sfjs = nullptr;

namespace {

// Holds the detail reloads for the length of a walk through the list.
class DetailsHeld
{
public:
    // Remembers the former value instead of assuming false, so a hold inside another does not end
    // the outer one early.
    explicit DetailsHeld(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    // Runs on an exception as well, so a failed query or print does not leave the detail reloads
    // switched off.
    ~DetailsHeld() { m_flag = m_was; }
    DetailsHeld(const DetailsHeld &) = delete;
    DetailsHeld &operator=(const DetailsHeld &) = delete;

private:
    // Refers to the window's own flag, which therefore has to outlive the holder.
    bool &m_flag;
    bool m_was;
};

// The label belongs to parent, but the caller still has to put it into a layout.
QLabel *panelCaption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

} // namespace

// DM must exist first, as all three queries take its connection. Nothing is read here: the list
// opens with the first summary, so other methods have to cope with an inactive cdsCX until then.
TFrm_sfjs::TFrm_sfjs(QWidget *owner)
    : FunctionWindow(owner), cdsCX(DM->ADOConnection1), cdsFP(DM->ADOConnection1),
      cdscf(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_sfjs"));
    setWindowTitle(QStringLiteral("收费员收费结算"));
    resize(1040, 660);

    cdsCX.setSql(SettlementListSql());
    cdsCX.setReadOnly(true);
    cdsCX.addCalculatedField(QStringLiteral("CL_STATE"), FieldType::Text, 4);
    // The handlers are set before the first open, so that the first rows already get their state
    // text, formats and details.
    cdsCX.onCalcFields = [this](DataSet &ds) { cdsCXCalcFields(ds); };
    cdsCX.afterOpen = [this](DataSet &) { cdsCXAfterOpen(); };
    cdsCX.afterScroll = [this](DataSet &) { cdsCXAfterScroll(); };
    cdsFP.setSql(SettlementAmountsSql());
    cdsFP.setReadOnly(true);
    cdscf.setSql(SettlementLinesSql());
    cdscf.setReadOnly(true);

    // The sheet reads the list under the dataset's name, as the shipped template does, and
    // under the adapter's name.
    ReportCF.attachDataSource(QStringLiteral("cdsCX"), &RMDBDataSet1);
    ReportCF.attachDataSource(QStringLiteral("RMDBDataSet1"), &RMDBDataSet1);
    // Answers the sheet's quoted variables, such as "XM", from the list's current charge.
    ReportCF.onGetValue = [this](const QString &name) { return ReportCFGetValue(name); };

    auto makeGrid = [this](const char *name, const QList<GridColumn> &columns, DataSet *dataSet) {
        auto *grid = new DBGrid(this);
        grid->setObjectName(QLatin1String(name));
        grid->setColumns(columns);
        grid->setRowSelect(true);
        // All three grids are for looking only: whole rows are selected and nothing is typed, in
        // keeping with the read-only queries.
        grid->setGridReadOnly(true);
        grid->setDataSet(dataSet);
        return grid;
    };
    bsSkinDBGrid3 = makeGrid("bsSkinDBGrid3",
                             {GridColumn(QStringLiteral("RQ"), QStringLiteral("收费日期"), 140),
                              GridColumn(QStringLiteral("SFID"), QStringLiteral("收费号"), 110),
                              GridColumn(QStringLiteral("CFID"), QStringLiteral("处方号"), 60),
                              GridColumn(QStringLiteral("XM"), QStringLiteral("姓名"), 70),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 70),
                              GridColumn(QStringLiteral("CZRY"), QStringLiteral("收费员"), 60),
                              GridColumn(QStringLiteral("SSFY"), QStringLiteral("实际收费"), 80),
                              GridColumn(QStringLiteral("FPH"), QStringLiteral("收费方式"), 80)},
                             &cdsCX);
    bsSkinDBGrid2 = makeGrid("bsSkinDBGrid2",
                             {GridColumn(QStringLiteral("FYMC"), QStringLiteral("费用项目"), 110),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("金额"), 80)},
                             &cdsFP);
    bsSkinDBGrid1 = makeGrid("bsSkinDBGrid1",
                             {GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 90),
                              GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 220),
                              GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"), 80),
                              GridColumn(QStringLiteral("ZL"), QStringLiteral("总量"), 70),
                              GridColumn(QStringLiteral("YLDW"), QStringLiteral("单位"), 60),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 80)},
                             &cdscf);

    auto makeButton = [this](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        // No button is made the default, so Enter pressed in a grid does not set off the hand-over
        // or a print.
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    };
    bsSkinButton1 = makeButton("bsSkinButton1", QStringLiteral("汇总"));
    bsSkinButton3 = makeButton("bsSkinButton3", QStringLiteral("打印结算单"));
    bsSkinButton2 = makeButton("bsSkinButton2", QStringLiteral("上缴"));
    RzBitBtn1 = makeButton("RzBitBtn1", QStringLiteral("关闭"));

    // Shows the bare caption until the first summary puts the totals in.
    sjje = new QLabel(SettlementCaption(), this);
    sjje->setObjectName(QStringLiteral("sjje"));
    sjje->setFrameShape(QFrame::StyledPanel);
    sjje->setFrameShadow(QFrame::Sunken);
    sjje->setMinimumWidth(360);
    sjje->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sjje->setTextInteractionFlags(Qt::NoTextInteraction);

    // "查询条件": the list at the left and the invoice-item amounts at the right.
    auto *upper = new QGroupBox(QStringLiteral("查询条件"), this);
    auto *listPanel = new QVBoxLayout;
    listPanel->setSpacing(2);
    listPanel->addWidget(panelCaption(QStringLiteral("结算信息"), upper));
    listPanel->addWidget(bsSkinDBGrid3, 1);
    auto *amountPanel = new QVBoxLayout;
    amountPanel->setSpacing(2);
    amountPanel->addWidget(panelCaption(QStringLiteral("发票金额"), upper));
    amountPanel->addWidget(bsSkinDBGrid2, 1);
    auto *upperLayout = new QHBoxLayout(upper);
    upperLayout->addLayout(listPanel, 3);
    upperLayout->addLayout(amountPanel, 1);

    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {bsSkinButton1, bsSkinButton3, bsSkinButton2, RzBitBtn1})
        bar->addWidget(b);
    bar->addStretch(1);
    bar->addWidget(sjje);

    auto *lower = new QGroupBox(QStringLiteral("处方明细"), this);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(bsSkinDBGrid1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(upper, 3);
    layout->addLayout(bar);
    layout->addWidget(lower, 2);

    // Tab goes as the eye does: list, amounts, the buttons, the lines.
    setTabOrder(bsSkinDBGrid3, bsSkinDBGrid2);
    setTabOrder(bsSkinDBGrid2, bsSkinButton1);
    setTabOrder(bsSkinButton1, bsSkinButton3);
    setTabOrder(bsSkinButton3, bsSkinButton2);
    setTabOrder(bsSkinButton2, RzBitBtn1);
    setTabOrder(RzBitBtn1, bsSkinDBGrid1);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TFrm_sfjs::bsSkinButton1Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TFrm_sfjs::bsSkinButton3Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TFrm_sfjs::bsSkinButton2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_sfjs::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    // The list has the focus first, never the hand-over.
    bsSkinDBGrid3->setFocus();
    setInstance(Frm_sfjs);
}

// Runs after each open, so every summary sets the formats and the FPH text handler again. Details
// are loaded here just for an open outside a hold; during summary() they wait for its end.
void TFrm_sfjs::cdsCXAfterOpen()
{
    cdsCX.fieldByName(u"FY").setDisplayFormat(QStringLiteral("##0.00"));
    cdsCX.fieldByName(u"SSFY").setDisplayFormat(QStringLiteral("#,##0.00"));
    cdsCX.fieldByName(u"FPH").onGetText = [this](const Field &f) { return cdsCXFPHGetText(f); };
    if (!FDetailsHeld)
        LoadChargeDetails();
}

// Each move to another charge runs two detail queries, which is why code that walks the whole list
// sets the flag first.
void TFrm_sfjs::cdsCXAfterScroll()
{
    if (!FDetailsHeld)
        LoadChargeDetails();
}

// A charge without a STATE gets an empty text, so that a null is not read as a number and shown as
// some state.
void TFrm_sfjs::cdsCXCalcFields(DataSet &dataSet)
{
    const Field &state = dataSet.fieldByName(u"STATE");
    dataSet.fieldByName(u"CL_STATE").setString(state.isNull() ? QString() : ChargeStateText(state.asInteger()));
}

// The text depends on two columns of the same row, so SFFS is read through the field's own
// dataset. This makes the text to display and leaves the stored FPH as it is.
QString TFrm_sfjs::cdsCXFPHGetText(const Field &field) const
{
    return PaymentKindText(field.asString(), field.dataSet().fieldByName(u"SFFS").asString());
}

// The names arrive with their quotes, so the comparisons include them. Values come from the list's
// current row and so change as the sheet walks it. Without a current charge, or for another name,
// there is no value.
std::optional<QString> TFrm_sfjs::ReportCFGetValue(const QString &name) const
{
    if (!cdsCX.isActive() || cdsCX.isEmpty())
        return std::nullopt;
    if (name == u"\"XM\"")
        return cdsCX.fieldByName(u"XM").asString();
    if (name == u"\"XB\"")
        return cdsCX.fieldByName(u"XB").asString();
    if (name == u"\"YS\"")
        return cdsCX.fieldByName(u"YS").asString();
    return std::nullopt;
}

// Reopens both queries with the current SFID. It does not look at FDetailsHeld itself; the event
// handlers do, so it can be called directly once a walk is over.
void TFrm_sfjs::LoadChargeDetails()
{
    // Without a current charge both grids are empty.
    const QString sfid = cdsCX.isActive() && !cdsCX.isEmpty() ? cdsCX.fieldByName(u"SFID").asString()
                                                             : QString();
    cdsFP.reopen({sfid});
    // Set again after each reopen, as the list's formats are in cdsCXAfterOpen.
    cdsFP.fieldByName(u"FY").setDisplayFormat(QStringLiteral("##0.00"));
    cdscf.reopen({sfid});
}

// Reads the list afresh and adds up the rows just read, so the totals agree with the grid. A list
// without rows leaves the amounts as they were constructed, and the caption is still renewed.
void TFrm_sfjs::summary()
{
    SettlementAmounts amounts;
    {
        // Without the hold, the open and the jump to the last row could each load the details;
        // this way they are loaded once, after the block.
        DetailsHeld held(FDetailsHeld);
        cdsCX.reopen({OperatorCode});
        const Field &payment = cdsCX.fieldByName(u"SFFS");
        const Field &due = cdsCX.fieldByName(u"SSFY");
        const int rows = cdsCX.recordCount();
        for (int row = 0; row < rows; ++row) {
            // A charge whose SSFY has no value is added as Money(), so it still reaches amounts
            // with its payment kind.
            const QVariant value = cdsCX.valueAt(row, due);
            amounts.add(cdsCX.valueAt(row, payment).toString(), value.isValid() ? value.value<Money>() : Money());
        }
        // The walk ends on the last charge, whose details the grids then show.
        cdsCX.last();
    }
    LoadChargeDetails();
    sjje->setText(SettlementText(amounts));
}

void TFrm_sfjs::bsSkinButton1Click()
{
    Widgets::guarded([this] { summary(); });
}

void TFrm_sfjs::bsSkinButton3Click()
{
    Widgets::guarded([this] {
        // Before the first summary there is no list and the button does nothing; a list that was
        // read but is empty gets the message instead.
        if (!cdsCX.isActive())
            return;
        if (cdsCX.isEmpty()) {
            Dialogs::plain(QStringLiteral("没有结算金额，不能打印!"));
            return;
        }
        {
            // The sheet walks the list; the details follow once it is done.
            DetailsHeld held(FDetailsHeld);
            // ReportCFGetValue answers this sheet's variables, and the names the designer offers
            // for the same key stand in the table of ReportCentreWindow.cpp, so a new variable has
            // to be added in both places.
            DMjxc->RunStoredReport(ReportCF, QStringLiteral("JSD.rmf"));
            // Then the sheet once more, in the preview.
            ReportCF.prepare();
            ReportCF.showPreview(this);
        }
        // The sheet may have left the list on another charge while scroll events were ignored, so
        // the grids are brought back in line with the current row.
        LoadChargeDetails();
    });
}

// After a successful run the summary reads the list again, so caption and grids show the new
// state. When RunSql returns false, the list and the totals stay as they were.
void TFrm_sfjs::bsSkinButton2Click()
{
    Widgets::guarded([this] {
        // Every charge of the cashier not yet handed over, also those saved since the summary.
        if (RunSql(DM->tmpqry, HandOverSql(), {OperatorCode}))
            summary();
    });
}

void TFrm_sfjs::RzBitBtn1Click()
{
    reject();
}
