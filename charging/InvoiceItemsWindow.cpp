// Un_fpxm: the invoice-item window.
#include "InvoiceItemsWindow.h"

// Describes the table ZD_FYLB, its columns, texts and usage check in a DictionaryListSetup and
// hands it to TDictionaryListForm, adding no behaviour of its own beyond registering the instance.
TFrm_fpxm *Frm_fpxm = nullptr;

namespace {

DictionaryListSetup InvoiceItems()
{
    DictionaryListSetup s;
    s.objectName = QStringLiteral("Frm_fpxm");
    s.caption = QStringLiteral("发票项目维护");
    s.title = QStringLiteral("门诊发票项目维护");
    s.tableSql = QStringLiteral("select * from ZD_FYLB order by BM");
    s.columns = {GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 100),
                 GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 240),
                 GridColumn(QStringLiteral("STATE"), QStringLiteral("折扣"), 80).nonNegative()};
    // One ZD_YP row with the code in FYLB is enough to show that the item is in use, hence the
    // limit.
    s.usageSql = QStringLiteral("select BM from ZD_YP where FYLB = ? limit 1");
    s.usageField = QStringLiteral("BM");
    s.inUseMessage = QStringLiteral("这个资料已经在其他地方使用，不能删除!");
    s.newRowState100 = true;
    return s;
}

} // namespace

TFrm_fpxm::TFrm_fpxm(QWidget *owner) : TDictionaryListForm(InvoiceItems(), owner)
{
    setInstance(Frm_fpxm);
}
