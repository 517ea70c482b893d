// Un_czy: the staff window "操作人员维护": staff rows, posts, initial passwords and rights in one cache.
#include "StaffWindow.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "Password.h"
#include "Rights.h"
#include "SharedProcedures.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

// Null until a window is constructed; the constructor passes it to setInstance as its last step,
// when all the window's parts exist.
TFrm_czy *Frm_czy = nullptr;

// The position of a caption is also the bit number of its right in QXRIGHT: item 0 is bit 0, item
// 5 is bit 5. Reordering Rights would therefore give stored masks another meaning, and an entry
// past the 32nd would have no bit.
QStringList TFrm_czy::RightCaptions()
{
    QStringList captions;
    for (const RightEntry &right : Rights)
        captions << QString::fromUtf8(right.caption);
    return captions;
}

QStringList TFrm_czy::Posts()
{
    return {QStringLiteral("医生"), QStringLiteral("护士"), QStringLiteral("收费员"),
            QStringLiteral("其它")};
}

// The grid and the password edit are bound to ADOTable2; the check list is not, so the handlers
// set near the end carry the rights between the row and the ticks. The dataset stays closed here
// and is opened by FormShow, when those handlers are in place to fill the list.
TFrm_czy::TFrm_czy(QWidget *owner) : FunctionWindow(owner), ADOTable2(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("Frm_czy"));
    setWindowTitle(QStringLiteral("操作人员维护"));
    resize(820, 560);

    ADOTable2.setSql(QStringLiteral("SELECT * FROM ZD_RY"));
    // Posted rows wait in the cache until RzBitBtn2Click or RzBitBtn5Click calls applyUpdates.
    ADOTable2.setCachedUpdates(true);
    // The fields as the window names them, for the messages about a refused value.
    ADOTable2.setFieldCaptions({{"BM", "编码"}, {"MC", "名称"}, {"DH", "职位"}, {"KL", "初始密码"}});

    RzPanel1 = new TitlePanel(QStringLiteral("操作人员维护"), this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));

    RzDBNavigator1 = new DBNavigator(this);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    // Deleting and saving are left out: RzBitBtn5 checks for use first, and both it and RzBitBtn2
    // apply the cache as well.
    RzDBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next,
                                       NavButton::Last, NavButton::Insert});
    RzDBNavigator1->setDataSet(&ADOTable2);

    RzBitBtn5 = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QString(), this);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    RzBitBtn5->setToolTip(QStringLiteral("删除"));
    RzBitBtn2 = new QPushButton(QStringLiteral("Post"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setToolTip(QStringLiteral("保存"));
    RzBitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    // No default button: Enter moves on in the grid and presses only a button that has the focus.
    for (QPushButton *b : {RzBitBtn5, RzBitBtn2, RzBitBtn1})
        b->setAutoDefault(false);

    auto *toolBar = new QHBoxLayout;
    toolBar->addWidget(RzDBNavigator1);
    toolBar->addSpacing(8);
    toolBar->addWidget(RzBitBtn5);
    toolBar->addWidget(RzBitBtn2);
    toolBar->addStretch();
    toolBar->addWidget(RzBitBtn1);

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEnterAsTab(true);
    DBGridEh1->setFindEnabled(true);
    DBGridEh1->setColumns({
        {QStringLiteral("BM"), QStringLiteral("编码"), 90},
        {QStringLiteral("MC"), QStringLiteral("名称"), 120},
        GridColumn(QStringLiteral("DH"), QStringLiteral("职位"), 90).picks(Posts(), true),
    });
    DBGridEh1->setDataSet(&ADOTable2);
    // A new row is typed in the grid: the focus goes there from the insert button.
    RzDBNavigator1->setInsertFocus(DBGridEh1);

    RzGroupBox1 = new QGroupBox(this);
    RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
    RzLabel1 = new QLabel(QStringLiteral("初始密码"), RzGroupBox1);
    DBEdit1 = new DBEdit(RzGroupBox1);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setPasswordMask(true);
    DBEdit1->setWriteOnly(true);
    DBEdit1->setMaximumWidth(220);
    DBEdit1->setDataField(&ADOTable2, QStringLiteral("KL"));
    RzCheckList1 = new CheckList(RzGroupBox1);
    RzCheckList1->setObjectName(QStringLiteral("RzCheckList1"));
    RzCheckList1->setItems(RightCaptions());
    RzCheckList1->setColumns(2);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(RzLabel1);
    passwordRow->addWidget(DBEdit1);
    passwordRow->addStretch();
    auto *groupLayout = new QVBoxLayout(RzGroupBox1);
    groupLayout->addLayout(passwordRow);
    groupLayout->addWidget(RzCheckList1, 1);

    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->addWidget(DBGridEh1);
    RzSplitter1->addWidget(RzGroupBox1);
    RzSplitter1->setStretchFactor(0, 0);
    RzSplitter1->setStretchFactor(1, 1);
    RzSplitter1->setSizes({320, 500});

    RzStatusBar1 = new QLabel(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setFrameShape(QFrame::StyledPanel);
    RzStatusBar1->setMinimumHeight(22);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(RzPanel1);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addLayout(toolBar);
    body->addWidget(RzSplitter1, 1);
    layout->addLayout(body, 1);
    layout->addWidget(RzStatusBar1);

    // Opening, moving and inserting each put another row under the check list, so all three reload
    // the ticks.
    ADOTable2.afterOpen = [this](DataSet &) { ADOTable2AfterScroll(); };
    ADOTable2.afterScroll = [this](DataSet &) { ADOTable2AfterScroll(); };
    ADOTable2.afterInsert = [this](DataSet &) { ADOTable2AfterScroll(); };
    ADOTable2.beforePost = [this](DataSet &) { ADOTable2BeforePost(); };
    // A row the cache refuses stays in editing, without a message.
    ADOTable2.onPostError = [](DataSet &, const AppError &, PostErrorAction &action) {
        action = PostErrorAction::Abort;
    };
    // The index of the item is not needed, as the mask is built anew from all ticks.
    RzCheckList1->onChange = [this](int) { RzCheckList1Change(); };
    connect(RzBitBtn5, &QPushButton::clicked, this, &TFrm_czy::RzBitBtn5Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrm_czy::RzBitBtn2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrm_czy::RzBitBtn1Click);
    Widgets::enterPressesButtons(this);
    // The rows have the focus first, never the delete button; Tab goes on from the grid to the
    // password and the rights.
    setTabOrder(DBGridEh1, DBEdit1);
    // item(0) must exist, so this comes after setItems.
    setTabOrder(DBEdit1, RzCheckList1->item(0));
    DBGridEh1->setFocus();
    setInstance(Frm_czy);
}

void TFrm_czy::FormShow()
{
    // done closes the dataset, so showing the window again reads the rows afresh.
    if (!ADOTable2.isActive())
        Widgets::guarded([&] { ADOTable2.open(); });
}

// reject ends here too, so the close button and Escape drop unsaved changes in the same way.
void TFrm_czy::done(int result)
{
    // Changes not written by "Post" are dropped.
    ADOTable2.close();
    QDialog::done(result);
}

// Mask 5 (binary 101) ticks items 0 and 2 and clears the rest.
void TFrm_czy::RightsToCheckList(std::int32_t mask)
{
    for (int i = 0; i < RzCheckList1->count(); ++i)
        RzCheckList1->setChecked(i, GetRightBit(mask, i) == 1);
}

// Reverse of RightsToCheckList. Starts from 0, so only bits that have an item in the list can be
// set: ticks at 1 and 3 give 2 + 8 = 10.
std::int32_t TFrm_czy::CheckListToRights() const
{
    std::int32_t mask = 0;
    for (int i = 0; i < RzCheckList1->count(); ++i)
        mask = SetRightBit(mask, i, RzCheckList1->isChecked(i) ? 1 : 0);
    return mask;
}

void TFrm_czy::ADOTable2AfterScroll()
{
    // No row or a null field counts as no rights, which clears ticks left from the row shown
    // before.
    std::int32_t mask = 0;
    if (!ADOTable2.isEmpty()) {
        const Field &rights = ADOTable2.fieldByName(u"QXRIGHT");
        mask = rights.isNull() ? 0 : std::int32_t(rights.asInteger());
    }
    RightsToCheckList(mask);
}

void TFrm_czy::RzCheckList1Change()
{
    if (!ADOTable2.isActive())
        return;
    // Taken before edit(): an event that runs ADOTable2AfterScroll would reload the ticks from the
    // row and lose the click. The mask kept here goes into the row and, at the end, back onto the
    // list.
    const std::int32_t mask = CheckListToRights();
    Widgets::guarded([&] {
        if (ADOTable2.state() == DataSetState::Browse)
            ADOTable2.edit();
        // The mask goes into the row at once, so that moving to another row keeps the tick.
        ADOTable2.fieldByName(u"QXRIGHT").setInteger(mask);
    });
    RightsToCheckList(mask);
}

void TFrm_czy::ADOTable2BeforePost()
{
    // Written even when no tick was changed, so a new row is stored with 0 rather than null.
    ADOTable2.fieldByName(u"QXRIGHT").setInteger(CheckListToRights());
    // Only a password typed since the row was shown is stored, as its hash.
    if (DBEdit1->typed())
        ADOTable2.fieldByName(u"KL").setString(HashPassword(DBEdit1->text()));
}

void TFrm_czy::RzBitBtn5Click()
{
    if (!ADOTable2.isActive() || ADOTable2.isEmpty())
        return;
    Widgets::guarded([&] {
        const Field &code = ADOTable2.fieldByName(u"BM");
        QStringList codes{code.asString()};
        // With the code retyped but not posted, charges may still refer to the stored one, so both
        // are checked: 01 changed to 05 looks for 05 and then 01. A row in Insert has only its
        // current code.
        if (ADOTable2.state() == DataSetState::Edit && code.oldValue().toString() != codes.first())
            codes.append(code.oldValue().toString());
        for (const QString &bm : codes) {
            if (HasRows(DM->tmpqry, QStringLiteral("SELECT YS FROM MZ_SF WHERE YS=?"), {bm})) {
                Dialogs::plain(QStringLiteral("这个资料已经在其他地方使用，不能删除!"));
                // Leaves the lambda, and with it the handler, before anything is removed.
                return;
            }
        }
        ADOTable2.remove();
        // Without this the deletion would only be in the cache and be dropped by done.
        ADOTable2.applyUpdates();
    });
}

void TFrm_czy::RzBitBtn2Click()
{
    if (!ADOTable2.isActive())
        return;
    Widgets::guarded([&] {
        // A row still being edited is not in the cache yet; post runs ADOTable2BeforePost, which
        // adds the rights and the hash of a typed password, and only then can applyUpdates write
        // it.
        if (ADOTable2.state() == DataSetState::Edit || ADOTable2.state() == DataSetState::Insert)
            ADOTable2.post();
        ADOTable2.applyUpdates();
    });
}

void TFrm_czy::RzBitBtn1Click()
{
    reject();
}
