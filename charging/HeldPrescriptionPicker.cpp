// Un_selecCF: the picker of held prescriptions: the list of hold keys, OK, leave and delete.
#include "HeldPrescriptionPicker.h"

#include "Dialogs.h"
#include "HeldPrescriptions.h"
#include "MainWindow.h"
#include "SharedVariables.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user pick or delete one held charge from a list of hold keys. FormShow refills the list
// from the folder at each showing. OK and delete both take their key from SelectedKey, which shows
// a box and stops them when no row is selected. The choice leaves through FHeldKey together with
// the accepted result; leaving sets no key, so a caller has to look at the result before reading
// FHeldKey.
TFrm_selectCF *Frm_selectCF = nullptr;

namespace {

const QString kHint = QStringLiteral("提示");

} // namespace

TFrm_selectCF::TFrm_selectCF(QWidget *owner, const QString &programFolder)
    : FunctionWindow(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                | Qt::WindowCloseButtonHint),
      FProgramFolder(programFolder.isEmpty() ? ProgramDir() : programFolder)
{
    setObjectName(QStringLiteral("Frm_selectCF"));
    setWindowTitle(QStringLiteral("选择暂存处方"));
    setFixedSize(300, 318);

    lstCF = new QListWidget(this);
    lstCF->setObjectName(QStringLiteral("lstCF"));
    lstCF->setSelectionMode(QAbstractItemView::SingleSelection);

    RzBitBtn3 = new QPushButton(QStringLiteral("删除"), this);
    RzBitBtn3->setObjectName(QStringLiteral("RzBitBtn3"));
    RzBitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setDefault(true); // Enter in the list presses it
    RzBitBtn2 = new QPushButton(QStringLiteral("退出"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(RzBitBtn3);
    bar->addStretch(1);
    bar->addWidget(RzBitBtn1);
    bar->addWidget(RzBitBtn2);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->addWidget(lstCF, 1);
    root->addLayout(bar);

    setTabOrder(lstCF, RzBitBtn3);
    setTabOrder(RzBitBtn3, RzBitBtn1);
    setTabOrder(RzBitBtn1, RzBitBtn2);

    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_selectCF::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrm_selectCF::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TFrm_selectCF::RzBitBtn3Click);
    setInstance(Frm_selectCF);
}

void TFrm_selectCF::FormShow()
{
    // Centred on the main window (on the owner when there is none).
    const QWidget *over = frm_main ? static_cast<const QWidget *>(frm_main)
                                   : (parentWidget() ? parentWidget()->window() : nullptr);
    // The centre less half this window's size is its top left corner: centre (640, 400) and a
    // frame of 300 by 318 give (490, 241). Without a visible window to centre on, the position
    // stays as it is.
    if (over && over->isVisible())
        move(over->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    FillHeldList();
    lstCF->setFocus(Qt::OtherFocusReason);
}

void TFrm_selectCF::FillHeldList()
{
    // Without this a second showing would list the keys twice.
    lstCF->clear();
    const HeldListing listing = ListHeldKeys(FProgramFolder);
    lstCF->addItems(listing.keys);
    if (listing.selected >= 0)
        lstCF->setCurrentRow(listing.selected, QItemSelectionModel::ClearAndSelect);
}

bool TFrm_selectCF::SelectedKey(QString &key)
{
    // The selection decides, not the current row, because a row can be current without being
    // selected.
    const QList<QListWidgetItem *> selected = lstCF->selectedItems();
    if (selected.isEmpty()) {
        Dialogs::plain(QStringLiteral("请选择暂存的处方名"), kHint);
        return false;
    }
    key = selected.first()->text();
    return true;
}

void TFrm_selectCF::RzBitBtn1Click()
{
    QString key;
    if (!SelectedKey(key))
        return;
    FHeldKey = key;
    accept();
}

void TFrm_selectCF::RzBitBtn2Click()
{
    reject();
}

void TFrm_selectCF::RzBitBtn3Click()
{
    QString key;
    if (!SelectedKey(key))
        return;
    // On failure the row stays, although one of the two files may already be gone.
    if (!DeleteHeldCharge(FProgramFolder, key)) {
        Dialogs::plain(QStringLiteral("删除不成功，请到对应目录下去删除文件"), kHint);
        return;
    }
    // Deleting an item also takes it out of its list widget.
    delete lstCF->selectedItems().first();
    // Removing the selected row can make the list select a neighbour. Cleared, a second press of
    // delete asks for a choice instead of deleting that neighbour.
    lstCF->clearSelection();
}
