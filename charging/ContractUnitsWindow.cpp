// Un_htdw: the contract-unit window.
#include "ContractUnitsWindow.h"

TFrm_htdw *Frm_htdw = nullptr;

namespace {

DictionaryListSetup ContractUnits()
{
    DictionaryListSetup s;
    s.objectName = QStringLiteral("Frm_htdw");
    s.caption = QStringLiteral("合同单位");
    s.title = QStringLiteral("合同单位");
    // The unit number is the database's and is not shown.
    s.tableSql = QStringLiteral("select * from MZ_HTDW order by id");
    s.columns = {GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 300)};
    // A charge keeps the unit's name, not its number.
    s.usageSql = QStringLiteral("select SFID from MZ_SF where HTDW = ? limit 1");
    s.usageField = QStringLiteral("MC");
    s.inUseMessage = QStringLiteral("这个资料已经在收费记录中使用，不能删除!");
    return s;
}

} // namespace

TFrm_htdw::TFrm_htdw(QWidget *owner) : TDictionaryListForm(ContractUnits(), owner)
{
    setInstance(Frm_htdw);
}
