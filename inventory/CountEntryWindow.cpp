// Un_pdsr: the stock count entry window "盘点输入": line entry by code or search, the bulk load
// by code range, the save in one batch, the reopening of open sheets and the "PDDK.rmf" print.
#include "CountEntryWindow.h"

#include "ChargingDataModule.h"
#include "ChooseOrTypeDialog.h"
#include "Controls.h"
#include "CountSheet.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "ItemSearchDialog.h"
#include "Money.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "VoucherRules.h"
#include "WidgetSupport.h"
#include "WindowFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <optional>

Tfrm_pdsr *frm_pdsr = nullptr;

namespace {

// A counted quantity goes into the stock as an amount of four decimals below 10^15: one the
// stock could not hold is refused as it is typed, not stored to be cut later.
std::optional<QString> CheckCountedQuantity(const QString &text)
{
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    if (t.isEmpty() || (Money::parse(t) && (point < 0 || t.size() - point - 1 <= 4)))
        return std::nullopt;
    return QStringLiteral("实际数量“%1”太大或小数超过四位。").arg(t);
}

} // namespace

namespace {

const QString kEmptySheet = QStringLiteral("SELECT * FROM PDSTORE WHERE DH=''");
const QString kSheetLines = QStringLiteral("SELECT * FROM PDSTORE WHERE DH=?");
const QString kOpenSheetChoices = QStringLiteral("SELECT DISTINCT DH FROM PDSTORE WHERE STATE=0 ");
const QString kKind = QStringLiteral("PD");

constexpr int kCodeColumn = 0;

} // namespace

Tfrm_pdsr::Tfrm_pdsr(QWidget *owner)
    : FunctionWindow(owner), ADOQD(DMjxc->ADOConnection1), ADOTable3(DM->ADOConnection1),
      ADOtmp(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_pdsr"));
    setWindowTitle(QStringLiteral("盘点输入"));
    resize(760, 560);

    ADOTable3.setSql(QStringLiteral("SELECT BM, MC, JJ, GG FROM ZD_YP"));
    ADOTable3.setReadOnly(true);
    for (const char *text : {"BM", "MC", "GG"})
        ADOTable3.setFieldType(QLatin1String(text), FieldType::Text);
    ADOTable3.setFieldType(QStringLiteral("JJ"), FieldType::Money);
    ADOtmp.setReadOnly(true);
    ADOtmp.setFieldType(QStringLiteral("BM"), FieldType::Text);
    ADOtmp.setFieldType(QStringLiteral("JJ"), FieldType::Money);

    ADOQD.setSql(kEmptySheet);
    ADOQD.setCachedUpdates(true);
    ADOQD.setUpdateTable(QStringLiteral("PDSTORE"));
    for (const char *text : {"DH", "GOODSID", "BZ", "SRRY"})
        ADOQD.setFieldType(QLatin1String(text), FieldType::Text);
    ADOQD.setFieldType(QStringLiteral("SRRQ"), FieldType::DateTime);
    ADOQD.setFieldType(QStringLiteral("STATE"), FieldType::Integer);
    ADOQD.setFieldType(QStringLiteral("PRICE"), FieldType::Money);
    ADOQD.setFieldType(QStringLiteral("DNQTY"), FieldType::Money);
    // A counted quantity shows as it was typed, as the stock list shows its quantities.
    ADOQD.setFieldType(QStringLiteral("SJQTY"), FieldType::Float);
    ADOQD.setFieldCaptions({{QStringLiteral("GOODSID"), QStringLiteral("编码")},
                            {QStringLiteral("SJQTY"), QStringLiteral("实际数量")},
                            {QStringLiteral("BZ"), QStringLiteral("备注")},
                            {QStringLiteral("DH"), QStringLiteral("盘点单号")}});
    ADOQD.addLookupField(QStringLiteral("lkGOODSID"), QStringLiteral("GOODSID"), &ADOTable3,
                         QStringLiteral("BM"), QStringLiteral("BM"));
    ADOQD.addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &ADOTable3,
                         QStringLiteral("BM"), QStringLiteral("MC"));
    ADOQD.addLookupField(QStringLiteral("lkgg"), QStringLiteral("GOODSID"), &ADOTable3,
                         QStringLiteral("BM"), QStringLiteral("GG"));
    ADOQD.addCalculatedField(QStringLiteral("clDNQTY"), FieldType::Integer);
    ADOQD.afterOpen = [this](DataSet &) { ADOQDAfterOpen(); };
    ADOQD.onNewRecord = [this](DataSet &) { ADOQDNewRecord(); };
    ADOQD.onCalcFields = [this](DataSet &) { ADOQDCalcFields(); };
    ADOQD.beforePost = [this](DataSet &) { ADOQDBeforePost(); };

    RMReport1.attachDataSource(QStringLiteral("ADOQD"), &m_reportRows);
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    RzPanel1 = new TitlePanel(QStringLiteral("盘点单输入"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    // --- the button bar ---
    RzBitBtn1 = Inventory::barButton(this, QStringLiteral("新增单据"), QStringLiteral("RzBitBtn1"));
    RzBitBtn5 = Inventory::barButton(this, QStringLiteral("载入药品"), QStringLiteral("RzBitBtn5"));
    RzBitBtn6 = Inventory::barButton(this, QStringLiteral("修改单据"), QStringLiteral("RzBitBtn6"));
    RzBitBtn2 = Inventory::barButton(this, QStringLiteral("保存单据"), QStringLiteral("RzBitBtn2"));
    RzBitBtn4 = Inventory::barButton(this, QStringLiteral("打印"), QStringLiteral("RzBitBtn4"));
    RzBitBtn3 = Inventory::barButton(this, QStringLiteral("关闭"), QStringLiteral("RzBitBtn3"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {RzBitBtn1, RzBitBtn5, RzBitBtn6, RzBitBtn2, RzBitBtn4, RzBitBtn3})
        bar->addWidget(b);
    bar->addStretch();

    // --- the header ---
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setReadOnly(true);
    RzEdit1->setFocusPolicy(Qt::ClickFocus);
    RzEdit1->setFixedWidth(180);
    RzDateTimeEdit1 = new DateEdit(this);
    RzDateTimeEdit1->setObjectName(QStringLiteral("RzDateTimeEdit1"));
    RzDateTimeEdit1->setFixedWidth(130);
    RzEdit2 = new QLineEdit(this);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    RzEdit3 = new QLineEdit(this);
    RzEdit3->setObjectName(QStringLiteral("RzEdit3"));
    for (QLineEdit *e : {RzEdit2, RzEdit3}) {
        e->setMaxLength(20); // a goods code
        e->setFixedWidth(120);
    }
    pbar = new ProgressBar(this);
    pbar->setObjectName(QStringLiteral("pbar"));
    pbar->hide();

    auto *numberLabel = new QLabel(QStringLiteral("盘点单号"), this);
    auto *dateLabel = new QLabel(QStringLiteral("盘点日期"), this);
    dateLabel->setBuddy(RzDateTimeEdit1);
    auto *firstLabel = new QLabel(QStringLiteral("载入药品起始编码"), this);
    firstLabel->setBuddy(RzEdit2);
    auto *lastLabel = new QLabel(QStringLiteral("结束编码"), this);
    lastLabel->setBuddy(RzEdit3);
    auto *header = new QGridLayout;
    header->addWidget(numberLabel, 0, 0);
    header->addWidget(RzEdit1, 0, 1);
    header->addWidget(dateLabel, 0, 2);
    header->addWidget(RzDateTimeEdit1, 0, 3);
    header->setColumnStretch(6, 1);
    auto *strip = new QHBoxLayout;
    strip->addWidget(firstLabel);
    strip->addWidget(RzEdit2);
    strip->addSpacing(8);
    strip->addWidget(lastLabel);
    strip->addWidget(RzEdit3);
    strip->addSpacing(8);
    strip->addWidget(pbar, 1);
    strip->addStretch();
    header->addLayout(strip, 1, 0, 1, 7);

    // --- the lines ---
    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEnterAsTab(true);
    DBGridEh1->setFindEnabled(true);
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 90).footer(QStringLiteral("合计")).button(),
        GridColumn(QStringLiteral("lkname"), QStringLiteral("名称"), 200).readOnlyColumn(),
        GridColumn(QStringLiteral("lkgg"), QStringLiteral("规格"), 120).readOnlyColumn(),
        GridColumn(QStringLiteral("clDNQTY"), QStringLiteral("账面数量"), 80).readOnlyColumn(),
        GridColumn(QStringLiteral("SJQTY"), QStringLiteral("实际数量"), 80).sum().checked(CheckCountedQuantity),
        GridColumn(QStringLiteral("BZ"), QStringLiteral("备注"), 140),
    });
    DBGridEh1->setDataSet(&ADOQD);
    DBGridEh1->onColExit = [this](int column) { DBGridEh1ColExit(column); };
    DBGridEh1->onEditButtonClick = [this] { DBGridEh1EditButtonClick(); };
    DBGridEh1->onKeyDown = [this](QKeyEvent *event) {
        // A key typed into the empty grid starts the first line, as into any line (not Space,
        // which presses nothing and types nothing here).
        if (ADOQD.isActive() && ADOQD.isEmpty() && ADOQD.state() == DataSetState::Browse
            && !DBGridEh1->openEditor()) {
            const QString text = event->text();
            const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
            if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace() && mods == Qt::NoModifier)
                Widgets::guarded([this] { ADOQD.append(); });
        }
        return false;
    };

    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addLayout(bar);
    body->addLayout(header);
    body->addWidget(DBGridEh1, 1);

    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn1Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn5Click);
    connect(RzBitBtn6, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn6Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn2Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn4Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &Tfrm_pdsr::RzBitBtn3Click);
    // Enter in the first code goes on to the last; in the last it loads the range.
    connect(RzEdit2, &QLineEdit::returnPressed, this, [this] { RzEdit3->setFocus(Qt::TabFocusReason); });
    connect(RzEdit3, &QLineEdit::returnPressed, this, &Tfrm_pdsr::RzBitBtn5Click);
    Widgets::enterPressesButtons(this);

    // The lines first, then the header, then the buttons.
    const QList<QWidget *> order = {DBGridEh1, RzDateTimeEdit1, RzEdit2, RzEdit3, RzBitBtn1,
                                    RzBitBtn5, RzBitBtn6, RzBitBtn2, RzBitBtn4, RzBitBtn3};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    DBGridEh1->setFocus();
    setInstance(frm_pdsr);
}

void Tfrm_pdsr::FormShow()
{
    RzBitBtn1Click();
    ADOTable3.open();
    // The code column's drop-down lists every charge item's code.
    QStringList codes;
    const Field &bm = ADOTable3.fieldByName(u"BM");
    for (int r = 0; r < ADOTable3.recordCount(); ++r)
        codes << ADOTable3.valueAt(r, bm).toString();
    QList<GridColumn> columns = DBGridEh1->columns();
    columns[kCodeColumn].picks(codes);
    DBGridEh1->setColumns(columns);
    DBGridEh1->setFocus();
}

void Tfrm_pdsr::done(int result)
{
    // Lines not saved are dropped without a question.
    ADOQD.close();
    FunctionWindow::done(result);
}

// --- the sheet ---

void Tfrm_pdsr::RzBitBtn1Click()
{
    FModifying = false;
    ADOQD.close();
    RzBitBtn1->setEnabled(false);
    // A new sheet starts empty also after a reopened one.
    ADOQD.setSql(kEmptySheet);
    Widgets::guarded([this] { ADOQD.open(); });
}

void Tfrm_pdsr::ADOQDAfterOpen()
{
    if (!FModifying) {
        RzEdit1->setText(DMjxc->NextBillNo(false, kKind));
        RzDateTimeEdit1->setValue(QDate::currentDate());
    } else if (!ADOTable3.isActive()) {
        ADOTable3.open();
    }
}

void Tfrm_pdsr::RzBitBtn6Click()
{
    QString number;
    {
        // A dialog of its own each time, forgotten after the use.
        auto choose = std::make_unique<Tfrm_select>(this);
        choose->FSql = kOpenSheetChoices;
        if (Dialogs::runModal(*choose) != QDialog::Accepted)
            return;
        number = choose->RzComboBox1->currentText();
    }
    if (number.isEmpty())
        return;
    // Only an open sheet: lines added to a confirmed one would post the whole sheet again.
    bool open = false;
    if (!Widgets::guarded([&] { open = sheetIsOpen(number, true); }) || !open)
        return;

    FModifying = true;
    RzEdit1->setText(number);
    ADOQD.close();
    ADOQD.setSql(kSheetLines);
    ADOQD.setParams({number});
    Widgets::guarded([this] { ADOQD.open(); });
}

bool Tfrm_pdsr::sheetIsOpen(const QString &number, bool mustExist)
{
    if (HasRows(DMjxc->aTmpQry, QStringLiteral("SELECT 1 FROM PDSTORE WHERE DH=? AND STATE<>0"), {number})) {
        Dialogs::information(mustExist ? QStringLiteral("这个盘点单已经确认，不能修改！")
                                       : QStringLiteral("这个盘点单已经确认，不能保存！"));
        return false;
    }
    if (mustExist && !HasRows(DMjxc->aTmpQry, QStringLiteral("SELECT 1 FROM PDSTORE WHERE DH=?"), {number})) {
        Dialogs::information(QStringLiteral("没有这个盘点单！"));
        return false;
    }
    return true;
}

void Tfrm_pdsr::RzBitBtn2Click()
{
    const QString number = RzEdit1->text();
    if (number.isEmpty())
        return;
    if (!ADOQD.isActive())
        return;
    // A cell still holding a text it refused keeps the sheet from being saved without it.
    if (!DBGridEh1->leaveOpenEditor())
        return;
    // The line being typed is posted; a new line left untouched is dropped.
    if (!Widgets::guarded([this] { ADOQD.checkBrowseMode(); }))
        return;
    if (ADOQD.isEmpty())
        return;
    // The sheet may have been confirmed at another workstation since it was opened here.
    bool open = false;
    if (!Widgets::guarded([&] { open = sheetIsOpen(number, false); }) || !open)
        return;
    if (!DMjxc->ApplyBatch({&ADOQD}))
        return;
    if (!FModifying)
        DMjxc->NextBillNo(true, kKind);
    FModifying = false;
    RzBitBtn1->setEnabled(true);
}

void Tfrm_pdsr::RzBitBtn3Click()
{
    reject();
}

// --- the lines ---

void Tfrm_pdsr::ADOQDNewRecord()
{
    ADOQD.fieldByName(u"DH").setString(RzEdit1->text());
    const std::optional<QDate> day = RzDateTimeEdit1->value();
    if (day)
        ADOQD.fieldByName(u"SRRQ").setDateTime(QDateTime(*day, QTime(0, 0)));
    ADOQD.fieldByName(u"SRRY").setString(OperatorCode);
    ADOQD.fieldByName(u"STATE").setInteger(0);
}

void Tfrm_pdsr::ADOQDCalcFields()
{
    // The stock on hand of the line's goods; a failed read leaves the field empty, and the
    // post reads it again so that the error is told there.
    try {
        ADOQD.fieldByName(u"clDNQTY").setInteger(DMjxc->GetStoreQty(ADOQD.fieldByName(u"GOODSID").asString()));
    } catch (const AppError &) {
    }
}

void Tfrm_pdsr::ADOQDBeforePost()
{
    // The book quantity is the stock at the line's last post.
    const Field &book = ADOQD.fieldByName(u"clDNQTY");
    const qint64 quantity =
        book.isNull() ? DMjxc->GetStoreQty(ADOQD.fieldByName(u"GOODSID").asString()) : book.asInteger();
    ADOQD.fieldByName(u"DNQTY").setMoney(Money::fromYuan(quantity));
}

void Tfrm_pdsr::DBGridEh1ColExit(int column)
{
    const DataSetState state = ADOQD.state();
    if (column != kCodeColumn || (state != DataSetState::Edit && state != DataSetState::Insert))
        return;
    const QString code = ADOQD.fieldByName(u"GOODSID").asString();
    if (ADOTable3.isActive() && ADOTable3.locate(u"BM", code)) {
        // A typed code values the difference at the cost price.
        ADOQD.fieldByName(u"PRICE").setValue(ADOTable3.fieldByName(u"JJ").value());
        return;
    }
    if (!searchGoods())
        DBGridEh1->setSelectedIndex(kCodeColumn);
}

void Tfrm_pdsr::DBGridEh1EditButtonClick()
{
    if (DBGridEh1->selectedIndex() != kCodeColumn || !ADOQD.isActive())
        return;
    searchGoods();
}

bool Tfrm_pdsr::searchGoods()
{
    TForm_ZDCX *search = Form_ZDCX ? Form_ZDCX : new TForm_ZDCX(this);
    search->FStartText = ADOQD.isEmpty() ? QString() : ADOQD.fieldByName(u"GOODSID").asString();
    if (Dialogs::runModal(*search) != QDialog::Accepted)
        return false;
    // An OK with no item found chooses nothing: no line without goods is written.
    Query &found = search->Query1;
    if (!found.isActive() || found.isEmpty() || found.fieldByName(u"BM").asString().isEmpty())
        return false;
    // A goods picked in the search values the difference at the sale price and counts 0.
    ADOQD.edit();
    ADOQD.fieldByName(u"GOODSID").setString(found.fieldByName(u"BM").asString());
    ADOQD.fieldByName(u"PRICE").setValue(found.fieldByName(u"DJ").value());
    ADOQD.fieldByName(u"SJQTY").setDouble(0);
    ADOQD.post();
    return true;
}

// --- the bulk load ---

void Tfrm_pdsr::RzBitBtn5Click()
{
    const QString first = RzEdit2->text();
    const QString last = RzEdit3->text();
    if (first.isEmpty() || last.isEmpty()) {
        Dialogs::information(QStringLiteral("输入载入药品的起始编码和结束编码"));
        return;
    }
    Widgets::guarded([&] {
        if (!ADOQD.isActive())
            return;
        CloseOnExit closer(ADOtmp);
        OpenSql(ADOtmp, BulkLoadSql, {first, last});
        const int count = ADOtmp.recordCount();
        if (count > MaxBulkLoadGoods) {
            Dialogs::information(QStringLiteral("建议载入药品的数量不要过大，请缩小编码范围再载入"));
            return;
        }
        pbar->setMaximum(count);
        pbar->setValue(1);
        pbar->show();
        struct HideOnExit
        {
            ProgressBar *bar;
            ~HideOnExit() { bar->hide(); }
        } hide{pbar};
        const Field &bm = ADOtmp.fieldByName(u"BM");
        const Field &price = ADOtmp.fieldByName(u"JJ");
        for (ADOtmp.first(); !ADOtmp.eof(); ADOtmp.next()) {
            ADOQD.append();
            ADOQD.fieldByName(u"GOODSID").setString(bm.asString());
            ADOQD.fieldByName(u"PRICE").setValue(price.value());
            ADOQD.post();
            pbar->stepBy();
        }
    });
}

// --- printing ---

void Tfrm_pdsr::RzBitBtn4Click()
{
    Widgets::guarded([this] {
        if (ADOQD.isActive())
            ADOQD.checkBrowseMode();
        DMjxc->RunStoredReport(RMReport1, QStringLiteral("PDDK.rmf"));
    });
}

std::optional<QString> Tfrm_pdsr::RMReport1GetValue(const QString &name) const
{
    return VoucherPrintVariable(name, RzEdit1->text(), RzDateTimeEdit1->value());
}
