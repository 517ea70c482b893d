// Un_ZDCX: the charge-item search dialog "字典查询".
#include "ItemSearchDialog.h"

#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "ItemSearch.h"
#include "Dialogs.h"
#include "SharedVariables.h"
#include "WidgetSupport.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm_ZDCX *Form_ZDCX = nullptr;

namespace {

// The rows read when a search opens: the grid's screen (11 rows) and a few more; the rest are
// read as the grid scrolls, the keys move past them, or a count or the last row is asked for.
constexpr int kScreenRows = 16;

} // namespace

TForm_ZDCX::TForm_ZDCX(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
                                | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
                     ShowRule::EveryShowEvent),
      Query1(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Form_ZDCX"));
    setWindowTitle(QStringLiteral("字典查询"));
    setFixedSize(560, 420);

    Label1 = new QLabel(QStringLiteral("键含有字符："), this);
    Label1->setGeometry(12, 12, 100, 26);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(112, 12, 436, 26);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(12, 46, 536, 318);
    DBGrid1->setRowSelect(true);
    DBGrid1->setGridReadOnly(true);
    DBGrid1->setColumns({
        {QStringLiteral("BM"), QStringLiteral("编码"), 110},
        {QStringLiteral("ZJF"), QStringLiteral("助记符"), 120},
        {QStringLiteral("MC"), QStringLiteral("名称"), 280},
        GridColumn(QString(), QStringLiteral("规格")).hidden(),
        GridColumn(QString(), QStringLiteral("单价")).hidden(),
    });
    Query1.setFetchOnDemand(true, kScreenRows);
    DBGrid1->setDataSet(&Query1);

    Panel1 = new QLabel(QStringLiteral(" 模糊查询需按空格键确认!"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(12, 374, 300, 34);
    BitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(356, 376, 90, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(458, 376, 90, 30);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm_ZDCX::Edit1Change);
    // The window sees the keys before its controls.
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(DBGrid1),
                       static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2)})
        w->installEventFilter(this);
    setInstance(Form_ZDCX);
}

void TForm_ZDCX::FormShow()
{
    Edit1->setFocus();
    if (FStartText.trimmed().isEmpty()) {
        RunSearch(QString());
        return;
    }
    if (FStartText != Edit1->text())
        Edit1->setText(FStartText); // runs the search
}

void TForm_ZDCX::Edit1Change()
{
    RunSearch(Edit1->text());
}

void TForm_ZDCX::RunSearch(const QString &text)
{
    auto open = [this](const ItemSearchStatement &search) {
        // The grid hears of the new rows once, not of the close and the open apart.
        Query1.disableControls();
        struct Enable
        {
            Query &q;
            ~Enable() { q.enableControls(); }
        } enable{Query1};
        Query1.close();
        Query1.setSql(search.sql);
        Query1.setParams(search.params);
        Query1.open();
    };
    try {
        // The untrimmed text, bound as one value; "%" and "_" in it act as wildcards.
        const ItemSearchStatement search =
            ItemSearchFor(text, ItemSearchContains, HasItemFullTextIndex(DM->ADOConnection1));
        open(search);
        FLast = search;
    } catch (const AppError &error) {
        Dialogs::errorBox(error.text());
        // The grid keeps the rows of the last search that worked.
        if (!FLast.sql.isEmpty()) {
            try {
                open(FLast);
            } catch (const AppError &) {
            }
        }
    }
}

bool TForm_ZDCX::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && HandleLookupKey(*this, &Query1, BitBtn1, *static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool HandleLookupKey(QDialog &dialog, DataSet *rows, QAbstractButton *ok, const QKeyEvent &key)
{
    const bool hasRows = rows && rows->isActive() && !rows->isEmpty();
    auto move = [&](int distance) {
        if (hasRows)
            Widgets::guarded([&] { rows->moveBy(distance); });
    };
    switch (key.key()) {
    case Qt::Key_Escape:
        dialog.reject();
        return true;
    case Qt::Key_PageUp:
        move(-8);
        return true;
    case Qt::Key_PageDown:
        move(8);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Down:
        move(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ok->click();
        return true;
    default:
        return false;
    }
}
