// Un_qtsf: the front-desk charging window: its datasets, numbering, header, line entry, the
// compute with its payment confirmation, the save with its invoice, closing, and the link to the
// customer display.
#include "ChargingWindow.h"

#include "ChargeNumbers.h"
#include "ChargePricing.h"
#include "ChargingDataModule.h"
#include "CursorConfinement.h"
#include "CustomerDisplayLink.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "HeldPrescriptionPicker.h"
#include "HeldPrescriptions.h"
#include "InventoryDataModule.h"
#include "ItemSearchDialog.h"
#include "MoneyFormat.h"
#include "PaymentConfirmDialog.h"
#include "PickListDialog.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Takes one patient's charge at a time from typed lines to stored rows. Opening the data appends a
// header row, which draws the charge's numbers, and each line copies them. Computing groups the
// line amounts into the invoice-item work table, adds a rounding line where one is due and fills
// the header totals. Saving writes header, lines, invoice amounts and stock in one transaction,
// prints, and opens the next charge. FComputed holds this order together: starting, editing or
// deleting a line clears it, and holding, saving and printing refuse without it. Keys and focus
// changes reach the handlers through an application-wide event filter.
TFrm_qtsf *Frm_qtsf = nullptr;

namespace {

// Columns of the line grid.
constexpr int CodeColumn = 0;
// These are positions in the setColumns list of BuildControls, counted from 0: BM 0, MC 1, cl_GG
// 2, DW 3, DJ 4, ZL 5, CL_FY 6, CLZKJ 7. A column moved or inserted there must be moved here too.
constexpr int NameColumn = 1;
constexpr int PriceColumn = 4;
constexpr int QuantityColumn = 5;
constexpr int ListPriceColumn = 7;
// The percent column of the invoice-item grid.
constexpr int PercentColumn = 2;

// Both texts are stored in SFFS and compared with the text of the payment box, so they must match
// the box's entries character for character.
const QString kCash = QStringLiteral("现金");
const QString kDeposit = QStringLiteral("押金");
// The charge item of the rounding line.
const QString kOtherFee = QStringLiteral("90001");

bool isEnter(const QKeyEvent &key)
{
    // Qt marks the Enter of the number pad with KeypadModifier, so that bit is masked out. Enter
    // together with Ctrl, Shift or Alt does not count.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isPlain(const QKeyEvent &key, int code)
{
    // The modifier test keeps combinations apart: F3 alone computes, Ctrl+F3 does not.
    return key.key() == code && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A widget or a part of it (the edit of a combo box or a date edit).
bool within(const QWidget *widget, const QWidget *control)
{
    // Looks one parent up and no further, which is enough for the line edit inside an editable
    // combo box.
    return widget == control || (widget && widget->parentWidget() == control);
}

void editUnlessEditing(DataSet &dataSet)
{
    // Acts in the browse state only, so a row already being edited or inserted keeps its state and
    // its unposted values.
    if (dataSet.state() == DataSetState::Browse)
        dataSet.edit();
}

// A dataset's controls hear nothing until the scope is left.
class ControlsDisabled
{
public:
    // The destructor enables the controls again on every way out of the scope, an early return or
    // an exception included, so a failed lookup inside a loop cannot leave a grid frozen.
    explicit ControlsDisabled(DataSet &dataSet) : m_dataSet(dataSet) { m_dataSet.disableControls(); }
    ~ControlsDisabled() { m_dataSet.enableControls(); }
    // A copy would enable the controls a second time for a single disable, so copying is ruled
    // out.
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    DataSet &m_dataSet;
};

} // namespace

// Every query works on the connection of DM, so DM must exist before this window, and a
// transaction begun on that connection covers what they write. The body sets the SQL and the
// dataset events first, then builds the controls bound to them, and runs FormCreate last.
TFrm_qtsf::TFrm_qtsf(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      ADOQuerySF(DM->ADOConnection1), ADOQueryCF(DM->ADOConnection1), ADOQueryFY(DM->ADOConnection1),
      ADOQueryFP(DM->ADOConnection1), ADOQuery1(DM->ADOConnection1), ADOQuery2(DM->ADOConnection1),
      ADOQTmp(DM->ADOConnection1), cdstmp(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_qtsf"));
    setWindowTitle(QStringLiteral("门诊前台收费"));

    ADOQuerySF.setSql(QStringLiteral("SELECT * FROM MZ_SF\nWHERE SFID=''"));
    // Posted header rows stay in memory until WriteCharge applies them, so a charge that is closed
    // without saving leaves no row in MZ_SF. The lines below are held back in the same way.
    ADOQuerySF.setCachedUpdates(true);
    ADOQuerySF.setFieldType(QStringLiteral("RQ"), FieldType::DateTime);
    ADOQuerySF.setFieldCaptions({{"XM", "姓名"}, {"MZH", "门诊号"}, {"XB", "性别"}, {"NL", "年龄"},
                                 {"YS", "医生"}, {"SFFS", "收费方式"}, {"HTDW", "合同单位"}});
    ADOQuerySF.onNewRecord = [this](DataSet &ds) { ADOQuerySFNewRecord(ds); };
    ADOQuerySF.afterInsert = [this](DataSet &ds) { ADOQuerySFAfterInsert(ds); };
    // YS stores the doctor's code; the hook makes bound controls show the name instead. It is set
    // whenever the query opens, and a result without a YS column is tolerated.
    ADOQuerySF.afterOpen = [this](DataSet &ds) {
        if (Field *ys = ds.findField(u"YS"))
            ys->onGetText = [this](const Field &field) { return ADOQuerySFYSGetText(field); };
    };

    ADOQueryCF.setSql(QStringLiteral("SELECT * FROM MZ_CF\nWHERE CFID=-1"));
    ADOQueryCF.setCachedUpdates(true);
    ADOQueryCF.setFieldCaptions({{"BM", "编码"}, {"DJ", "售价"}, {"ZL", "总量"}});
    // The calculated fields come from the item lookup in ADOQueryCFCalcFields and are not columns
    // of MZ_CF. ADOQueryCFBeforePost copies the two that have to be stored.
    ADOQueryCF.addCalculatedField(QStringLiteral("MC"), FieldType::Text, 20);
    ADOQueryCF.addCalculatedField(QStringLiteral("FYLB"), FieldType::Text, 20);
    ADOQueryCF.addCalculatedField(QStringLiteral("cl_GG"), FieldType::Text, 20);
    ADOQueryCF.addCalculatedField(QStringLiteral("DW"), FieldType::Text, 20);
    ADOQueryCF.addCalculatedField(QStringLiteral("CL_FY"), FieldType::Money)
        .setDisplayFormat(QStringLiteral("##0.00"));
    ADOQueryCF.addCalculatedField(QStringLiteral("CLZKJ"), FieldType::Money)
        .setDisplayFormat(QStringLiteral("#,##0.00"));
    ADOQueryCF.onNewRecord = [this](DataSet &ds) { ADOQueryCFNewRecord(ds); };
    // The flag falls when a line enters editing, not when it is posted, so an edit that is then
    // cancelled still asks for a new compute.
    ADOQueryCF.afterEdit = [this](DataSet &) { FComputed = false; };
    ADOQueryCF.afterDelete = [this](DataSet &) { FComputed = false; };
    ADOQueryCF.beforePost = [this](DataSet &ds) { ADOQueryCFBeforePost(ds); };
    ADOQueryCF.afterPost = [this](DataSet &) { FLineDirty = false; };
    ADOQueryCF.afterCancel = [this](DataSet &) { FLineDirty = false; };
    ADOQueryCF.onCalcFields = [this](DataSet &ds) { ADOQueryCFCalcFields(ds); };
    // Any change of the lines' state: opened, closed, edited, inserted, back to browsing.
    ADOQueryCF.onStateChange = [this](DataSet &) { FLineDirty = true; };

    // This query has no cached updates: each post is written at once. WriteCharge therefore
    // appends to it only inside its transaction, where a rollback takes the rows back.
    ADOQueryFY.setSql(QStringLiteral("SELECT * FROM MZ_FY\nWHERE SFID=''"));
    ADOQueryFY.onNewRecord = [this](DataSet &ds) { ADOQueryFYNewRecord(ds); };

    ADOQueryFP.setSql(QStringLiteral("SELECT * FROM MZ_FYTMP\nORDER BY BM"));
    ADOQueryFP.setCachedUpdates(true);

    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    ADOQuery1.setSql(QStringLiteral("SELECT MC,DH,BM FROM ZD_RY WHERE DH='医生' ORDER BY BM"));
    ADOQuery1.setReadOnly(true);
    ADOQuery2.setSql(QStringLiteral("SELECT id as BM,MC FROM MZ_HTDW"));
    ADOQuery2.setReadOnly(true);

    // Held charges lie beside the program; their header and lines as the two files keep them.
    FProgramFolder = ProgramDir();
    for (const MemDataSet::FieldDef &def : HeldHeaderFields())
        CDSBH.addFieldDef(def.name, def.type, def.size);
    for (const MemDataSet::FieldDef &def : HeldLineFields())
        CDSCF.addFieldDef(def.name, def.type, def.size);

    // The controls bind to ADOQuerySF, ADOQueryCF and ADOQueryFP while they are built, so the
    // datasets have to be set up before this call.
    BuildControls();
    // The window sees the keys before its controls, the cell editors of its grids included.
    qApp->installEventFilter(this);
    setInstance(Frm_qtsf);
    FormCreate();
}

TFrm_qtsf::~TFrm_qtsf()
{
    // Taken off before anything else is torn down: deleting the payment dialog in FormDestroy can
    // still cause focus events, and the filter would run handlers on a window that is going away.
    qApp->removeEventFilter(this);
    FormDestroy();
}

void TFrm_qtsf::FormCreate()
{
    // The link object is made on every machine but opened only where a second screen exists.
    // SendToScreen tests for the object, not for an open link.
    DdeClientConv1 = NewCustomerDisplayLink();
    if (QGuiApplication::screens().size() < 2)
        return;
    // The patient's monitor is out of the cashier's reach for as long as the program runs.
    CursorConfinement::confineToFirstScreen();
    DdeClientConv1->open();
}

void TFrm_qtsf::FormDestroy()
{
    // When nothing was ever computed the dialog was not created and the pointer is null, which
    // delete accepts.
    delete Form_MZSFSure; // its global goes with it
}

void TFrm_qtsf::closeEvent(QCloseEvent *event)
{
    // FormCloseQuery does more than ask: it gives numbers back and tells the display to end. It
    // has to run before the base class acts on the event, and ignoring the event keeps the window
    // open.
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FunctionWindow::closeEvent(event);
}

void TFrm_qtsf::FormCloseQuery(bool &canClose)
{
    canClose = true;
    if (ADOQueryCF.isActive()) {
        // The line under the cursor: new, changed or being edited, and not yet written.
        const bool editing = (ADOQueryCF.state() == DataSetState::Edit || ADOQueryCF.state() == DataSetState::Insert)
                             && ADOQueryCF.isModified();
        // Under cached updates a posted line is not Unmodified until it has been applied, so the
        // question also comes up for a line already posted but never saved. Only the line under
        // the cursor is looked at.
        if ((editing || ADOQueryCF.updateStatus() != UpdateStatus::Unmodified)
            && !Dialogs::askYesNo(QStringLiteral("确定退出吗？"))) {
            // Leaves before any number goes back and before EXIT is sent, because the charge stays
            // on screen and goes on using both.
            canClose = false;
            return;
        }
    }
    // Only numbers drawn for the charge on screen, which holds them and is not saved, go back: a
    // saved charge keeps its numbers, and a counter that was never raised is not lowered.
    if (ADOQuerySF.isActive() && !FSaved && !FSFID.isEmpty()
        && (ADOQuerySF.state() == DataSetState::Insert || !ADOQuerySF.isEmpty())
        && ADOQuerySF.fieldByName(u"SFID").asString() == FSFID
        && ADOQuerySF.fieldByName(u"CFID").asInteger() == FCFID) {
        // ReturnNumber names a counter and not the number drawn from it, so the test above has to
        // make sure that this charge holds the pair last noted in FSFID and FCFID. The patient
        // number MZH is not given back.
        ReturnNumber(QStringLiteral("CFID"));
        ReturnNumber(QStringLiteral("SFID"));
    }
    SendToScreen(QStringLiteral("EXIT"));
}

void TFrm_qtsf::SendToScreen(const QString &command)
{
    // Callers may send at any time; before FormCreate has made the link the command is dropped.
    if (DdeClientConv1)
        DdeClientConv1->send(command);
}

void TFrm_qtsf::BuildControls()
{
    resize(1040, 700);
    setMinimumSize(900, 600);
    auto label = [this](const char *text, const char *name = nullptr) {
        // The captions are Chinese UTF-8 literals and must be decoded as UTF-8; the object names
        // are plain ASCII, for which fromLatin1 is enough.
        auto *l = new QLabel(QString::fromUtf8(text), this);
        if (name)
            l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const char *text, const char *name) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter moves on in the edits; it presses only the button that has the focus.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    auto edit = [this](const char *name, const QString &field, int maxLength) {
        auto *e = new DBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setDataField(&ADOQuerySF, field);
        // A length of 0 leaves the edit without a limit of its own, as for the doctor edit, which
        // shows a name while its field holds a code.
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };

    // --- the patient header ---
    GroupBox1 = new QGroupBox(QStringLiteral("门诊信息"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    bsSkinEdit1 = edit("bsSkinEdit1", QStringLiteral("XM"), 40);
    bsSkinEdit2 = edit("bsSkinEdit2", QStringLiteral("MZH"), 20);
    bsSkinEdit4 = edit("bsSkinEdit4", QStringLiteral("NL"), 10);
    bsSkinDBComboBox2 = new DBComboBox(this);
    bsSkinDBComboBox2->setObjectName(QStringLiteral("bsSkinDBComboBox2"));
    bsSkinDBComboBox2->addItems({QStringLiteral("男"), QStringLiteral("女")});
    bsSkinDBComboBox2->setDataField(&ADOQuerySF, QStringLiteral("XB"));

    bsSkinDBLookupComboBox1 = edit("bsSkinDBLookupComboBox1", QStringLiteral("YS"), 0);
    QAction *doctorButton = bsSkinDBLookupComboBox1->addAction(
        style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    doctorButton->setToolTip(QStringLiteral("选择医生（F2）"));
    connect(doctorButton, &QAction::triggered, this, [this] {
        Widgets::guarded([this] { bsSkinDBLookupComboBox1ButtonClick(); });
    });

    ckzk = new QCheckBox(QStringLiteral("折扣（输入处方前确定）"), this);
    ckzk->setObjectName(QStringLiteral("ckzk"));
    lbhtdw = label("合同单位", "lbhtdw");
    dbhtdw = edit("dbhtdw", QStringLiteral("HTDW"), 50);
    QAction *unitButton = dbhtdw->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                            QLineEdit::TrailingPosition);
    unitButton->setToolTip(QStringLiteral("选择合同单位（F2）"));
    connect(unitButton, &QAction::triggered, this, [this] {
        Widgets::guarded([this] { dbhtdwButtonClick(); });
    });
    // The contract unit belongs to a discount, so ckzkClick shows both widgets once the discount
    // box is ticked.
    lbhtdw->setVisible(false);
    dbhtdw->setVisible(false);

    // The numbers are never shown.
    QLabel *mzhLabel = label("门诊号");
    QLabel *sfidLabel = label("收费号");
    QLabel *cfidLabel = label("处方号");
    // Hidden, yet needed: ChargeInvoice reads the charge number and the prescription number from
    // these two edits for the printed invoice.
    bsSkinEdit5 = edit("bsSkinEdit5", QStringLiteral("SFID"), 0);
    bsSkinEdit7 = edit("bsSkinEdit7", QStringLiteral("CFID"), 0);
    for (QWidget *w : std::initializer_list<QWidget *>{mzhLabel, sfidLabel, cfidLabel, bsSkinEdit2,
                                                       bsSkinEdit5, bsSkinEdit7})
        w->setVisible(false);
    bsSkinEdit5->setReadOnly(true);
    bsSkinEdit7->setReadOnly(true);

    Label2 = label("发票日期", "Label2");
    // Not bound to the header. The chosen date goes to the printed invoice only, while the stored
    // RQ is taken from the clock when the header row is inserted.
    RzDateTimeEdit1 = new DateEdit(this);
    RzDateTimeEdit1->setObjectName(QStringLiteral("RzDateTimeEdit1"));

    YJPanel = new QFrame(this);
    YJPanel->setObjectName(QStringLiteral("YJPanel"));
    YJPanel->setFrameShape(QFrame::StyledPanel);
    auto *depositLayout = new QHBoxLayout(YJPanel);
    depositLayout->setContentsMargins(6, 2, 6, 2);
    auto *RzLabel2 = new QLabel(QStringLiteral("已交押金"), YJPanel);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzEdit1 = new QLineEdit(YJPanel);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    auto *RzLabel1 = new QLabel(QStringLiteral("尚需金额"), YJPanel);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzEdit2 = new QLineEdit(YJPanel);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    RzEdit2->setStyleSheet(QStringLiteral("color: #d00000;"));
    for (QLineEdit *e : {RzEdit1, RzEdit2}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    depositLayout->addWidget(RzLabel2);
    depositLayout->addWidget(RzEdit1, 1);
    depositLayout->addSpacing(12);
    depositLayout->addWidget(RzLabel1);
    depositLayout->addWidget(RzEdit2, 1);
    // The panel's visibility doubles as a flag: shown means that the name has open deposits. The
    // compute and the save read it with isHidden, which reports an explicit hide even while the
    // window itself is not on screen.
    YJPanel->setVisible(false);

    RzButton3 = button("清除暂存", "RzButton3");
    RzButton3->setVisible(false);
    RzButton1 = button("暂存处方", "RzButton1");
    RzButton2 = button("提取处方", "RzButton2");
    // The keys named in this caption and the next are caught by FormKeyDown, whatever control has
    // the focus; the buttons themselves do not handle them.
    bsSkinButton1 = button("计算费用&F3", "bsSkinButton1");
    bsSkinButton3 = button("保存&F12", "bsSkinButton3");

    // The layout already belongs to GroupBox1, so the widgets made above with the window as parent
    // become children of the group box when they are added.
    auto *header = new QGridLayout(GroupBox1);
    header->setHorizontalSpacing(8);
    header->setVerticalSpacing(8);
    header->addWidget(label("姓名"), 0, 0);
    header->addWidget(bsSkinEdit1, 0, 1);
    header->addWidget(label("性别"), 0, 2);
    header->addWidget(bsSkinDBComboBox2, 0, 3);
    header->addWidget(label("年龄"), 0, 4);
    header->addWidget(bsSkinEdit4, 0, 5);
    header->addWidget(label("医生"), 1, 0);
    header->addWidget(bsSkinDBLookupComboBox1, 1, 1);
    header->addWidget(Label2, 1, 2);
    header->addWidget(RzDateTimeEdit1, 1, 3, 1, 3);
    header->addWidget(ckzk, 2, 0, 1, 2);
    header->addWidget(lbhtdw, 2, 2);
    header->addWidget(dbhtdw, 2, 3, 1, 3);
    header->addWidget(YJPanel, 3, 0, 1, 6);
    // All six share one cell. They are hidden, so they take no room and do not overlap anything
    // visible.
    for (QWidget *w : std::initializer_list<QWidget *>{mzhLabel, bsSkinEdit2, sfidLabel, bsSkinEdit5,
                                                       cfidLabel, bsSkinEdit7})
        header->addWidget(w, 4, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(RzButton3);
    buttons->addWidget(RzButton1);
    buttons->addWidget(RzButton2);
    buttons->addStretch(1);
    buttons->addWidget(bsSkinButton1);
    buttons->addWidget(bsSkinButton3);
    header->addLayout(buttons, 5, 0, 1, 6);
    header->setColumnStretch(1, 3);
    header->setColumnStretch(3, 1);
    header->setColumnStretch(5, 1);
    header->setRowStretch(6, 1);

    // --- the invoice items ---
    auto *invoicePanel = new QGroupBox(QStringLiteral("发票金额"), this);
    invoicePanel->setObjectName(QStringLiteral("Panel1"));
    bsSkinDBGrid2 = new DBGrid(invoicePanel);
    bsSkinDBGrid2->setObjectName(QStringLiteral("bsSkinDBGrid2"));
    // The hidden third column shows STATE, the percent that GetDiscountPercent works from. Its
    // place in this list is what PercentColumn refers to.
    bsSkinDBGrid2->setColumns({GridColumn(QStringLiteral("MC"), QStringLiteral("收费项目"), 170),
                               GridColumn(QStringLiteral("FY"), QStringLiteral("金 额"), 120)
                                   .format(QStringLiteral("#,##0.00")),
                               GridColumn(QStringLiteral("STATE"), QStringLiteral("折扣"), 50).hidden()});
    bsSkinDBGrid2->setRowSelect(true);
    bsSkinDBGrid2->setGridReadOnly(true);
    bsSkinDBGrid2->setDataSet(&ADOQueryFP);
    auto *invoiceLayout = new QVBoxLayout(invoicePanel);
    invoiceLayout->setContentsMargins(4, 4, 4, 4);
    invoiceLayout->addWidget(bsSkinDBGrid2);

    auto *top = new QHBoxLayout;
    top->addWidget(GroupBox1, 3);
    top->addWidget(invoicePanel, 2);

    // --- the middle bar ---
    bsSkinDBComboBox1 = new DBComboBox(this);
    bsSkinDBComboBox1->setObjectName(QStringLiteral("bsSkinDBComboBox1"));
    bsSkinDBComboBox1->setEditable(true);
    // The order matters: bsSkinButton4Click takes index 1 as the payment that prints no invoice.
    // The box is editable, so its text may also be something that is not in the list.
    bsSkinDBComboBox1->addItems({kCash, QStringLiteral("记帐"), QStringLiteral("押金")});
    bsSkinDBComboBox1->setDataField(&ADOQuerySF, QStringLiteral("SFFS"));
    bsSkinDBComboBox1->setMinimumWidth(110);
    if (QLineEdit *typed = bsSkinDBComboBox1->lineEdit())
        typed->setMaxLength(10);
    auto *bsSkinLabel9 = label("合计金额:", "bsSkinLabel9");
    bsSkinHJJE = label("￥", "bsSkinHJJE");
    QFont totalFont = bsSkinHJJE->font();
    totalFont.setPointSize(totalFont.pointSize() + 8);
    totalFont.setBold(true);
    bsSkinHJJE->setFont(totalFont);
    bsSkinHJJE->setStyleSheet(QStringLiteral("color: #c00000;"));
    bsSkinHJJE->setMinimumWidth(200);
    bsSkinButton4 = button("打印发票&F11", "bsSkinButton4");
    bsSkinButton4->setVisible(false);
    RzBitBtn1 = button("关闭", "RzBitBtn1");
    auto *bar = new QHBoxLayout;
    bar->addWidget(label("收费方式"));
    bar->addWidget(bsSkinDBComboBox1);
    bar->addSpacing(40);
    bar->addWidget(bsSkinLabel9);
    bar->addWidget(bsSkinHJJE);
    bar->addStretch(1);
    bar->addWidget(bsSkinButton4);
    bar->addWidget(RzBitBtn1);

    // --- the lines ---
    GroupBox2 = new QGroupBox(
        QStringLiteral("处方信息(CTRL+DEL组合删除单条记录(右键也可以删除)；F2：输入法提示"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    Label1 = new QLabel(GroupBox2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #d00000;"));
    bsSkinDBGrid1 = new DBGrid(GroupBox2);
    bsSkinDBGrid1->setObjectName(QStringLiteral("bsSkinDBGrid1"));
    // The two checked columns pass typed text to CheckLineAmount, with true for the price and
    // false for the quantity. A returned text is the reason for a refusal; an empty optional lets
    // the text through to the field.
    bsSkinDBGrid1->setColumns({
        GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 110)
            .footer(QStringLiteral("合计"))
            .button(),
        GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 300).readOnlyColumn(),
        GridColumn(QStringLiteral("cl_GG"), QStringLiteral("规格"), 150).readOnlyColumn(),
        GridColumn(QStringLiteral("DW"), QStringLiteral("单位"), 60).readOnlyColumn(),
        GridColumn(QStringLiteral("DJ"), QStringLiteral("售价"), 90).format(QStringLiteral("##0.00"))
            .checked([this](const QString &text) { return CheckLineAmount(text, true); }),
        GridColumn(QStringLiteral("ZL"), QStringLiteral("总量"), 80)
            .checked([this](const QString &text) { return CheckLineAmount(text, false); }),
        GridColumn(QStringLiteral("CL_FY"), QStringLiteral("金额"), 100).readOnlyColumn().sum()
            .format(QStringLiteral("##0.00")),
        GridColumn(QStringLiteral("CLZKJ"), QStringLiteral("原售价"), 90).readOnlyColumn().hidden()
            .format(QStringLiteral("#,##0.00")),
    });
    // The price stays locked until FormShow has read whether it may be changed.
    bsSkinDBGrid1->setColumnReadOnly(PriceColumn, true);
    bsSkinDBGrid1->setEnterAsTab(true);
    bsSkinDBGrid1->setAllowDelete(true);
    bsSkinDBGrid1->setFooterVisible(true);
    bsSkinDBGrid1->setDataSet(&ADOQueryCF);
    bsSkinDBGrid1->onColExit = [this](int column) { bsSkinDBGrid1ColExit(column); };
    bsSkinDBGrid1->onKeyDown = [this](QKeyEvent *event) { return bsSkinDBGrid1KeyDown(event); };
    bsSkinDBGrid1->onEditButtonClick = [this] { bsSkinDBGrid1EditButtonClick(); };
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("删除"));
    N1->setObjectName(QStringLiteral("N1"));
    connect(N1, &QAction::triggered, this, &TFrm_qtsf::N1Click);
    bsSkinDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bsSkinDBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(bsSkinDBGrid1->viewport()->mapToGlobal(at));
    });
    auto *lines = new QVBoxLayout(GroupBox2);
    lines->setContentsMargins(6, 4, 6, 6);
    lines->addWidget(Label1);
    lines->addWidget(bsSkinDBGrid1, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->addLayout(top, 0);
    root->addLayout(bar);
    root->addWidget(GroupBox2, 1);

    // The cashier's road: the patient, the doctor, the discount, the lines, then pay and save.
    const QList<QWidget *> order = {bsSkinEdit1, bsSkinDBComboBox2, bsSkinEdit4, bsSkinDBLookupComboBox1,
                                    ckzk, dbhtdw, bsSkinDBGrid1, bsSkinDBComboBox1, bsSkinButton1,
                                    bsSkinButton3, RzButton1, RzButton2, RzButton3, RzDateTimeEdit1,
                                    bsSkinDBGrid2, bsSkinButton4, RzBitBtn1};
    // setTabOrder places its second widget right behind its first, so the pairs have to be linked
    // from front to back; 17 widgets give 16 pairs.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QWidget *w : {static_cast<QWidget *>(bsSkinEdit2), static_cast<QWidget *>(bsSkinEdit5),
                       static_cast<QWidget *>(bsSkinEdit7)})
        w->setFocusPolicy(Qt::NoFocus);

    connect(ckzk, &QCheckBox::toggled, this, &TFrm_qtsf::ckzkClick);
    for (auto [button, handler] : {std::pair{RzButton1, &TFrm_qtsf::RzButton1Click},
                                   std::pair{RzButton2, &TFrm_qtsf::RzButton2Click},
                                   std::pair{RzButton3, &TFrm_qtsf::RzButton3Click}}) {
        // The handler is captured by value because the loop variable is gone by the time a button
        // is clicked.
        connect(button, &QPushButton::clicked, this, [this, handler] {
            Widgets::guarded([this, handler] { (this->*handler)(); });
        });
    }
    connect(bsSkinButton1, &QPushButton::clicked, this, [this] {
        Widgets::guarded([this] { bsSkinButton1Click(); });
    });
    connect(bsSkinButton3, &QPushButton::clicked, this, [this] {
        Widgets::guarded([this] { bsSkinButton3Click(); });
    });
    connect(bsSkinButton4, &QPushButton::clicked, this, [this] {
        Widgets::guarded([this] { bsSkinButton4Click(); });
    });
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_qtsf::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    bsSkinEdit1->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Opening

void TFrm_qtsf::FormShow()
{
    // The close is queued because FormShow is still running at this point; it takes effect once
    // control is back in the event loop.
    auto closeAfterBox = [this] {
        // Nothing half opened stays: the window goes once the box has been read, as any closing
        // does (the display is told to end).
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    };
    try {
        // A value above 0 switches the option on. The settings and the two lists are read before
        // NewCharge, so a failure here ends the opening before any number has been drawn.
        InvoiceDateEditable = DM->GetConfigValue(QStringLiteral("FPXG")) > 0;
        PriceEditable = DM->GetConfigValue(QStringLiteral("DJXG")) > 0;
        PrescriptionEditable = DM->GetConfigValue(QStringLiteral("CFXG")) > 0;
        PrescriptionHold = DM->GetConfigValue(QStringLiteral("CFZC")) > 0;
        // Closing first makes every showing of the window read the doctors and the contract units
        // afresh.
        ADOQuery1.close();
        ADOQuery1.open();
        ADOQuery2.close();
        ADOQuery2.open();
    } catch (const AppError &error) {
        Dialogs::errorBox(error.text());
        closeAfterBox();
        return;
    }
    if (!NewCharge()) {
        closeAfterBox();
        return;
    }
    if (ChargeRounding) {
        // A failure leaves the item missing; the next opening tries again.
        Widgets::guarded([] { DM->EnsureOtherFeeItem(); });
    }
    // Set once for each showing and not by NewCharge, so a date changed by the cashier stays in
    // place for the charges that follow.
    RzDateTimeEdit1->setValue(ChargeClockNow().date());
    bsSkinDBGrid1->setColumnReadOnly(PriceColumn, !PriceEditable);
    RzDateTimeEdit1->setEnabled(InvoiceDateEditable);
    RzButton1->setVisible(PrescriptionHold);
    RzButton2->setVisible(PrescriptionHold);
}

// ---------------------------------------------------------------------------------------------
// Numbering

QString TFrm_qtsf::NextNumber(const QString &key)
{
    // An empty result stands for failure. The message has been shown here already, so callers only
    // stop or throw AbortError and add no second box.
    const DrawnNumber drawn = DrawNumber(ADOQTmp, key, ChargeClockNow().date());
    if (!drawn.ok) {
        Dialogs::error(drawn.error);
        return QString();
    }
    return drawn.number;
}

void TFrm_qtsf::ReturnNumber(const QString &key)
{
    GiveNumberBack(ADOQTmp, key);
}

bool TFrm_qtsf::bsSkinEdit2ButtonClick()
{
    // False means that no number was drawn and the header was left as it was.
    if (!ADOQuerySF.isActive())
        return false;
    const QString number = NextNumber(QStringLiteral("MZH"));
    if (number.isEmpty())
        return false;
    // FMZH is an integer and is written back from it, so leading zeros in the drawn text would not
    // reach MZH.
    FMZH = number.toLongLong();
    editUnlessEditing(ADOQuerySF);
    ADOQuerySF.fieldByName(u"MZH").setString(QString::number(FMZH));
    ADOQuerySF.post();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The charge on screen

bool TFrm_qtsf::NewCharge()
{
    // The work table is emptied and refilled for every charge, one row for each invoice item of
    // ZD_FYLB with amount 0 and that item's own percent in STATE. This has to come before
    // OpenChargeData, which reads the rows into ADOQueryFP.
    RunSql(ADOQTmp, QStringLiteral("DELETE FROM MZ_FYTMP "));
    RunSql(ADOQTmp, QStringLiteral(
                        "INSERT INTO MZ_FYTMP(BM,MC,FY,STATE) SELECT BM,MC,0,STATE FROM ZD_FYLB ORDER BY BM "));
    CloseChargeData();
    FRecalled = false;
    try {
        OpenChargeData();
    } catch (const AbortError &) {
        // The counter's box has been shown: no charge without its numbers.
        CloseChargeData();
        return false;
    } catch (const AppError &error) {
        CloseChargeData();
        Dialogs::errorBox(error.text());
        return false;
    }
    // Moved quietly: when the focus leaves the doctor edit, for example, its exit handler would
    // otherwise be queued and run against the new charge.
    FocusQuietly(bsSkinEdit1);
    bsSkinHJJE->clear();
    // These go back only after the data has opened. Until then FSaved keeps the value of the
    // charge before, so a charge that was saved is still known as saved while its successor is
    // being opened.
    FComputed = false;
    FSaved = false;
    FTotal = Money();
    YJPanel->hide();
    return true;
}

void TFrm_qtsf::OpenChargeData()
{
    ADOQueryFP.open();
    ADOQuerySF.open();
    // The append runs ADOQuerySFAfterInsert, which draws both numbers and throws when one is
    // missing. The lines open after it because each new line copies those numbers.
    ADOQuerySF.append();
    ADOQueryCF.open();
}

void TFrm_qtsf::CloseChargeData()
{
    // Also serves as the cleanup after a failed opening, when only some of the datasets are open.
    // Closing drops whatever was cached and not applied.
    ADOQueryFP.close();
    ADOQuerySF.close();
    ADOQueryCF.close();
    for (MemDataSet *held : {&CDSCF, &CDSBH}) {
        if (held->isActive()) {
            held->emptyDataSet();
            held->close();
        }
    }
}

bool TFrm_qtsf::GetDepositTotal()
{
    // Deposits are looked up by the name in the edit, not by a patient number. The sum stays in
    // FDeposit for the panel; a sum of zero counts as no deposit.
    FDeposit = OpenDepositTotal(ADOQTmp, bsSkinEdit1->text());
    return !FDeposit.isZero();
}

std::int64_t TFrm_qtsf::GetDiscountPercent(const QString &invoiceItem) const
{
    // The percent comes from the work table on screen and not from the database, so a contract
    // unit's percents count as soon as ApplyUnitDiscounts has put them there.
    return DiscountPercent(ckzk->isChecked(), ADOQueryFP, invoiceItem);
}

void TFrm_qtsf::ApplyUnitDiscounts(std::int64_t unitId)
{
    ApplyUnitPercents(cdstmp, ADOQueryFP, unitId);
}

// ---------------------------------------------------------------------------------------------
// Held prescriptions

void TFrm_qtsf::setProgramFolder(const QString &folder)
{
    FProgramFolder = folder;
}

void TFrm_qtsf::RzButton1Click()
{
    const QString hint = QStringLiteral("提示");
    if (bsSkinEdit1->text().trimmed().isEmpty()) {
        Dialogs::plain(QStringLiteral("输入姓名再暂存处方!"), hint);
        return;
    }
    // A held charge must carry its totals: only the compute puts FY and SSFY into the header that
    // is copied below.
    if (!FComputed) {
        Dialogs::information(QStringLiteral("先进行计算费用!"));
        return;
    }
    // The name is typed: a name that would put the files anywhere but beside the program is
    // refused as any file that cannot be written.
    const QString key = HoldKey(bsSkinEdit1->text(), FSFID);
    if (ADOQueryCF.isActive() && !ADOQueryCF.isEmpty()) {
        // Both tables are defined anew before the copy, so they follow the field lists of the held
        // files and not what an earlier hold or recall left in them.
        DefineHeldTable(CDSBH, HeldHeaderFields());
        DefineHeldTable(CDSCF, HeldLineFields());
        DM->QueryToClientDataSet(ADOQuerySF, CDSBH);
        DM->QueryToClientDataSet(ADOQueryCF, CDSCF);
        if (!SaveHeldCharge(CDSBH, CDSCF, FProgramFolder, key)) {
            Dialogs::plain(QStringLiteral("暂存处方不成功!"), hint);
            // Nothing has been closed at this point, so after a failed write the charge is still
            // on screen and can be held again or saved.
            return;
        }
    }
    // The held charge keeps its numbers: they are not given back.
    ADOQuerySF.close();
    ADOQueryCF.close();
    ADOQueryFY.close();
    ADOQueryFP.close();
    NewCharge();
}

void TFrm_qtsf::RzButton2Click()
{
    QString key;
    {
        // The constructor stores the new picker in Frm_selectCF, which is where the smart pointer
        // below takes it from. The enclosing block ends the picker before any data is reloaded;
        // only the copied key outlives it.
        if (!Frm_selectCF)
            new TFrm_selectCF(this, FProgramFolder);
        // The picker lives for this recall only, whatever it ends with.
        std::unique_ptr<TFrm_selectCF> picker(Frm_selectCF);
        if (Dialogs::runModal(*picker) == QDialog::Accepted)
            key = picker->FHeldKey;
    }
    if (key.isEmpty())
        return;

    // The charge on screen is dropped without a question; its numbers are not given back.
    CloseChargeData();
    // NewCharge opens a fresh header with numbers of its own, and the held header is added to it.
    // ADOQuerySF then holds two rows until PrepareHeader removes the one without a name.
    if (!NewCharge())
        return;
    bool recalled = false;
    try {
        if (LoadHeldCharge(CDSBH, CDSCF, FProgramFolder, key)) {
            DM->ClientDataSetToQuery(CDSBH, ADOQuerySF);
            DM->ClientDataSetToQuery(CDSCF, ADOQueryCF);
            // Set before RenumberRecalled, which returns at once without it. Later it keeps
            // bsSkinEdit1Exit from overwriting the recalled patient number, sex and payment.
            FRecalled = true;
            RenumberRecalled();
            recalled = true;
        }
    } catch (const AppError &) {
        // What was recalled so far stays on screen.
    }
    if (!recalled)
        Dialogs::plain(QStringLiteral("提取处方不成功!"), QStringLiteral("提示"));
}

void TFrm_qtsf::RenumberRecalled()
{
    if (!FRecalled)
        return;
    // Turns an empty number into AbortError, so that three draws in a row need no test after each
    // one.
    auto draw = [this](const char *counter) {
        const QString number = NextNumber(QString::fromLatin1(counter));
        if (number.isEmpty())
            throw AbortError();
        return number;
    };
    // All three numbers are drawn before a row is touched. If one cannot be drawn, the recalled
    // rows still carry the numbers they were held with.
    FCFID = draw("CFID").toLongLong();
    FSFID = draw("SFID");
    FMZH = draw("MZH").toLongLong();
    if (!ADOQuerySF.isEmpty()) {
        // The last header row is the held charge.
        ADOQuerySF.edit();
        ADOQuerySF.fieldByName(u"CFID").setInteger(FCFID);
        ADOQuerySF.fieldByName(u"SFID").setString(FSFID);
        ADOQuerySF.fieldByName(u"MZH").setString(QString::number(FMZH));
        ADOQuerySF.fieldByName(u"STATE").setInteger(0);
        ADOQuerySF.post();
    }
    ControlsDisabled quiet(ADOQueryCF);
    for (ADOQueryCF.first(); !ADOQueryCF.eof(); ADOQueryCF.next()) {
        ADOQueryCF.edit();
        ADOQueryCF.fieldByName(u"CFID").setInteger(FCFID);
        ADOQueryCF.fieldByName(u"SFID").setString(FSFID);
        // The post runs ADOQueryCFBeforePost, so FY and YDJ are filled again from the present item
        // data. The price charged, DJ, stays as it was held.
        ADOQueryCF.post();
    }
}

void TFrm_qtsf::RzButton3Click()
{
    CloseChargeData();
    ClearHeldCharges(FProgramFolder);
}

// ---------------------------------------------------------------------------------------------
// Dataset events

void TFrm_qtsf::ADOQuerySFNewRecord(DataSet &dataSet)
{
    dataSet.fieldByName(u"SFFS").setString(kCash);
}

void TFrm_qtsf::ADOQuerySFAfterInsert(DataSet &dataSet)
{
    dataSet.fieldByName(u"SFFS").setString(kCash);
    // Both numbers are needed before the header counts as a charge; AbortError stops the append,
    // and NewCharge closes the data again.
    const QString cfid = NextNumber(QStringLiteral("CFID"));
    if (cfid.isEmpty())
        throw AbortError();
    const QString sfid = NextNumber(QStringLiteral("SFID"));
    if (sfid.isEmpty())
        throw AbortError();
    // The members change only after both draws have succeeded, so FCFID and FSFID belong to the
    // same charge. FSFID stays text as drawn, while CFID is an integer field.
    FCFID = cfid.toLongLong();
    FSFID = sfid;
    dataSet.fieldByName(u"CFID").setInteger(FCFID);
    dataSet.fieldByName(u"SFID").setString(FSFID);
    dataSet.fieldByName(u"CZRY").setString(OperatorCode);
    // The clock time to the second, as the column holds it.
    const QDateTime now = ChargeClockNow();
    const QTime time = now.time();
    dataSet.fieldByName(u"RQ").setDateTime(QDateTime(now.date(), QTime(time.hour(), time.minute(), time.second())));
}

QString TFrm_qtsf::ADOQuerySFYSGetText(const Field &field) const
{
    // Changes what is shown and not what is stored. With no doctor entered, or before the doctor
    // list is open, the text is blank.
    const QString code = field.asString();
    if (code.isEmpty() || !ADOQuery1.isActive())
        return QString();
    return ADOQuery1.lookupValue(u"BM", code, u"MC").toString();
}

void TFrm_qtsf::ADOQueryCFNewRecord(DataSet &dataSet)
{
    // A new line makes the last totals stale. This also happens for the rounding line that the
    // compute itself appends, which is why the compute sets the flag back at its very end.
    FComputed = false;
    dataSet.fieldByName(u"CFID").setInteger(FCFID);
    dataSet.fieldByName(u"SFID").setString(FSFID);
    dataSet.fieldByName(u"STATE").setInteger(0);
}

void TFrm_qtsf::ADOQueryCFBeforePost(DataSet &dataSet)
{
    // MZ_CF keeps the amount and the list price in FY and YDJ, while the window works with
    // calculated fields. Copying right before the post makes the stored figures those on screen;
    // for a code without an item both are empty.
    dataSet.fieldByName(u"FY").setValue(dataSet.fieldByName(u"CL_FY").value());
    dataSet.fieldByName(u"YDJ").setValue(dataSet.fieldByName(u"CLZKJ").value());
}

void TFrm_qtsf::ADOQueryCFCalcFields(DataSet &dataSet)
{
    const QString code = dataSet.fieldByName(u"BM").asString();
    // A line whose code has not been entered yet shows empty cells and costs no lookup.
    if (code.isEmpty())
        return;
    std::optional<ChargeItem> item;
    try {
        item = LookUpChargeItem(cdstmp, code);
    } catch (const AppError &error) {
        // Asked while a grid paints: told once, after the paint.
        if (!FLookupErrorQueued) {
            FLookupErrorQueued = true;
            // The error object ends with this handler, so the queued call takes a copy of its
            // text. The flag lets one box stand for the many cells that may fail in the same
            // paint.
            const QString text = error.text();
            QMetaObject::invokeMethod(this, [this, text] {
                FLookupErrorQueued = false;
                Dialogs::errorBox(text);
            }, Qt::QueuedConnection);
        }
        return;
    }
    // An unknown code is no error here: name, unit and amount stay empty, and FindLineWithoutItem
    // stops the compute at such a line later.
    if (!item)
        return;
    dataSet.fieldByName(u"MC").setString(item->name);
    dataSet.fieldByName(u"FYLB").setString(item->invoiceItem);
    dataSet.fieldByName(u"cl_GG").setString(item->packing);
    dataSet.fieldByName(u"DW").setString(item->unit);
    dataSet.fieldByName(u"CL_FY").setMoney(
        LineAmount(dataSet.fieldByName(u"DJ").asMoney(), dataSet.fieldByName(u"ZL").asMoney()));
    // The undiscounted price, for the column shown with a discount. DJ may be lower, and the
    // line's amount is worked out from DJ.
    dataSet.fieldByName(u"CLZKJ").setMoney(item->price);
}

void TFrm_qtsf::ADOQueryFYNewRecord(DataSet &dataSet)
{
    dataSet.fieldByName(u"SFID").setString(FSFID);
}

// ---------------------------------------------------------------------------------------------
// The patient header

void TFrm_qtsf::bsSkinEdit1Exit()
{
    if (!ADOQuerySF.isActive() || ADOQuerySF.isEmpty())
        return;
    // A fresh charge gets its patient number and the defaults for sex and payment here. A recalled
    // one brings its own.
    if (!FRecalled) {
        // A number that could not be drawn stays empty; the next exit tries again.
        if (ADOQuerySF.fieldByName(u"MZH").asString().trimmed().isEmpty())
            bsSkinEdit2ButtonClick();
        // Drawing a number posts the header, so it has to be put into editing again before the two
        // fields are set.
        editUnlessEditing(ADOQuerySF);
        ADOQuerySF.fieldByName(u"XB").setString(QStringLiteral("男"));
        ADOQuerySF.fieldByName(u"SFFS").setString(kCash);
        ADOQuerySF.post();
    }
    if (GetDepositTotal()) {
        // The compute reads the deposit back from this text, so what the panel shows is what gets
        // subtracted. The amount still due stays at 0.00 until then.
        RzEdit1->setText(MoneyFormat::printf(FDeposit, u"%.2n"));
        RzEdit2->setText(QStringLiteral("0.00"));
        YJPanel->show();
    } else {
        YJPanel->hide();
    }
}

void TFrm_qtsf::bsSkinEdit2Exit()
{
    SendToScreen(QStringLiteral("XM:") + bsSkinEdit1->text());
}

bool TFrm_qtsf::PickIntoHeader(Query &list, QStringView column, QStringView field)
{
    if (!list.isActive() || !ADOQuerySF.isActive())
        return false;
    // The constructor stores the dialog in Frm_Help. It is kept and serves both lists, so its data
    // source has to be set on every call.
    if (!Frm_Help)
        new TFrm_Help(this);
    Frm_Help->setDataSource(&list);
    if (Dialogs::runModal(*Frm_Help) != QDialog::Accepted)
        return false;
    editUnlessEditing(ADOQuerySF);
    // Accepting while the list is empty clears the field. The header is left in editing:
    // dbhtdwButtonClick posts it, the doctor's handler does not.
    ADOQuerySF.fieldByName(field).setValue(list.isEmpty() ? QVariant() : list.fieldByName(column).value());
    return true;
}

void TFrm_qtsf::bsSkinDBLookupComboBox1ButtonClick()
{
    PickIntoHeader(ADOQuery1, u"BM", u"YS");
}

void TFrm_qtsf::bsSkinDBLookupComboBox1Exit()
{
    if (!ADOQuery1.isActive() || !ADOQuerySF.isActive() || ADOQuerySF.isEmpty())
        return;
    // The edit shows a stored doctor by the name and writes what is typed into the field at
    // once: the field holds what the cashier typed or picked.
    const QString held = ADOQuerySF.fieldByName(u"YS").asString();
    const QString text = held.trimmed();
    // Leaving the doctor empty is allowed at this point; SaveChecksPass refuses it when the charge
    // is saved.
    if (text.isEmpty())
        return;
    // The code is tried before the name, and a hit leaves the list on that doctor's row, from
    // which the code is read below. Typing a name whose row has the code 012 turns YS into 012;
    // typing 012 itself changes nothing.
    if (ADOQuery1.locate(u"BM", text) || ADOQuery1.locate(u"MC", text)) {
        // A doctor's name typed is kept as that doctor's code, as every reader of the charge
        // expects.
        const QVariant code = ADOQuery1.fieldByName(u"BM").value();
        if (held != code.toString()) {
            editUnlessEditing(ADOQuerySF);
            ADOQuerySF.fieldByName(u"YS").setValue(code);
        }
        return;
    }
    bsSkinDBLookupComboBox1ButtonClick();
    // The focus has already moved on by now. Taking it back quietly keeps the exit handler of the
    // control it had reached from being queued.
    FocusQuietly(bsSkinDBLookupComboBox1);
}

void TFrm_qtsf::dbhtdwButtonClick()
{
    if (PickIntoHeader(ADOQuery2, u"MC", u"HTDW"))
        ADOQuerySF.post();
}

void TFrm_qtsf::dbhtdwExit()
{
    if (!ADOQuery2.isActive() || !ADOQuerySF.isActive() || ADOQuerySF.isEmpty())
        return;
    const QString text = dbhtdw->text().trimmed();
    if (text.isEmpty())
        return;
    if (ADOQuery2.locate(u"MC", text)) {
        // From here on new lines are priced with the unit's percents. Lines entered earlier keep
        // their DJ, which is set only when an item is taken; that is why the discount has to be
        // settled before the lines.
        ApplyUnitDiscounts(ADOQuery2.fieldByName(u"BM").asInteger());
        FocusQuietly(bsSkinDBGrid1);
        return;
    }
    dbhtdwButtonClick();
    // The pick has changed the header only. Putting the focus back makes the next exit find the
    // chosen unit in the list and apply its percents.
    FocusQuietly(dbhtdw);
}

void TFrm_qtsf::ckzkClick()
{
    // Unticking merely hides the unit: HTDW keeps its text, and prices already taken into lines
    // stay as they are.
    const bool on = ckzk->isChecked();
    bsSkinDBGrid2->setColumnVisible(PercentColumn, on);
    bsSkinDBGrid1->setColumnVisible(ListPriceColumn, on);
    lbhtdw->setVisible(on);
    dbhtdw->setVisible(on);
}

void TFrm_qtsf::ckzkExit()
{
    // isVisibleTo asks whether the edit would show along with the window, so it follows the tick
    // and not the window's own state. Wherever the focus went after the box, it is redirected from
    // here.
    FocusQuietly(dbhtdw->isVisibleTo(this) ? static_cast<QWidget *>(dbhtdw)
                                           : static_cast<QWidget *>(bsSkinDBGrid1));
}

void TFrm_qtsf::ckzkKeyPress()
{
    // This focus change is not a quiet one, so leaving the box also queues ckzkExit. With the
    // discount ticked that handler then moves on to the contract unit; without it the grid keeps
    // the focus.
    bsSkinDBGrid1->setSelectedIndex(CodeColumn);
    bsSkinDBGrid1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Line entry

void TFrm_qtsf::bsSkinDBGrid1ColExit(int column)
{
    const DataSetState state = ADOQueryCF.state();
    // Only a line in progress is looked up, and only on leaving the code cell; walking through
    // finished lines changes nothing. FLineDirty stays set until the line is posted or cancelled.
    if ((state != DataSetState::Edit && state != DataSetState::Insert) || column != CodeColumn
        || !FLineDirty)
        return;
    const QString typed = ADOQueryCF.fieldByName(u"BM").asString();
    if (!typed.trimmed().isEmpty()) {
        const LineMatch match = MatchLineText(ADOQTmp, typed);
        // Exactly one match is taken without asking. None or several open the search, started with
        // the typed text.
        if (match.count == 1) {
            TakeChargeItem(match.item.code, match.item.price, match.item.invoiceItem);
            ShowStock(match.item.code);
        } else {
            SearchChargeItem(typed);
        }
    }
    // Applies to each outcome, an empty code included, and also replaces the column that a
    // cancelled search has just selected.
    bsSkinDBGrid1->setSelectedIndex(QuantityColumn);
}

bool TFrm_qtsf::bsSkinDBGrid1KeyDown(QKeyEvent *event)
{
    if (isPlain(*event, Qt::Key_F5)) {
        // The open cell editor has to give up its text before its column can be hidden. If it
        // refuses the text the columns stay as they are, and the key is still used up.
        if (!CommitLineEditor())
            return true;
        for (int column : {CodeColumn, NameColumn}) {
            bsSkinDBGrid1->setGridColumnWidth(column, 70);
            bsSkinDBGrid1->setColumnVisible(column, !bsSkinDBGrid1->isColumnVisible(column));
        }
        return true;
    }
    if (isPlain(*event, Qt::Key_F2)) {
        // Works like the button in the cell, so it opens the search only when the code column is
        // selected.
        bsSkinDBGrid1->editButtonClick();
        return true;
    }
    return false;
}

void TFrm_qtsf::bsSkinDBGrid1EditButtonClick()
{
    if (bsSkinDBGrid1->selectedIndex() != CodeColumn || !ADOQueryCF.isActive())
        return;
    SearchChargeItem(ADOQueryCF.fieldByName(u"BM").asString());
}

void TFrm_qtsf::SearchChargeItem(const QString &text)
{
    if (!Form_ZDCX)
        new TForm_ZDCX(this);
    // The search dialog is kept between calls, so the text to start from must be handed over every
    // time.
    Form_ZDCX->FStartText = text;
    if (Dialogs::runModal(*Form_ZDCX) == QDialog::Accepted) {
        const Query &found = Form_ZDCX->Query1;
        // The dialog can be accepted with no row found. The line then gets an empty code, a zero
        // price and no invoice item, and the compute will not accept it.
        const bool hasRow = found.isActive() && !found.isEmpty();
        const QString code = hasRow ? found.fieldByName(u"BM").asString() : QString();
        TakeChargeItem(code, hasRow ? found.fieldByName(u"DJ").asMoney() : Money(),
                       hasRow ? found.fieldByName(u"FYLB").asString() : QString());
        // When the search gives back the code that was already there, the stock label is left
        // alone.
        if (code != text)
            ShowStock(code);
        return;
    }
    // Started by leaving the code cell, the quantity is selected after this.
    bsSkinDBGrid1->setSelectedIndex(CodeColumn);
}

void TFrm_qtsf::TakeChargeItem(const QString &code, Money listPrice, const QString &invoiceItem)
{
    editUnlessEditing(ADOQueryCF);
    ADOQueryCF.fieldByName(u"BM").setString(code);
    // The percent belongs to the item's invoice item and is read at this moment, so ticking the
    // discount or choosing a unit afterwards does not change this price.
    ADOQueryCF.fieldByName(u"DJ").setMoney(DiscountedPrice(listPrice, GetDiscountPercent(invoiceItem)));
    // Quantities use the same decimal type as amounts, so this is a quantity of 1 and not a sum.
    // Taking an item sets it again, whatever quantity the line had before.
    ADOQueryCF.fieldByName(u"ZL").setMoney(Money::fromYuan(1));
}

void TFrm_qtsf::ShowStock(const QString &code)
{
    // The stock module may be absent; the label then stays as it was.
    if (DMjxc)
        Label1->setText(QStringLiteral("当前库存：") + QString::number(DMjxc->GetStoreQty(code)));
}

void TFrm_qtsf::N1Click()
{
    Widgets::guarded([this] {
        // Nothing to delete at the end of the lines: none, or a new line after the last.
        if (!ADOQueryCF.isActive() || ADOQueryCF.isEmpty()
            || ADOQueryCF.state() == DataSetState::Insert)
            return;
        ADOQueryCF.remove();
    });
}

// ---------------------------------------------------------------------------------------------
// Buttons and keys

void TFrm_qtsf::bsSkinButton1Click()
{
    if (!ADOQueryCF.isActive() || !ADOQuerySF.isActive() || !ADOQueryFP.isActive())
        return;
    // The dialog registers itself in Form_MZSFSure and is kept for later computes; FormDestroy
    // deletes it.
    if (!Form_MZSFSure)
        new TForm_MZSFSure(this);

    // A line being edited is posted, a new one left untouched is dropped.
    ADOQueryCF.first();
    if (ADOQueryCF.isEmpty() || ADOQueryCF.fieldByName(u"BM").asString().isEmpty()) {
        Dialogs::information(QStringLiteral("没有处方内容，不能计算!"));
        return;
    }
    // A line left holding typed text would be charged and posted under a code no item has.
    if (FindLineWithoutItem()) {
        const QString typed = ADOQueryCF.fieldByName(u"BM").asString();
        Dialogs::information(QStringLiteral("收费项目不存在，不能计算!")
                             + (typed.isEmpty() ? QString() : QStringLiteral("\n“%1”").arg(typed)));
        return;
    }

    // A zero argument asks for a fresh sum over all lines. It also rebuilds the invoice amounts,
    // so computing twice does not double them.
    Money total = SumCharges(Money());
    if (ChargeRounding) {
        // The adjustment counts fen; the rounding line and the total take yuan.
        const Money adjustment = RoundingAdjustment(RoundingMode, ChargePrecision, total).dividedBy(100);
        // The test is needed for more than speed: SumCharges takes zero as the order to sum
        // everything again, not as an empty adjustment.
        if (!adjustment.isZero()) {
            SumCharges(adjustment);
            total = RoundingMode == 2 ? total - adjustment : total + adjustment;
        }
    }

    // RzEdit1 can still hold the deposit of an earlier patient while the panel is hidden, so this
    // figure is used only where deposit is true.
    const Money remaining = total - TextToAmount(RzEdit1->text());
    const bool deposit = !YJPanel->isHidden();
    const QString payment = bsSkinDBComboBox1->currentText();
    if (deposit && payment == kCash) {
        Dialogs::information(QStringLiteral("病人用押金结算，请注意收回押金发票"));
        RzEdit2->setText(MoneyFormat::printf(remaining, u"%.2n"));
    }

    // The header takes the totals; the save posts it.
    editUnlessEditing(ADOQuerySF);
    ADOQuerySF.fieldByName(u"FY").setMoney(total);
    ADOQuerySF.fieldByName(u"ZK").setInteger(ckzk->isChecked() ? 1 : 0);
    ADOQuerySF.fieldByName(u"SFFS").setString(payment);
    // FY keeps the whole charge and SSFY what is left after the deposit: a total of 300 with 200
    // deposited stores 300 and 100. A deposit above the total makes SSFY negative, as 150 less 200
    // gives -50.
    ADOQuerySF.fieldByName(u"SSFY").setMoney(deposit ? remaining : total);

    bsSkinHJJE->setText(MoneyFormat::printf(total, u"￥%.2n"));
    FTotal = total;
    SplitAmountDigits(total);

    SendToScreen(QStringLiteral("XM:") + bsSkinEdit1->text());
    SendToScreen(MoneyFormat::printf(total, u"YS:%-.2n"));

    // However the payment dialog is closed, the charge counts as computed.
    Form_MZSFSure->SetAmountDue(total);
    Dialogs::runModal(*Form_MZSFSure);

    // Must stay behind SumCharges and the payment dialog: the rounding line appended above has
    // cleared the flag through ADOQueryCFNewRecord.
    FComputed = true;
    Label1->clear();
}

bool TFrm_qtsf::FindLineWithoutItem()
{
    ControlsDisabled quiet(ADOQueryCF);
    for (ADOQueryCF.first(); !ADOQueryCF.eof(); ADOQueryCF.next()) {
        // Returns with the cursor still on the line it found, because the caller reads the typed
        // code from there. When every line has its item the cursor goes back to the first.
        if (!LookUpChargeItem(cdstmp, ADOQueryCF.fieldByName(u"BM").asString()))
            return true;
    }
    ADOQueryCF.first();
    return false;
}

// Does two jobs, told apart by the argument. Zero rebuilds the invoice amounts from the lines and
// returns their sum; anything else appends one rounding line, adds it to its invoice item and
// returns the signed value. The first must run before the second, since it starts the work table
// over.
Money TFrm_qtsf::SumCharges(Money adjustment)
{
    if (adjustment.isZero()) {
        // The work table as the charge was opened: no amount or percent of an earlier compute.
        ADOQueryFP.close();
        ADOQueryFP.open();
        // The unit the header names (not whichever row a cancelled picker left current).
        const QString unit = ADOQuerySF.fieldByName(u"HTDW").asString().trimmed();
        // Reopening has just put the default percents back, so the unit's percents are applied
        // again before the summing.
        if (!unit.isEmpty() && ADOQuery2.isActive() && ADOQuery2.locate(u"MC", unit))
            ApplyUnitDiscounts(ADOQuery2.fieldByName(u"BM").asInteger());

        Money total;
        ControlsDisabled quiet(ADOQueryCF);
        // A rounding line left by an earlier compute is an ordinary line by now and is summed with
        // the others.
        for (ADOQueryCF.first(); !ADOQueryCF.eof(); ADOQueryCF.next()) {
            const Money amount = ADOQueryCF.fieldByName(u"CL_FY").asMoney();
            if (!ADOQueryFP.locate(u"BM", ADOQueryCF.fieldByName(u"FYLB").asString()))
                continue; // an invoice item without a row counts nowhere
            ADOQueryFP.edit();
            ADOQueryFP.fieldByName(u"FY").setMoney(ADOQueryFP.fieldByName(u"FY").asMoney() + amount);
            ADOQueryFP.post();
            // Added only after an invoice row has taken the amount, so the total equals the sum of
            // FY in the work table.
            total += amount;
        }
        return total;
    }

    // Rounding down takes the adjustment off the total; the line carries its sign.
    const Money value = RoundingMode == 2 ? -adjustment : adjustment;
    ADOQueryCF.append();
    ADOQueryCF.fieldByName(u"BM").setString(kOtherFee);
    // A price of 1 makes the line's amount equal to its quantity, so the rounding passes through
    // the same amount calculation as any other line.
    ADOQueryCF.fieldByName(u"DJ").setMoney(Money::fromYuan(1));
    ADOQueryCF.fieldByName(u"ZL").setMoney(value);
    ADOQueryCF.post();
    // FYLB of the posted line comes from the lookup of kOtherFee. If it names no invoice row, the
    // adjustment stays in the lines and the total but in no invoice amount.
    if (ADOQueryFP.locate(u"BM", ADOQueryCF.fieldByName(u"FYLB").asString())) {
        ADOQueryFP.edit();
        ADOQueryFP.fieldByName(u"FY").setMoney(ADOQueryFP.fieldByName(u"FY").asMoney() + value);
        ADOQueryFP.post();
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// The save and the invoice

void TFrm_qtsf::bsSkinButton3Click()
{
    if (!ADOQuerySF.isActive() || !ADOQueryCF.isActive() || !ADOQueryFP.isActive())
        return;
    if (!SaveChecksPass())
        return;
    const QString payment = bsSkinDBComboBox1->currentText();
    const bool depositShown = !YJPanel->isHidden();
    // Header changes must be posted before WriteCharge, which applies the cached rows as they
    // stand then. The payment and the panel's state are read once, so both steps decide on the
    // same values.
    PrepareHeader(payment, depositShown);
    // A charge with another payment settles the name's open deposits.
    if (!WriteCharge(depositShown && payment != kDeposit))
        return;
    // Set right after the commit, before printing: from here on closing the window gives no
    // numbers back.
    FSaved = true;
    // The charge is committed whatever becomes of its invoice: an error in printing is told,
    // and the next patient's charge opens all the same.
    Widgets::guarded([this] { bsSkinButton4Click(); });
    // Closed only after printing, because ChargeInvoice reads the bound edits, the work table and
    // the lines while the report runs.
    ADOQuerySF.close();
    ADOQueryCF.close();
    ADOQueryFY.close();
    ADOQueryFP.close();
    NewCharge();
}

bool TFrm_qtsf::SaveChecksPass()
{
    // Returns false in all cases, so each check can tell the reason, move the focus and refuse in
    // a single statement. A null widget leaves the focus where it is.
    auto refuse = [](const QString &text, QWidget *focus) {
        Dialogs::information(text);
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (bsSkinEdit1->text().trimmed().isEmpty())
        return refuse(QStringLiteral("姓名不能为空!"), bsSkinEdit1);
    if (bsSkinDBComboBox1->currentText().trimmed().isEmpty())
        return refuse(QStringLiteral("收费方式不能为空!"), bsSkinDBComboBox1);
    if (bsSkinDBLookupComboBox1->text().trimmed().isEmpty())
        return refuse(QStringLiteral("医生不能为空!"), bsSkinDBLookupComboBox1);
    if (!FComputed)
        return refuse(QStringLiteral("先进行计算费用!"), nullptr);
    // No message here: a charge that has been committed is simply not written a second time.
    if (FSaved)
        return false;
    // The panel shows that the name already has an open deposit, so taking another one needs a
    // confirmation.
    if (bsSkinDBComboBox1->currentText() == kDeposit && !YJPanel->isHidden()
        && !Dialogs::askOkNo(QStringLiteral("确认还收取病人的押金?"))) {
        bsSkinDBComboBox1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

// Sets FPH, the mark WriteCharge uses to find deposits: 0 for an open one, 1 for a settled one or
// the charge that settles it, null for a charge without deposits. A deposit is saved with 0; when
// the same name later pays in cash, that charge gets 1 and the deposit changes from 0 to 1.
void TFrm_qtsf::PrepareHeader(const QString &payment, bool depositShown)
{
    if (payment == kDeposit) {
        // An open deposit; without the discount it belongs to no contract unit.
        editUnlessEditing(ADOQuerySF);
        ADOQuerySF.fieldByName(u"FPH").setString(QStringLiteral("0"));
        if (!ckzk->isChecked())
            ADOQuerySF.fieldByName(u"HTDW").setValue(QVariant());
    } else if (depositShown) {
        // It closes the name's open deposits, and is marked with them.
        editUnlessEditing(ADOQuerySF);
        ADOQuerySF.fieldByName(u"FPH").setString(QStringLiteral("1"));
    } else if (!ADOQuerySF.fieldByName(u"FPH").asString().isEmpty()) {
        // A mark left by a failed attempt under another payment.
        editUnlessEditing(ADOQuerySF);
        ADOQuerySF.fieldByName(u"FPH").setValue(QVariant());
    }
    if (ADOQuerySF.state() == DataSetState::Edit || ADOQuerySF.state() == DataSetState::Insert)
        ADOQuerySF.post();

    // A recalled charge leaves the fresh header it replaced, without a name: it is no charge.
    ControlsDisabled quiet(ADOQuerySF);
    ADOQuerySF.first();
    // Removing a row brings the one after it under the cursor, so the loop moves on only past rows
    // it keeps.
    while (!ADOQuerySF.eof()) {
        if (ADOQuerySF.fieldByName(u"XM").asString().isEmpty())
            ADOQuerySF.remove();
        else
            ADOQuerySF.next();
    }
    // The bound edits follow the cursor, and the save and the invoice read from them, so it must
    // rest on the remaining charge.
    ADOQuerySF.last();
}

bool TFrm_qtsf::WriteCharge(bool closeDeposits)
{
    Connection &connection = DM->ADOConnection1;
    try {
        // Amounts written by a failed attempt went with its rollback: none are held here either.
        ADOQueryFY.close();
        ADOQueryFY.open();
        // Posts a line still in editing, so that applyUpdates below includes it.
        ADOQueryCF.checkBrowseMode();
        connection.beginTransaction();
        try {
            {
                ControlsDisabled quiet(ADOQueryFP);
                for (ADOQueryFP.first(); !ADOQueryFP.eof(); ADOQueryFP.next()) {
                    const Money amount = ADOQueryFP.fieldByName(u"FY").asMoney();
                    // Invoice items this charge did not use get no row in MZ_FY. A negative amount
                    // is kept.
                    if (amount.isZero())
                        continue;
                    ADOQueryFY.append();
                    // SFID is not set in this loop; ADOQueryFYNewRecord fills it in for every
                    // appended row.
                    ADOQueryFY.fieldByName(u"FYLB").setValue(ADOQueryFP.fieldByName(u"BM").value());
                    ADOQueryFY.fieldByName(u"FY").setMoney(amount);
                    ADOQueryFY.fieldByName(u"STATE").setInteger(0);
                    ADOQueryFY.post();
                }
            }
            if (closeDeposits) {
                // COALESCE makes a missing STATE count as 0. Without it the comparison with 2
                // would be unknown for such rows and their deposits would stay open. The charge
                // being saved carries FPH 1 already and is not touched by this.
                ExecSql(ADOQTmp,
                        QStringLiteral("UPDATE MZ_SF SET FPH='1' WHERE FPH='0' AND XM=? AND COALESCE(STATE,0)<>2"),
                        {bsSkinEdit1->text()});
            }
            ADOQuerySF.applyUpdates();
            ADOQueryCF.applyUpdates();
            // The goods leave the stock with the charge, never one without the other.
            PostStockIn(connection, FSFID, psCharge);
            connection.commit();
        } catch (...) {
            // Whatever was thrown undoes the amounts, the deposits, the header, the lines and the
            // stock together. The exception then goes on; an AppError is told below.
            connection.rollback();
            throw;
        }
    } catch (const AppError &error) {
        Dialogs::warning(QStringLiteral("数据有误不能正确保存，请检查！ ") + error.text());
        // Nothing on screen is closed, so the cashier can correct the charge and save again.
        return false;
    }
    return true;
}

void TFrm_qtsf::bsSkinButton4Click()
{
    if (!FComputed) {
        Dialogs::plain(QStringLiteral("先进行计算费用!"));
        return;
    }
    // On account ("记帐", the payment box's second entry): no invoice.
    if (bsSkinDBComboBox1->findText(bsSkinDBComboBox1->currentText()) == 1)
        return;
    // A ticked discount is part of the template key. The report fetches its values through
    // RMReport1GetValue while it runs, so the charge's data must still be open.
    DMjxc->RunStoredReport(RMReport1, InvoiceTemplateKey(InvoiceReport, ckzk->isChecked()));
}

InvoiceContents TFrm_qtsf::ChargeInvoice() const
{
    InvoiceContents in;
    // An empty date edit gives an invalid date and not today's.
    in.invoiceDate = RzDateTimeEdit1->value().value_or(QDate());
    in.cashier = OperatorCode;
    in.chargeNumber = bsSkinEdit5->text();
    in.prescriptionNumber = bsSkinEdit7->text();
    in.name = bsSkinEdit1->text();
    in.payment = bsSkinDBComboBox1->currentText();
    in.contractUnit = dbhtdw->text();
    in.discountTicked = ckzk->isChecked();
    in.total = FTotal;
    in.digits = AmountDigits;

    // Reads by position without moving the cursor, so the grids do not jump while the report asks
    // for values. A null counts as zero.
    auto money = [](const DataSet &rows, int pos, QStringView field) {
        const QVariant v = rows.valueAt(pos, rows.fieldByName(field));
        return v.isValid() && !v.isNull() ? Money::fromDouble(v.toDouble()) : Money();
    };
    auto text = [](const DataSet &rows, int pos, QStringView field) {
        return rows.valueAt(pos, rows.fieldByName(field)).toString();
    };
    if (ADOQueryFP.isActive()) {
        for (int pos = 0, n = ADOQueryFP.recordCount(); pos < n; ++pos) {
            in.items.push_back({text(ADOQueryFP, pos, u"BM"), text(ADOQueryFP, pos, u"MC"),
                                money(ADOQueryFP, pos, u"FY"),
                                ADOQueryFP.valueAt(pos, ADOQueryFP.fieldByName(u"STATE")).toLongLong()});
        }
    }
    if (ADOQueryCF.isActive()) {
        for (int pos = 0, n = ADOQueryCF.recordCount(); pos < n; ++pos) {
            InvoiceLine line;
            line.name = text(ADOQueryCF, pos, u"MC");
            line.packing = text(ADOQueryCF, pos, u"cl_GG");
            line.unit = text(ADOQueryCF, pos, u"DW");
            line.price = money(ADOQueryCF, pos, u"DJ");
            line.listPrice = money(ADOQueryCF, pos, u"CLZKJ");
            line.quantity = money(ADOQueryCF, pos, u"ZL");
            // Worked out at the undiscounted price beside the amount really charged: 2 pieces
            // listed at 10.00 and sold at 8.00 give 20.00 here and 16.00 in the amount.
            line.listAmount = line.quantity * line.listPrice;
            line.amount = money(ADOQueryCF, pos, u"CL_FY");
            in.lines.push_back(line);
        }
    }
    return in;
}

std::optional<QString> TFrm_qtsf::RMReport1GetValue(const QString &name) const
{
    // Built afresh for every name, from the work table and the lines as they are now.
    return InvoiceVariable(ChargeInvoice(), name);
}

void TFrm_qtsf::RzBitBtn1Click()
{
    close();
}

std::optional<QString> TFrm_qtsf::CheckLineAmount(const QString &text, bool price) const
{
    const std::optional<Money> typed = Money::parse(text.trimmed());
    if (!typed || !ADOQueryCF.isActive())
        return std::nullopt; // no number: the field refuses it with its own message
    // The factor that is not being typed comes from the current line: the quantity when a price is
    // checked, the price when a quantity is.
    const Money other = ADOQueryCF.fieldByName(price ? u"ZL" : u"DJ").asMoney();
    if (LineAmountFits(price ? *typed : other, price ? other : *typed))
        return std::nullopt;
    return QStringLiteral("%1“%2”太大：这一行的金额超出范围。").arg(price ? QStringLiteral("售价") : QStringLiteral("总量"), text.trimmed());
}

bool TFrm_qtsf::CommitLineEditor()
{
    // False means that the open editor refused its text; callers then leave out what they were
    // about to do.
    return bsSkinDBGrid1->leaveOpenEditor();
}

bool TFrm_qtsf::FormKeyDown(QKeyEvent *event)
{
    if (isPlain(*event, Qt::Key_F3)) {
        // The text in an open cell is not part of the line yet, so it is committed before
        // computing. A refused text stops the compute, but the key is used up either way.
        if (CommitLineEditor())
            Widgets::guarded([this] { bsSkinButton1Click(); });
        return true;
    }
    if (isPlain(*event, Qt::Key_F12)) {
        if (CommitLineEditor())
            Widgets::guarded([this] { bsSkinButton3Click(); });
        return true;
    }
    return false;
}

bool TFrm_qtsf::bsSkinEdit2KeyPress(QKeyEvent *event)
{
    if (!isEnter(*event))
        return false;
    // Enter works like Tab here and follows the tab order set in BuildControls.
    focusNextChild();
    return true;
}

void TFrm_qtsf::keyPressEvent(QKeyEvent *event)
{
    // Esc does not drop the charge on screen.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    FunctionWindow::keyPressEvent(event);
}

void TFrm_qtsf::QueueExit(void (TFrm_qtsf::*handler)())
{
    // A focus change made by the window itself must not look like the cashier leaving a control.
    if (FQuietFocus)
        return;
    // Queued so that the focus change is finished first: the handlers open dialogs and move the
    // focus themselves. The window may have been closed by the time the call runs, hence the
    // visibility test inside it.
    QMetaObject::invokeMethod(this, [this, handler] {
        if (isVisible())
            Widgets::guarded([&] { (this->*handler)(); });
    }, Qt::QueuedConnection);
}

void TFrm_qtsf::FocusQuietly(QWidget *widget)
{
    // The focus events are delivered during setFocus, so the flag is needed for that call only. It
    // silences the exit handlers but not the arrival: an empty line grid still gets its first
    // line.
    FQuietFocus = true;
    widget->setFocus(Qt::OtherFocusReason);
    FQuietFocus = false;
}

bool TFrm_qtsf::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees every event of the program, so it sorts out the
    // three kinds it needs first.
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::FocusIn)
        || !watched->isWidgetType())
        return FunctionWindow::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // The dialogs opened from here are windows of their own, so their keys and focus changes pass
    // untouched.
    if (widget->window() != this)
        return FunctionWindow::eventFilter(watched, event);

    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The window's own keys come first, so F3 and F12 work in every control, an open cell
        // editor included.
        if (FormKeyDown(key))
            return true;
        if (widget == ckzk && isEnter(*key)) {
            Widgets::guarded([this] { ckzkKeyPress(); });
            return true;
        }
        // The line grid is not in this list because it handles Enter itself. For the combo boxes
        // and the date edit the key arrives at an inner edit, which within traces back to its
        // owner.
        for (QWidget *control : std::initializer_list<QWidget *>{
                 bsSkinEdit1, bsSkinEdit2, bsSkinEdit4, bsSkinDBComboBox2, bsSkinDBComboBox1,
                 bsSkinDBLookupComboBox1, dbhtdw, RzDateTimeEdit1, bsSkinDBGrid2}) {
            if (within(widget, control) && bsSkinEdit2KeyPress(key))
                return true;
        }
        if (isPlain(*key, Qt::Key_F2)) {
            if (widget == bsSkinDBLookupComboBox1) {
                Widgets::guarded([this] { bsSkinDBLookupComboBox1ButtonClick(); });
                return true;
            }
            if (widget == dbhtdw) {
                Widgets::guarded([this] { dbhtdwButtonClick(); });
                return true;
            }
        }
        return FunctionWindow::eventFilter(watched, event);
    }

    // Only the two focus events are left at this point, so the cast is valid.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // Another window (a box, a pick list, a menu) has the focus for a while: nothing is left.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return FunctionWindow::eventFilter(watched, event);
    if (type == QEvent::FocusOut) {
        if (widget == bsSkinEdit1)
            QueueExit(&TFrm_qtsf::bsSkinEdit1Exit);
        else if (widget == bsSkinEdit2)
            QueueExit(&TFrm_qtsf::bsSkinEdit2Exit);
        else if (widget == bsSkinDBLookupComboBox1)
            QueueExit(&TFrm_qtsf::bsSkinDBLookupComboBox1Exit);
        else if (widget == dbhtdw)
            QueueExit(&TFrm_qtsf::dbhtdwExit);
        else if (widget == ckzk)
            QueueExit(&TFrm_qtsf::ckzkExit);
    } else if (widget == bsSkinDBGrid1) {
        // An empty prescription takes its first line where the focus arrives.
        Widgets::guarded([this] {
            // The state test prevents a second append when the focus comes back while the first
            // line is still being inserted.
            if (ADOQueryCF.isActive() && ADOQueryCF.isEmpty() && ADOQueryCF.state() == DataSetState::Browse)
                ADOQueryCF.append();
        });
    }
    // Focus events are always passed on: the handlers above react to them but do not stop the
    // controls from seeing them.
    return FunctionWindow::eventFilter(watched, event);
}
