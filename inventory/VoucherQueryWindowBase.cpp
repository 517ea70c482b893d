// VoucherQueryWindowBase: the voucher list, the selected voucher's lines and the reprint that the
// issue, receipt and count queries share.
#include "VoucherQueryWindowBase.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBControls.h"
#include "InventoryDataModule.h"
#include "WidgetSupport.h"
#include "WindowFrame.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// A day as a bound of the date column: the text 'YYYY-MM-DD' sorts before every value of that
// day, whether it was stored with its time ('YYYY-MM-DD HH:MM:SS') or without, and after every
// value of the day before.
QString dayBound(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

VoucherListStatement VoucherListSql(VoucherKind kind, const QString &supplier,
                                    const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    VoucherListStatement s;
    QString dateColumn = QStringLiteral("SRRQ");
    switch (kind) {
    case VoucherKind::Issue:
        s.sql = QStringLiteral("SELECT * FROM OUTMSTORE WHERE STATE>-1");
        break;
    case VoucherKind::Receipt:
        // The join leaves out a receipt whose supplier code names no supplier (or none at all).
        s.sql = QStringLiteral(
            "SELECT A.*,B.SHORTNAME FROM INMSTORE A,GOODSSUPP B WHERE A.SUPBM=B.BM AND A.STATE>-1");
        dateColumn = QStringLiteral("A.SRRQ");
        if (!supplier.isEmpty()) {
            s.sql += QStringLiteral(" AND A.SUPBM=?");
            s.params << supplier;
        }
        break;
    case VoucherKind::Count:
        // One row per sheet and state, listed when any of its lines falls into the days.
        s.sql = QStringLiteral("SELECT DISTINCT DH,STATE FROM PDSTORE WHERE STATE>-1");
        break;
    }
    // Days, not times, are compared: the to day takes in everything up to its last second.
    if (from) {
        s.sql += QStringLiteral(" AND %1>=?").arg(dateColumn);
        s.params << dayBound(*from);
    }
    if (to) {
        s.sql += QStringLiteral(" AND %1<?").arg(dateColumn);
        s.params << dayBound(to->addDays(1));
    }
    return s;
}

VoucherQueryWindowBase::VoucherQueryWindowBase(QWidget *owner, const VoucherQuerySetup &setup)
    : FunctionWindow(owner), m_kind(setup.kind), m_reportKey(QString::fromUtf8(setup.reportKey)),
      ADOQuery1(DMjxc->ADOConnection1), ADOQuery2(DMjxc->ADOConnection1), ADOTable3(DM->ADOConnection1)
{
    const QString caption = QString::fromUtf8(setup.caption);
    setObjectName(QString::fromUtf8(setup.objectName));
    setWindowTitle(caption);
    resize(1040, 600);

    ADOQuery1.setReadOnly(true);
    // Years of vouchers without a date limit: the list reads its rows as they are shown.
    ADOQuery1.setFetchOnDemand(true);
    for (const char *date : {"SRRQ", "CKRQ", "JZRQ"})
        ADOQuery1.setFieldType(QLatin1String(date), FieldType::DateTime);
    ADOQuery1.afterOpen = [this](DataSet &) { ADOQuery1AfterOpen(); };
    ADOQuery1.afterScroll = [this](DataSet &) { ADOQuery1AfterOpen(); };
    ADOQuery2.setSql(QString::fromUtf8(setup.lineSql));
    ADOQuery2.setReadOnly(true);
    // Quantities read as amounts of four decimals at most, shown without trailing zeros.
    for (const QString &name : setup.quantityFields)
        ADOQuery2.setFieldType(name, FieldType::Float);
    ADOQuery2.afterOpen = [this, quantities = setup.quantityFields](DataSet &) {
        for (const QString &name : quantities)
            if (Field *f = ADOQuery2.findField(name); f && !f->onGetText)
                f->onGetText = [](const Field &q) {
                    return q.isNull() ? QString() : Money::fromDouble(q.asDouble()).toDecimalText();
                };
    };
    ADOTable3.setSql(QStringLiteral("SELECT * FROM ZD_YP"));
    ADOTable3.setReadOnly(true);

    RMReport1.attachDataSource(QString::fromUtf8(setup.reportDataSet), &m_reportLines);
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    RzPanel1 = new TitlePanel(caption, this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    RzBitBtn1 = new QPushButton(QStringLiteral("刷新"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn4 = new QPushButton(QStringLiteral("打印"), this);
    RzBitBtn4->setObjectName(QStringLiteral("RzBitBtn4"));
    RzBitBtn5 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {RzBitBtn1, RzBitBtn4, RzBitBtn5}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();

    // --- the left side: "查询条件" over the voucher list ---
    auto *left = new QWidget(this);
    RzGroupBox1 = new QGroupBox(QStringLiteral("查询条件"), left);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    auto *conditions = new QGridLayout(RzGroupBox1);
    int line = 0;
    if (m_kind == VoucherKind::Receipt) {
        auto *supplierLabel = new QLabel(QStringLiteral("供应商"), RzGroupBox1);
        RzComboBox1 = new QComboBox(RzGroupBox1); // a pick list: nothing is typed into it
        RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
        supplierLabel->setBuddy(RzComboBox1);
        conditions->addWidget(supplierLabel, line, 0);
        conditions->addWidget(RzComboBox1, line, 1, 1, 3);
        ++line;
    }
    auto *dateLabel = new QLabel(QString::fromUtf8(setup.dateLabel), RzGroupBox1);
    RzDateTimeEdit1 = new DateEdit(RzGroupBox1);
    RzDateTimeEdit1->setObjectName(QStringLiteral("RzDateTimeEdit1"));
    RzDateTimeEdit2 = new DateEdit(RzGroupBox1);
    RzDateTimeEdit2->setObjectName(QStringLiteral("RzDateTimeEdit2"));
    dateLabel->setBuddy(RzDateTimeEdit1);
    // Wide enough for a whole date beside its drop-down button.
    const int dateWidth = RzDateTimeEdit1->fontMetrics().horizontalAdvance(QStringLiteral("2024-03-05")) + 40;
    RzDateTimeEdit1->setMinimumWidth(dateWidth);
    RzDateTimeEdit2->setMinimumWidth(dateWidth);
    conditions->addWidget(dateLabel, line, 0);
    conditions->addWidget(RzDateTimeEdit1, line, 1);
    conditions->addWidget(new QLabel(QStringLiteral("---"), RzGroupBox1), line, 2);
    conditions->addWidget(RzDateTimeEdit2, line, 3);
    conditions->setColumnStretch(1, 1);
    conditions->setColumnStretch(3, 1);

    DBGridEh1 = new DBGrid(left);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setGridReadOnly(true);
    DBGridEh1->setColumns(setup.listColumns);
    DBGridEh1->setDataSet(&ADOQuery1);
    DBGridEh1->onDrawColumnCell = [this](int row, int column, CellColors &colors) {
        DBGridEh1DrawColumnCell(row, column, colors);
    };
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(RzGroupBox1);
    leftLayout->addWidget(DBGridEh1, 1);

    // --- filling the rest: the lines ---
    m_lineGrid = new DBGrid(this);
    m_lineGrid->setObjectName(QString::fromUtf8(setup.lineGridName));
    m_lineGrid->setRowSelect(true);
    m_lineGrid->setGridReadOnly(true);
    m_lineGrid->setColumns(setup.lineColumns);
    m_lineGrid->setFooterVisible(true);
    m_lineGrid->setDataSet(&ADOQuery2);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_lineGrid);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({330, 700});

    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addLayout(bar);
    body->addWidget(m_splitter, 1);

    connect(RzBitBtn1, &QPushButton::clicked, this, &VoucherQueryWindowBase::RzBitBtn1Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &VoucherQueryWindowBase::RzBitBtn4Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &VoucherQueryWindowBase::RzBitBtn5Click);
    Widgets::enterPressesButtons(this);

    // The conditions, "刷新", the list, the lines, then printing and closing.
    QList<QWidget *> order;
    if (RzComboBox1)
        order << RzComboBox1;
    order << RzDateTimeEdit1 << RzDateTimeEdit2 << RzBitBtn1 << DBGridEh1 << m_lineGrid << RzBitBtn4
          << RzBitBtn5;
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    // Enter in a condition lists the vouchers.
    for (QWidget *w : {static_cast<QWidget *>(RzComboBox1), static_cast<QWidget *>(RzDateTimeEdit1),
                       static_cast<QWidget *>(RzDateTimeEdit2)})
        if (w)
            w->installEventFilter(this);
    order.first()->setFocus();
}

void VoucherQueryWindowBase::FormShow()
{
    ADOTable3.open();
    if (RzComboBox1)
        DMjxc->FillComboBoxes({RzComboBox1}, QStringLiteral("SELECT BM FROM GOODSSUPP ORDER BY BM "), true);
    // Both lists stay empty until "刷新".
}

void VoucherQueryWindowBase::refresh()
{
    const VoucherListStatement s = VoucherListSql(m_kind, RzComboBox1 ? RzComboBox1->currentText() : QString(),
                                                  RzDateTimeEdit1->value(), RzDateTimeEdit2->value());
    ADOQuery1.close();
    ADOQuery1.setSql(s.sql);
    ADOQuery1.setParams(s.params);
    m_linesShown = false;
    ADOQuery1.open();
}

void VoucherQueryWindowBase::RzBitBtn1Click()
{
    // A failed read is shown in the error box and leaves the list closed.
    Widgets::guarded([this] { refresh(); });
}

void VoucherQueryWindowBase::RzBitBtn4Click()
{
    Widgets::guarded([this] { DMjxc->RunStoredReport(RMReport1, m_reportKey); });
}

void VoucherQueryWindowBase::RzBitBtn5Click()
{
    reject();
}

void VoucherQueryWindowBase::ADOQuery1AfterOpen()
{
    const QString dh = voucherText(QStringLiteral("DH"));
    // The list opening runs this twice (open, then the cursor on its first row); a count sheet
    // listed once per state has the same lines under both rows.
    if (m_linesShown && dh == m_shownDh)
        return;
    ADOQuery2.close();
    ADOQuery2.setParam(QStringLiteral("dh"), dh);
    ADOQuery2.open();
    m_shownDh = dh;
    m_linesShown = true;
}

void VoucherQueryWindowBase::DBGridEh1DrawColumnCell(int row, int, CellColors &colors)
{
    // A confirmed voucher stands out; open ones keep the grid's colours.
    const Field *state = ADOQuery1.findField(u"STATE");
    if (state && ADOQuery1.valueAt(row, *state).toLongLong() == 1) {
        colors.background = Qt::yellow;
        colors.foreground = Qt::blue;
    }
}

QString VoucherQueryWindowBase::voucherText(const QString &field) const
{
    if (!ADOQuery1.isActive() || ADOQuery1.isEmpty())
        return QString();
    return ADOQuery1.fieldByName(field).asString();
}

std::optional<QString> VoucherQueryWindowBase::headerVariable(const QString &name) const
{
    if (name == u"\"DH\"")
        return voucherText(QStringLiteral("DH"));
    if (name == u"\"CZY\"")
        return voucherText(QStringLiteral("SRRY"));
    if (name == u"\"RQ\"") {
        if (!ADOQuery1.isActive() || ADOQuery1.isEmpty())
            return QString();
        const Field &day = ADOQuery1.fieldByName(u"SRRQ");
        return day.isNull() ? QString() : day.asDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return std::nullopt;
}

bool VoucherQueryWindowBase::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched != this) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *edit = qobject_cast<DateEdit *>(watched))
                edit->interpretText();
            RzBitBtn1Click();
            return true;
        }
    }
    return FunctionWindow::eventFilter(watched, event);
}
