// Un_pdsh: the count confirmation window "盘点单确认": open sheets, their lines coloured by gain
// or loss, the "PDD.rmf" print and the confirmation into the stock.
#include "CountConfirmationWindow.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "CountSheet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "WidgetSupport.h"
#include "WindowFrame.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

// Shows the open count sheets in one grid and the lines of the chosen sheet in another, and posts
// a sheet to the stock on request. ADOQuery1 leads and ADOQuery2 follows: opening or scrolling the
// sheets reloads the lines for the sheet under the cursor. The grid and the report read the same
// line query, so a print matches the chosen sheet. The constructor only prepares the queries and
// widgets; FormShow opens the data. After a confirmation the sheets are loaded again, whatever the
// outcome.
TFrm_pdsh *Frm_pdsh = nullptr;

// DMjxc and DM must exist before this window is made, since the queries take their connections
// from them. The item names are on the charging connection and the count lines on the inventory
// one, so the names come in through look-up fields and not through a join.
TFrm_pdsh::TFrm_pdsh(QWidget *owner)
    : FunctionWindow(owner), ADOQuery1(DMjxc->ADOConnection1), ADOQuery2(DMjxc->ADOConnection1),
      ADOTable3(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_pdsh"));
    resize(1000, 560);

    ADOTable3.setSql(QStringLiteral("SELECT BM, MC, GG FROM ZD_YP"));
    ADOTable3.setReadOnly(true);
    for (const char *text : {"BM", "MC", "GG"})
        ADOTable3.setFieldType(QLatin1String(text), FieldType::Text);

    ADOQuery1.setSql(OpenCountSheetsSql);
    ADOQuery1.setReadOnly(true);
    ADOQuery1.setFieldType(QStringLiteral("DH"), FieldType::Text);
    // A refresh arrives through afterOpen and a move of the cursor through afterScroll; both need
    // the same reload of the lines.
    ADOQuery1.afterOpen = [this](DataSet &) { ADOQuery1AfterOpen(); };
    ADOQuery1.afterScroll = [this](DataSet &) { ADOQuery1AfterOpen(); };

    ADOQuery2.setReadOnly(true);
    // Text like BM, the field it is matched with in the look-ups below.
    ADOQuery2.setFieldType(QStringLiteral("GOODSID"), FieldType::Text);
    // Quantities show as they stand; the price and the value are amounts.
    for (const char *quantity : {"DNQTY", "SJQTY", "YK"})
        ADOQuery2.setFieldType(QLatin1String(quantity), FieldType::Float);
    for (const char *amount : {"PRICE", "JE"})
        ADOQuery2.setFieldType(QLatin1String(amount), FieldType::Money);
    // For a line, lkname is the MC of the ADOTable3 row whose BM equals the line's GOODSID; lkgg
    // takes GG from that same row.
    ADOQuery2.addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &ADOTable3,
                             QStringLiteral("BM"), QStringLiteral("MC"));
    ADOQuery2.addLookupField(QStringLiteral("lkgg"), QStringLiteral("GOODSID"), &ADOTable3,
                             QStringLiteral("BM"), QStringLiteral("GG"));

    // m_reportRows wraps ADOQuery2, so the report works on the lines of the sheet under the
    // cursor.
    RMReport1.attachDataSource(QStringLiteral("ADOQuery2"), &m_reportRows);
    RMReport1.onGetValue = [this](const QString &name) { return RMReport1GetValue(name); };

    RzPanel1 = new TitlePanel(QString(), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    RzBitBtn1 = Inventory::barButton(this, QStringLiteral("刷新"), QStringLiteral("RzBitBtn1"));
    RzBitBtn2 = Inventory::barButton(this, QStringLiteral("确认"), QStringLiteral("RzBitBtn2"));
    RzBitBtn4 = Inventory::barButton(this, QStringLiteral("打印"), QStringLiteral("RzBitBtn4"));
    RzBitBtn5 = Inventory::barButton(this, QStringLiteral("关闭"), QStringLiteral("RzBitBtn5"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {RzBitBtn1, RzBitBtn2, RzBitBtn4, RzBitBtn5})
        bar->addWidget(b);
    bar->addStretch();

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Keeps either grid from being dragged to nothing, so the sheet that a confirmation acts on
    // stays in view.
    Splitter1->setChildrenCollapsible(false);
    DBGridEh1 = new DBGrid(Splitter1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRowSelect(true);
    DBGridEh1->setGridReadOnly(true);
    DBGridEh1->setColumns({GridColumn(QStringLiteral("DH"), QStringLiteral("盘点单号"), 150)});
    DBGridEh1->setDataSet(&ADOQuery1);
    DBGridEh2 = new DBGrid(Splitter1);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setRowSelect(true);
    DBGridEh2->setGridReadOnly(true);
    DBGridEh2->setFooterVisible(true);
    // The footer adds up the quantities and the value but not PRICE, as a total of unit prices
    // would mean nothing.
    DBGridEh2->setColumns({
        GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 70).footer(QStringLiteral("合计")),
        GridColumn(QStringLiteral("lkname"), QStringLiteral("名称"), 150),
        GridColumn(QStringLiteral("lkgg"), QStringLiteral("规格"), 90),
        GridColumn(QStringLiteral("DNQTY"), QStringLiteral("账面数量"), 70).sum(),
        GridColumn(QStringLiteral("PRICE"), QStringLiteral("成本价"), 70),
        GridColumn(QStringLiteral("SJQTY"), QStringLiteral("实际数量"), 70).sum(),
        GridColumn(QStringLiteral("YK"), QStringLiteral("盈亏数"), 60).sum(),
        GridColumn(QStringLiteral("JE"), QStringLiteral("盈亏金额"), 80).sum(),
    });
    DBGridEh2->setDataSet(&ADOQuery2);
    DBGridEh2->onDrawColumnCell = [this](int row, int column, CellColors &colors) {
        DBGridEh2DrawColumnCell(row, column, colors);
    };
    Splitter1->addWidget(DBGridEh1);
    Splitter1->addWidget(DBGridEh2);
    // Index 1 is the lines grid: a wider window gives its extra room to the lines, and the sheets
    // keep about their 170.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({170, 810});

    QVBoxLayout *body = Inventory::frameWithTitle(this, RzPanel1);
    body->addLayout(bar);
    body->addWidget(Splitter1, 1);

    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_pdsh::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrm_pdsh::RzBitBtn2Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TFrm_pdsh::RzBitBtn4Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &TFrm_pdsh::RzBitBtn5Click);
    Widgets::enterPressesButtons(this);

    // The sheets first; the confirmation is never the first focus.
    const QList<QWidget *> order = {DBGridEh1, DBGridEh2, RzBitBtn1, RzBitBtn2, RzBitBtn4, RzBitBtn5};
    // Six widgets make five pairs, so the loop ends one before the last.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    DBGridEh1->setFocus();
    setInstance(Frm_pdsh);
}

void TFrm_pdsh::FormShow()
{
    setWindowTitle(QStringLiteral("盘点单确认"));
    RzPanel1->setText(QStringLiteral("盘点单确认"));
    // Must come before the sheets: opening those opens the lines too, and their look-up fields
    // read from this table.
    ADOTable3.open();
    RzBitBtn1Click();
    DBGridEh1->setFocus();
}

void TFrm_pdsh::RzBitBtn1Click()
{
    // A sheet confirmed meanwhile leaves the list; one saved meanwhile joins it.
    ADOQuery1.close();
    ADOQuery1.setSql(OpenCountSheetsSql);
    // If the opening fails, the list stays inactive and currentSheet gives an empty number, so a
    // confirmation then posts nothing.
    Widgets::guarded([this] { ADOQuery1.open(); });
}

// Also runs when the list is empty. The number is then an empty string, and the query is opened
// with that in place of keeping the lines of the earlier sheet.
void TFrm_pdsh::ADOQuery1AfterOpen()
{
    // Closed first, so the old sheet's lines don't stay beside a new number if the opening below
    // fails.
    ADOQuery2.close();
    ADOQuery2.setSql(CountLinesSql);
    // The number is bound as a parameter, so it needs no quoting in the SQL.
    ADOQuery2.setParams({currentSheet()});
    ADOQuery2.open();
}

QString TFrm_pdsh::currentSheet() const
{
    // isActive is asked first, because a closed list has no rows to be asked about.
    if (!ADOQuery1.isActive() || ADOQuery1.isEmpty())
        return QString();
    return ADOQuery1.fieldByName(u"DH").asString();
}

// The column is ignored, so all cells of a row get the same colours. The difference is read by row
// number, since the row being drawn is often not the one under the cursor.
void TFrm_pdsh::DBGridEh2DrawColumnCell(int row, int, CellColors &colors) const
{
    // A cell may be painted while the lines are closed; it then keeps the grid's own colours.
    if (!ADOQuery2.isActive())
        return;
    switch (DifferenceOf(ADOQuery2.valueAt(row, ADOQuery2.fieldByName(u"YK")))) {
    case CountDifference::Gain:
        colors.background = QColor(Qt::yellow);
        colors.foreground = QColor(Qt::blue);
        break;
    case CountDifference::Loss:
        colors.background = QColor(0x00, 0x80, 0x80); // teal
        colors.foreground = QColor(Qt::black);
        break;
    // The colours stay as the grid passed them in.
    case CountDifference::Even:
        break;
    }
}

void TFrm_pdsh::RzBitBtn2Click()
{
    // Kept before the reload below, after which the cursor may be on another sheet.
    const QString number = currentSheet();
    // With no sheet listed there is nothing to confirm.
    if (!number.isEmpty()) {
        // Posted once: a sheet already confirmed (at another workstation) is not posted again,
        // and a posting that failed leaves the sheet open and listed.
        switch (DMjxc->PostCountIfOpen(number)) {
        // No message: the sheet leaves the list with the reload, which is answer enough.
        case ConfirmOutcome::Posted:
            break;
        // The list on screen was older than the data; the reload below brings it up to date.
        case ConfirmOutcome::NotOpen:
            Dialogs::information(QStringLiteral("这个盘点单已经确认！"));
            break;
        case ConfirmOutcome::Failed:
            Dialogs::warning(QStringLiteral("库存过帐失败，盘点单未确认！"));
            break;
        }
    }
    // Done in all cases, even with no sheet chosen, so a click on an empty list still picks up
    // sheets saved since.
    RzBitBtn1Click();
    // A sheet that stays open stays chosen.
    if (!number.isEmpty() && ADOQuery1.isActive())
        Widgets::guarded([&] { ADOQuery1.locate(u"DH", number); });
}

void TFrm_pdsh::RzBitBtn4Click()
{
    // The rows and the sheet number both follow the list's cursor, so the sheet chosen there
    // decides what is printed.
    Widgets::guarded([this] { DMjxc->RunStoredReport(RMReport1, QStringLiteral("PDD.rmf")); });
}

void TFrm_pdsh::RzBitBtn5Click()
{
    // Nothing is left to save here, as a posting is carried out when "确认" is clicked.
    reject();
}

std::optional<QString> TFrm_pdsh::RMReport1GetValue(const QString &name) const
{
    // The names arrive with their double quotes, so the quotes are part of the comparison. With no
    // sheet listed the answer is an empty text.
    if (name == u"\"DH\"")
        return currentSheet();
    // The day of printing, not the day of the count.
    if (name == u"\"RQ\"")
        return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // No value at all, unlike the empty text for a missing sheet: it tells the report that the
    // name is not answered here.
    return std::nullopt;
}
