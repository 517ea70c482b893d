// zcLogin: the login window: look-up by code or name, password check, the operator variables.
#include "LoginWindow.h"

#include "ChargingDataModule.h"
#include "Connection.h"
#include "Dialogs.h"
#include "Password.h"
#include "Query.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "Skin.h"

#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVariant>
#include <optional>

TFrm_Login *Frm_Login = nullptr;

namespace {

struct StaffRow
{
    QString BM;
    QString KL;
    QString MC;
    QVariant QXRIGHT;
};

// The first staff row whose code or name is the typed text (as the database compares text).
std::optional<StaffRow> FindStaff(const QString &typed)
{
    Query q(DM->ADOConnection1);
    q.setSql(QStringLiteral("select BM, KL, MC, QXRIGHT from ZD_RY where BM=:name or MC=:name"));
    q.setParam(QStringLiteral("name"), typed);
    q.open();
    if (q.recordCount() == 0)
        return std::nullopt;
    q.first();
    return StaffRow{q.fieldByName(u"BM").asString(), q.fieldByName(u"KL").asString(),
                    q.fieldByName(u"MC").asString(), q.fieldByName(u"QXRIGHT").value()};
}

// Replaces a clear password by its stored form; false when the database refused.
bool StoreUpgradedPassword(const QString &code, const QString &stored)
{
    return RunSql(DM->tmpqry, QStringLiteral("update ZD_RY set KL=? where BM=?"), {stored, code});
}

// The stored password of the staff row with this code; nothing when there is none.
std::optional<QString> StoredPasswordOf(const QString &code)
{
    Query q(DM->ADOConnection1);
    q.setSql(QStringLiteral("select KL from ZD_RY where BM=?"));
    q.setParams({code});
    q.open();
    if (q.recordCount() == 0)
        return std::nullopt;
    q.first();
    return q.fieldByName(u"KL").asString();
}

std::int32_t RightsMask(const QVariant &value)
{
    // The mask is 32 bits whether the column holds it signed or unsigned.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.toLongLong()));
}

} // namespace

TFrm_Login::TFrm_Login(QWidget *parent)
    : FunctionWindow(parent, Qt::Dialog | Qt::FramelessWindowHint, ShowRule::EveryShowEvent)
{
    setObjectName(QStringLiteral("Frm_Login"));
    setFixedSize(392, 273);
    setFont(QFont(QStringLiteral("宋体"), 10));

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("LoginPanel"));
    panel->setGeometry((392 - 265) / 2, (273 - 182) / 2, 265, 182);
    // The panel is painted by the window (paintEvent): a sheet of its own would stop the
    // password edit from taking its mask character.

    Label1 = new QLabel(panel);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPointSize(11);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(0, 10, 265, 26);

    auto *nameLabel = new QLabel(QStringLiteral("姓  名"), panel);
    nameLabel->setGeometry(24, 48, 52, 26);
    EditXM = new QLineEdit(panel);
    EditXM->setObjectName(QStringLiteral("EditXM"));
    EditXM->setGeometry(80, 48, 160, 26);

    auto *passwordLabel = new QLabel(QStringLiteral("口  令"), panel);
    passwordLabel->setGeometry(24, 82, 52, 26);
    EditPassword = new QLineEdit(panel);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    MaskWithAsterisks(EditPassword);
    EditPassword->setGeometry(80, 82, 160, 26);

    ButOK = new QPushButton(QStringLiteral("确定"), panel);
    ButOK->setObjectName(QStringLiteral("ButOK"));
    ButOK->setGeometry(48, 120, 76, 28);
    ButExit = new QPushButton(QStringLiteral("取消"), panel);
    ButExit->setObjectName(QStringLiteral("ButExit"));
    ButExit->setGeometry(142, 120, 76, 28);

    RzLabel1 = new QLabel(panel);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setAlignment(Qt::AlignCenter);
    RzLabel1->setGeometry(4, 154, 257, 22);
    RzLabel1->setStyleSheet(QStringLiteral("color: #5a6b7d;"));

    setTabOrder(EditXM, EditPassword);
    setTabOrder(EditPassword, ButOK);
    setTabOrder(ButOK, ButExit);
    EditXM->installEventFilter(this);
    EditPassword->installEventFilter(this);

    connect(ButOK, &QPushButton::clicked, this, &TFrm_Login::ButOKClick);
    connect(ButExit, &QPushButton::clicked, this, &TFrm_Login::Button2Click);

    if (!Frm_Login)
        setInstance(Frm_Login);
}

namespace {

// The hint's first part: the initial operator's code; empty without one.
QString OperatorCodeHint(const QString &code)
{
    return code.isEmpty() ? QString() : QStringLiteral("  系统初始化用户:") + code;
}

} // namespace

QString TFrm_Login::InitialOperatorHint()
{
    const QString code = InstallSetting(QStringLiteral("InitialOperatorCode"));
    if (code.isEmpty())
        return {};
    QString hint = OperatorCodeHint(code);
    const QString initial = InstallSetting(QStringLiteral("InitialOperatorPassword"));
    bool unchanged = false;
    try {
        const std::optional<QString> stored = StoredPasswordOf(code);
        unchanged = stored && VerifyPassword(initial, *stored);
    } catch (const AppError &) {
        // The database's error belongs to the first login attempt, not to the hint.
        unchanged = false;
    }
    if (unchanged)
        hint += QStringLiteral(" ;口令：") + initial;
    return hint;
}

void TFrm_Login::FormShow()
{
    Label1->setText(QStringLiteral("登陆门诊收费系统Ver7.0"));
    EditXM->clear();
    EditPassword->clear();
    // The password check is slow by design: the window shows first, the hint is completed
    // after its first paint (or, for a window not shown, once the events are processed).
    setHint(OperatorCodeHint(InstallSetting(QStringLiteral("InitialOperatorCode"))));
    FHintPending = true;
    if (!isVisible())
        QTimer::singleShot(0, this, &TFrm_Login::ShowInitialOperatorHint);
    EditXM->setFocus();
}

void TFrm_Login::ShowInitialOperatorHint()
{
    if (!FHintPending)
        return;
    FHintPending = false;
    setHint(InitialOperatorHint());
}

void TFrm_Login::setHint(const QString &text)
{
    RzLabel1->setText(text);
    // A long code or password must still show whole: the hint's font shrinks to fit its line.
    QFont hintFont = RzLabel1->font();
    hintFont.setPointSizeF(font().pointSizeF());
    while (hintFont.pointSizeF() > 6
           && QFontMetrics(hintFont).horizontalAdvance(RzLabel1->text()) > RzLabel1->width() - 4)
        hintFont.setPointSizeF(hintFont.pointSizeF() - 0.5);
    RzLabel1->setFont(hintFont);
}

void TFrm_Login::ButOKClick()
{
    const QString typed = EditXM->text();
    if (typed.isEmpty()) {
        Dialogs::warning(QStringLiteral("输入用户名！"));
        EditXM->setFocus();
        return;
    }
    const std::optional<StaffRow> row = FindStaff(typed);
    if (!row) {
        Dialogs::warning(QStringLiteral("输入用户不存在！"));
        return;
    }
    EditXM->setText(row->MC);
    const QString password = EditPassword->text();
    if (!VerifyPassword(password, row->KL)) {
        Dialogs::error(QStringLiteral("口令验证失败！"));
        return;
    }
    QString stored = row->KL;
    if (!IsStoredPasswordForm(stored)) {
        const QString upgraded = HashPassword(password);
        if (StoreUpgradedPassword(row->BM, upgraded))
            stored = upgraded;
    }
    OperatorRights = RightsMask(row->QXRIGHT);
    OperatorCode = row->BM;
    OperatorName = row->MC;
    OperatorPassword = stored;
    const QDate today = QDate::currentDate();
    LoginYear = static_cast<std::uint16_t>(today.year());
    LoginMonth = static_cast<std::uint16_t>(today.month());
    LoginDay = static_cast<std::uint16_t>(today.day());
    accept();
}

void TFrm_Login::Button2Click()
{
    reject();
}

void TFrm_Login::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(69, 55, 236));
    g.setColorAt(1, QColor(198, 249, 251));
    p.fillRect(rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF((392 - 265) / 2, (273 - 182) / 2, 265, 182), 4, 4);
    QDialog::paintEvent(event);
    // The window is on the screen: the hint's check comes next.
    if (FHintPending)
        QTimer::singleShot(0, this, &TFrm_Login::ShowInitialOperatorHint);
}

bool TFrm_Login::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == EditXM || watched == EditPassword)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
