// un_cfcx: the charge query "处方查询": the conditions, the charges found, the chosen charge's
// amounts and lines, the prescription detail and the invoice printed again.
#include "ChargeQueryWindow.h"

#include "ChargingDataModule.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Searches the stored charges and prints a chosen one again. RunQuery gathers the conditions into
// a statement from ChargeQuerySql and opens cdsCX; moving through that list loads the charge's
// invoice amounts into cdsFP and its lines into cdscf. The two print buttons work on whatever
// those three queries hold at that moment: the detail report reads the rows themselves, while the
// invoice is first collected into FInvoice, from which the report takes its values. FormShow must
// have filled the doctor list before a doctor can be turned into a code.
TFrm_cfcx *Frm_cfcx = nullptr;

namespace {

const QString kAll = QStringLiteral("全部");
const QString kNoLines = QStringLiteral("没有处方内容，不能打印!");

// The line grid's column of the list price, shown for charges with a contract unit.
constexpr int kListPriceColumn = 6;

// A whole day's start as the charge dates are stored.
QString dayStart(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

// A value of another row of a dataset, without moving its cursor.
QVariant valueAt(const DataSet &rows, int pos, QStringView field)
{
    // Reading by position matters to the callers that loop or paint: moving the cursor of cdsCX
    // would fire afterScroll and reload the details.
    return rows.valueAt(pos, rows.fieldByName(field));
}

Money moneyAt(const DataSet &rows, int pos, QStringView field)
{
    const QVariant v = valueAt(rows, pos, field);
    // An empty amount counts as 0, so sums and invoice lines need no test of their own.
    return v.isValid() ? v.value<Money>() : Money();
}

QString textAt(const DataSet &rows, int pos, QStringView field)
{
    return valueAt(rows, pos, field).toString();
}

} // namespace

QString ChargeStateText(const QVariant &state)
{
    // Tested before the switch because toLongLong turns an invalid value into 0, which would label
    // a charge without a state "收费".
    if (!state.isValid())
        return QString();
    switch (state.toLongLong()) {
    case 0: return QStringLiteral("收费");
    case 1: return QStringLiteral("结算");
    case 2: return QStringLiteral("作废");
    default: return QString();
    }
}

// The grid belongs to parent, but rows stays the caller's and must outlive the grid's use of it.
DBGrid *NewChargeListGrid(const char *name, QWidget *parent, const QList<GridColumn> &columns, DataSet *rows)
{
    auto *grid = new DBGrid(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setColumns(columns);
    grid->setRowSelect(true);
    grid->setGridReadOnly(true);
    grid->setDataSet(rows);
    return grid;
}

QList<GridColumn> ChargeLineColumns()
{
    const QString amount = QStringLiteral("##0.00");
    // These six columns take positions 0 to 5. The window appends its list price column after
    // them, so adding or removing one here means changing kListPriceColumn too.
    return {GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 90),
            GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 240),
            GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"), 80).format(amount),
            GridColumn(QStringLiteral("ZL"), QStringLiteral("总量"), 70),
            GridColumn(QStringLiteral("YLDW"), QStringLiteral("单位"), 60),
            GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 90).format(amount)};
}

// Builds the statement and its values side by side. A condition left empty adds neither text nor
// value, so a name and a payment alone give "... WHERE 1=1 AND XM=? AND SFFS=? ORDER BY CFID" with
// two values.
ChargeQueryStatement ChargeQuerySql(const ChargeQueryConditions &c)
{
    ChargeQueryStatement s;
    // The 1=1 lets each condition start with AND, whichever of them comes first.
    s.sql = QStringLiteral("SELECT SFID,SFFS,CFID,XM,YS,FY,STATE,XB,HTDW FROM MZ_SF WHERE 1=1");
    // Text and value are appended together, which keeps the order of the values equal to that of
    // the question marks.
    auto add = [&s](const char *condition, const QVariant &value) {
        s.sql += QLatin1String(condition);
        s.params << value;
    };
    // Whole days: from 00:00 of the first day up to, not including, 00:00 after the last.
    if (c.from)
        add(" AND RQ>=?", dayStart(*c.from));
    // With 2024-01-31 as the last day the limit is 2024-02-01 00:00:00, so a charge at 23:59 on
    // the 31st is still found.
    if (c.to)
        add(" AND RQ<?", dayStart(c.to->addDays(1)));
    if (!c.name.trimmed().isEmpty())
        add(" AND XM=?", c.name);
    if (!c.sex.isEmpty())
        add(" AND XB=?", c.sex);
    if (!c.contractUnit.isEmpty())
        add(" AND HTDW=?", c.contractUnit);
    if (!c.doctorCode.trimmed().isEmpty())
        add(" AND YS=?", c.doctorCode);
    // CFID is compared as a number. Text that is no whole number raises an error instead of being
    // left out, which would list far more charges than were asked for.
    if (const QString number = c.prescriptionNumber.trimmed(); !number.isEmpty()) {
        bool whole = false;
        const qlonglong cfid = number.toLongLong(&whole);
        if (!whole)
            throw AppError(QStringLiteral("处方号必须是整数：%1").arg(number));
        add(" AND CFID=?", cfid);
    }
    if (!c.chargeNumber.trimmed().isEmpty())
        add(" AND SFID=?", c.chargeNumber);
    if (!c.payment.isEmpty())
        add(" AND SFFS=?", c.payment);
    s.sql += QStringLiteral(" ORDER BY CFID");
    return s;
}

// Repeats on the stored amounts the rounding applied when charging. If RoundingAdjustment gives 3,
// that is 0.03 yuan: a sum of 12.03 becomes 12.00 in mode 2 and 12.06 in the other modes.
Money ReprintTotal(Money storedSum, bool rounding, int mode, int unitFen)
{
    if (!rounding)
        return storedSum;
    // The adjustment counts fen; the charge added it for modes 0 and 1 and took it off for 2.
    const Money adjustment = RoundingAdjustment(mode, unitFen, storedSum).dividedBy(100);
    return mode == 2 ? storedSum - adjustment : storedSum + adjustment;
}

// The six queries take their connection from DM in the initializer list, so the data module must
// exist before this window is created.
TFrm_cfcx::TFrm_cfcx(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      cdsCX(DM->ADOConnection1), cdsFP(DM->ADOConnection1), cdscf(DM->ADOConnection1),
      ADOQuery1(DM->ADOConnection1), cdsfylb(DM->ADOConnection1), ClientDataSet1(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_cfcx"));
    setWindowTitle(QStringLiteral("处方查询"));

    for (Query *q : {&cdsCX, &cdsFP, &cdscf, &ADOQuery1, &cdsfylb, &ClientDataSet1})
        q->setReadOnly(true);
    // The types are declared here rather than left to the stored values, so that an SFID made up
    // of digits stays text.
    for (const char *text : {"SFID", "SFFS", "XM", "YS", "XB", "HTDW"})
        cdsCX.setFieldType(QLatin1String(text), FieldType::Text);
    cdsCX.setFieldType(QStringLiteral("CFID"), FieldType::Integer);
    cdsCX.setFieldType(QStringLiteral("STATE"), FieldType::Integer);
    cdsCX.setFieldType(QStringLiteral("FY"), FieldType::Money);
    // A month of charges can be long: its rows are read as the list shows them.
    cdsCX.setFetchOnDemand(true);
    // CL_STATE is not in the SELECT; it is worked out for a row from its STATE, and both the grid
    // column and the red marking read it.
    cdsCX.addCalculatedField(QStringLiteral("CL_STATE"), FieldType::Text, 10);
    cdsCX.onCalcFields = [this](DataSet &ds) { cdsCXCalcFields(ds); };
    // The first row's scroll loads it; an empty list loads nothing, and so empties the details.
    cdsCX.afterOpen = [this](DataSet &ds) {
        if (ds.isEmpty())
            Widgets::guarded([this] { LoadChargeDetails(QString(), 0); });
    };
    // Errors are caught inside the handler, so a failed detail load does not break off the cursor
    // move that caused it.
    cdsCX.afterScroll = [this](DataSet &) { Widgets::guarded([this] { LoadCurrentCharge(); }); };

    // The inner join leaves out an amount whose invoice item is not in ZD_FYLB. As the reprint
    // adds up these rows, such an amount is missing from its total as well.
    cdsFP.setSql(QStringLiteral("SELECT MZ_FY.FYLB, MZ_FY.FY, ZD_FYLB.BM, ZD_FYLB.MC AS FYMC FROM MZ_FY "
                                "JOIN ZD_FYLB ON MZ_FY.FYLB=ZD_FYLB.BM WHERE MZ_FY.SFID=? ORDER BY ZD_FYLB.BM"));
    cdsFP.setFieldType(QStringLiteral("FY"), FieldType::Money);
    // The lines of the charge number, in their order of entry.
    cdscf.setSql(QStringLiteral("SELECT A.BM,A.FY,A.DJ,A.ZL,B.MC,B.DW AS YLDW,B.DJ*A.ZL AS SJFY,B.GG,A.YDJ "
                                "FROM MZ_CF A JOIN ZD_YP B ON A.BM=B.BM WHERE A.SFID=? ORDER BY A.rowid"));
    // SJFY is the quantity times the item's present price in ZD_YP, whereas DJ, FY and YDJ come
    // from the stored line. ZL is a quantity but is typed as Money too, because moneyAt takes it
    // out of the variant as Money.
    for (const char *money : {"FY", "DJ", "ZL", "SJFY", "YDJ"})
        cdscf.setFieldType(QLatin1String(money), FieldType::Money);
    for (const char *text : {"BM", "MC", "YLDW", "GG"})
        cdscf.setFieldType(QLatin1String(text), FieldType::Text);
    ADOQuery1.setSql(QStringLiteral("SELECT BM,MC FROM ZD_RY WHERE DH='医生'"));

    // The two reports are fed differently: Report1 asks for its values by name through this
    // callback, Report2 reads rows from the attached sources.
    Report1.onGetValue = [this](const QString &name) { return Report1GetValue(name); };
    Report2.attachDataSource(QStringLiteral("cdscf"), &RMDBDataSet1);
    Report2.attachDataSource(QStringLiteral("cdsCX"), &m_chargeRows);

    // Comes after the queries are set up, because the grids are bound to them while they are
    // built.
    BuildControls();
    setInstance(Frm_cfcx);
}

void TFrm_cfcx::BuildControls()
{
    resize(960, 680);
    auto button = [this](const char *text, const char *name) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog, Enter presses an auto-default button. Switching that off keeps Enter in a
        // condition field to the one search started by returnPressed.
        b->setAutoDefault(false);
        return b;
    };
    auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        // Starts with nothing chosen. RunQuery takes an index of 0 or less as no condition, so -1
        // and "全部" give the same result.
        c->setCurrentIndex(-1);
        c->setMinimumWidth(100);
        return c;
    };
    auto lineEdit = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLength);
        // Enter in a condition lists the charges.
        connect(e, &QLineEdit::returnPressed, this, &TFrm_cfcx::bsSkinButton1Click);
        return e;
    };
    auto dateEdit = [this](const char *name) {
        auto *d = new DateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        return d;
    };

    // --- "查询条件" ---
    auto *conditions = new QGroupBox(QStringLiteral("查询条件"), this);
    conditions->setObjectName(QStringLiteral("GroupBox1"));
    bsSkinDateEdit1 = dateEdit("bsSkinDateEdit1");
    bsSkinDateEdit2 = dateEdit("bsSkinDateEdit2");
    bsSkinEdit3 = lineEdit("bsSkinEdit3", 40);
    bsSkinComboBox1 = combo("bsSkinComboBox1", {kAll, QStringLiteral("男"), QStringLiteral("女")});
    // Stays empty until FormShow fills it with the doctors; the contract units are filled there
    // too.
    bsSkinComboBox2 = combo("bsSkinComboBox2", {});
    bsSkinEdit1 = lineEdit("bsSkinEdit1", 10);
    // A prescription number is a whole number.
    bsSkinEdit1->setValidator(new Widgets::NumberValidator(false, 0, false, bsSkinEdit1));
    bsSkinEdit2 = lineEdit("bsSkinEdit2", 20);
    bsSkinDBComboBox1 = combo("bsSkinDBComboBox1", {kAll, QStringLiteral("现金"), QStringLiteral("其他")});
    bsSkinDBComboBox1->setCurrentIndex(0);
    cmbhtdw = combo("cmbhtdw", {});
    cmbhtdw->setMinimumWidth(160);

    auto *grid = new QGridLayout(conditions);
    grid->setHorizontalSpacing(8);
    auto label = [conditions](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromUtf8(text), conditions);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("处方日期：从", bsSkinDateEdit1), 0, 0);
    grid->addWidget(bsSkinDateEdit1, 0, 1);
    grid->addWidget(label("到", bsSkinDateEdit2), 0, 2);
    grid->addWidget(bsSkinDateEdit2, 0, 3);
    grid->addWidget(label("姓名", bsSkinEdit3), 0, 4);
    grid->addWidget(bsSkinEdit3, 0, 5);
    grid->addWidget(label("性别", bsSkinComboBox1), 0, 6);
    grid->addWidget(bsSkinComboBox1, 0, 7);
    grid->addWidget(label("医生", bsSkinComboBox2), 0, 8);
    grid->addWidget(bsSkinComboBox2, 0, 9);
    grid->addWidget(label("处方号", bsSkinEdit1), 1, 0);
    grid->addWidget(bsSkinEdit1, 1, 1);
    grid->addWidget(label("收费号", bsSkinEdit2), 1, 2);
    grid->addWidget(bsSkinEdit2, 1, 3);
    grid->addWidget(label("收款方式", bsSkinDBComboBox1), 1, 4);
    grid->addWidget(bsSkinDBComboBox1, 1, 5);
    grid->addWidget(label("合同单位", cmbhtdw), 1, 6);
    grid->addWidget(cmbhtdw, 1, 7, 1, 3);
    grid->setColumnStretch(5, 1);

    // --- the bar ---
    bsSkinButton1 = button("查询", "bsSkinButton1");
    bsSkinButton3 = button("打印处方明细", "bsSkinButton3");
    bsSkinButton4 = button("重打发票", "bsSkinButton4");
    RzDateTimeEdit1 = dateEdit("RzDateTimeEdit1");
    RzBitBtn1 = button("关闭", "RzBitBtn1");
    auto *bar = new QHBoxLayout;
    bar->addWidget(bsSkinButton1);
    bar->addWidget(bsSkinButton3);
    bar->addWidget(bsSkinButton4);
    bar->addWidget(RzDateTimeEdit1);
    bar->addStretch(1);
    bar->addWidget(RzBitBtn1);

    const QString amount = QStringLiteral("##0.00");

    // --- the charges found and their amounts ---
    auto *charges = new QGroupBox(QStringLiteral("处方号"), this);
    charges->setObjectName(QStringLiteral("Panel1"));
    bsSkinDBGrid3 = NewChargeListGrid("bsSkinDBGrid3", charges,
                             {GridColumn(QStringLiteral("SFID"), QStringLiteral("收费号"), 130),
                              GridColumn(QStringLiteral("CFID"), QStringLiteral("处方号"), 70),
                              GridColumn(QStringLiteral("XM"), QStringLiteral("姓名"), 110),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("费用"), 90).format(amount),
                              GridColumn(QStringLiteral("CL_STATE"), QStringLiteral("状态"), 60)},
                             &cdsCX);
    // The grid asks for the colours of a cell while it paints, passing the row's position, which
    // need not be the current row.
    bsSkinDBGrid3->onDrawColumnCell = [this](int row, int column, CellColors &colors) {
        bsSkinDBGrid3DrawColumnCell(row, column, colors);
    };
    (new QVBoxLayout(charges))->addWidget(bsSkinDBGrid3);

    auto *amounts = new QGroupBox(QStringLiteral("发票金额"), this);
    amounts->setObjectName(QStringLiteral("Panel2"));
    bsSkinDBGrid2 = NewChargeListGrid("bsSkinDBGrid2", amounts,
                             {GridColumn(QStringLiteral("FYMC"), QStringLiteral("费用项目"), 150),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("金额"), 100).format(amount)},
                             &cdsFP);
    (new QVBoxLayout(amounts))->addWidget(bsSkinDBGrid2);

    auto *middle = new QHBoxLayout;
    middle->addWidget(charges, 3);
    middle->addWidget(amounts, 2);

    // --- "处方明细" ---
    auto *lines = new QGroupBox(QStringLiteral("处方明细"), this);
    lines->setObjectName(QStringLiteral("GroupBox2"));
    // The list price only for a charge with a contract unit.
    bsSkinDBGrid1 = NewChargeListGrid("bsSkinDBGrid1", lines,
                                      ChargeLineColumns() << GridColumn(QStringLiteral("YDJ"), QStringLiteral("原单价"), 80)
                                                                 .format(QStringLiteral("#,##0.00"))
                                                                 .hidden(),
                                      &cdscf);
    (new QVBoxLayout(lines))->addWidget(bsSkinDBGrid1);

    auto *root = new QVBoxLayout(this);
    root->addWidget(conditions);
    root->addLayout(bar);
    root->addLayout(middle, 1);
    root->addWidget(lines, 1);

    const QList<QWidget *> order = {bsSkinDateEdit1, bsSkinDateEdit2, bsSkinEdit3, bsSkinComboBox1,
                                    bsSkinComboBox2, bsSkinEdit1, bsSkinEdit2, bsSkinDBComboBox1, cmbhtdw,
                                    bsSkinButton1, bsSkinButton3, bsSkinButton4, RzDateTimeEdit1, RzBitBtn1,
                                    bsSkinDBGrid3, bsSkinDBGrid2, bsSkinDBGrid1};
    // setTabOrder links one pair at a time, so the pairs are chained from the front: the second
    // control of one call is the first of the next.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TFrm_cfcx::bsSkinButton1Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TFrm_cfcx::bsSkinButton3Click);
    connect(bsSkinButton4, &QPushButton::clicked, this, &TFrm_cfcx::bsSkinButton4Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_cfcx::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    bsSkinDateEdit1->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Opening

void TFrm_cfcx::FormShow()
{
    // A configuration value FPXG above 0 unlocks the invoice date; otherwise the field shows today
    // and cannot be changed.
    InvoiceDateEditable = DM->GetConfigValue(QStringLiteral("FPXG")) > 0;
    const QDate today = QDate::currentDate();
    // The search starts with the current month up to today: opened on 2024-03-15, it covers
    // 2024-03-01 to 2024-03-15.
    bsSkinDateEdit1->setValue(QDate(today.year(), today.month(), 1));
    bsSkinDateEdit2->setValue(today);
    RzDateTimeEdit1->setValue(today);
    RzDateTimeEdit1->setEnabled(InvoiceDateEditable);

    // The doctors in the order the query gives them; a doctor is chosen by position.
    ADOQuery1.close();
    // Opened afresh on each show, then left open, because RunQuery later reads the chosen doctor's
    // code from these rows.
    ADOQuery1.open();
    bsSkinComboBox2->clear();
    // This entry takes index 0, so the doctor in row i of ADOQuery1 stands at index i + 1.
    // RunQuery subtracts the 1 again; another fixed entry here would shift the codes.
    bsSkinComboBox2->addItem(kAll);
    for (int i = 0, n = ADOQuery1.recordCount(); i < n; ++i)
        bsSkinComboBox2->addItem(textAt(ADOQuery1, i, u"MC"));
    bsSkinComboBox2->setCurrentIndex(-1);

    cmbhtdw->clear();
    cmbhtdw->addItem(kAll);
    {
        // tmpqry belongs to the data module and is shared, so it is released as soon as the names
        // are read.
        CloseOnExit closer(DM->tmpqry);
        OpenSql(DM->tmpqry, QStringLiteral("SELECT MC FROM MZ_HTDW ORDER BY ID"));
        for (DM->tmpqry.first(); !DM->tmpqry.eof(); DM->tmpqry.next())
            cmbhtdw->addItem(DM->tmpqry.fieldByName(u"MC").asString());
    }
    cmbhtdw->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// The query

void TFrm_cfcx::bsSkinButton1Click()
{
    // A failed open is shown in the error box; the lists stay empty.
    Widgets::guarded([this] { RunQuery(); });
}

void TFrm_cfcx::RunQuery()
{
    // Closed before the conditions are read: if ChargeQuerySql rejects the prescription number, no
    // result of an earlier search is left standing beside the new conditions.
    cdsCX.close();
    cdsFP.close();
    cdscf.close();

    ChargeQueryConditions c;
    c.from = bsSkinDateEdit1->value();
    c.to = bsSkinDateEdit2->value();
    c.name = bsSkinEdit3->text();
    if (bsSkinComboBox1->currentIndex() > 0)
        c.sex = bsSkinComboBox1->currentText();
    // The code is fetched by position, not by name, so two doctors with the same name are kept
    // apart. Index 3 means row 2.
    if (const int doctor = bsSkinComboBox2->currentIndex(); doctor > 0 && ADOQuery1.isActive())
        c.doctorCode = textAt(ADOQuery1, doctor - 1, u"BM");
    c.prescriptionNumber = bsSkinEdit1->text();
    c.chargeNumber = bsSkinEdit2->text();
    if (bsSkinDBComboBox1->currentIndex() > 0)
        c.payment = bsSkinDBComboBox1->currentText();
    if (cmbhtdw->currentIndex() > 0)
        c.contractUnit = cmbhtdw->currentText();

    const ChargeQueryStatement s = ChargeQuerySql(c);
    cdsCX.setSql(s.sql);
    if (!s.params.isEmpty())
        cdsCX.setParams(s.params);
    // The details follow from this call through the handlers: afterScroll loads the first charge,
    // and afterOpen clears the details when nothing was found.
    cdsCX.open();
}

void TFrm_cfcx::cdsCXCalcFields(DataSet &dataSet)
{
    dataSet.fieldByName(u"CL_STATE").setString(ChargeStateText(dataSet.fieldByName(u"STATE").value()));
}

void TFrm_cfcx::bsSkinDBGrid3DrawColumnCell(int row, int, CellColors &colors)
{
    // Looks at the row being painted, not at the cursor's row, and compares the label made by
    // ChargeStateText; a change of that text must be made here as well.
    if (cdsCX.isActive() && textAt(cdsCX, row, u"CL_STATE") == u"作废") {
        colors.background = QColor(Qt::red);
        colors.foreground = QColor(Qt::white); // readable on the red
    }
}

void TFrm_cfcx::LoadCurrentCharge()
{
    // An empty list has no current row to read from; afterOpen clears the details in that case.
    if (!cdsCX.isActive() || cdsCX.isEmpty())
        return;
    // The column is switched before the lines load and on each scroll, since neighbouring charges
    // may differ in having a contract unit.
    bsSkinDBGrid1->setColumnVisible(kListPriceColumn, !cdsCX.fieldByName(u"HTDW").asString().isEmpty());
    LoadChargeDetails(cdsCX.fieldByName(u"SFID").asString(), cdsCX.fieldByName(u"CFID").asInteger());
}

void TFrm_cfcx::LoadChargeDetails(const QString &sfid, qint64)
{
    // Each query is closed before it gets the new charge number and is opened again, because the
    // rows it holds belong to the charge shown before.
    cdsFP.close();
    cdsFP.setParams({sfid});
    cdsFP.open();
    cdscf.close();
    cdscf.setParams({sfid});
    cdscf.open();
    // Dropped with the change of charge, so that the total of one charge is not carried over to
    // the next; it is computed again when the invoice is printed.
    FReprintTotal = Money();
}

// ---------------------------------------------------------------------------------------------
// Printing

void TFrm_cfcx::bsSkinButton3Click()
{
    // Before the first search there is nothing to report on, so the click does nothing; a chosen
    // charge without lines gets a message instead.
    if (!cdscf.isActive())
        return;
    if (cdscf.isEmpty()) {
        Dialogs::information(kNoLines);
        return;
    }
    Widgets::guarded([this] { DMjxc->RunStoredReport(Report2, QStringLiteral("MZCF.rmf")); });
}

void TFrm_cfcx::bsSkinButton4Click()
{
    if (!cdscf.isActive() || cdscf.isEmpty()) {
        Dialogs::information(kNoLines);
        return;
    }
    // Only a charge in state 0 gets its invoice again; settled (1) and voided (2) charges stop
    // here.
    if (cdsCX.fieldByName(u"STATE").asInteger() != 0) {
        Dialogs::information(QStringLiteral("收费已经结算或退款，不能打印发票!"));
        return;
    }
    Widgets::guarded([this] {
        // The total starts from the amounts per invoice item in cdsFP, not from the FY of the
        // charge row, so it agrees with the items on the invoice before rounding.
        Money sum;
        for (int i = 0, n = cdsFP.recordCount(); i < n; ++i)
            sum += moneyAt(cdsFP, i, u"FY");
        // The rounding settings are the shared ones in force now, not values stored with the
        // charge.
        FReprintTotal = ReprintTotal(sum, ChargeRounding, RoundingMode, ChargePrecision);
        // The order counts: the amount is split before ReprintContents copies AmountDigits, and
        // FInvoice is complete before the report starts asking for values.
        SplitAmountDigits(FReprintTotal);
        FInvoice = ReprintContents(FReprintTotal);
        // A charge with a contract unit may need a different template, so that fact goes into the
        // choice of the key.
        const bool unit = !cdsCX.fieldByName(u"HTDW").asString().isEmpty();
        DMjxc->RunStoredReport(Report1, InvoiceTemplateKey(InvoiceReport, unit));
    });
}

// Collects what the invoice shows from the current row of cdsCX, the loaded lines and two further
// queries. It takes AmountDigits as it finds it, so the digits must already belong to total.
InvoiceContents TFrm_cfcx::ReprintContents(Money total)
{
    InvoiceContents in;
    in.reprint = true;
    // A cleared date field gives an invalid QDate rather than today.
    in.invoiceDate = RzDateTimeEdit1->value().value_or(QDate());
    // The cashier is the shared OperatorCode, not a value read from the charge.
    in.cashier = OperatorCode;
    in.chargeNumber = cdsCX.fieldByName(u"SFID").asString();
    in.prescriptionNumber = cdsCX.fieldByName(u"CFID").asString();
    in.name = cdsCX.fieldByName(u"XM").asString();
    in.payment = cdsCX.fieldByName(u"SFFS").asString();
    in.contractUnit = cdsCX.fieldByName(u"HTDW").asString();
    in.total = total;
    in.digits = AmountDigits;

    // Every invoice item, with its stored amount in this charge or 0.
    OpenSql(cdsfylb, QStringLiteral("SELECT BM,MC FROM ZD_FYLB ORDER BY BM"));
    // Two queries are needed because cdsfylb stays open for the loop while ClientDataSet1 looks up
    // one amount per item.
    for (cdsfylb.first(); !cdsfylb.eof(); cdsfylb.next()) {
        InvoiceItem item;
        item.code = cdsfylb.fieldByName(u"BM").asString();
        item.name = cdsfylb.fieldByName(u"MC").asString();
        // Declared inside the loop, so ClientDataSet1 is closed at the end of each round, before
        // it is opened for the next item.
        CloseOnExit closer(ClientDataSet1);
        OpenSql(ClientDataSet1, QStringLiteral("SELECT FY FROM MZ_FY WHERE SFID=? AND FYLB=?"),
                {in.chargeNumber, item.code});
        if (!ClientDataSet1.isEmpty()) {
            ClientDataSet1.first();
            item.amount = ClientDataSet1.fieldByName(u"FY").asMoney();
        }
        // Added even without an amount, so the position of an item in the list depends on ZD_FYLB
        // alone and not on what was charged.
        in.items.push_back(item);
    }
    cdsfylb.close();

    // The values fill the line by position: name, packing, unit, price, original price, quantity,
    // amount at the present list price, charged amount. Their order must match the fields of the
    // line's type.
    for (int i = 0, n = cdscf.recordCount(); i < n; ++i) {
        in.lines.push_back({textAt(cdscf, i, u"MC"), textAt(cdscf, i, u"GG"), textAt(cdscf, i, u"YLDW"),
                            moneyAt(cdscf, i, u"DJ"), moneyAt(cdscf, i, u"YDJ"), moneyAt(cdscf, i, u"ZL"),
                            moneyAt(cdscf, i, u"SJFY"), moneyAt(cdscf, i, u"FY")});
    }
    return in;
}

// Answers from the collected FInvoice and not from the queries, so what the report shows is the
// state at the time of the click.
std::optional<QString> TFrm_cfcx::Report1GetValue(const QString &name) const
{
    return InvoiceVariable(FInvoice, name);
}

void TFrm_cfcx::RzBitBtn1Click()
{
    reject();
}
