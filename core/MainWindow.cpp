// Un_main: the main window: actions, menus, tool bar, navigation bar, rights, help and the stock
// warning.
#include "MainWindow.h"

#include "BrelvinApp.h"
#include "ChargingDataModule.h"
#include "Dialogs.h"
#include "FunctionWindows.h"
#include "Rights.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "Skin.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

// Resources of a static library are registered by hand.
static void initCoreResources()
{
    // Q_INIT_RESOURCE declares a function of its own, so it has to be expanded outside any
    // namespace, which is why this wrapper stands alone at file level. The call must come before
    // the first use of a ":/core/" path, such as the background picture loaded by the constructor.
    Q_INIT_RESOURCE(core);
}

// Set by the first window constructed and cleared by that same window's destructor, so it is null
// before and after that window's life.
Tfrm_main *frm_main = nullptr;

namespace {

// Selects the tile colour of an action's icon and nothing else: menus, tool bar and navigation bar
// list their actions themselves, so changing a group here recolours an icon but moves no entry.
enum class Group { FrontDesk, Reports, Stock, Basics, System };

// Empty but not null: buildActions takes the caption as hint for a null pointer, and falls back to
// the action's text when the hint is empty.
const char *const kNoHint = "";

} // namespace

// One row of the action table. The pointers to members let a single loop in buildActions store the
// new action in its named field and connect its handler. The type is nested in the class so that
// it may name the private fields.
struct Tfrm_main::ActionSpec
{
    QAction *Tfrm_main::*member;
    // Becomes the object name. ActionOfRightBit compares it with the names in Rights and glyphOf
    // looks it up, so a renamed action has to be renamed there too.
    const char *name;
    const char *caption;
    const char *hint; // nullptr: the caption
    Group group;
    void (Tfrm_main::*handler)();
};

// The row order becomes the order of m_actions, and so of ActionList1(). The QAction fields have
// no initial value, so a field used by the menu, tool bar or navigation builders needs its row
// here, or they would read an unset pointer. A new row does not appear in any menu by itself; it
// must also be added to the lists in those builders.
const Tfrm_main::ActionSpec Tfrm_main::kActions[] = {
    {&Tfrm_main::Actqtsf, "Actqtsf", "前台收费", nullptr, Group::FrontDesk, &Tfrm_main::ActqtsfExecute},
    {&Tfrm_main::Acttk, "Acttk", "处方退款", nullptr, Group::FrontDesk, &Tfrm_main::ActtkExecute},
    {&Tfrm_main::Actcfcx, "Actcfcx", "处方查询", nullptr, Group::FrontDesk, &Tfrm_main::ActcfcxExecute},
    {&Tfrm_main::Actsfjs, "Actsfjs", "收费结算", nullptr, Group::Reports, &Tfrm_main::ActsfjsExecute},
    {&Tfrm_main::Actsftj, "Actsftj", "收费统计", nullptr, Group::Reports, &Tfrm_main::ActsftjExecute},
    {&Tfrm_main::Actreport, "Actreport", "报表格式中心", nullptr, Group::Reports, &Tfrm_main::ActreportExecute},
    {&Tfrm_main::Actfpxm, "Actfpxm", "发票项目", nullptr, Group::Basics, &Tfrm_main::ActfpxmExecute},
    {&Tfrm_main::Actsfxm, "Actsfxm", "收费项目", nullptr, Group::Basics, &Tfrm_main::ActsfxmExecute},
    {&Tfrm_main::Actzdry, "Actzdry", "人员资料", nullptr, Group::Basics, &Tfrm_main::ActzdryExecute},
    {&Tfrm_main::Actdata, "Actdata", "参数设置", nullptr, Group::System, &Tfrm_main::ActdataExecute},
    {&Tfrm_main::Actystj, "Actystj", "医生收入统计[按发票项目]", "医生收入统计", Group::Reports, &Tfrm_main::ActystjExecute},
    {&Tfrm_main::Actsp, "Actsp", "药品供应商", nullptr, Group::Basics, &Tfrm_main::ActspExecute},
    {&Tfrm_main::Actrksr, "Actrksr", "入库处理", nullptr, Group::Stock, &Tfrm_main::ActrksrExecute},
    {&Tfrm_main::Actrkcx, "Actrkcx", "入库查询", nullptr, Group::Stock, &Tfrm_main::ActrkcxExecute},
    {&Tfrm_main::Actcksr, "Actcksr", "出库处理", nullptr, Group::Stock, &Tfrm_main::ActcksrExecute},
    {&Tfrm_main::Actckcx, "Actckcx", "出库查询", nullptr, Group::Stock, &Tfrm_main::ActckcxExecute},
    {&Tfrm_main::Actpdsr, "Actpdsr", "盘点单输入", nullptr, Group::Stock, &Tfrm_main::ActpdsrExecute},
    {&Tfrm_main::Actpdsh, "Actpdsh", "盘点单确认", nullptr, Group::Stock, &Tfrm_main::ActpdshExecute},
    {&Tfrm_main::Actpdcx, "Actpdcx", "盘点单查询", nullptr, Group::Stock, &Tfrm_main::ActpdcxExecute},
    {&Tfrm_main::Actkccx, "Actkccx", "库存查询", nullptr, Group::Stock, &Tfrm_main::ActkccxExecute},
    {&Tfrm_main::ActDJDT, "ActDJDT", "收费调价", nullptr, Group::Basics, &Tfrm_main::ActDJDTExecute},
    {&Tfrm_main::Actyscf, "Actyscf", "医生处方分析[按发票项目]", "医生处方分析", Group::Reports, &Tfrm_main::ActyscfExecute},
    {&Tfrm_main::Actselfyscf, "Actselfyscf", "医生处方分析[按定义项目]", kNoHint, Group::Reports, &Tfrm_main::ActselfyscfExecute},
    {&Tfrm_main::Actselfystj, "Actselfystj", "医生收入统计[按定义项目]", kNoHint, Group::Reports, &Tfrm_main::ActselfystjExecute},
    {&Tfrm_main::Actselflb, "Actselflb", "自定义统计项目", kNoHint, Group::Basics, &Tfrm_main::ActselflbExecute},
    {&Tfrm_main::Acthtdw, "Acthtdw", "合同单位", nullptr, Group::Basics, &Tfrm_main::ActhtdwExecute},
    {&Tfrm_main::Actdwzk, "Actdwzk", "合同单位折扣", nullptr, Group::Basics, &Tfrm_main::ActdwzkExecute},
    {&Tfrm_main::Actdwtj, "Actdwtj", "合约单位统计[按发票项目]", "合约单位费用统计", Group::Reports, &Tfrm_main::ActdwtjExecute},
    {&Tfrm_main::ActselfRTJ, "ActselfRTJ", "医生处方日报表[按自定义]", kNoHint, Group::Reports, &Tfrm_main::ActselfRTJExecute},
    {&Tfrm_main::Actpass, "Actpass", "口令设置", nullptr, Group::System, &Tfrm_main::ActpassExecute},
    {&Tfrm_main::ActHelp, "ActHelp", "帮助主题", nullptr, Group::System, &Tfrm_main::ActHelpExecute},
    {&Tfrm_main::Actclose, "Actclose", "退出", nullptr, Group::System, &Tfrm_main::ActcloseExecute},
    {&Tfrm_main::Actkctj, "Actkctj", "库存明细统计", nullptr, Group::Stock, &Tfrm_main::ActkctjExecute},
    {&Tfrm_main::Actupdate, "Actupdate", "数据库升级", nullptr, Group::System, &Tfrm_main::ActupdateExecute},
};

namespace {

// The switch has no default, so a compiler that checks enumerations can point out a new group
// without a colour. The grey after it serves a value outside the enumerators.
QColor tileColour(Group group)
{
    switch (group) {
    case Group::FrontDesk: return QColor(0x2f, 0x6d, 0xb5);
    case Group::Reports: return QColor(0x2a, 0x8c, 0x86);
    case Group::Stock: return QColor(0x4e, 0x8a, 0x3e);
    case Group::Basics: return QColor(0xb0, 0x7a, 0x28);
    case Group::System: return QColor(0x6a, 0x5f, 0x9c);
    }
    return Qt::gray;
}

// The character drawn on an action's tile: the first one of its caption that says most.
QString glyphOf(const char *name, const char *captionText)
{
    const QString caption = QString::fromUtf8(captionText);
    // Static, so the table is built on the first call and reused for the other actions. It holds
    // the actions whose first caption character would say too little: "Acttk" and "Actcfcx" both
    // have captions starting with "处", but get "退" and "查".
    static const QHash<QString, QString> chosen = {
        {QStringLiteral("Actqtsf"), QStringLiteral("收")}, {QStringLiteral("Acttk"), QStringLiteral("退")},
        {QStringLiteral("Actcfcx"), QStringLiteral("查")}, {QStringLiteral("Actsfjs"), QStringLiteral("结")},
        {QStringLiteral("Actsftj"), QStringLiteral("统")}, {QStringLiteral("Actreport"), QStringLiteral("表")},
        {QStringLiteral("Actfpxm"), QStringLiteral("票")}, {QStringLiteral("Actsfxm"), QStringLiteral("项")},
        {QStringLiteral("Actzdry"), QStringLiteral("人")}, {QStringLiteral("Actdata"), QStringLiteral("设")},
        {QStringLiteral("Actpass"), QStringLiteral("密")}, {QStringLiteral("ActHelp"), QStringLiteral("?")},
        {QStringLiteral("Actclose"), QStringLiteral("退")}, {QStringLiteral("Actrksr"), QStringLiteral("入")},
        {QStringLiteral("Actcksr"), QStringLiteral("出")}, {QStringLiteral("Actpdsr"), QStringLiteral("盘")},
        {QStringLiteral("Actkccx"), QStringLiteral("库")}, {QStringLiteral("Acthtdw"), QStringLiteral("合")},
        {QStringLiteral("Actdwzk"), QStringLiteral("折")}, {QStringLiteral("Actselflb"), QStringLiteral("自")},
        {QStringLiteral("ActDJDT"), QStringLiteral("价")}, {QStringLiteral("Actsp"), QStringLiteral("供")},
    };
    // An action missing from the table gets the first character of its caption: "Actrkcx" is not
    // listed, so "入库查询" yields "入".
    return chosen.value(QString::fromLatin1(name), caption.left(1));
}

} // namespace

Tfrm_main::Tfrm_main(QWidget *parent) : QMainWindow(parent)
{
    initCoreResources();
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QCoreApplication::applicationName());
    setWindowState(Qt::WindowMaximized);

    // The actions come first, because the menus and tool bar here and the navigation bar further
    // down use the pointers that buildActions fills.
    buildActions();
    buildMenus();
    buildToolBar();

    auto *central = new QWidget(this);
    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    buildNavigation();
    // The bar was created as a child of the window; adding it to this row makes it a child of the
    // central widget once the layout is in charge.
    row->addWidget(RzGroupBar1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/core/background.jpg")));
    Image1->setScaledContents(true);
    // With an ignored size hint the label does not impose the picture's own size on the window,
    // which could otherwise not shrink below it. Together with the scaled contents, the picture is
    // stretched to whatever room there is.
    Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    panelLayout->addWidget(Image1);
    // Stretch 1 gives the panel all the width beside the fixed navigation bar, and the full width
    // once N42Click hides that bar.
    row->addWidget(Panel1, 1);
    setCentralWidget(central);

    RzStatusBar1 = new QStatusBar(this);
    RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
    RzStatusBar1->setSizeGripEnabled(false);
    RzStatusPane1 = new QLabel(RzStatusBar1);
    RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
    RzStatusPane1->setMinimumWidth(161); // wider when the name needs it
    RzStatusBar1->addWidget(RzStatusPane1);
    RzClockStatus1 = new QLabel(RzStatusBar1);
    RzClockStatus1->setObjectName(QStringLiteral("RzClockStatus1"));
    RzClockStatus1->setFixedWidth(126);
    RzClockStatus1->setAlignment(Qt::AlignCenter);
    // A permanent widget sits at the right end and is not covered by temporary status messages,
    // unlike the operator pane added with addWidget.
    RzStatusBar1->addPermanentWidget(RzClockStatus1);
    setStatusBar(RzStatusBar1);

    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &Tfrm_main::updateClock);
    m_clock->start();
    // The timer first fires after a full second; this call fills the clock until then.
    updateClock();

    // FormCreate
    FAlarmShown = false;
    // A second window leaves the global pointer to the first one, and the destructor makes the
    // matching check before clearing it.
    if (!frm_main)
        frm_main = this;
}

Tfrm_main::~Tfrm_main()
{
    if (frm_main == this)
        frm_main = nullptr;
}

// Creates one QAction per table row, owned by the window, and records it in both its field and
// m_actions. The menus, tool bar and navigation bar later share these same objects, so a change of
// enabled state or text shows in all of them at once.
void Tfrm_main::buildActions()
{
    for (const ActionSpec &entry : kActions) {
        auto *action = new QAction(QString::fromUtf8(entry.caption), this);
        action->setObjectName(QString::fromLatin1(entry.name));
        const QString hint = entry.hint ? QString::fromUtf8(entry.hint) : QString::fromUtf8(entry.caption);
        // The hint is a tool tip only: a status tip would cover the operator pane.
        action->setToolTip(hint.isEmpty() ? action->text() : hint);
        action->setIcon(GlyphIcon(glyphOf(entry.name, entry.caption), tileColour(entry.group)));
        connect(action, &QAction::triggered, this, entry.handler);
        // Writes through the pointer to member: for the first row this is the same as assigning
        // Actqtsf.
        this->*entry.member = action;
        m_actions.append(action);
    }
    Actclose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    Actclose->setShortcutContext(Qt::ApplicationShortcut);
    // A shortcut works only while its action belongs to a widget. Adding it to the window itself
    // keeps Ctrl+F4 independent of the tool bar that also holds the action.
    addAction(Actclose);
    // Both actions are still put into their menus by buildMenus, where a hidden action takes no
    // place.
    Actkctj->setVisible(false);
    Actupdate->setVisible(false);

    N42 = new QAction(QStringLiteral("导航栏"), this);
    N42->setObjectName(QStringLiteral("N42"));
    N42->setCheckable(true);
    N42->setChecked(true);
    // Connected to triggered, not toggled: N42Click calls setChecked, which may emit toggled but
    // never triggered, so the slot cannot call itself. N42 is not in m_actions, and so no rights
    // bit can reach it.
    connect(N42, &QAction::triggered, this, &Tfrm_main::N42Click);
}

void Tfrm_main::buildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // Adds one drop-down menu to the menu bar, its entries in list order. A null entry stands for
    // a separator, which is what sep is for.
    auto fill = [this](const QString &title, std::initializer_list<QAction *> entries) {
        QMenu *menu = MainMenu1->addMenu(title);
        for (QAction *entry : entries) {
            if (entry)
                menu->addAction(entry);
            else
                menu->addSeparator();
        }
        return menu;
    };
    QAction *const sep = nullptr;
    fill(QStringLiteral("前台业务"), {Actqtsf, sep, Acttk, sep, Actcfcx});
    fill(QStringLiteral("报表"), {Actsfjs, sep, Actsftj, sep, Actdwtj, Actystj, Actyscf, sep, Actselfystj,
                                  Actselfyscf, ActselfRTJ, sep, Actreport});
    fill(QStringLiteral("库存管理"), {Actrksr, Actrkcx, sep, Actcksr, Actckcx, sep, Actpdsr, Actpdsh, Actpdcx, sep,
                                    Actkccx, Actkctj});
    fill(QStringLiteral("基本资料"), {Acthtdw, Actselflb, sep, Actfpxm, Actsfxm, ActDJDT, Actdwzk, sep, Actsp, sep,
                                    Actzdry, Actpass, sep, Actdata});
    fill(QStringLiteral("帮助"), {N42, sep, ActHelp, Actupdate});
    // Added to the menu bar itself, without a drop-down, so one click acts at once. It is an
    // action of its own and passes the click on to Actclose, so both ways out run ActcloseExecute.
    MenuExit = MainMenu1->addAction(QStringLiteral("退出"));
    MenuExit->setObjectName(QStringLiteral("MenuExit"));
    connect(MenuExit, &QAction::triggered, Actclose, &QAction::trigger);
}

void Tfrm_main::buildToolBar()
{
    RzToolbar1 = addToolBar(QStringLiteral("RzToolbar1"));
    RzToolbar1->setObjectName(QStringLiteral("RzToolbar1"));
    RzToolbar1->setMovable(false);
    RzToolbar1->setFloatable(false);
    RzToolbar1->setIconSize(QSize(24, 24));
    RzToolbar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // This is the entry Qt offers in the main window's context menu to hide a tool bar; disabled,
    // it cannot take the bar away.
    RzToolbar1->toggleViewAction()->setEnabled(false);
    // The button names differ from the action names, so each row pairs the two; spacerBefore
    // starts a new block of buttons.
    const struct
    {
        const char *button;
        QAction *action;
        bool spacerBefore;
    } buttons[] = {
        {"BtnNote", Actqtsf, false},     {"BtnView", Actcfcx, false},   {"BtnSelectAll", Actsfxm, true},
        {"BtnEdit", Actfpxm, false},     {"BtnAttach", Actzdry, false}, {"BtnSecurity", Actpass, false},
        {"BtnUtilities", Actdata, true}, {"BtnContextHelp", ActHelp, true}, {"BtnExit", Actclose, true},
    };
    for (const auto &b : buttons) {
        if (b.spacerBefore)
            RzToolbar1->addSeparator();
        RzToolbar1->addAction(b.action);
        // The tool bar creates the button for an action itself, so it has to be asked for it
        // afterwards. Naming the button leaves the action's own object name, on which the rights
        // depend, untouched.
        if (QWidget *w = RzToolbar1->widgetForAction(b.action))
            w->setObjectName(QLatin1String(b.button));
    }
}

void Tfrm_main::buildNavigation()
{
    RzGroupBar1 = new QScrollArea(this);
    RzGroupBar1->setObjectName(QStringLiteral("RzGroupBar1"));
    RzGroupBar1->setFixedWidth(241);
    RzGroupBar1->setFrameShape(QFrame::NoFrame);
    RzGroupBar1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the content follow the width of the view; with the horizontal scroll bar off, anything
    // wider would be cut off.
    RzGroupBar1->setWidgetResizable(true);

    // Made without a parent because setWidget at the end hands it to the scroll area, which then
    // owns it.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("RzGroupBar1Content"));
    // The selector with the object name keeps the transparent background from spreading to the
    // buttons inside.
    content->setStyleSheet(QStringLiteral("#RzGroupBar1Content { background: transparent; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);

    const struct
    {
        const char *name;
        const char *caption;
        std::initializer_list<QAction *> items;
    } groups[] = {
        {"RzGroup1", "前台业务", {Actqtsf, Acttk, Actcfcx}},
        {"RzGroup2", "报表", {Actsfjs, Actsftj, Actystj, Actyscf, Actselfystj, Actselfyscf, ActselfRTJ, Actdwtj}},
        {"RzGroup4", "库存管理", {Actrksr, Actcksr, Actpdsr, Actkccx}},
        {"RzGroup3", "基础资料", {Actfpxm, Actsfxm, Actzdry, Actselflb, Acthtdw, Actdwzk}},
    };
    for (const auto &g : groups) {
        auto *header = new QToolButton(content);
        header->setObjectName(QLatin1String(g.name));
        header->setProperty("navGroup", true);
        header->setText(QString::fromUtf8(g.caption));
        header->setCheckable(true);
        // Checked before the connection below is made, so all groups start open and no signal is
        // sent while building.
        header->setChecked(true);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        header->setToolButtonStyle(Qt::ToolButtonTextOnly);
        column->addWidget(header);

        auto *items = new QWidget(content);
        items->setObjectName(QLatin1String(g.name) + QStringLiteral("Items"));
        auto *list = new QVBoxLayout(items);
        list->setContentsMargins(0, 2, 0, 6);
        list->setSpacing(1);
        for (QAction *action : g.items) {
            auto *item = new QToolButton(items);
            item->setProperty("navItem", true);
            // The button takes text, icon, tool tip and enabled state from the action and follows
            // later changes, so ApplyRights greys it out without knowing the navigation bar.
            item->setDefaultAction(action);
            item->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            item->setIconSize(QSize(20, 20));
            item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            list->addWidget(item);
        }
        column->addWidget(items);
        // Unchecking a header hides the widget that holds its items, and checking it shows them
        // again.
        connect(header, &QToolButton::toggled, items, &QWidget::setVisible);
    }
    // Takes up the spare height, so that the groups stay together at the top when some are folded.
    column->addStretch(1);
    RzGroupBar1->setWidget(content);
}

void Tfrm_main::updateClock()
{
    RzClockStatus1->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

QAction *Tfrm_main::ActionOfRightBit(int n) const
{
    // The bit number is used directly as an index into Rights. ApplyRights passes each entry's own
    // bit, so an entry's bit has to equal its position in the table, or the wrong action would be
    // switched.
    if (n < 0 || n >= int(Rights.size()))
        return nullptr;
    const QLatin1String name(Rights[n].action);
    for (QAction *action : m_actions) {
        if (action->objectName() == name)
            return action;
    }
    // Also reached when Rights names an action that is not in m_actions; callers have to expect
    // null.
    return nullptr;
}

// Runs on each show made by the program, through showEvent. The operator's name, code and rights
// must be set and DM must exist before the window is shown.
void Tfrm_main::FormShow()
{
    setWindowTitle(QCoreApplication::applicationName());
    ApplyRights();
    ChargePrecision = DM->GetConfigValue(QStringLiteral("SFJD"));
    RzStatusPane1->setText(QStringLiteral("操作员:") + OperatorName + QStringLiteral("(") + OperatorCode +
                           QStringLiteral(")"));
}

// Switches each action that Rights names on or off by the operator's bit: 1 enables, any other
// result disables. It sets both states, so it can run again for another operator. Actions that
// Rights does not name keep the state they had.
void Tfrm_main::ApplyRights()
{
    for (const RightEntry &right : Rights) {
        if (QAction *action = ActionOfRightBit(right.bit))
            action->setEnabled(GetRightBit(OperatorRights, right.bit) == 1);
    }
}

void Tfrm_main::FormActivate()
{
    // The flag is good for one activation only: it is cleared here, and the activation after that
    // checks the stock again.
    if (m_skipActivation) {
        m_skipActivation = false;
        return;
    }
    ShowStockAlarm();
}

// Opens the low-stock window at most once in the life of this main window. Until a list with rows
// has been shown, each activation asks again, so an empty list at the start does not end the
// checks.
void Tfrm_main::ShowStockAlarm()
{
    if (FAlarmShown)
        return;
    // The window comes from a registered factory, so this class needs no knowledge of it; without
    // a registered one there is no check.
    const StockAlarmFactory &factory = stockAlarmWindow();
    if (!factory)
        return;
    std::unique_ptr<FunctionWindow> alarm;
    int rows = 0;
    try {
        // The factory both makes the window and reports through rows how many entries it found.
        // The unique_ptr destroys the window when this function ends, shown or not.
        alarm.reset(factory(this, rows));
    } catch (...) {
        // Closing the error box activates this window again: that activation must not read the
        // list once more and show the same box in a loop.
        m_skipActivation = true;
        ShowUncaughtError(std::current_exception());
        return;
    }
    if (!alarm)
        return;
    if (rows > 0) {
        // Set before the window runs: closing it activates the main window again, and FormActivate
        // would otherwise open a second one.
        FAlarmShown = true;
        Dialogs::runModal(*alarm);
    }
}

void Tfrm_main::N42Click()
{
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
    // main window is not on screen.
    RzGroupBar1->setHidden(!RzGroupBar1->isHidden());
    // The mark is taken from the bar, not flipped, so it is also right when the slot is called
    // directly and no click has changed it.
    N42->setChecked(!RzGroupBar1->isHidden());
}

// Makes the handler and the key from one name: FUNCTION_ACTION(Actqtsf) defines ActqtsfExecute,
// which opens the function window registered as "Actqtsf". The name must therefore match the key
// under which that window is known.
#define FUNCTION_ACTION(Name)                                                                        \
    void Tfrm_main::Name##Execute() { OpenFunctionWindow(QStringLiteral(#Name), this); }

FUNCTION_ACTION(Actqtsf)
FUNCTION_ACTION(Acttk)
FUNCTION_ACTION(Actcfcx)
FUNCTION_ACTION(Actsfjs)
FUNCTION_ACTION(Actsftj)
FUNCTION_ACTION(Actreport)
FUNCTION_ACTION(Actfpxm)
FUNCTION_ACTION(Actsfxm)
FUNCTION_ACTION(Actzdry)
FUNCTION_ACTION(Actdata)
FUNCTION_ACTION(Actystj)
FUNCTION_ACTION(Actsp)
FUNCTION_ACTION(Actrksr)
FUNCTION_ACTION(Actrkcx)
FUNCTION_ACTION(Actcksr)
FUNCTION_ACTION(Actckcx)
FUNCTION_ACTION(Actpdsr)
FUNCTION_ACTION(Actpdsh)
FUNCTION_ACTION(Actpdcx)
FUNCTION_ACTION(Actkccx)
FUNCTION_ACTION(ActDJDT)
FUNCTION_ACTION(Actyscf)
FUNCTION_ACTION(Actselfyscf)
FUNCTION_ACTION(Actselfystj)
FUNCTION_ACTION(Actselflb)
FUNCTION_ACTION(Acthtdw)
FUNCTION_ACTION(Actdwzk)
FUNCTION_ACTION(Actdwtj)
FUNCTION_ACTION(ActselfRTJ)
FUNCTION_ACTION(Actpass)

#undef FUNCTION_ACTION

void Tfrm_main::ActHelpExecute()
{
    // The parts are joined without a separator, so ProgramDir() has to end with one.
    const QString path = ProgramDir() + QStringLiteral("readmeN.txt");
    // The file is tested first, so the desktop is not asked to open a missing one. The same
    // message covers a missing file and one that could not be opened.
    if (!QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        Dialogs::error(QStringLiteral("抱歉！暂时没有提供帮助文件"));
}

void Tfrm_main::ActcloseExecute()
{
    QCoreApplication::quit();
}

// Empty, because each row of kActions needs a handler to connect.
void Tfrm_main::ActkctjExecute() {}

void Tfrm_main::ActupdateExecute() {}

bool Tfrm_main::event(QEvent *event)
{
    // The base class handles the event first, so the window's own activation is finished before
    // FormActivate may open a modal window.
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void Tfrm_main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they must not reload rights and settings.
    if (!event->spontaneous())
        FormShow();
}

void Tfrm_main::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Ends the program explicitly, so that another window still open does not keep it running.
    QCoreApplication::quit();
}
