// Un_Help: the pick list "输入帮助" over a dataset the caller attaches.
#include "PickListDialog.h"
#include "ItemSearchDialog.h"

#include "DataSet.h"
#include "DBGrid.h"

#include <QKeyEvent>
#include <QPushButton>

// Shows the rows of a dataset that the caller owns and lets the user accept or cancel. The caller
// attaches the dataset before showing the dialog; the grid holds the only reference to it, and
// closing detaches it. Keys pressed in the grid or on the buttons are first offered to
// HandleLookupKey together with that dataset.
TFrm_Help *Frm_Help = nullptr;

TFrm_Help::TFrm_Help(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                | Qt::WindowCloseButtonHint,
                     ShowRule::EveryShowEvent)
{
    setObjectName(QStringLiteral("Frm_Help"));
    setWindowTitle(QStringLiteral("输入帮助"));
    setFixedSize(380, 400);
    move(10, 10);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(8, 8, 364, 340);
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);
    // Only BM and MC are bound to fields; the two hidden columns have an empty field name.
    DBGrid1->setColumns({
        {QStringLiteral("BM"), QStringLiteral("编码"), 100},
        {QStringLiteral("MC"), QStringLiteral("名称"), 240},
        GridColumn(QString(), QStringLiteral("规格")).hidden(),
        GridColumn(QString(), QStringLiteral("单价")).hidden(),
    });

    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(176, 358, 90, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(278, 358, 90, 30);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // All three widgets that can hold the focus are filtered, so the lookup keys work whichever of
    // them has it.
    for (QWidget *w : {static_cast<QWidget *>(DBGrid1), static_cast<QWidget *>(BitBtn1),
                       static_cast<QWidget *>(BitBtn2)})
        w->installEventFilter(this);
    setInstance(Frm_Help);
}

void TFrm_Help::setDataSource(DataSet *dataSet)
{
    DBGrid1->setDataSet(dataSet);
}

DataSet *TFrm_Help::dataSource() const
{
    // The grid forgets a dataset that is destroyed: so does the dialog.
    return DBGrid1->dataSet();
}

void TFrm_Help::FormShow()
{
    DBGrid1->setFocus();
}

void TFrm_Help::done(int result)
{
    // OK, cancel and the close button all end here. The base call comes first, so slots on the
    // dialog's finished signals still find the dataset attached.
    QDialog::done(result);
    // The caller's dataset may go before this long-lived dialog does.
    setDataSource(nullptr);
}

bool TFrm_Help::eventFilter(QObject *watched, QEvent *event)
{
    // The type test must come first, since the cast to QKeyEvent is valid only for a key event. A
    // key that HandleLookupKey reports as handled goes no further.
    if (event->type() == QEvent::KeyPress
        && HandleLookupKey(*this, dataSource(), BitBtn1, *static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}
