// Un_dwzk: the contract-discount window.
#include "ContractDiscountWindow.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "PickListDialog.h"
#include "WidgetSupport.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Edits the discount percents of contract units as master and detail: the left grid lists the
// units, the right one the MZ_DWZK rows of the unit under the cursor. FormShow opens the invoice
// items before the units, because the units' scroll loads the detail rows, whose code cells take
// their names from those items. A code is either typed, and checked on leaving its column, or
// picked from the list; both ways fill the percent through WholePercent. Edits stay in ADOQuery1's
// cache until the save button applies them.
TFrm_dwzk *Frm_dwzk = nullptr;

namespace {

// An index into DBGridEh2's columns, not a field number: it has to follow the order given to
// setColumns, since the exit handler, the edit button and the navigator's insert focus all use it.
constexpr int CodeColumn = 0; // fylb

} // namespace

// Accepts the percent in whatever type the dataset delivers and returns a qlonglong. With ties
// going to even, 84.5 becomes 84 and 85.5 becomes 86.
QVariant WholePercent(const QVariant &percent)
{
    if (!percent.isValid() || percent.isNull())
        return QVariant();
    if (percent.metaType() == QMetaType::fromType<Money>())
        return QVariant::fromValue<qlonglong>(percent.value<Money>().roundedToInteger());
    switch (percent.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        return QVariant::fromValue<qlonglong>(percent.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        // Goes through Money so that a floating value is rounded by the same rule as a decimal
        // one.
        return QVariant::fromValue<qlonglong>(Money::fromDouble(percent.toDouble()).roundedToInteger());
    default:
        // Other types are read as text. Text that is no number gives null, not 0, so it cannot
        // pass for a real percent.
        if (const auto m = Money::parse(percent.toString().trimmed()))
            return QVariant::fromValue<qlonglong>(m->roundedToInteger());
        return QVariant();
    }
}

TFrm_dwzk::TFrm_dwzk(QWidget *owner)
    : FunctionWindow(owner), ADOTable2(DM->ADOConnection1), ADOQuery1(DM->ADOConnection1),
      ADOQuery2(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_dwzk"));
    setWindowTitle(QStringLiteral("合同单位折扣"));
    resize(640, 480);

    ADOTable2.setSql(QStringLiteral("select id,mc from MZ_htdw order by id"));
    ADOTable2.setReadOnly(true);
    // Hooked up before FormShow opens the table, so the scroll that follows the first open already
    // loads the discount rows.
    ADOTable2.afterScroll = [this](DataSet &ds) { ADOTable2AfterScroll(ds); };
    ADOQuery1.setCachedUpdates(true);
    // The fields as the window names them, for the messages about a refused value.
    ADOQuery1.setFieldCaptions({{"fylb", "费用类别"}, {"zk", "折扣"}});
    // A percent, not an amount: shown as it is stored, not with two decimals.
    ADOQuery1.setFieldType(QStringLiteral("zk"), FieldType::Float);
    ADOQuery1.onNewRecord = [this](DataSet &ds) { ADOQuery1NewRecord(ds); };
    ADOQuery1.afterOpen = [this](DataSet &ds) {
        // Set after each open, because every change of unit closes this query and opens it again
        // with new SQL.
        if (Field *f = ds.findField(u"fylb"))
            f->onGetText = [this](const Field &field) { return ADOQuery1fylbGetText(field); };
    };
    ADOQuery2.setSql(QStringLiteral("select * from zd_fylb"));

    TitlePanel1 = new TitlePanel(QStringLiteral("合同单位折扣"), this);
    TitlePanel1->setObjectName(QStringLiteral("TitlePanel1"));

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({GridColumn(QStringLiteral("MC"), QStringLiteral("合同单位名称"), 230)});
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setGridReadOnly(true);
    DBGridEh1->setDataSet(&ADOTable2);

    DBGridEh2 = new DBGrid(this);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setColumns({GridColumn(QStringLiteral("fylb"), QStringLiteral("费用类别"), 180).button(),
                           GridColumn(QStringLiteral("zk"), QStringLiteral("折扣"), 80).nonNegative()});
    DBGridEh2->setEnterAsTab(true);
    DBGridEh2->setDataSet(&ADOQuery1);
    DBGridEh2->onColExit = [this](int c) { DBGridEh2ColExit(c); };
    DBGridEh2->onEditButtonClick = [this] { DBGridEh2EditButtonClick(); };
    DBGridEh2->onKeyDown = [this](QKeyEvent *e) { return DBGridEh2KeyDown(e); };

    RzDBNavigator1 = new DBNavigator(this);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    RzDBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next,
                                       NavButton::Last, NavButton::Insert});
    RzDBNavigator1->setDataSet(&ADOQuery1);
    // A new row is typed in the grid: the focus goes there from the insert button.
    RzDBNavigator1->setInsertFocus(DBGridEh2, CodeColumn);

    RzBitBtn5 = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), this);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    RzBitBtn5->setToolTip(QStringLiteral("删除"));
    RzBitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setToolTip(QStringLiteral("保存"));
    RzBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    // No default button: Enter moves on in the grids and presses only a button that has the focus.
    for (QPushButton *b : {RzBitBtn5, RzBitBtn2, RzBitBtn1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *bar = new QHBoxLayout;
    bar->addWidget(RzDBNavigator1);
    bar->addWidget(RzBitBtn5);
    bar->addWidget(RzBitBtn2);
    bar->addStretch(1);
    bar->addWidget(RzBitBtn1);

    auto *right = new QVBoxLayout;
    right->addLayout(bar);
    right->addWidget(DBGridEh2, 1);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(4, 0, 4, 4);
    body->addWidget(DBGridEh1, 2);
    body->addLayout(right, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(TitlePanel1);
    layout->addLayout(body, 1);

    connect(RzBitBtn5, &QPushButton::clicked, this, &TFrm_dwzk::RzBitBtn5Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrm_dwzk::RzBitBtn2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_dwzk::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    // The units have the focus first, never the delete button.
    DBGridEh1->setFocus();
    setInstance(Frm_dwzk);
}

void TFrm_dwzk::FormShow()
{
    // Closing first makes each show read the items and units afresh, so changes made since the
    // last show appear.
    ADOQuery2.close();
    ADOQuery2.open();
    ADOTable2.close();
    ADOTable2.open();
    // Without units no scroll follows the open; the discount list is then empty.
    if (ADOTable2.isEmpty())
        ADOTable2AfterScroll(ADOTable2);
}

bool TFrm_dwzk::HasUnit() const
{
    return ADOTable2.isActive() && !ADOTable2.isEmpty();
}

void TFrm_dwzk::ADOTable2AfterScroll(DataSet &)
{
    ADOQuery1.close();
    if (HasUnit()) {
        const qint64 id = ADOTable2.fieldByName(u"id").asInteger();
        ADOQuery1.setSql(QStringLiteral("select * from MZ_DWZK where dwid=?"));
        // The unit's id is bound as a parameter and read once here, so the rows stay those of this
        // unit until the next scroll.
        ADOQuery1.setParams({id});
        // Lifts the read-only state that the branch without a unit may have left on this same
        // query.
        ADOQuery1.setReadOnly(false);
    } else {
        // No unit to hold discount rows: an empty list that takes none.
        ADOQuery1.setSql(QStringLiteral("select * from MZ_DWZK where 0"));
        ADOQuery1.setReadOnly(true);
    }
    ADOQuery1.open();
}

void TFrm_dwzk::ADOQuery1NewRecord(DataSet &dataSet)
{
    // The grid has no dwid column, so the link to the unit has to be filled in here; without it
    // the select by dwid would not find the saved row again.
    if (HasUnit())
        dataSet.fieldByName(u"dwid").setInteger(ADOTable2.fieldByName(u"id").asInteger());
}

QString TFrm_dwzk::ADOQuery1fylbGetText(const Field &field) const
{
    // Only the displayed text is replaced: the field keeps the code, which is what gets saved and
    // what the exit handler looks up.
    const QString code = field.asString();
    if (code.isEmpty() || !ADOQuery2.isActive())
        return QString();
    return ADOQuery2.lookupValue(u"BM", code, u"MC").toString();
}

void TFrm_dwzk::DBGridEh2ColExit(int column)
{
    if (column != CodeColumn)
        return;
    // Merely moving through a row in browse mode must change nothing; otherwise passing the code
    // column would replace an agreed percent with the default or open the pick list.
    const DataSetState state = ADOQuery1.state();
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    // A successful locate also moves ADOQuery2 to the matching item, which is why STATE can be
    // read from its current row in the next step.
    if (ADOQuery2.locate(u"BM", ADOQuery1.fieldByName(u"fylb").asString()))
        ADOQuery1.fieldByName(u"zk").setValue(WholePercent(ADOQuery2.fieldByName(u"STATE").value()));
    else
        PickInvoiceItem();
}

void TFrm_dwzk::DBGridEh2EditButtonClick()
{
    // F2 is passed on from any column, so the check for the code column has to be made here.
    if (DBGridEh2->selectedIndex() != CodeColumn)
        return;
    PickInvoiceItem();
}

bool TFrm_dwzk::DBGridEh2KeyDown(QKeyEvent *event)
{
    // The keypad flag is masked out before comparing, so it does not matter; F2 with Shift, Ctrl
    // or Alt is not taken and returns false.
    if (event->key() == Qt::Key_F2 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        DBGridEh2->editButtonClick();
        return true;
    }
    return false;
}

void TFrm_dwzk::PickInvoiceItem()
{
    if (!HasUnit() || !ADOQuery2.isActive())
        return;
    // The pick list is shared through the global Frm_Help and made only when none exists yet.
    if (!Frm_Help)
        new TFrm_Help(this);
    // The dialog works on ADOQuery2 itself, so the chosen item is simply that dataset's current
    // row, and TakeInvoiceItem reads it from there. Any other result than Accepted leaves the
    // discount row as it was.
    Frm_Help->setDataSource(&ADOQuery2);
    if (Dialogs::runModal(*Frm_Help) != QDialog::Accepted)
        return;
    TakeInvoiceItem();
}

void TFrm_dwzk::TakeInvoiceItem()
{
    // Fields can be written only in edit or insert state. From browse, an empty list gets a new
    // row and a filled one has its current row edited; a row already being edited or inserted is
    // used as it is, keeping its other values.
    if (ADOQuery1.state() == DataSetState::Browse) {
        if (ADOQuery1.isEmpty())
            ADOQuery1.append();
        else
            ADOQuery1.edit();
    }
    // With no invoice items there is no current row to read, so code and percent are both set to
    // null.
    const bool picked = !ADOQuery2.isEmpty();
    ADOQuery1.fieldByName(u"fylb").setValue(picked ? ADOQuery2.fieldByName(u"BM").value() : QVariant());
    ADOQuery1.fieldByName(u"zk").setValue(picked ? WholePercent(ADOQuery2.fieldByName(u"STATE").value())
                                                 : QVariant());
}

void TFrm_dwzk::RzBitBtn5Click()
{
    Widgets::guarded([this] {
        if (!ADOQuery1.isActive())
            return;
        // A row still being inserted was never posted, so cancelling discards it and there is
        // nothing to delete.
        if (ADOQuery1.state() == DataSetState::Insert) {
            ADOQuery1.cancel();
            return;
        }
        // The removal is cached like the edits: the database row goes only when the save button
        // applies the updates.
        if (!ADOQuery1.isEmpty())
            ADOQuery1.remove();
    });
}

void TFrm_dwzk::RzBitBtn2Click()
{
    Widgets::guarded([this] {
        if (!ADOQuery1.isActive())
            return;
        // A new row left untouched (Enter past the last cell makes one) is not written blank.
        if (ADOQuery1.state() == DataSetState::Insert && !ADOQuery1.isModified())
            ADOQuery1.cancel();
        else
            ADOQuery1.post();
        try {
            // Runs after the current row was posted or cancelled, so the row last typed is part of
            // what is written. The success message is reached only when this does not throw.
            ADOQuery1.applyUpdates();
        } catch (const AppError &) {
            // Left in the cache: "Save" can be pressed again.
            return;
        }
        Dialogs::plain(QStringLiteral("保存成功!"), QStringLiteral("提示"));
    });
}

void TFrm_dwzk::RzBitBtn1Click()
{
    reject();
}
