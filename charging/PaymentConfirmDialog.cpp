// un_SFSure: the payment confirmation "确定收费" of the charging window's compute.
#include "PaymentConfirmDialog.h"

#include "ChargingWindow.h"
#include "Dialogs.h"
#include "MoneyFormat.h"
#include "SharedProcedures.h"
#include "WidgetSupport.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QValidator>

// Shows the amount due, takes the amount paid and works out the change. SetAmountDue must run
// before a showing, because FormShow copies the due text into the paid field. The amounts live
// only as text in the edits: leaving the paid field queues EditJFJEExit, which parses both back,
// writes the change and passes it on to the customer display. Enter in the paid field computes
// nothing itself; it moves the focus to the close button and so starts that same path.
TForm_MZSFSure *Form_MZSFSure = nullptr;

namespace {

// What can be typed into the paid field: no more than six characters. An amount the program
// puts there ("1,234.50") shows whole, and may still be shortened or replaced by typing.
class TypedLength : public QValidator
{
public:
    // The edit is also the parent, so it deletes the validator with itself. m_before starts from
    // the text already there, since textChanged reports only later changes.
    TypedLength(QLineEdit *edit, int maxTyped) : QValidator(edit), m_max(maxTyped), m_before(edit->text())
    {
        // The edit has taken the new text by the time it asks: what it held before is kept here.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
    }
    State validate(QString &input, int &) const override
    {
        // With a limit of 6 and "1,234.50" (8 characters) in the field, deleting one character
        // gives 7, which is no longer than before and passes; adding one to those 7 gives 8, over
        // both bounds, and is Invalid.
        return input.size() <= m_max || input.size() <= m_before.size() ? Acceptable : Invalid;
    }

private:
    int m_max;
    QString m_before;
};

bool isEnter(const QKeyEvent &key)
{
    // Enter on the numeric pad carries KeypadModifier, so that bit is masked out; with Shift, Ctrl
    // or Alt held the key does not count as Enter.
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void sendToScreen(const QString &command)
{
    if (Frm_qtsf)
        Frm_qtsf->SendToScreen(command);
}

} // namespace

TForm_MZSFSure::TForm_MZSFSure(QWidget *owner)
    : FunctionWindow(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                | Qt::MSWindowsFixedSizeDialogHint,
                     ShowRule::EveryShowEvent)
{
    setObjectName(QStringLiteral("Form_MZSFSure"));
    setWindowTitle(QStringLiteral("确定收费"));
    setFixedSize(392, 273);

    QFont amountFont(QStringLiteral("Arial"));
    amountFont.setPixelSize(19);
    auto field = [&](const char *name, const char *caption, int top) {
        auto *label = new QLabel(QString::fromUtf8(caption), this);
        label->setGeometry(48, top, 90, 32);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setFont(amountFont);
        edit->setGeometry(140, top, 200, 32);
        label->setBuddy(edit);
        return edit;
    };
    EditYSJE = field("EditYSJE", "应收金额", 36);
    EditJFJE = field("EditJFJE", "交付金额", 92);
    EditZHJE = field("EditZHJE", "找回金额", 148);
    for (QLineEdit *shown : {EditYSJE, EditZHJE}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
    }
    EditJFJE->setValidator(new TypedLength(EditJFJE, 6));

    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(151, 212, 90, 32);
    // A default button would be pressed by QDialog on Enter in an edit; here Enter has to move the
    // focus first, so that the change is computed.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    Widgets::enterPressesButtons(this);
    setTabOrder(EditJFJE, Button1);

    for (QLineEdit *edit : {EditJFJE, EditZHJE})
        edit->installEventFilter(this);
    setInstance(Form_MZSFSure);
}

void TForm_MZSFSure::SetAmountDue(Money total)
{
    EditYSJE->setText(MoneyFormat::printf(total, u"%-.2n"));
    EditZHJE->setText(QStringLiteral("0.00"));
}

void TForm_MZSFSure::FormShow()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The whole amount is selected below, so the first character typed replaces it; leaving it
    // untouched means exact payment.
    EditJFJE->setText(EditYSJE->text());
    EditJFJE->setFocus(Qt::OtherFocusReason);
    EditJFJE->selectAll();
}

void TForm_MZSFSure::EditJFJEExit()
{
    Money due, paid;
    try {
        // Both texts are converted before a field is changed, so a failed conversion leaves the
        // dialog as it was.
        due = TextToAmount(EditYSJE->text());
        paid = TextToAmount(EditJFJE->text());
    } catch (const ConversionError &error) {
        Dialogs::errorBox(error.text());
        return;
    }
    EditJFJE->setText(MoneyFormat::printf(paid, u"%.2n"));
    EditJFJE->selectAll();
    // The change field keeps its earlier text here, and nothing goes to the display.
    if (due > paid) {
        Dialogs::information(QStringLiteral("交付金额不够"));
        return;
    }
    const Money change = paid - due;
    if (change.isZero()) {
        EditZHJE->clear();
        return;
    }
    // Due 87.50 and paid 100.00 give 12.50: the display gets "JF:100.00", then "ZH:12.50". An
    // exact payment has returned above with the change field emptied and nothing sent.
    EditZHJE->setText(MoneyFormat::printf(change, u"%.2n"));
    sendToScreen(QStringLiteral("JF:") + EditJFJE->text());
    sendToScreen(QStringLiteral("ZH:") + EditZHJE->text());
}

bool TForm_MZSFSure::EditJFJEKeyPress(QKeyEvent *event)
{
    if (!isEnter(*event))
        return false;
    // This focus change sends the paid field a FocusOut with the Tab reason, which eventFilter
    // lets through to EditJFJEExit.
    Button1->setFocus(Qt::TabFocusReason);
    return true;
}

bool TForm_MZSFSure::EditZHJEKeyPress(QKeyEvent *event)
{
    return EditJFJEKeyPress(event);
}

bool TForm_MZSFSure::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == EditJFJE && EditJFJEKeyPress(key))
            return true;
        if (watched == EditZHJE && EditZHJEKeyPress(key))
            return true;
    } else if (event->type() == QEvent::FocusOut && watched == EditJFJE) {
        // Once per leaving, after the focus has moved on; another window taking the focus for a
        // while (a box, another program) is no leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // With this as context, Qt drops the queued call if the dialog is destroyed first; the
            // visibility test covers a dialog that was closed meanwhile.
            QMetaObject::invokeMethod(this, [this] {
                if (isVisible())
                    Widgets::guarded([this] { EditJFJEExit(); });
            }, Qt::QueuedConnection);
        }
    }
    return FunctionWindow::eventFilter(watched, event);
}

void TForm_MZSFSure::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc does not close the dialog.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject the dialog on Esc, so the key must not reach the base class.
        event->accept();
        return;
    }
    FunctionWindow::keyPressEvent(event);
}
