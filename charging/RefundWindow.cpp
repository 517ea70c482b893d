// un_TK: the refund "处方退款": the look-up of a charge and its void.
#include "RefundWindow.h"

#include "ChargeQueryWindow.h"
#include "ChargingDataModule.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "SharedProcedures.h"
#include "WidgetSupport.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

// Looks a charge up by its number, shows its amounts and prescription lines, and voids it on
// request. LookUp keeps the number and loads both lists; the void button works from that kept
// number and hands it to VoidCharge, which marks the rows and brings the stock back in one
// transaction. The button's own tests use what is on screen, while the conditional update inside
// VoidCharge decides. LookUp then runs again, so the lists show what the database now holds.
TFrm_tk *Frm_tk = nullptr;

// Gives Voided after the commit and Refused when the charge was not open to voiding; an error is
// rolled back and thrown on, so the caller has to catch it.
VoidOutcome VoidCharge(Connection &connection, const QString &number)
{
    Query statement(connection);
    // Begun outside the try, so a failure to begin is not answered with a rollback of a
    // transaction this call did not start.
    connection.beginTransaction();
    try {
        ExecSql(statement, QStringLiteral("UPDATE MZ_FY SET STATE=2 WHERE SFID=?"), {number});
        // Only a charge not yet voided changes: a second void finds nothing to do and returns
        // no stock, whether or not the charge has amount rows.
        const int changed =
            ExecSql(statement, QStringLiteral("UPDATE MZ_SF SET STATE=2 WHERE SFID=? AND COALESCE(STATE,0)<>2"),
                    {number});
        // An unknown number or a charge already voided gives 0, and the rollback also takes back
        // the MZ_FY update above. COALESCE makes a null STATE count as 0; compared directly, null
        // would match nothing and the charge could not be voided.
        if (changed != 1) {
            connection.rollback();
            return VoidOutcome::Refused;
        }
        // The stock comes back in the same transaction: the void and its stock are one.
        PostStockIn(connection, number, psRefund);
        // A commit that throws still lands in the catch below and is rolled back.
        connection.commit();
        return VoidOutcome::Voided;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

TFrm_tk::TFrm_tk(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      cdsFP(DM->ADOConnection1), cdscf(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_tk"));
    setWindowTitle(QStringLiteral("处方退款"));

    cdsFP.setReadOnly(true);
    // The inner join lists only amounts whose FYLB has an entry in ZD_FYLB.
    cdsFP.setSql(QStringLiteral("SELECT MZ_FY.FYLB, MZ_FY.FY, MZ_FY.STATE, ZD_FYLB.MC AS FYMC FROM MZ_FY "
                                "JOIN ZD_FYLB ON MZ_FY.FYLB=ZD_FYLB.BM WHERE MZ_FY.SFID=? ORDER BY MZ_FY.rowid"));
    // SQLite types each value rather than the column, so the field types are stated here.
    cdsFP.setFieldType(QStringLiteral("FY"), FieldType::Money);
    cdsFP.setFieldType(QStringLiteral("STATE"), FieldType::Integer);
    cdsFP.addCalculatedField(QStringLiteral("CL_STATE"), FieldType::Text, 10);
    cdsFP.onCalcFields = [this](DataSet &ds) { cdsFPCalcFields(ds); };

    cdscf.setReadOnly(true);
    // A line appears only when its BM is found in ZD_YP. This list must hold a row before
    // bsSkinButton3Click will void anything.
    cdscf.setSql(QStringLiteral("SELECT MZ_CF.BM, MZ_CF.FY, MZ_CF.DJ, MZ_CF.ZL, ZD_YP.MC, ZD_YP.DW AS YLDW FROM MZ_CF "
                                "JOIN ZD_YP ON MZ_CF.BM=ZD_YP.BM WHERE MZ_CF.SFID=? ORDER BY MZ_CF.rowid"));
    for (const char *money : {"FY", "DJ", "ZL"})
        cdscf.setFieldType(QLatin1String(money), FieldType::Money);
    for (const char *text : {"BM", "MC", "YLDW"})
        cdscf.setFieldType(QLatin1String(text), FieldType::Text);

    BuildControls();
    setInstance(Frm_tk);
}

void TFrm_tk::BuildControls()
{
    resize(760, 560);
    auto button = [this](const char *text, const char *name) {
        auto *b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise QDialog could press one of these buttons on Enter in the number field, on top
        // of the look-up that returnPressed starts.
        b->setAutoDefault(false);
        return b;
    };

    // --- "发票查询" ---
    auto *find = new QGroupBox(QStringLiteral("发票查询"), this);
    find->setObjectName(QStringLiteral("GroupBox1"));
    auto *label = new QLabel(QStringLiteral("收费号"), find);
    bsSkinEdit2 = new QLineEdit(find);
    bsSkinEdit2->setObjectName(QStringLiteral("bsSkinEdit2"));
    bsSkinEdit2->setMaxLength(20);
    label->setBuddy(bsSkinEdit2);
    bsSkinButton1 = button("查询", "bsSkinButton1");
    bsSkinButton3 = button("退款/冲销", "bsSkinButton3");
    RzBitBtn1 = button("关闭", "RzBitBtn1");
    auto *findLayout = new QHBoxLayout(find);
    findLayout->addWidget(label);
    findLayout->addWidget(bsSkinEdit2, 1);
    findLayout->addWidget(bsSkinButton1);
    findLayout->addSpacing(24);
    findLayout->addWidget(bsSkinButton3);
    findLayout->addStretch(1);
    findLayout->addWidget(RzBitBtn1);

    // --- "发票费用" ---
    auto *amounts = new QGroupBox(QStringLiteral("发票费用"), this);
    amounts->setObjectName(QStringLiteral("Panel1"));
    bsSkinDBGrid2 = NewChargeListGrid("bsSkinDBGrid2", amounts,
                             {GridColumn(QStringLiteral("FYMC"), QStringLiteral("费用项目"), 200),
                              GridColumn(QStringLiteral("FY"), QStringLiteral("金额"), 110).format(QStringLiteral("##0.00")),
                              GridColumn(QStringLiteral("CL_STATE"), QStringLiteral("状态"), 70)},
                             &cdsFP);
    (new QVBoxLayout(amounts))->addWidget(bsSkinDBGrid2);

    // --- "处方明细" ---
    auto *lines = new QGroupBox(QStringLiteral("处方明细"), this);
    lines->setObjectName(QStringLiteral("GroupBox2"));
    bsSkinDBGrid1 = NewChargeListGrid("bsSkinDBGrid1", lines, ChargeLineColumns(), &cdscf);
    (new QVBoxLayout(lines))->addWidget(bsSkinDBGrid1);

    auto *root = new QVBoxLayout(this);
    root->addWidget(find);
    root->addWidget(amounts, 2);
    root->addWidget(lines, 3);

    const QList<QWidget *> order = {bsSkinEdit2, bsSkinButton1, bsSkinButton3, RzBitBtn1, bsSkinDBGrid2,
                                    bsSkinDBGrid1};
    // Each call links one pair, so the pairs have to be set from the front of the list to its end.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TFrm_tk::bsSkinButton1Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TFrm_tk::bsSkinButton3Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_tk::RzBitBtn1Click);
    // Enter in the number looks the charge up.
    connect(bsSkinEdit2, &QLineEdit::returnPressed, this, &TFrm_tk::bsSkinButton1Click);
    Widgets::enterPressesButtons(this);
    // The window is not visible yet; Qt gives the field the focus once it is shown.
    bsSkinEdit2->setFocus();
}

void TFrm_tk::cdsFPCalcFields(DataSet &dataSet)
{
    dataSet.fieldByName(u"CL_STATE").setString(ChargeStateText(dataSet.fieldByName(u"STATE").value()));
}

// ---------------------------------------------------------------------------------------------
// Look-up and void

void TFrm_tk::bsSkinButton1Click()
{
    const QString number = bsSkinEdit2->text();
    // Only the test for blank input trims; LookUp gets the text as typed.
    if (number.trimmed().isEmpty()) {
        Dialogs::information(QStringLiteral("输入收费号才能退款！"));
        return;
    }
    LookUp(number);
}

void TFrm_tk::LookUp(const QString &number)
{
    // Set before the lists are opened, so it says that a look-up was tried, not that it found
    // something; bsSkinButton3Click therefore tests the line list as well.
    FLookedUp = true;
    FNumber = number;
    for (Query *list : {&cdsFP, &cdscf}) {
        list->close();
        // Each list is guarded on its own: if one fails to open, the other is still loaded.
        Widgets::guarded([list, &number] {
            list->setParams({number});
            list->open();
        });
    }
}

void TFrm_tk::bsSkinButton3Click()
{
    if (!FLookedUp || !cdscf.isActive() || cdscf.isEmpty())
        return;
    // A charge without amount rows reads as charged here; the void itself then tells.
    if (cdsFP.isActive() && !cdsFP.isEmpty() && cdsFP.fieldByName(u"STATE").asInteger() != 0) {
        // The test reads the list's current row only, which serves because VoidCharge sets STATE
        // on all amount rows of a charge together. Any value but 0 stops here, not just 2.
        Dialogs::information(QStringLiteral("该收费发票不能做/退款作废处理!"));
        return;
    }
    // The charge shown, whatever the edit holds now.
    const QString number = FNumber;
    // Stays empty when VoidCharge throws. An empty optional equals neither outcome, so no second
    // message follows the error box.
    std::optional<VoidOutcome> outcome;
    // A failure has been rolled back as a whole; its reason goes to the error box.
    Widgets::guarded([&] { outcome = VoidCharge(DM->ADOConnection1, number); });
    if (outcome == VoidOutcome::Voided)
        Dialogs::information(QStringLiteral("成功！!"));
    else if (outcome == VoidOutcome::Refused)
        Dialogs::information(QStringLiteral("该收费发票不能做/退款作废处理!"));
    // Runs after success, refusal and error alike. After a void the amount rows come back with
    // STATE 2, so another click is stopped by the test above.
    LookUp(number);
}

void TFrm_tk::RzBitBtn1Click()
{
    reject();
}
