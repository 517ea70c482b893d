// Un_xsd: the goods issue window "出库单输入": the header stamped with the time at once, lines
// priced at the goods' sale and cost prices, the amount of each line.
#include "IssueVoucherWindow.h"

#include "DBControls.h"
#include "DBGrid.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

Tfrm_xsd *frm_xsd = nullptr;

Tfrm_xsd::Tfrm_xsd(QWidget *owner)
    : VoucherWindowBase(owner, IssueVoucher,
                        {QStringLiteral("出库单输入"), QStringLiteral("出库单输入"), QStringLiteral("出库单号"),
                         QStringLiteral("出库日期"), QStringLiteral("RzBitBtn6"), QStringLiteral("RzBitBtn5")})
{
    setObjectName(QStringLiteral("frm_xsd"));

    ADOQD.addLookupField(QStringLiteral("lkGOODSID"), QStringLiteral("GOODSID"), &ADOTable3, QStringLiteral("BM"),
                         QStringLiteral("BM"));
    ADOQD.addLookupField(QStringLiteral("lkname"), QStringLiteral("GOODSID"), &ADOTable3, QStringLiteral("BM"),
                         QStringLiteral("MC"))
        .setReadOnly(true);
    ADOQD.addCalculatedField(QStringLiteral("clJe"), FieldType::Money)
        .setDisplayFormat(QStringLiteral("#,##0.00"));
    ADOQD.onCalcFields = [this](DataSet &lines) { ADOQDCalcFields(lines); };

    setLineColumns(
        {
            GridColumn(QStringLiteral("GOODSID"), QStringLiteral("编码"), 100).footer(QStringLiteral("合计")),
            GridColumn(QStringLiteral("lkname"), QStringLiteral("名称"), 340).readOnlyColumn(),
            GridColumn(QStringLiteral("QTY"), QStringLiteral("数量"), 90).sum(),
            GridColumn(QStringLiteral("SPRICE"), QStringLiteral("单价"), 100),
            GridColumn(QStringLiteral("clJe"), QStringLiteral("金额"), 120).readOnlyColumn().sum(),
        },
        {
            GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 100),
            GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 220),
            GridColumn(QStringLiteral("DJ"), QStringLiteral("单价"), 80),
        });

    QGridLayout *header = headerLayout();
    header->addWidget(numberLabel(), 0, 0);
    header->addWidget(RzEdit1, 0, 1);
    header->addWidget(dateLabel(), 0, 2);
    header->addWidget(RzDBDateTimeEdit1, 0, 3);
    header->addWidget(remarkLabel(), 1, 0);
    header->addWidget(RzDBEdit1, 1, 1, 1, 3);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(3, 1);

    // Lines are what an issue is entered for: the grid has the focus first.
    setEntryOrder({RzDBDateTimeEdit1, RzDBEdit1}, DBGridEh1);
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn5")), &QPushButton::clicked, this,
            &Tfrm_xsd::RzBitBtn5Click);
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn6")), &QPushButton::clicked, this,
            &Tfrm_xsd::RzBitBtn6Click);
    setInstance(frm_xsd);
}

void Tfrm_xsd::RzBitBtn5Click()
{
    ConfirmVoucher();
}

void Tfrm_xsd::RzBitBtn6Click()
{
    ReopenVoucher();
}

void Tfrm_xsd::newHeaderOpened()
{
    // The header row is there at once, with the time of the issue.
    ADOQM.edit();
    ADOQM.fieldByName(u"SRRQ").setDateTime(stampTime());
}

void Tfrm_xsd::takeGoods(const DataSet &goods, bool searched)
{
    ADOQD.fieldByName(u"SPRICE").setValue(goodsValue(goods, u"DJ"));
    // The cost price is not taken from the search: such a line keeps an empty one.
    if (!searched)
        ADOQD.fieldByName(u"PRICE").setValue(goodsValue(goods, u"JJ"));
}

void Tfrm_xsd::ADOQDCalcFields(DataSet &lines)
{
    lines.fieldByName(u"clJe").setMoney(lines.fieldByName(u"QTY").asMoney() * lines.fieldByName(u"SPRICE").asMoney());
}

std::optional<QString> Tfrm_xsd::headerVariable(const QString &name) const
{
    if (name == u"\"BZ\"")
        return RzDBEdit1->text();
    return std::nullopt;
}
