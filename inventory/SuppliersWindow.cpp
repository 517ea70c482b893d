// Un_sup: the supplier window "供应商资料": edit page and browse page over one cache of GOODSSUPP,
// written through the inventory batch save, and a delete that keeps suppliers receipts name.
#include "SuppliersWindow.h"

#include "Controls.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "WindowFrame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTabWidget>
#include <QVBoxLayout>

Tfrm_sup *frm_sup = nullptr;

namespace {

// The edit page's fields in entry order: column, label, and the line it shares with the next.
struct SupplierField
{
    const char *field;
    const char *label;
    bool sharesLine; // this field and the next one stand on one line
};

const SupplierField kFields[] = {
    {"BM", "供应商编码", true},  {"SHORTNAME", "简  称", false},
    {"NAME", "全  称", false},    {"CONTATOR", "联系人", true},
    {"PHONE", "联系电话", false}, {"FAX", "传   真", true},
    {"ZIP", "邮   编", false},    {"ADDRESS", "详细地址", false},
    {"EMAIL", "EMAIL", false},    {"URL", "URL", false},
    {"BANK", "开户行", false},    {"BANKID", "银行账号", false},
    {"TAXID", "税  号", false},
};

} // namespace

Tfrm_sup::Tfrm_sup(QWidget *owner) : FunctionWindow(owner), ADOTable1(DMjxc->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_sup"));
    setWindowTitle(QStringLiteral("供应商资料"));
    resize(640, 500);

    ADOTable1.setSql(QStringLiteral("SELECT * FROM GOODSSUPP"));
    ADOTable1.setCachedUpdates(true);
    ADOTable1.setUpdateTable(QStringLiteral("GOODSSUPP"));
    // The fields as the edit page names them, for the messages about a refused value.
    QList<std::pair<QString, QString>> captions;
    for (const SupplierField &f : kFields)
        captions.append({QLatin1String(f.field), QString::fromUtf8(f.label).remove(u' ')});
    captions.append({QStringLiteral("CLOSED"), QStringLiteral("有效供应商")});
    ADOTable1.setFieldCaptions(captions);

    RzPanel1 = new TitlePanel(QStringLiteral("供应商资料"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    RzBitBtn1 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(RzBitBtn1);

    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));

    // --- "供应商资料维护" ---
    auto *page1 = new QWidget;
    auto *p1 = new QVBoxLayout(page1);
    auto *tools = new QHBoxLayout;
    RzDBNavigator1 = new DBNavigator(page1);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    RzDBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next,
                                       NavButton::Last, NavButton::Insert, NavButton::Post});
    RzDBNavigator1->onClick = [this](NavButton b) { RzDBNavigator1Click(b); };
    RzBitBtn5 = new QPushButton(QStringLiteral("删除"), page1);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    RzBitBtn5->setToolTip(QStringLiteral("删除"));
    tools->addWidget(RzDBNavigator1);
    tools->addSpacing(8);
    tools->addWidget(RzBitBtn5);
    tools->addStretch();
    p1->addLayout(tools);

    auto *form = new QGridLayout;
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    int line = 0;
    int column = 0;
    for (const SupplierField &f : kFields) {
        auto *edit = new DBEdit(page1);
        const QString field = QLatin1String(f.field);
        edit->setObjectName(field == u"BM" ? QStringLiteral("RzEdit1") : QStringLiteral("RzDBEdit") + field);
        edit->setDataField(&ADOTable1, field);
        if (field == u"BM")
            RzEdit1 = edit;
        auto *label = new QLabel(QString::fromUtf8(f.label), page1);
        label->setBuddy(edit);
        form->addWidget(label, line, column);
        // A field alone on its line takes the whole width.
        const bool alone = column == 0 && !f.sharesLine;
        form->addWidget(edit, line, column + 1, 1, alone ? 3 : 1);
        m_fields.append(edit);
        if (f.sharesLine) {
            column = 2;
        } else {
            column = 0;
            ++line;
        }
    }
    RzDBCheckBox1 = new DBCheckBox(QStringLiteral("有效供应商"), page1);
    RzDBCheckBox1->setObjectName(QStringLiteral("RzDBCheckBox1"));
    RzDBCheckBox1->setDataField(&ADOTable1, QStringLiteral("CLOSED"));
    form->addWidget(RzDBCheckBox1, line, 1, 1, 3);
    m_fields.append(RzDBCheckBox1);
    form->setRowStretch(line + 1, 1);
    p1->addLayout(form, 1);
    RzPageControl1->addTab(page1, QStringLiteral("供应商资料维护"));

    // --- "供应商资料浏览" ---
    auto *page2 = new QWidget;
    auto *p2 = new QVBoxLayout(page2);
    DBGridEh1 = new DBGrid(page2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("客户编码"), 90),
                           GridColumn(QStringLiteral("SHORTNAME"), QStringLiteral("简称"), 120),
                           GridColumn(QStringLiteral("CONTATOR"), QStringLiteral("联系人"), 80),
                           GridColumn(QStringLiteral("PHONE"), QStringLiteral("电话"), 120),
                           GridColumn(QStringLiteral("EMAIL"), QStringLiteral("EMAIL"), 160)});
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setGridReadOnly(true);
    p2->addWidget(DBGridEh1);
    RzPageControl1->addTab(page2, QStringLiteral("供应商资料浏览"));

    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addLayout(bar);
    body->addWidget(RzPageControl1, 1);

    RzDBNavigator1->setDataSet(&ADOTable1);
    DBGridEh1->setDataSet(&ADOTable1);

    // Entry order (Enter moves on like Tab), then the bar with the post button, delete, close.
    QList<QWidget *> order = m_fields;
    for (NavButton b : {NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last,
                        NavButton::Insert, NavButton::Post})
        order.append(RzDBNavigator1->button(b));
    order << RzBitBtn5 << RzBitBtn1;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget *w : m_fields)
        w->installEventFilter(this);

    // No default button: Enter in the fields moves on and presses only a button with the focus.
    for (QPushButton *b : {RzBitBtn1, RzBitBtn5})
        b->setAutoDefault(false);
    connect(RzBitBtn5, &QPushButton::clicked, this, &Tfrm_sup::RzBitBtn5Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_sup::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    RzEdit1->setFocus();
    setInstance(frm_sup);
}

void Tfrm_sup::FormShow()
{
    if (!ADOTable1.isActive())
        ADOTable1.open();
}

void Tfrm_sup::done(int result)
{
    // What no post or delete wrote is dropped.
    ADOTable1.close();
    QDialog::done(result);
}

void Tfrm_sup::RzDBNavigator1Click(NavButton button)
{
    if (button == NavButton::Insert) {
        RzPageControl1->setCurrentIndex(0);
        RzEdit1->setFocus(Qt::OtherFocusReason);
    } else if (button == NavButton::Post) {
        // Every change in the cache, the rows left earlier included, in one transaction; a
        // failure is shown there and the changes stay for the next post.
        DMjxc->ApplyBatch({&ADOTable1});
    }
}

QString Tfrm_sup::storedCode() const
{
    const Field &code = ADOTable1.fieldByName(u"BM");
    if (ADOTable1.state() == DataSetState::Insert || ADOTable1.updateStatus() == UpdateStatus::Inserted)
        return code.asString();
    return code.storedValue().toString();
}

bool Tfrm_sup::isNamedByReceipts(const QString &code)
{
    return HasRows(DMjxc->aTmpQry, QStringLiteral("SELECT SUPBM FROM INMSTORE WHERE SUPBM=?"), {code});
}

void Tfrm_sup::RzBitBtn5Click()
{
    Widgets::guarded([this] {
        if (!ADOTable1.isActive()
            || (ADOTable1.isEmpty() && ADOTable1.state() != DataSetState::Insert))
            return;
        // The receipts name the supplier by the code the database holds, not by one typed over it.
        if (isNamedByReceipts(storedCode())) {
            Dialogs::plain(QStringLiteral("这个资料已经在其他地方使用，不能删除!"));
            return;
        }
        ADOTable1.remove();
        // Every pending change goes with the delete, all or nothing; a failure reaches the
        // error box and leaves them pending.
        ADOTable1.applyUpdates();
    });
}

void Tfrm_sup::RzBitBtn1Click()
{
    reject();
}

bool Tfrm_sup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
            focusNextChild();
            return true;
        }
    }
    return FunctionWindow::eventFilter(watched, event);
}
