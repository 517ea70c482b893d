// Un_tjxm: the statistics-item window.
#include "StatisticsItemsWindow.h"

// Hands the shared dictionary list form a setup for the table ZD_TJXM: its query, two grid
// columns, texts and an in-use look-up; the window adds no behaviour of its own beyond registering
// its instance.
TFrm_tjxm *Frm_tjxm = nullptr;

namespace {

DictionaryListSetup StatisticsItems()
{
    DictionaryListSetup s;
    s.objectName = QStringLiteral("Frm_tjxm");
    s.caption = QStringLiteral("自定义统计项目");
    s.title = QStringLiteral("自定义统计项目");
    s.tableSql = QStringLiteral("select * from ZD_TJXM order by BM");
    s.columns = {GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 100),
                 GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 240)};
    // One ZD_YP row whose TJLB matches settles the question, so the query stops at the first.
    s.usageSql = QStringLiteral("select BM from ZD_YP where TJLB = ? limit 1");
    s.usageField = QStringLiteral("BM");
    s.inUseMessage = QStringLiteral("这个资料已经在其他地方使用，不能删除!");
    s.newRowState100 = true;
    return s;
}

} // namespace

TFrm_tjxm::TFrm_tjxm(QWidget *owner) : TDictionaryListForm(StatisticsItems(), owner)
{
    setInstance(Frm_tjxm);
}
