// Un_xsd, Un_rksr: the voucher windows' shared work: numbering, line entry, the batch save,
// reopening, printing and confirming.
#include "VoucherWindowBase.h"

#include "ChargingDataModule.h"
#include "ChooseOrTypeDialog.h"
#include "Controls.h"
#include "DBControls.h"
#include "Dialogs.h"
#include "GoodsDropDown.h"
#include "InventoryDataModule.h"
#include "ItemSearchDialog.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"
#include "WindowFrame.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

// ConfirmVoucher shows this one after a NotOpen outcome, and then only if the number is found
// among the stored vouchers.
const QString VoucherWindowBase::AlreadyConfirmedText = QStringLiteral("该单据已确认！");
const QString VoucherWindowBase::PostingFailedText = QStringLiteral("库存过帐失败，单据未确认！");
const QString VoucherWindowBase::NoOpenVoucherText = QStringLiteral("没有这张未确认的单据！");

namespace {

// Grid position, not a field: the deriving window must pass the goods code as the first entry of
// its columns, because leaving the cell, the edit button and the drop-down key are all tested
// against this index.
constexpr int kCodeColumn = 0;
// Where the cursor goes once a line's goods are known: the quantity (issue) or cost (receipt).
constexpr int kAfterGoodsColumn = 2;

QLabel *labelFor(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

QDateTime VoucherWindowBase::stampTime()
{
    const QDateTime t = QDateTime::currentDateTime();
    // The clock is read once and its own milliseconds are taken off, so 10:15:30.742 becomes
    // 10:15:30.000. A second reading could fall into the next second.
    return t.addMSecs(-t.time().msec());
}

// Header and lines share the connection of DMjxc, whose ApplyBatch later writes both; the goods
// table uses DM's. The kind is kept as a reference and must outlive the window, while the texts
// are read only during construction.
VoucherWindowBase::VoucherWindowBase(QWidget *owner, const VoucherEntryKind &kind, const VoucherWindowText &text)
    : FunctionWindow(owner), ADOQM(DMjxc->ADOConnection1), ADOQD(DMjxc->ADOConnection1),
      ADOTable3(DM->ADOConnection1), m_kind(kind)
{
    setWindowTitle(text.caption);
    resize(800, 560);

    // The header and its lines stay in the cache until the save writes them together.
    ADOQM.setCachedUpdates(true);
    ADOQM.setUpdateTable(kind.headerTable);
    ADOQM.setFieldType(QStringLiteral("SRRQ"), FieldType::DateTime);
    ADOQM.setFieldType(QStringLiteral("STATE"), FieldType::Integer);
    ADOQM.setFieldCaptions({{QStringLiteral("DH"), text.numberLabel},
                            {QStringLiteral("SRRQ"), text.dateLabel},
                            {QStringLiteral("SRRY"), QStringLiteral("操作员")},
                            {QStringLiteral("BZ"), QStringLiteral("备注")},
                            {QStringLiteral("SUPBM"), QStringLiteral("供应商")}});
    // Each opening of the header runs this hook, which also loads the lines. NewVoucher and
    // ReopenVoucher therefore open ADOQM alone and must have FModifying set beforehand.
    ADOQM.afterOpen = [this](DataSet &) { ADOQMAfterOpen(); };

    // A table name cannot be a bound parameter, so it is put into the text; the voucher number
    // stays a parameter, filled by ADOQMAfterOpen.
    ADOQD.setSql(QStringLiteral("SELECT * FROM %1 WHERE DH=:DH").arg(kind.lineTable));
    ADOQD.setCachedUpdates(true);
    ADOQD.setUpdateTable(kind.lineTable);
    ADOQD.setFieldCaptions({{QStringLiteral("GOODSID"), QStringLiteral("编码")},
                            {QStringLiteral("QTY"), QStringLiteral("数量")},
                            {QStringLiteral("SPRICE"), QStringLiteral("单价")},
                            {QStringLiteral("PRICE"), QStringLiteral("进价")},
                            {QStringLiteral("BZ"), QStringLiteral("备注")}});
    ADOQD.onNewRecord = [this](DataSet &lines) { ADOQDNewRecord(lines); };

    ADOTable3.setSql(QStringLiteral("SELECT * FROM ZD_YP"));
    ADOTable3.setReadOnly(true);

    // The report keeps a pointer to m_reportLines. That member is declared after ADOQD and before
    // RMReport1, so it is built on a finished query and outlives the report; keep that order in
    // the class.
    RMReport1.attachDataSource(QStringLiteral("ADOQD"), &m_reportLines);
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    RzPanel1 = new TitlePanel(text.title, this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    // --- the button bar ---
    RzBitBtn1 = Inventory::barButton(this, QStringLiteral("新增单据"), QStringLiteral("RzBitBtn1"));
    m_reopen = Inventory::barButton(this, QStringLiteral("修改单据"), text.reopenButton);
    RzBitBtn2 = Inventory::barButton(this, QStringLiteral("保存单据"), QStringLiteral("RzBitBtn2"));
    m_confirm = Inventory::barButton(this, QStringLiteral("确认"), text.confirmButton);
    RzBitBtn4 = Inventory::barButton(this, QStringLiteral("打印"), QStringLiteral("RzBitBtn4"));
    RzBitBtn3 = Inventory::barButton(this, QStringLiteral("关闭"), QStringLiteral("RzBitBtn3"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {RzBitBtn1, m_reopen, RzBitBtn2, m_confirm, RzBitBtn4, RzBitBtn3})
        bar->addWidget(b);
    bar->addStretch(1);
    // The reopen and confirm buttons get no connection here: ReopenVoucher and ConfirmVoucher are
    // protected, for the deriving window to call from its own handlers.
    connect(RzBitBtn1, &QPushButton::clicked, this, &VoucherWindowBase::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &VoucherWindowBase::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &VoucherWindowBase::RzBitBtn3Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &VoucherWindowBase::RzBitBtn4Click);

    // --- the header panel ---
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("RzPanel2"));
    header->setFrameShape(QFrame::StyledPanel);
    m_headerLayout = new QGridLayout(header);
    RzEdit1 = new QLineEdit(header);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    // The number comes from the counter or from a reopened voucher, not from typing. Click focus
    // leaves the field out of the Tab round but still lets its text be selected and copied.
    RzEdit1->setReadOnly(true);
    RzEdit1->setFocusPolicy(Qt::ClickFocus);
    RzDBDateTimeEdit1 = new DBDateEdit(header);
    RzDBDateTimeEdit1->setObjectName(QStringLiteral("RzDBDateTimeEdit1"));
    RzDBDateTimeEdit1->setDataField(&ADOQM, QStringLiteral("SRRQ"));
    RzDBEdit1 = new DBEdit(header);
    RzDBEdit1->setObjectName(QStringLiteral("RzDBEdit1"));
    RzDBEdit1->setMaxLength(50);
    RzDBEdit1->setDataField(&ADOQM, QStringLiteral("BZ"));
    m_numberLabel = labelFor(text.numberLabel, RzEdit1, header);
    m_dateLabel = labelFor(text.dateLabel, RzDBDateTimeEdit1, header);
    m_remarkLabel = labelFor(QStringLiteral("备   注"), RzDBEdit1, header);

    // --- the lines ---
    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEnterAsTab(true);
    DBGridEh1->setFindEnabled(true);
    DBGridEh1->setAllowDelete(true);
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->onColExit = [this](int column) { DBGridEh1ColExit(column); };
    DBGridEh1->onEditButtonClick = [this] { DBGridEh1EditButtonClick(); };
    DBGridEh1->onKeyDown = [this](QKeyEvent *event) { return DBGridEh1KeyDown(event); };

    // This installs the window's layout, so it may run once per window. The stretch of 1 below
    // gives the spare height to the grid.
    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addLayout(bar);
    body->addWidget(header);
    body->addWidget(DBGridEh1, 1);

    Widgets::enterPressesButtons(this);
}

// The drop-down's columns are only stored here; DropGoodsDown builds a fresh list from them each
// time it opens.
void VoucherWindowBase::setLineColumns(const QList<GridColumn> &columns, const QList<GridColumn> &dropDown)
{
    DBGridEh1->setColumns(columns);
    DBGridEh1->setDataSet(&ADOQD);
    m_dropDownColumns = dropDown;
}

void VoucherWindowBase::setEntryOrder(const QList<QWidget *> &headerControls, QWidget *firstFocus)
{
    QList<QWidget *> order = headerControls;
    order << DBGridEh1 << RzBitBtn1 << m_reopen << RzBitBtn2 << m_confirm << RzBitBtn4 << RzBitBtn3;
    // Qt chains the Tab order pair by pair, so the calls must follow the sequence. Two header
    // controls and the seven fixed widgets make nine entries and eight calls; the last widget has
    // no successor to link.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    m_firstEntry = firstFocus;
}

void VoucherWindowBase::focusFirstEntry()
{
    // Null until setEntryOrder has been called; the focus then stays where it is.
    if (m_firstEntry)
        m_firstEntry->setFocus(Qt::OtherFocusReason);
}

// Starting the voucher here and not in the constructor lets the virtual newHeaderOpened and
// openLookups reach the deriving window. On the first show newHeaderOpened runs before the look-up
// tables are open, so it must not count on them.
void VoucherWindowBase::FormShow()
{
    NewVoucher();
    openLookups();
    focusFirstEntry();
}

void VoucherWindowBase::openLookups()
{
    // Closing first makes the open read the table again, so goods and prices changed since the
    // last show are seen.
    ADOTable3.close();
    ADOTable3.open();
}

// QDialog sends both accept and reject through done, so the cached header and lines are released
// on either way out.
void VoucherWindowBase::done(int result)
{
    // What was not saved is dropped.
    ADOQD.close();
    ADOQM.close();
    FunctionWindow::done(result);
}

// --- new voucher and reopening ---

void VoucherWindowBase::NewVoucher()
{
    // Must be cleared before the header opens, because ADOQMAfterOpen chooses between a new and a
    // reopened voucher by this flag.
    FModifying = false;
    ADOQD.close();
    ADOQM.close();
    // Enabled again only by a save.
    RzBitBtn1->setEnabled(false);
    // The empty selection: the new voucher starts without a row, also after a reopen.
    ADOQM.setSql(QStringLiteral("SELECT * FROM %1 WHERE DH=''").arg(m_kind.headerTable));
    ADOQM.open();
}

void VoucherWindowBase::ADOQMAfterOpen()
{
    if (!FModifying) {
        // The number is only shown at this point. RzBitBtn2Click moves the counter on after a new
        // voucher has been stored, so an abandoned entry uses up no number.
        RzEdit1->setText(PeekVoucherNumber(*DMjxc, m_kind));
        newHeaderOpened();
    } else if (!ADOTable3.isActive()) {
        // A reopened voucher needs the goods table for typed codes just as a new one does, so it
        // is opened here if nothing has opened it yet.
        ADOTable3.open();
    }
    // The header's lines; a new voucher's header has no number yet, so none.
    ADOQD.close();
    // The parameter is set while the query is closed, and the open then reads with it: a reopened
    // header brings its stored lines, whereas a new one gives an empty, editable set.
    ADOQD.setParam(QStringLiteral("DH"), ADOQM.fieldByName(u"DH").asString());
    ADOQD.open();
}

void VoucherWindowBase::RzBitBtn1Click()
{
    Widgets::guarded([this] {
        // Lines changed after the last save go without a question, since NewVoucher closes both
        // queries.
        NewVoucher();
        focusFirstEntry();
    });
}

void VoucherWindowBase::ReopenVoucher()
{
    Widgets::guarded([this] {
        // A dialog of its own each time, forgotten after its use.
        auto select = std::make_unique<Tfrm_select>(this);
        select->FSql = QStringLiteral("SELECT DH FROM %1 WHERE STATE=0 ").arg(m_kind.headerTable);
        const int result = Dialogs::runModal(*select);
        // The text is copied before the dialog is destroyed, because the combo box goes with it.
        // Typed and picked numbers arrive the same way and get the same check below.
        const QString typed = select->RzComboBox1->currentText().trimmed();
        select.reset();
        if (result != QDialog::Accepted || typed.isEmpty())
            return;
        // Only an open voucher: a confirmed one saved again would be confirmed and posted a
        // second time, and a number of no voucher would start one outside the counter.
        const QString number = OpenVoucherNumber(*DMjxc, m_kind, typed);
        // Nothing has been closed yet, so a refused number leaves the voucher on screen and its
        // unsaved lines as they were.
        if (number.isEmpty()) {
            Dialogs::information(NoOpenVoucherText);
            return;
        }
        // Set before ADOQM.open(); otherwise ADOQMAfterOpen would replace the number with the
        // counter's next one and call newHeaderOpened.
        FModifying = true;
        // ADOQMAfterOpen fills this field for new vouchers only. New lines and the save both take
        // their number from it, so it has to be set here.
        RzEdit1->setText(number);
        ADOQD.close();
        ADOQM.close();
        ADOQM.setSql(QStringLiteral("SELECT * FROM %1 WHERE DH=?").arg(m_kind.headerTable));
        ADOQM.setParams({number});
        ADOQM.open();
        focusFirstEntry();
    });
}

// --- lines ---

void VoucherWindowBase::ADOQDNewRecord(DataSet &lines)
{
    // The number is read from the edit field because a new voucher's header has no DH until the
    // save writes it.
    lines.fieldByName(u"DH").setString(RzEdit1->text());
}

void VoucherWindowBase::DBGridEh1ColExit(int column)
{
    const DataSetState state = ADOQD.state();
    // Passing through the code cell of a line that is not being edited changes nothing; without
    // the state test, mere cursor movement would look up the goods again and reset the quantity.
    if (column != kCodeColumn || (state != DataSetState::Edit && state != DataSetState::Insert))
        return;
    // locate leaves ADOTable3 on the matching row, and takeGoods reads its prices from that
    // current row, so nothing may move the table in between.
    if (ADOTable3.isActive() && ADOTable3.locate(u"BM", ADOQD.fieldByName(u"GOODSID").asString())) {
        takeGoods(ADOTable3, false);
        ADOQD.fieldByName(u"QTY").setMoney(Money::fromYuan(1));
        DBGridEh1->setSelectedIndex(kAfterGoodsColumn);
        return;
    }
    // An unknown or empty code leads to the search. After a cancel SearchGoods has already put the
    // cursor back on the code, so it moves on only after OK.
    if (SearchGoods())
        DBGridEh1->setSelectedIndex(kAfterGoodsColumn);
}

void VoucherWindowBase::DBGridEh1EditButtonClick()
{
    if (DBGridEh1->selectedIndex() != kCodeColumn)
        return;
    SearchGoods();
}

bool VoucherWindowBase::SearchGoods()
{
    if (!ADOQD.isActive())
        return false;
    // The new object is not assigned here: the lines below rely on its constructor setting
    // Form_ZDCX. The window is its Qt parent and so owns it.
    if (!Form_ZDCX)
        new TForm_ZDCX(this);
    // An empty grid that is only browsing has no line to read a code from. A line just being
    // inserted does have one, even if no other exists.
    Form_ZDCX->FStartText = ADOQD.isEmpty() && ADOQD.state() == DataSetState::Browse
                                ? QString()
                                : ADOQD.fieldByName(u"GOODSID").asString();
    if (Dialogs::runModal(*Form_ZDCX) != QDialog::Accepted) {
        // The line keeps what was typed.
        DBGridEh1->setSelectedIndex(kCodeColumn);
        return false;
    }
    const DataSet &found = Form_ZDCX->Query1;
    // Fields can be written only in an editing state. On an empty grid edit() starts a line, so a
    // search can also supply the first one.
    if (ADOQD.state() == DataSetState::Browse)
        ADOQD.edit();
    ADOQD.fieldByName(u"GOODSID").setValue(goodsValue(found, u"BM"));
    takeGoods(found, true);
    ADOQD.fieldByName(u"QTY").setMoney(Money::fromYuan(1));
    return true;
}

QVariant VoucherWindowBase::goodsValue(const DataSet &goods, QStringView field)
{
    if (!goods.isActive() || goods.isEmpty())
        return QVariant(); // OK on an empty search: the caller reads empty values
    return goods.fieldByName(field).value();
}

// True means the key is used up; false passes it on to the grid's own handling.
bool VoucherWindowBase::DBGridEh1KeyDown(QKeyEvent *event)
{
    if (GoodsDropDown::isDropDownKey(*event)) {
        if (DBGridEh1->selectedIndex() != kCodeColumn)
            return false;
        Widgets::guarded([this] { DropGoodsDown(); });
        return true;
    }
    // A key typed into the empty grid starts the first line, as into any line.
    if (ADOQD.isActive() && ADOQD.isEmpty() && ADOQD.state() == DataSetState::Browse
        && !DBGridEh1->openEditor()) {
        const QString text = event->text();
        // Shift and keypad are masked out, so "A" typed with Shift or a keypad 5 starts a line,
        // while Alt+A keeps its modifier and does not.
        const auto mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (!text.isEmpty() && text.at(0).isPrint() && mods == Qt::NoModifier)
            Widgets::guarded([this] { ADOQD.append(); });
    }
    return false;
}

void VoucherWindowBase::DropGoodsDown()
{
    if (!ADOQD.isActive() || !ADOTable3.isActive())
        return;
    auto *editor = qobject_cast<QLineEdit *>(DBGridEh1->openEditor());
    // An open cell editor may hold text that has not reached the line yet, so it takes precedence
    // over the stored code.
    const QString typed = editor ? editor->text()
                                 : (ADOQD.isEmpty() && ADOQD.state() == DataSetState::Browse
                                        ? QString()
                                        : ADOQD.fieldByName(u"GOODSID").asString());
    GoodsDropDown list(ADOTable3, m_dropDownColumns, this);
    QRect cell = DBGridEh1->visualRect(DBGridEh1->currentIndex());
    // With no current cell, as in an empty grid, the rectangle is invalid. The list is then placed
    // at the grid's top left corner, one code column wide and one default row high.
    if (!cell.isValid())
        cell = QRect(0, 0, DBGridEh1->columnWidth(kCodeColumn), DBGridEh1->verticalHeader()->defaultSectionSize());
    list.prepare(QRect(DBGridEh1->viewport()->mapToGlobal(cell.topLeft()), cell.size()), typed);
    if (Dialogs::runModal(list) != QDialog::Accepted)
        return;
    const QString code = list.chosenCode();
    if (code.isEmpty())
        return;
    // The editor may have been closed or replaced while the list was open. The old pointer is
    // therefore compared with the present editor before it is used.
    if (editor && editor == DBGridEh1->openEditor()) {
        // The open cell takes the code; leaving it fills the line as a typed code does.
        editor->setText(code);
        editor->setFocus();
        return;
    }
    // Without an editor the code goes straight into the line. Being in an editing state, the line
    // is then completed by DBGridEh1ColExit when the cursor leaves the code column.
    if (ADOQD.state() == DataSetState::Browse)
        ADOQD.edit();
    ADOQD.fieldByName(u"GOODSID").setString(code);
    DBGridEh1->setFocus();
}

void VoucherWindowBase::postCurrentLine()
{
    if (ADOQD.state() == DataSetState::Insert && !ADOQD.isModified())
        ADOQD.cancel(); // a new line left untouched is not written blank
    else
        ADOQD.post();
}

// --- save, confirm, print, close ---

void VoucherWindowBase::RzBitBtn2Click()
{
    Widgets::guarded([this] {
        const QString number = RzEdit1->text();
        if (number.isEmpty() || !ADOQD.isActive() || !ADOQM.isActive())
            return;
        // Posting comes before the emptiness test, so a line still being typed counts, and a
        // voucher whose sole line was left untouched turns out empty and is not saved.
        postCurrentLine();
        if (ADOQD.isEmpty())
            return;
        ADOQM.edit(); // inserts the header when the query holds none
        ADOQM.fieldByName(u"DH").setString(number);
        ADOQM.fieldByName(u"SRRY").setString(OperatorCode);
        // State 0 marks the voucher as open, the condition by which ReopenVoucher lists it.
        ADOQM.fieldByName(u"STATE").setInteger(0);
        ADOQM.post();
        // A failure is told there; nothing is consumed and the entries stay for correction.
        if (!DMjxc->ApplyBatch({&ADOQM, &ADOQD}))
            return;
        // A reopened voucher keeps its number, so the counter moves only for a new one, and only
        // after the batch has succeeded.
        if (!FModifying)
            DMjxc->NextBillNo(true, m_kind.billKind);
        FModifying = false;
        RzBitBtn1->setEnabled(true);
    });
}

void VoucherWindowBase::ConfirmVoucher()
{
    Widgets::guarded([this] {
        // The stored voucher is posted; what is on screen and not saved is dropped.
        const QString number = ADOQM.isActive() ? ADOQM.fieldByName(u"DH").asString() : QString();
        // A voucher not saved yet has no DH in its header, so nothing is posted and the window
        // just starts a new one. A failed save has already put the number into the cached header,
        // which is how a number without a stored voucher can get here.
        if (!number.isEmpty()) {
            switch (DMjxc->PostIfOpen(number, m_kind.postKind)) {
            case ConfirmOutcome::Failed:
                Dialogs::warning(PostingFailedText);
                return; // the voucher stays on screen, open
            case ConfirmOutcome::NotOpen:
                // Confirmed meanwhile (at another workstation); one never stored has nothing
                // to post.
                if (IsStoredVoucher(*DMjxc, m_kind, number))
                    Dialogs::information(AlreadyConfirmedText);
                break;
            case ConfirmOutcome::Posted:
                break;
            }
        }
        ADOQD.close();
        ADOQM.close();
        NewVoucher();
        focusFirstEntry();
    });
}

void VoucherWindowBase::RzBitBtn4Click()
{
    Widgets::guarded([this] {
        // The lines on screen, the one being entered included; the cursor comes back after.
        const int recNo = ADOQD.isActive() ? ADOQD.recNo() : 0;
        DMjxc->RunStoredReport(RMReport1, m_kind.templateKey);
        // Printing moves through the same query the grid shows. Records count from 1, so 0 stands
        // for a closed query, and a position beyond the present count is not restored.
        if (ADOQD.isActive() && recNo > 0 && recNo <= ADOQD.recordCount())
            ADOQD.setRecNo(recNo);
    });
}

void VoucherWindowBase::RzBitBtn3Click()
{
    reject();
}

std::optional<QString> VoucherWindowBase::RMReport1GetValue(const QString &name) const
{
    // The shared variables are tried first, so the deriving window's headerVariable is asked only
    // for names they leave unanswered and cannot replace one of them.
    if (std::optional<QString> value = VoucherPrintVariable(name, RzEdit1->text(), RzDBDateTimeEdit1->value()))
        return value;
    return headerVariable(name);
}
