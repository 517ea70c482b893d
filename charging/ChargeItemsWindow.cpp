// Un_ZDSFXM: the charge-item window: the item dictionary with its copy memory, code check and
// stock-safe delete.
#include "ChargeItemsWindow.h"

#include "ChargingDataModule.h"
#include "Controls.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "InventoryDataModule.h"
#include "Mnemonic.h"
#include "SharedProcedures.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

// Edits the item dictionary through one cached dataset, ADOTable1, which both grids, the navigator
// and the entry fields share; ADOTable2 and ADOTable3 only feed the two category drop-downs and
// the lookup names. Starting a new item runs ADOTable1BeforeInsert, which captures the current
// item in FCopy, and then ADOTable1NewRecord, which fills the new row from it. Posting a row puts
// it in the cache; writeCachedChanges, reached from the navigator's Post button and from deletion,
// sends the cache to the database. Opening the list again, as a find does, discards what is still
// cached.
Tfrm_SFXM *frm_SFXM = nullptr;

namespace {

// The trailing space matters: openList appends either the WHERE clause or the order directly to
// this text.
const QString kListSql = QStringLiteral("SELECT * FROM ZD_YP ");
const QString kListOrder = QStringLiteral("ORDER  BY BM");


} // namespace

// Proposes the code for a copied item: "1009" gives "1010". A code that isn't wholly a decimal
// number, such as "A12" or an empty one, gives back the previous proposal, as does the largest
// 64-bit number, where adding 1 would overflow.
QString NextCopyCode(const QString &code, const QString &previous)
{
    bool ok = false;
    const qlonglong number = code.toLongLong(&ok, 10);
    if (!ok || number == std::numeric_limits<qlonglong>::max())
        return previous;
    return QString::number(number + 1);
}

Tfrm_SFXM::Tfrm_SFXM(QWidget *owner)
    : FunctionWindow(owner), ADOTable1(DM->ADOConnection1), ADOTable2(DM->ADOConnection1),
      ADOTable3(DM->ADOConnection1)
{
    setObjectName(QStringLiteral("frm_SFXM"));
    setWindowTitle(QStringLiteral("收费项目维护"));
    resize(860, 560);

    ADOTable2.setSql(QStringLiteral("SELECT * FROM ZD_FYLB ORDER BY BM"));
    ADOTable2.setReadOnly(true);
    ADOTable3.setSql(QStringLiteral("SELECT * FROM ZD_TJXM ORDER BY BM"));
    ADOTable3.setReadOnly(true);
    // Posted rows are held back until applyUpdates, so several edits can be pending at once.
    ADOTable1.setCachedUpdates(true);
    ADOTable1.setUpdateTable(QStringLiteral("ZD_YP"));
    // The whole dictionary may be listed: the grids read a screen of rows first, the rest as
    // they scroll (or when the last row, a count, a find or a write needs them).
    ADOTable1.setFetchOnDemand(true);
    // The fields as the window names them, for the messages about a refused value.
    ADOTable1.setFieldCaptions({{"BM", "收费编码"}, {"MC", "收费名称"}, {"ZJF", "助记符"}, {"GG", "规格"},
                                {"DJ", "售价"}, {"JJ", "进价"}, {"ZDKC", "最低库存"}, {"DW", "单位"},
                                {"FYLB", "费用类别"}, {"TJLB", "统计类别"}});
    // FYMC and TJMC are not columns of ZD_YP: they show the MC of the category row whose BM equals
    // the item's FYLB or TJLB. The browsing grid uses them in place of the bare codes.
    ADOTable1.addLookupField(QStringLiteral("FYMC"), QStringLiteral("FYLB"), &ADOTable2,
                             QStringLiteral("BM"), QStringLiteral("MC"));
    ADOTable1.addLookupField(QStringLiteral("TJMC"), QStringLiteral("TJLB"), &ADOTable3,
                             QStringLiteral("BM"), QStringLiteral("MC"));
    // beforeInsert must read the item being copied while it is still the current row; by the time
    // onNewRecord runs, the fields belong to the new row. That is why the copy takes two steps
    // with FCopy between them.
    ADOTable1.beforeInsert = [this](DataSet &) { ADOTable1BeforeInsert(); };
    ADOTable1.onNewRecord = [this](DataSet &) { ADOTable1NewRecord(); };
    ADOTable1.beforePost = [this](DataSet &) { ADOTable1BeforePost(); };
    ADOTable1.afterScroll = [this](DataSet &) { rememberListEntries(); };
    ADOTable1.onPostError = [this](DataSet &, const AppError &, PostErrorAction &action) {
        ADOTable1PostError(action);
    };

    auto *root = new QVBoxLayout(this);
    root->addWidget(new TitlePanel(QStringLiteral("门诊收费项目维护"), this));

    auto *tools = new QHBoxLayout;
    RzBitBtn2 = new QPushButton(QStringLiteral("清空"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setVisible(false);
    RzBitBtn4 = new QPushButton(QStringLiteral("打印"), this);
    RzBitBtn4->setObjectName(QStringLiteral("RzBitBtn4"));
    RzBitBtn1 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    for (QPushButton *b : {RzBitBtn2, RzBitBtn4, RzBitBtn1}) {
        // In a dialog, push buttons are auto-default and would answer Enter, which here moves
        // between fields or starts a find.
        b->setAutoDefault(false);
        tools->addWidget(b);
    }
    tools->addStretch();
    root->addLayout(tools);

    RzPageControl1 = new QTabWidget(this);
    root->addWidget(RzPageControl1, 1);

    // --- "维护" ---
    auto *page1 = new QWidget;
    auto *p1 = new QVBoxLayout(page1);
    auto *findRow = new QHBoxLayout;
    RzEdit1 = new QLineEdit(page1);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzBitBtn3 = new QPushButton(QStringLiteral("查找"), page1);
    RzBitBtn3->setObjectName(QStringLiteral("RzBitBtn3"));
    RzBitBtn3->setAutoDefault(false);
    findRow->addWidget(RzEdit1, 1);
    findRow->addWidget(RzBitBtn3);
    RzDBNavigator1 = new DBNavigator(page1);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    RzDBNavigator1->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next,
                                       NavButton::Last, NavButton::Insert, NavButton::Post});
    RzDBNavigator1->onClick = [this](NavButton b) { RzDBNavigator1Click(b); };
    findRow->addSpacing(16);
    findRow->addWidget(RzDBNavigator1);
    RzBitBtn5 = new QPushButton(QStringLiteral("删除"), page1);
    RzBitBtn5->setObjectName(QStringLiteral("RzBitBtn5"));
    RzBitBtn5->setToolTip(QStringLiteral("删除"));
    RzBitBtn5->setAutoDefault(false);
    findRow->addWidget(RzBitBtn5);
    p1->addLayout(findRow);

    auto *body = new QHBoxLayout;
    DBGridEh2 = new DBGrid(page1);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setColumns({GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 70),
                           GridColumn(QStringLiteral("ZJF"), QStringLiteral("助记符"), 80),
                           GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 150)});
    DBGridEh2->setRowSelect(true);
    DBGridEh2->setMinimumWidth(330);
    DBGridEh2->setMaximumWidth(360);
    body->addWidget(DBGridEh2);

    auto *form = new QGridLayout;
    int line = 0;
    // Each call fills one grid row and advances line, so the order of the calls below is the order
    // on screen. The captions are plain char literals outside ASCII and need fromUtf8.
    auto addField = [&](const char *caption, QWidget *control) {
        form->addWidget(new QLabel(QString::fromUtf8(caption), page1), line, 0);
        form->addWidget(control, line, 1);
        ++line;
    };
    auto makeEdit = [&](const char *name, const char *field) {
        auto *e = new DBEdit(page1);
        e->setObjectName(QLatin1String(name));
        e->setDataField(&ADOTable1, QLatin1String(field));
        return e;
    };
    DBEdit7 = makeEdit("DBEdit7", "BM");
    DBEdit1 = makeEdit("DBEdit1", "MC");
    DBEdit10 = makeEdit("DBEdit10", "ZJF");
    DBEdit2 = makeEdit("DBEdit2", "GG");
    DBEdit5 = makeEdit("DBEdit5", "DJ");
    db1 = makeEdit("db1", "JJ");
    RzDBEdit2 = makeEdit("RzDBEdit2", "ZDKC");
    RzDBEdit1 = new DBComboBox(page1);
    RzDBEdit1->setObjectName(QStringLiteral("RzDBEdit1"));
    // Editable, so a unit outside the four offered can be typed.
    RzDBEdit1->setEditable(true);
    RzDBEdit1->addItems({QStringLiteral("盒"), QStringLiteral("支"), QStringLiteral("g"), QStringLiteral("ml")});
    RzDBEdit1->setDataField(&ADOTable1, QStringLiteral("DW"));
    DBEdit9 = new DBLookupComboBox(page1);
    DBEdit9->setObjectName(QStringLiteral("DBEdit9"));
    DBEdit9->setDataField(&ADOTable1, QStringLiteral("FYLB"));
    DBEdit9->setListSource(&ADOTable2, QStringLiteral("BM"), QStringLiteral("MC"),
                           {QStringLiteral("BM"), QStringLiteral("MC")});
    RzDBLookupComboBox1 = new DBLookupComboBox(page1);
    RzDBLookupComboBox1->setObjectName(QStringLiteral("RzDBLookupComboBox1"));
    RzDBLookupComboBox1->setDataField(&ADOTable1, QStringLiteral("TJLB"));
    RzDBLookupComboBox1->setListSource(&ADOTable3, QStringLiteral("BM"), QStringLiteral("MC"),
                                       {QStringLiteral("BM"), QStringLiteral("MC")});
    // A picked entry is where the drop-down now stands, for the copy memory.
    connect(DBEdit9, &QComboBox::activated, this, [this] {
        // A pick without a valid key leaves the remembered entry alone, so the copy memory keeps
        // its last usable code.
        if (DBEdit9->keyValue().isValid())
            FListFylb = DBEdit9->keyValue();
    });
    connect(RzDBLookupComboBox1, &QComboBox::activated, this, [this] {
        if (RzDBLookupComboBox1->keyValue().isValid())
            FListTjlb = RzDBLookupComboBox1->keyValue();
    });

    addField("收费编码", DBEdit7);
    addField("收费名称", DBEdit1);
    addField("助记符", DBEdit10);
    addField("规格", DBEdit2);
    addField("售价", DBEdit5);
    addField("进价", db1);
    addField("最低库存", RzDBEdit2);
    addField("单位", RzDBEdit1);
    addField("费用类别", DBEdit9);
    addField("统计类别", RzDBLookupComboBox1);
    chkCopy = new QCheckBox(QStringLiteral("复制"), page1);
    chkCopy->setObjectName(QStringLiteral("chkCopy"));
    chkCopy->setChecked(true);
    // After the ten fields line is 10, so the check box goes to row 10 and the stretch below it to
    // row 11.
    form->addWidget(chkCopy, line, 1);
    form->setRowStretch(line + 1, 1);
    form->setColumnMinimumWidth(1, 220);
    body->addLayout(form, 1);
    p1->addLayout(body, 1);
    RzPageControl1->addTab(page1, QStringLiteral("维护"));

    // One list serves both the tab order and the event filter. A new entry field belongs here, or
    // Enter won't move on from it and it falls outside the tab chain.
    const QList<QWidget *> order{DBEdit7, DBEdit1, DBEdit10, DBEdit2, DBEdit5, db1, RzDBEdit2,
                                 RzDBEdit1, DBEdit9, RzDBLookupComboBox1, chkCopy};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
    for (QWidget *w : order)
        w->installEventFilter(this);
    // In an editable combo box the inner line edit receives the typing, so a filter on the combo
    // alone would miss its Enter key.
    if (RzDBEdit1->lineEdit())
        RzDBEdit1->lineEdit()->installEventFilter(this);

    // --- "浏览" ---
    auto *page2 = new QWidget;
    auto *p2 = new QVBoxLayout(page2);
    DBGridEh1 = new DBGrid(page2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({GridColumn(QStringLiteral("ZJF"), QStringLiteral("助记符"), 80),
                           GridColumn(QStringLiteral("BM"), QStringLiteral("编码"), 70),
                           GridColumn(QStringLiteral("MC"), QStringLiteral("名称"), 150),
                           GridColumn(QStringLiteral("GG"), QStringLiteral("规格"), 100),
                           GridColumn(QStringLiteral("DJ"), QStringLiteral("售价"), 70),
                           GridColumn(QStringLiteral("ZDKC"), QStringLiteral("最低库存"), 64),
                           GridColumn(QStringLiteral("DW"), QStringLiteral("单位"), 48),
                           GridColumn(QStringLiteral("FYMC"), QStringLiteral("费用类别"), 80),
                           GridColumn(QStringLiteral("TJMC"), QStringLiteral("统计类别"), 100)});
    DBGridEh1->setGridReadOnly(true);
    DBGridEh1->setEnterAsTab(true);
    DBGridEh1->setFindEnabled(true);
    p2->addWidget(DBGridEh1);
    RzPageControl1->addTab(page2, QStringLiteral("浏览"));

    // Both grids and the navigator work on the same dataset, so a row chosen on one page is also
    // the current one on the other.
    DBGridEh2->setDataSet(&ADOTable1);
    DBGridEh1->setDataSet(&ADOTable1);
    RzDBNavigator1->setDataSet(&ADOTable1);

    // "清空" is never shown and does nothing.
    connect(RzBitBtn3, &QPushButton::clicked, this, &Tfrm_SFXM::RzBitBtn3Click);
    connect(RzBitBtn5, &QPushButton::clicked, this, &Tfrm_SFXM::RzBitBtn5Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &Tfrm_SFXM::RzBitBtn4Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_SFXM::RzBitBtn1Click);
    connect(RzEdit1, &QLineEdit::returnPressed, this, &Tfrm_SFXM::RzBitBtn3Click); // Enter finds
    Widgets::enterPressesButtons(this);
    RzEdit1->setFocus(); // the find box first
    setInstance(frm_SFXM);
}

void Tfrm_SFXM::FormShow()
{
    // The category lists open before the items, because openList ends in rememberListEntries,
    // which looks the item's codes up in them.
    ADOTable2.open();
    ADOTable3.open();
    // The drop-downs stand on the first rows until one is used or shows another entry.
    FListFylb = ADOTable2.isEmpty() ? QVariant() : ADOTable2.fieldByName(u"BM").value();
    // With an empty list the memory is an invalid value; it turns into empty text in FCopy, and
    // ADOTable1NewRecord then leaves the field unset.
    FListTjlb = ADOTable3.isEmpty() ? QVariant() : ADOTable3.fieldByName(u"BM").value();
    openList(QString());
}

// Loads the whole dictionary for an empty text, otherwise the items whose code, name or mnemonic
// begins with it. It serves both the first showing and every find.
void Tfrm_SFXM::openList(const QString &findText)
{
    ADOTable1.close();
    if (findText.isEmpty()) {
        ADOTable1.setSql(kListSql + kListOrder);
    } else {
        // One parameter serves all three columns. The wildcard is added only at the end: "12"
        // finds code "1201" but not "312". A % or _ typed by the user acts as a wildcard too.
        ADOTable1.setSql(kListSql
                         + QStringLiteral("WHERE BM LIKE :P OR MC LIKE :P OR ZJF LIKE :P ")
                         + kListOrder);
        ADOTable1.setParam(QStringLiteral("P"), QVariant(findText + QLatin1Char('%')));
    }
    ADOTable1.open();
    rememberListEntries();
}

void Tfrm_SFXM::RzBitBtn3Click()
{
    // Closing the list drops the changes not yet written.
    Widgets::guarded([this] { openList(RzEdit1->text()); });
}

// Keeps FListFylb and FListTjlb at the entries the drop-downs last showed, for the next copy. It
// runs after every scroll, after the list opens and just before a copy is taken.
void Tfrm_SFXM::rememberListEntries()
{
    // Without a current item the entries remembered earlier stay, so a copy started from an empty
    // list can still carry categories.
    if (!ADOTable1.isActive() || ADOTable1.isEmpty())
        return;
    // A drop-down shows an entry only when the item's code is one of its list.
    auto shown = [this](Query &list, const char16_t *field, QVariant &remembered) {
        // A code missing from its category list leaves the memory alone: if FYLB was "01" on the
        // last item and this one holds an unknown code, "01" stays remembered.
        const QVariant code = ADOTable1.fieldByName(field).value();
        if (code.isValid() && list.isActive() && list.lookupValue(u"BM", code, u"BM").isValid())
            remembered = code;
    };
    shown(ADOTable2, u"FYLB", FListFylb);
    shown(ADOTable3, u"TJLB", FListTjlb);
}

// Captures the current item in FCopy before the dataset leaves it. With the box unchecked FCopy
// keeps its older content, which ADOTable1NewRecord then ignores as well.
void Tfrm_SFXM::ADOTable1BeforeInsert()
{
    if (!chkCopy->isChecked())
        return;
    // Brings the category memory up to the current item first, since fylb and tjlb are copied from
    // that memory and not from the item's own fields.
    rememberListEntries();
    // The current item as its fields show it; an empty list shows empty fields.
    const bool hasItem = !ADOTable1.isEmpty();
    auto shown = [&](const char16_t *field) {
        return hasItem ? ADOTable1.fieldByName(field).value() : QVariant();
    };
    // The old FCopy.code goes in as the fallback, so a copy made from an empty list or from a code
    // that isn't a number proposes the last code again.
    FCopy.code = NextCopyCode(shown(u"BM").toString(), FCopy.code);
    FCopy.name = shown(u"MC").toString();
    FCopy.unit = shown(u"DW").toString();
    FCopy.packing = shown(u"GG").toString();
    // Held as a variant rather than a number, so a missing price stays distinct from a price of 0.
    FCopy.price = shown(u"DJ");
    FCopy.fylb = FListFylb.toString();
    FCopy.tjlb = FListTjlb.toString();
}

// Fills the new row after ADOTable1BeforeInsert has captured the old one. Purchase price and
// mnemonic are not copied: JJ is left for the user, and ZJF comes from the name when the name
// field is left or the row is posted.
void Tfrm_SFXM::ADOTable1NewRecord()
{
    // Set before the check box is looked at, so every new item starts with a minimum stock of 50,
    // copied or not; the copied item's own ZDKC is not carried over.
    ADOTable1.fieldByName(u"ZDKC").setInteger(50);
    if (!chkCopy->isChecked())
        return;
    auto setText = [this](const char16_t *field, const QString &value) {
        // Empty texts are skipped, so the field stays as the new record left it instead of
        // receiving an empty string.
        if (!value.isEmpty())
            ADOTable1.fieldByName(field).setString(value);
    };
    setText(u"BM", FCopy.code);
    setText(u"MC", FCopy.name);
    setText(u"DW", FCopy.unit);
    setText(u"GG", FCopy.packing);
    setText(u"FYLB", FCopy.fylb);
    setText(u"TJLB", FCopy.tjlb);
    if (FCopy.price.isValid())
        ADOTable1.fieldByName(u"DJ").setValue(FCopy.price);
}

// Fills in only an empty mnemonic, so one typed by hand survives the post. Edited items are left
// out: for them DBEdit1Exit alone derives it.
void Tfrm_SFXM::ADOTable1BeforePost()
{
    // A new item saved before its name field was left (a copy saved at once) still gets its
    // mnemonic from the name.
    if (ADOTable1.state() != DataSetState::Insert)
        return;
    Field &mnemonic = ADOTable1.fieldByName(u"ZJF");
    const QString name = ADOTable1.fieldByName(u"MC").asString();
    if (mnemonic.asString().isEmpty() && !name.isEmpty())
        mnemonic.setString(PinyinCode(name));
}

// Asks the stored table, not ADOTable1, so a code that exists only in a row still waiting in the
// cache isn't found. It runs on the shared query DM->tmpqry, whose earlier result should not be
// needed afterwards.
bool Tfrm_SFXM::CheckCodeExists(const QString &code)
{
    return HasRows(DM->tmpqry, QStringLiteral("SELECT BM FROM ZD_YP WHERE BM=?"), {code});
}

void Tfrm_SFXM::DBEdit7Exit()
{
    // Only a new item is checked. An existing one would find its own stored row and be reported as
    // a duplicate of itself.
    if (ADOTable1.state() != DataSetState::Insert || DBEdit7->text().isEmpty())
        return;
    // This is a notice only: the typed code stays in the field for the user to change.
    if (CheckCodeExists(DBEdit7->text())) {
        Dialogs::information(QStringLiteral("编码有重复"));
        // Back to the code once the focus change in progress is over.
        QTimer::singleShot(0, DBEdit7, [edit = DBEdit7] { edit->setFocus(); });
    }
}

// Derives the mnemonic again each time the name field is left during editing, replacing whatever
// ZJF held, even when the name is unchanged. ADOTable1BeforePost, by contrast, only fills an empty
// one.
void Tfrm_SFXM::DBEdit1Exit()
{
    const DataSetState state = ADOTable1.state();
    // When the user is just browsing, passing through the name field must not touch the item.
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    ADOTable1.fieldByName(u"ZJF").setString(PinyinCode(ADOTable1.fieldByName(u"MC").asString()));
}

// Applies the whole cache, not just the current row, so a deletion also writes edits made earlier
// to other items.
void Tfrm_SFXM::writeCachedChanges()
{
    // A refused write is shown in the error box and every change stays cached.
    ADOTable1.applyUpdates();
}

// The hook in the constructor drops the error it receives, so every refused post shows this same
// question about the item code, whatever the cause.
void Tfrm_SFXM::ADOTable1PostError(PostErrorAction &action)
{
    // A row the cache refuses stays in editing after the notice.
    Dialogs::information(QStringLiteral("检查收费编号是否重复?"));
    action = PostErrorAction::Abort;
}

void Tfrm_SFXM::RzDBNavigator1Click(NavButton button)
{
    // The other buttons, including Insert, leave their changes in the cache until Post is pressed
    // or an item is deleted.
    if (button == NavButton::Post)
        writeCachedChanges();
}

// Tells three cases apart: a row still being entered, a row posted but not yet written, and a
// stored item. Only the last may own stock, so only it goes through the stock check and has its
// STOREQTY row deleted.
void Tfrm_SFXM::RzBitBtn5Click()
{
    Widgets::guarded([this] {
        if (!ADOTable1.isActive() || ADOTable1.isEmpty())
            return;
        // A new item not yet written has no stock of its own: it only leaves the list.
        if (ADOTable1.state() == DataSetState::Insert) {
            // The row never reached the cache, so cancelling is enough; the write that follows is
            // for other pending changes.
            ADOTable1.cancel();
            writeCachedChanges();
            return;
        }
        // Posted but never written, so ZD_YP has no row for it. STOREQTY is left alone because the
        // typed code may belong to a different, stored item.
        if (ADOTable1.updateStatus() == UpdateStatus::Inserted) {
            ADOTable1.remove();
            writeCachedChanges();
            return;
        }
        // The stock is the stored item's: a code typed over it, written or not, names other stock.
        const QString code = ADOTable1.fieldByName(u"BM").storedValue().toString();
        Query &q = DMjxc->aTmpQry;
        // Rounding to four decimals lets a leftover such as 0.00001 count as zero, while 0.0001 or
        // a negative quantity still blocks the deletion. An item without a stock row, or with a
        // NULL quantity, passes.
        if (HasRows(q, QStringLiteral("SELECT GOODSID FROM STOREQTY WHERE GOODSID=? AND ROUND(QTY, 4)<>0"),
                    {code})) {
            Dialogs::plain(QStringLiteral("确认库存为零才能删除!"));
            return;
        }
        // This runs straight on the database, not through ADOTable1's cache, so it has to come
        // after the check above. It takes away the zero row that would otherwise remain under a
        // code without an item.
        ExecSql(q, QStringLiteral("DELETE FROM STOREQTY WHERE GOODSID=?"), {code});
        ADOTable1.remove();
        writeCachedChanges();
    });
}

void Tfrm_SFXM::RzBitBtn4Click()
{
    // Uses the browsing grid, which has the fuller set of columns. Its rows come from the list
    // openList last loaded, so a find in effect narrows the printout as well.
    DBGridEh1->printPreview(QStringLiteral("收费项目清单"));
}

void Tfrm_SFXM::RzBitBtn1Click()
{
    // Nothing is written on the way out; changes still in the cache are not applied here.
    reject();
}

// Watches the entry controls for two things: Enter, which it turns into a step to the next field,
// and loss of focus, which starts the code check or derives the mnemonic.
bool Tfrm_SFXM::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves to the next field (a drop-down that is open keeps it).
            auto *combo = qobject_cast<QComboBox *>(watched);
            // For a plain edit combo is null and Enter always moves on. For a closed drop-down it
            // moves on too; only an open list needs the key to accept its entry.
            if (!(combo && combo->view()->isVisible())) {
                // Follows the tab order set in the constructor.
                focusNextChild();
                // Reporting the key as handled keeps it from the control and from the dialog's own
                // treatment of Enter.
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut
               && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason
               && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
        // Leaving a field for another control of this window (not a box or another window).
        if (watched == DBEdit7)
            Widgets::guarded([this] { DBEdit7Exit(); });
        else if (watched == DBEdit1)
            Widgets::guarded([this] { DBEdit1Exit(); });
    }
    // Focus events are passed on even after the handlers above have run, so the control still does
    // its own work on losing focus.
    return QDialog::eventFilter(watched, event);
}
