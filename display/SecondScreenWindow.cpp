// MZ_SecScreen: Sorquay's borderless window on the second monitor, showing the slogan, the
// patient's name and the amounts that the charging window pokes.
#include "SecondScreenWindow.h"

#include "IniFile.h"
#include "TaskbarEntry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

// Builds the borderless window, puts it on the second monitor if there is one, and switches
// between an idle view with the slogan and a panel with name and amounts. Each poke is split into
// command and argument, shows the panel and restarts Timer1; when the timer runs out, here after
// two minutes without a poke, the panel is hidden again. The same timer first runs with a short
// interval, and that tick brings a window started minimised or maximised to its normal state.
// Closing by command or key ends in closeEvent, which emits closed().
const int IdleIntervalMs = 120000;

// "宋体" and "黑体" where they exist, else the CJK serif and sans of the system; all bold.
QFont DisplayFont(bool serif, int pixelHeight)
{
    QFont font;
    font.setFamilies(serif ? QStringList{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                         QStringLiteral("Noto Serif CJK SC")}
                           : QStringList{QStringLiteral("黑体"), QStringLiteral("SimHei"),
                                         QStringLiteral("Noto Sans CJK SC")});
    // Sized in pixels, not points, so the text keeps fitting the fixed pixel boxes whatever the
    // screen's resolution setting.
    font.setPixelSize(pixelHeight);
    font.setBold(true);
    return font;
}

// The panel fills its own background, because a child widget is otherwise transparent and whatever
// lies beneath it would show through.
QFrame *Panel(const QString &name, QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    return panel;
}

QLabel *Text(const QString &name, const QString &text, const QFont &font, Qt::Alignment alignment,
             QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(alignment);
    // Names and amounts arrive from another program; plain text keeps a value containing tags from
    // being rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Creates the widgets before calling FormCreate, which writes the slogan into Label1 and sets the
// geometry; a resize leads to LayOut, which touches every panel. Qt's parent links own all the
// children.
TForm_SecScreen::TForm_SecScreen(const QString &programFolder, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), FProgramFolder(programFolder)
{
    setObjectName(QStringLiteral("Form_SecScreen"));
    setWindowTitle(QStringLiteral("Form_SecScreen"));
    setFocusPolicy(Qt::StrongFocus);

    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment rightMiddle = Qt::AlignRight | Qt::AlignVCenter;

    Label1 = Text(QStringLiteral("Label1"), QString(), DisplayFont(true, 35), centred, this);
    PanelBack = Panel(QStringLiteral("PanelBack"), this);
    Panel2 = Panel(QStringLiteral("Panel2"), PanelBack);
    LabelXM = Text(QStringLiteral("LabelXM"), QString(), DisplayFont(false, 48), centred, Panel2);
    Panel1 = Panel(QStringLiteral("Panel1"), PanelBack);
    Panel1Caption = Text(QStringLiteral("Panel1Caption"), QStringLiteral("正在划价，请稍等.."),
                         DisplayFont(true, 35), centred, Panel1);
    // Created after Panel1Caption and given the same rectangle, so it lies on top. Showing it
    // covers the waiting text with the amounts, and hiding it uncovers that text again.
    PanelSF = Panel(QStringLiteral("PanelSF"), Panel1);
    Label6 = Text(QStringLiteral("Label6"), QStringLiteral("应付:"), DisplayFont(true, 36), leftMiddle, PanelSF);
    Label7 = Text(QStringLiteral("Label7"), QStringLiteral("交付:"), DisplayFont(true, 36), leftMiddle, PanelSF);
    Label8 = Text(QStringLiteral("Label8"), QStringLiteral("找回:"), DisplayFont(true, 36), leftMiddle, PanelSF);
    stYFJE = Text(QStringLiteral("stYFJE"), QString(), DisplayFont(false, 35), rightMiddle, PanelSF);
    stJFJE = Text(QStringLiteral("stJFJE"), QString(), DisplayFont(false, 35), rightMiddle, PanelSF);
    stZHJE = Text(QStringLiteral("stZHJE"), QString(), DisplayFont(false, 35), rightMiddle, PanelSF);

    // Fixed offsets inside the panels; they do not scale with the monitor.
    Label6->setGeometry(115, 34, 93, 36);
    Label7->setGeometry(115, 97, 93, 36);
    Label8->setGeometry(115, 158, 93, 36);
    stYFJE->setGeometry(213, 33, 239, 44);
    stJFJE->setGeometry(213, 95, 239, 45);
    stZHJE->setGeometry(213, 157, 239, 44);
    // Also gives LabelXM its position and size, which LayOut never sets.
    SetNameText(QStringLiteral("张三"));

    // An explicitly hidden child stays hidden when its parent is shown. The two are hidden
    // separately, so showing PanelBack alone reveals the name and the waiting text, not the
    // amounts.
    PanelBack->hide();
    PanelSF->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Applies to the first tick only if the window has to be brought up from a minimised or
    // maximised start; the handler and each poke change it to IdleIntervalMs.
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, &TForm_SecScreen::Timer1Timer);
    Timer1->start();

    FormCreate();
}

void TForm_SecScreen::FormCreate()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.size() >= 2) {
        // Separate X screens all report their origin at 0,0: the screen must be named as well
        // as the rectangle.
        QScreen *second = screens.at(1);
        // Creates the native window now, as windowHandle() is null before that and setScreen would
        // have nothing to act on.
        create();
        windowHandle()->setScreen(second);
        setGeometry(second->geometry());
    } else {
        setGeometry(121, 55, 540, 387);
    }

    // The panels and labels inherit this palette, so they too become white on black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    setAutoFillBackground(true);

    LoadTitle();
}

// The last argument is the slogan used as the default. The file is read as INI text despite its
// extension.
void TForm_SecScreen::LoadTitle()
{
    Label1->setText(IniFile::readString(FProgramFolder + QStringLiteral("/SecScreen.dll"),
                                        QStringLiteral("SECSCREEN"), QStringLiteral("TITLE"),
                                        QStringLiteral("祝您早日康复!")));
}

// The state set here decides what the first tick of Timer1 does. Minimised and maximised windows
// are both returned to normal by it, so Maximised lasts only until then; with Normal the tick
// merely hides PanelBack.
void TForm_SecScreen::ShowAsStarted(StartShowState state)
{
    switch (state) {
    case StartShowState::MinimisedNotActivated:
        // Shown by the first timer tick, without taking the focus from the cashier's window.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowState(Qt::WindowMinimized);
        break;
    case StartShowState::Maximised:
        setWindowState(Qt::WindowMaximized);
        show();
        break;
    case StartShowState::Normal:
        show();
        break;
    }
}

// Any poke, even one with an unknown command, shows PanelBack and restarts the idle countdown.
// Commands are matched with exact letter case. For example, "YS:12.50" gives the command YS and
// the argument 12.50, and stYFJE shows ￥12.50; the argument is not checked or reformatted.
void TForm_SecScreen::DdeServerItem1PokeData(const QString &text)
{
    FCommandParts = SplitCommand(FirstLine(text));
    PanelBack->show();
    Timer1->stop();
    Timer1->setInterval(IdleIntervalMs);
    Timer1->start();

    const QString &command = FCommandParts.command;
    const QString &argument = FCommandParts.argument;
    const QString yuan = QStringLiteral("\uFFE5");
    // A new name begins a new patient, so the previous amounts are cleared and the waiting text
    // reappears until an amount arrives.
    if (command == QLatin1String("XM")) {
        SetNameText(argument);
        ClearAmounts();
        PanelSF->hide();
    } else if (command == QLatin1String("Close")) {
        close();
    } else if (command == QLatin1String("YS")) {
        stYFJE->setText(yuan + argument);
        PanelSF->show();
    } else if (command == QLatin1String("JF")) {
        stJFJE->setText(yuan + argument);
        PanelSF->show();
    } else if (command == QLatin1String("ZH")) {
        stZHJE->setText(yuan + argument);
        PanelSF->show();
    }
    if (command == QLatin1String("EXIT"))
        close();
}

void TForm_SecScreen::Timer1Timer()
{
    // True for a window that ShowAsStarted left minimised or maximised; in the ordinary idle case
    // these bits are clear and only the hide below runs.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        // Leaving the minimised state maps a created window before it is shown: the task-bar
        // hint goes on first.
        if (!isVisible())
            TaskbarEntry::hide(this);
        setWindowState(Qt::WindowNoState);
        // The timer stays stopped after this, since setInterval does not start it; the next poke
        // does.
        Timer1->stop();
        Timer1->setInterval(IdleIntervalMs);
        show();
    }
    // Only hides the panel. The name and amounts stay in their labels, so a later amount command
    // shows them again unless an XM command has replaced them.
    PanelBack->hide();
}

void TForm_SecScreen::ClearAmounts()
{
    stYFJE->clear();
    stJFJE->clear();
    stZHJE->clear();
}

void TForm_SecScreen::SetNameText(const QString &name)
{
    LabelXM->setText(name);
    // The label grows to the right for a name wider than its design width.
    const int width = qMax(180, LabelXM->fontMetrics().horizontalAdvance(name) + 8);
    LabelXM->setGeometry(185, 18, width, 56);
}

// Reached from showEvent, so the hint is applied again every time the window is shown, not just on
// the first timer tick.
void TForm_SecScreen::FormShow()
{
    TaskbarEntry::hide(this);
}

void TForm_SecScreen::FormKeyDown(QKeyEvent *event)
{
    // The modifiers must equal Alt exactly, so Ctrl+Alt+F4 does nothing here.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier)
        close();
}

// The cast relies on changeEvent passing only WindowStateChange events. Just the step into
// minimised counts, and only for a visible window, which leaves the minimised start of
// ShowAsStarted alone.
void TForm_SecScreen::HandleSysCommand(QEvent *event)
{
    // A minimised window is hidden instead, and nothing shows it again. The state goes back
    // first: leaving the minimised state maps the window, so hiding must come after it.
    auto *change = static_cast<QWindowStateChangeEvent *>(event);
    if ((windowState() & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized)
        && isVisible()) {
        // Clears one bit and keeps the others, such as maximised. The state change this triggers
        // arrives with minimised already cleared, so the handler does not repeat itself.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        hide();
    }
}

void TForm_SecScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TForm_SecScreen::keyPressEvent(QKeyEvent *event)
{
    FormKeyDown(event);
}

void TForm_SecScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        HandleSysCommand(event);
}

void TForm_SecScreen::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

void TForm_SecScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

// Works from parent to child, because each panel's size is read from the parent just resized. At
// 540 by 387, PanelBack gets a height of 298 and Panel1 221, enough for the amount rows that end
// at 201. Heights are held at zero for a window shorter than the bands.
void TForm_SecScreen::LayOut()
{
    // Bands along the top, each panel filling the rest of its parent.
    Label1->setGeometry(0, 0, width(), 89);
    PanelBack->setGeometry(0, 89, width(), qMax(0, height() - 89));
    Panel2->setGeometry(0, 0, PanelBack->width(), 77);
    Panel1->setGeometry(0, 77, PanelBack->width(), qMax(0, PanelBack->height() - 77));
    Panel1Caption->setGeometry(0, 0, Panel1->width(), Panel1->height());
    PanelSF->setGeometry(0, 0, Panel1->width(), Panel1->height());
}
