// Un_select: the choose-or-type dialog "请选择".
#include "ChooseOrTypeDialog.h"

#include "InventoryDataModule.h"

#include "ChargingDataModule.h"
#include "Dialogs.h"
#include "ItemSearchDialog.h"
#include "PickListDialog.h"
#include "Query.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// Offers an editable list filled from the statement the caller leaves in FSql, and takes a listed
// value or typed text. Each show event runs FormShow, which refills the list through DMjxc; OK
// accepts only when the box holds text, which the caller then reads from RzComboBox1.
Tfrm_select *frm_select = nullptr;

Tfrm_select::Tfrm_select(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                | Qt::WindowCloseButtonHint,
                     ShowRule::EveryShowEvent)
{
    setObjectName(QStringLiteral("frm_select"));
    setWindowTitle(QStringLiteral("请选择"));
    setFixedSize(320, 150);

    RzLabel1 = new QLabel(QStringLiteral("请选择或输入:"), this);
    RzLabel1->setGeometry(24, 16, 272, 24);
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->setEditable(true);
    // Without NoInsert, pressing Enter would add the typed text to the list as a new item.
    RzComboBox1->setInsertPolicy(QComboBox::NoInsert);
    RzComboBox1->setGeometry(24, 44, 272, 28);
    RzBitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setGeometry(64, 98, 90, 30);
    RzBitBtn1->setDefault(true);
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setGeometry(166, 98, 90, 30);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_select::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setInstance(frm_select);
}

void Tfrm_select::FormShow()
{
    FillChoices();
    RzComboBox1->setFocus();
}

// The first column of every row of FSql, no empty first item; the box keeps its text.
void Tfrm_select::FillChoices()
{
    if (FSql.trimmed().isEmpty()) {
        // Removing the items also empties the edit field, so the text is saved first and put back.
        const QString text = RzComboBox1->currentText();
        RzComboBox1->clear();
        RzComboBox1->setEditText(text);
        return;
    }
    try {
        // DMjxc must exist by now; only a blank FSql gets by without it.
        DMjxc->FillComboBoxes({RzComboBox1}, FSql, false);
    } catch (const AppError &error) {
        // Choices of an earlier statement must not stay on offer after a failure; text can still
        // be typed.
        RzComboBox1->clear();
        Dialogs::errorBox(error.text());
    }
}

void Tfrm_select::RzBitBtn1Click()
{
    if (RzComboBox1->currentText().isEmpty()) {
        Dialogs::information(QStringLiteral("请选择内容后确定"));
        // Without accept() the dialog stays open for another try.
        return;
    }
    accept();
}
