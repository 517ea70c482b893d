// Un_kccx: the stock list "库存查询": stock on hand with cost and sale prices and amounts, by a
// code range and the minimum stock, printed from "KCB.rmf"; in alarm mode the low-stock warning.
#include "StockListWindow.h"

#include "Controls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "WidgetSupport.h"
#include "WindowFrame.h"

#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

Tfrm_kccx *frm_kccx = nullptr;

namespace {

const QString kSelect = QStringLiteral(
    "SELECT GOODSID,QTY,DJ,MC,JJ,DJ-JJ AS CJ, JJ*QTY AS JJE,DJ*QTY AS SJE,ZDKC  FROM STOREQTY,ZD_YP "
    "WHERE GOODSID=BM ");
// Money compared as SQL holds it could let float noise decide; four decimals never do.
const QString kLowOnly = QStringLiteral(" AND ROUND(QTY,4)<=ZDKC ");
const QString kOrder = QStringLiteral(" ORDER BY GOODSID");

// The columns whose cells the alarm leaves out: the prices and amounts.
const int kPriceColumns[] = {2, 3, 4, 6, 7};
constexpr int kNameColumn = 1;

constexpr int kWidth = 741;
constexpr int kHeight = 627;
constexpr int kAlarmWidth = 560;

} // namespace

StockListStatement StockListSql(const QString &firstCode, const QString &lastCode, bool lowOnly)
{
    StockListStatement s;
    s.sql = kSelect;
    if (!firstCode.isEmpty()) {
        // Bound as text, so "1" to "2" takes in "10" and "199" but not "20" or "3".
        s.sql += QStringLiteral(" AND GOODSID BETWEEN ? AND ? ");
        s.params = {firstCode, lastCode};
    }
    if (lowOnly)
        s.sql += kLowOnly;
    s.sql += kOrder;
    return s;
}

Tfrm_kccx::Tfrm_kccx(QWidget *owner, bool alarm)
    : FunctionWindow(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                                | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_alarm(alarm), ADOQuery1(DMjxc->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_kccx"));
    setWindowTitle(QStringLiteral("库存查询"));
    QFont songti(QStringLiteral("宋体"));
    songti.setPointSizeF(font().pointSizeF());
    setFont(songti);
    setStyleSheet(QStringLiteral("QLabel, QCheckBox, QLineEdit, QPushButton, QTableView, QGroupBox { color: navy; }"));
    setFixedSize(kWidth, kHeight);

    ADOQuery1.setReadOnly(true);
    ADOQuery1.setFieldType(QStringLiteral("GOODSID"), FieldType::Text);
    ADOQuery1.setFieldType(QStringLiteral("MC"), FieldType::Text);
    // The quantity shows as it stands, without an amount format.
    ADOQuery1.setFieldType(QStringLiteral("QTY"), FieldType::Float);
    for (const char *money : {"DJ", "JJ", "CJ", "JJE", "SJE"})
        ADOQuery1.setFieldType(QLatin1String(money), FieldType::Money);
    ADOQuery1.setFieldType(QStringLiteral("ZDKC"), FieldType::Integer);

    RMReport1.attachDataSource(QStringLiteral("ADOQuery1"), &m_reportRows);
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    RzPanel1 = new TitlePanel(QStringLiteral("库存查询"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    // --- "查询条件" ---
    RzGroupBox1 = new QGroupBox(QStringLiteral("查询条件"), this);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    auto *range = new QLabel(QStringLiteral("药品编码范围"), RzGroupBox1);
    RzEdit1 = new QLineEdit(RzGroupBox1);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit2 = new QLineEdit(RzGroupBox1);
    RzEdit2->setObjectName(QStringLiteral("RzEdit2"));
    for (QLineEdit *e : {RzEdit1, RzEdit2}) {
        e->setMaxLength(20); // a goods code
        e->setFixedWidth(140);
    }
    range->setBuddy(RzEdit1);
    auto *tilde = new QLabel(QStringLiteral("~~~"), RzGroupBox1);
    ckhKC = new QCheckBox(QStringLiteral("低于最低库存记录"), RzGroupBox1);
    ckhKC->setObjectName(QStringLiteral("ckhKC"));
    RzBitBtn1 = new QPushButton(QStringLiteral("刷新"), RzGroupBox1);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn4 = new QPushButton(QStringLiteral("打印"), RzGroupBox1);
    RzBitBtn4->setObjectName(QStringLiteral("RzBitBtn4"));
    RzBitBtn5 = new QPushButton(QStringLiteral("关闭"), RzGroupBox1);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    auto *conditions = new QGridLayout(RzGroupBox1);
    conditions->addWidget(range, 0, 0, 2, 1);
    conditions->addWidget(RzEdit1, 0, 1);
    conditions->addWidget(RzEdit2, 1, 1);
    conditions->addWidget(tilde, 0, 2, 2, 1);
    conditions->addWidget(ckhKC, 0, 3, 2, 1);
    conditions->setColumnStretch(4, 1);
    conditions->addWidget(RzBitBtn1, 0, 5, 2, 1);
    conditions->addWidget(RzBitBtn4, 0, 6, 2, 1);
    conditions->addWidget(RzBitBtn5, 0, 7, 2, 1);

    // --- "查询结果" ---
    RzGroupBox2 = new QGroupBox(QStringLiteral("查询结果"), this);
    RzGroupBox2->setObjectName(QStringLiteral("RzGroupBox2"));
    DBGridEh1 = new DBGrid(RzGroupBox2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setGridReadOnly(true);
    DBGridEh1->setColumns({
        GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 80),
        GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 230),
        GridColumn(QStringLiteral("JJ"), QStringLiteral("单价|进价"), 65),
        GridColumn(QStringLiteral("DJ"), QStringLiteral("单价|售价"), 66),
        GridColumn(QStringLiteral("CJ"), QStringLiteral("单价|差价"), 46),
        GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"), 48).sum(),
        GridColumn(QStringLiteral("JJE"), QStringLiteral("金额|进货"), 45).sum(),
        GridColumn(QStringLiteral("SJE"), QStringLiteral("金额|销售"), 50).sum(),
        GridColumn(QStringLiteral("ZDKC"), QStringLiteral("最低库存"), 64),
    });
    DBGridEh1->setFooterVisible(true);
    DBGridEh1->setDataSet(&ADOQuery1);
    for (const GridColumn &c : DBGridEh1->columns())
        m_designWidths.append(c.width);
    DBGridEh1->viewport()->installEventFilter(this);
    auto *results = new QVBoxLayout(RzGroupBox2);
    results->addWidget(DBGridEh1);

    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addWidget(RzGroupBox1);
    body->addWidget(RzGroupBox2, 1);

    for (QPushButton *b : {RzBitBtn1, RzBitBtn4, RzBitBtn5})
        b->setAutoDefault(false);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_kccx::RzBitBtn1Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &Tfrm_kccx::RzBitBtn4Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &Tfrm_kccx::RzBitBtn5Click);
    // Enter in a code lists the range typed.
    connect(RzEdit1, &QLineEdit::returnPressed, this, &Tfrm_kccx::RzBitBtn1Click);
    connect(RzEdit2, &QLineEdit::returnPressed, this, &Tfrm_kccx::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    setTabOrder(RzEdit1, RzEdit2);
    setTabOrder(RzEdit2, ckhKC);
    setTabOrder(ckhKC, RzBitBtn1);
    setTabOrder(RzBitBtn1, RzBitBtn4);
    setTabOrder(RzBitBtn4, RzBitBtn5);
    setTabOrder(RzBitBtn5, DBGridEh1);

    if (alarm) {
        ckhKC->setChecked(true);
        RzGroupBox1->hide();
        RzPanel1->setText(QStringLiteral("库存报警"));
        for (int column : kPriceColumns)
            DBGridEh1->setColumnVisible(column, false);
        setFixedSize(kAlarmWidth, kHeight);
        DBGridEh1->setFooterVisible(false);
        DBGridEh1->setFocus();
    } else {
        RzEdit1->setFocus();
    }

    // The list is there before the window shows; an error ends the creation here.
    refresh();
    // The warning keeps apart from a stock list that "库存查询" opened.
    if (!alarm)
        setInstance(frm_kccx);
}

// The list's dataset goes after the column widths: the grid it leaves resizes, and no longer
// fits its columns to widths that are gone.
Tfrm_kccx::~Tfrm_kccx()
{
    DBGridEh1->viewport()->removeEventFilter(this);
}

FunctionWindow *Tfrm_kccx::NewStockAlarm(QWidget *owner, int &rows)
{
    auto window = std::make_unique<Tfrm_kccx>(owner, true);
    rows = window->ADOQuery1.recordCount();
    return window.release();
}

void Tfrm_kccx::refresh()
{
    const StockListStatement s = StockListSql(RzEdit1->text(), RzEdit2->text(), ckhKC->isChecked());
    ADOQuery1.close();
    ADOQuery1.setSql(s.sql);
    if (!s.params.isEmpty())
        ADOQuery1.setParams(s.params);
    ADOQuery1.open();
    fitColumns();
}

void Tfrm_kccx::RzBitBtn1Click()
{
    // A failed open is shown in the error box; the list stays closed.
    Widgets::guarded([this] { refresh(); });
}

void Tfrm_kccx::RzBitBtn4Click()
{
    Widgets::guarded([this] { DMjxc->RunStoredReport(RMReport1, QStringLiteral("KCB.rmf")); });
}

void Tfrm_kccx::RzBitBtn5Click()
{
    reject();
}

std::optional<QString> Tfrm_kccx::RMReport1GetValue(const QString &name) const
{
    if (name == u"\"RQ\"")
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    return std::nullopt;
}

void Tfrm_kccx::fitColumns()
{
    const int available = DBGridEh1->viewport()->width();
    if (available <= 0)
        return;
    // A summed column is at least as wide as its sum, which is the widest number it holds;
    // the name takes what the others leave, and all shrink alike when even that is too much.
    const QFontMetrics metrics(DBGridEh1->font());
    QList<int> widths;
    int total = 0;
    int nameWidth = 0;
    for (int c = 0; c < m_designWidths.size(); ++c) {
        int width = 0;
        if (DBGridEh1->isColumnVisible(c)) {
            width = m_designWidths[c];
            if (DBGridEh1->footerVisible() && DBGridEh1->columns()[c].footerSum)
                width = std::max(width, metrics.horizontalAdvance(DBGridEh1->footerText(c)) + 14);
        }
        widths.append(width);
        if (c == kNameColumn)
            nameWidth = width;
        else
            total += width;
    }
    if (total + nameWidth <= available || total >= available) {
        const int sum = total + nameWidth;
        int given = 0;
        for (int c = 0; c < widths.size(); ++c) {
            widths[c] = widths[c] * available / sum;
            given += widths[c];
        }
        widths[kNameColumn] += available - given;
    } else {
        widths[kNameColumn] = available - total;
    }
    for (int c = 0; c < widths.size(); ++c)
        if (DBGridEh1->isColumnVisible(c))
            DBGridEh1->setGridColumnWidth(c, widths[c]);
}

bool Tfrm_kccx::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh1->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return FunctionWindow::eventFilter(watched, event);
}
