// Un_DJCL: the price adjustment window and the adjustment of the sale prices of one invoice item.
#include "PriceAdjustWindow.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "SharedProcedures.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <sqlite3.h>

Tfrm_DJCL *frm_DJCL = nullptr;

Money AdjustedPrice(Money price, int percent, bool up)
{
    // The factor 1 +/- percent/100 as an exact decimal, so the product rounds only once.
    const std::int64_t step = std::int64_t(percent) * (Money::Scale / 100);
    const Money factor = Money::fromUnits(up ? Money::Scale + step : Money::Scale - step);
    return price * factor;
}

namespace {

// The SQL function BRELVIN_ADJUSTED_PRICE(price, percent, up): AdjustedPrice of the price as it
// is read into the program (rounded to four decimals); null for a null price.
void adjustedPriceFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const Money price = Money::fromDouble(sqlite3_value_double(args[0]));
    const Money adjusted =
        AdjustedPrice(price, sqlite3_value_int(args[1]), sqlite3_value_int(args[2]) != 0);
    sqlite3_result_double(context, adjusted.toDouble());
}

// Registers the function on the connection's open database unless it is there already
// (registering again would make SQLite prepare every kept statement anew).
void registerAdjustedPrice(Connection &connection)
{
    sqlite3 *handle = connection.handle();
    sqlite3_stmt *probe = nullptr;
    const bool present = sqlite3_prepare_v2(handle, "SELECT BRELVIN_ADJUSTED_PRICE(NULL, 0, 0)", -1,
                                            &probe, nullptr)
                         == SQLITE_OK;
    sqlite3_finalize(probe);
    if (present)
        return;
    const int rc = sqlite3_create_function_v2(handle, "BRELVIN_ADJUSTED_PRICE", 3,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                              nullptr, adjustedPriceFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DatabaseError(rc, QString::fromUtf8(sqlite3_errmsg(handle)));
}

} // namespace

bool AdjustPrices(const QString &fylb, int percent, bool up)
{
    if (percent < 0 || percent > 1000 || (!up && percent > 100))
        return false;
    try {
        registerAdjustedPrice(DM->ADOConnection1);
    } catch (const std::exception &) {
        return false;
    }
    // One statement over the invoice item's items: it changes all of them or none.
    return RunSql(DM->tmpqry,
                  QStringLiteral("UPDATE ZD_YP SET DJ=BRELVIN_ADJUSTED_PRICE(DJ, ?, ?) "
                                 "WHERE FYLB=? AND DJ IS NOT NULL"),
                  {percent, up ? 1 : 0, fylb});
}

Tfrm_DJCL::Tfrm_DJCL(QWidget *owner)
    : FunctionWindow(owner), ADOQuery1(DM->ADOConnection1), ADOQuery2(DM->ADOConnection1),
      ADOQuery3(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_DJCL"));
    setWindowTitle(QStringLiteral("调价处理"));
    resize(640, 480);

    ADOQuery2.setSql(QStringLiteral("select BM,MC from zd_fylb order by bm"));
    ADOQuery2.setReadOnly(true);
    ADOQuery2.afterOpen = [this](DataSet &) { ADOQuery2AfterOpen(); };
    ADOQuery2.afterScroll = [this](DataSet &) { ADOQuery2AfterOpen(); };
    // The drop-down writes the chosen code into this row; the cache keeps it from the database.
    ADOQuery3.setSql(QStringLiteral("select BM from zd_fylb order by bm"));
    ADOQuery3.setCachedUpdates(true);
    ADOQuery3.addLookupField(QStringLiteral("LKmc"), QStringLiteral("BM"), &ADOQuery2,
                             QStringLiteral("BM"), QStringLiteral("MC"));
    ADOQuery1.setReadOnly(true);

    auto *root = new QVBoxLayout(this);
    root->addWidget(new TitlePanel(QStringLiteral("调价处理"), this));

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("费用类别"), this));
    DBLookupComboBox1 = new DBLookupComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(140);
    DBLookupComboBox1->setDataField(&ADOQuery3, QStringLiteral("BM"));
    DBLookupComboBox1->setListSource(&ADOQuery2, QStringLiteral("BM"), QStringLiteral("MC"));
    row->addWidget(DBLookupComboBox1);
    RzComboBox2 = new QComboBox(this);
    RzComboBox2->setObjectName(QStringLiteral("RzComboBox2"));
    RzComboBox2->addItems({QStringLiteral("上调"), QStringLiteral("下调")});
    RzComboBox2->setCurrentIndex(0);
    row->addWidget(RzComboBox2);
    RzSpinEdit1 = new QDoubleSpinBox(this);
    RzSpinEdit1->setObjectName(QStringLiteral("RzSpinEdit1"));
    RzSpinEdit1->setDecimals(2);
    RzSpinEdit1->setRange(0, 1000);
    RzSpinEdit1->setValue(10);
    row->addWidget(RzSpinEdit1);
    row->addWidget(new QLabel(QStringLiteral("%"), this));
    row->addSpacing(16);
    RzBitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    for (QPushButton *b : {RzBitBtn1, RzBitBtn2}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    row->addStretch();
    root->addLayout(row);

    RzDBGrid1 = new DBGrid(this);
    RzDBGrid1->setObjectName(QStringLiteral("RzDBGrid1"));
    RzDBGrid1->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 70),
                           GridColumn(QStringLiteral("ZJF"), QStringLiteral("助记符"), 90),
                           GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 200),
                           GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"), 80),
                           GridColumn(QStringLiteral("DW"), QStringLiteral("单位"), 60)});
    RzDBGrid1->setRowSelect(true);
    RzDBGrid1->setGridReadOnly(true);
    RzDBGrid1->setDataSet(&ADOQuery1);
    root->addWidget(RzDBGrid1, 1);

    // Choosing an invoice item in the drop-down makes it the current one.
    connect(DBLookupComboBox1, &QComboBox::activated, this, [this] {
        const QVariant code = DBLookupComboBox1->keyValue();
        if (code.isValid() && ADOQuery2.isActive())
            Widgets::guarded([&] { ADOQuery2.locate(u"BM", code); });
    });
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_DJCL::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrm_DJCL::RzBitBtn2Click);
    Widgets::enterPressesButtons(this);
    setInstance(frm_DJCL);
}

void Tfrm_DJCL::FormShow()
{
    ADOQuery2.open();
    ADOQuery3.open();
}

void Tfrm_DJCL::ADOQuery2AfterOpen()
{
    ADOQuery1.close();
    ADOQuery1.setSql(QStringLiteral("select * from ZD_YP where FYLB=?"));
    ADOQuery1.setParams({ADOQuery2.isEmpty() ? QVariant() : ADOQuery2.fieldByName(u"BM").value()});
    ADOQuery1.open();
}

void Tfrm_DJCL::RzBitBtn1Click()
{
    const int percent = int(std::floor(RzSpinEdit1->value()));
    const bool up = RzComboBox2->currentIndex() == 0;
    // Lowering by more than all of it would make every price negative.
    if (!up && percent > 100) {
        Dialogs::information(QStringLiteral("下调比例不能超过100%"));
        return;
    }
    if (!Dialogs::askYesNo(QStringLiteral("确定要调整收费项目的价格?"), Dialogs::Icon::Information))
        return;
    if (ADOQuery2.isActive() && !ADOQuery2.isEmpty()) {
        // A refused update changes nothing and is not reported; the grid shows the prices kept.
        AdjustPrices(ADOQuery2.fieldByName(u"BM").asString(), percent, up);
    }
    Widgets::guarded([this] { ADOQuery2AfterOpen(); });
}

void Tfrm_DJCL::RzBitBtn2Click()
{
    reject();
}
