// The common list window of the invoice items, statistics items and contract units.
#include "DictionaryList.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "SharedProcedures.h"
#include "WidgetSupport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TDictionaryListForm::TDictionaryListForm(const DictionaryListSetup &setup, QWidget *owner)
    : FunctionWindow(owner), ADOTable2(DM->ADOConnection1), FSetup(setup)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    resize(520, 480);

    ADOTable2.setSql(setup.tableSql);
    // The grid's titles name the fields in the messages about a refused value.
    for (const GridColumn &column : setup.columns)
        ADOTable2.setFieldCaption(column.field, column.title);
    ADOTable2.onNewRecord = [this](DataSet &ds) { ADOTable2NewRecord(ds); };
    ADOTable2.onPostError = [this](DataSet &ds, const AppError &e, PostErrorAction &a) {
        ADOTable2PostError(ds, e, a);
    };

    TitlePanel1 = new TitlePanel(setup.title, this);
    TitlePanel1->setObjectName(QStringLiteral("TitlePanel1"));

    RzDBNavigator1 = new DBNavigator(this);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    RzDBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next,
                                       NavButton::Last, NavButton::Insert, NavButton::Post});
    RzDBNavigator1->setDataSet(&ADOTable2);

    RzBitBtn5 = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), this);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    RzBitBtn5->setToolTip(QStringLiteral("删除"));
    RzBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    // No default button: Enter moves on in the grid and presses only a button that has the focus.
    for (QPushButton *b : {RzBitBtn5, RzBitBtn1}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns(setup.columns);
    DBGridEh1->setEnterAsTab(true);
    DBGridEh1->setFindEnabled(true);
    DBGridEh1->setDataSet(&ADOTable2);
    // A new row is typed in the grid: the focus goes there from the insert button.
    RzDBNavigator1->setInsertFocus(DBGridEh1);

    StatusPanel1 = new QLabel(this);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFrameShape(QFrame::StyledPanel);
    StatusPanel1->setMinimumHeight(22);

    auto *bar = new QHBoxLayout;
    bar->addWidget(RzDBNavigator1);
    bar->addWidget(RzBitBtn5);
    bar->addStretch(1);
    bar->addWidget(RzBitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(TitlePanel1);
    layout->addLayout(bar);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(StatusPanel1);

    connect(RzBitBtn5, &QPushButton::clicked, this, &TDictionaryListForm::RzBitBtn5Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TDictionaryListForm::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    // The rows have the focus first, never the delete button.
    DBGridEh1->setFocus();
}

void TDictionaryListForm::FormShow()
{
    ADOTable2.close();
    ADOTable2.open();
}

void TDictionaryListForm::ADOTable2NewRecord(DataSet &dataSet)
{
    if (FSetup.newRowState100)
        dataSet.fieldByName(u"STATE").setInteger(100);
}

void TDictionaryListForm::ADOTable2PostError(DataSet &, const AppError &, PostErrorAction &action)
{
    action = PostErrorAction::Abort;
}

bool TDictionaryListForm::CurrentRowInUse()
{
    // A row being edited is looked up, and deleted, as it is stored.
    const Field &key = ADOTable2.fieldByName(FSetup.usageField);
    const QVariant stored = ADOTable2.state() == DataSetState::Edit ? key.oldValue() : key.value();
    return HasRows(DM->tmpqry, FSetup.usageSql, {stored});
}

void TDictionaryListForm::RzBitBtn5Click()
{
    Widgets::guarded([this] {
        if (!ADOTable2.isActive())
            return;
        // A new row not yet written is only dropped.
        if (ADOTable2.state() == DataSetState::Insert) {
            ADOTable2.cancel();
            return;
        }
        if (ADOTable2.isEmpty())
            return;
        if (CurrentRowInUse()) {
            Dialogs::plain(FSetup.inUseMessage);
            return;
        }
        ADOTable2.remove();
    });
}

void TDictionaryListForm::RzBitBtn1Click()
{
    reject();
}
