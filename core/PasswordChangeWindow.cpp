// zcModiPass: the password change window.
#include "PasswordChangeWindow.h"

#include "ChargingDataModule.h"
#include "Connection.h"
#include "Dialogs.h"
#include "Password.h"
#include "Query.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "Skin.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Lets the signed-in operator replace their password. The OK button checks the old password
// against the shared OperatorPassword, compares the two new entries, hashes the new one, writes it
// to the operator's row and only then updates OperatorPassword. The first step that fails shows a
// message and ends the attempt with the shared value unchanged. An event filter makes Enter walk
// through the fields.
Tfrm_modipass *frm_modipass = nullptr;

namespace {

// Writes the operator's new stored password; false when the database refused or no row has
// that code any more.
bool StoreOperatorPassword(const QString &code, const QString &stored)
{
    try {
        return ExecSql(DM->tmpqry, QStringLiteral("update ZD_RY set KL=? where BM=?"), {stored, code}) > 0;
    } catch (const std::exception &) {
        // A database exception becomes false, so the click handler has a single failure path for
        // an error and for an update that touched no row.
        return false;
    }
}

QLineEdit *passwordEdit(const char *name, QWidget *parent, int y)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    MaskWithAsterisks(edit);
    edit->setGeometry(60, y, 220, 26);
    return edit;
}

} // namespace

Tfrm_modipass::Tfrm_modipass(QWidget *owner) : FunctionWindow(owner)
{
    setObjectName(QStringLiteral("frm_modipass"));
    setWindowTitle(QStringLiteral("口令设置"));
    setFixedSize(340, 265);

    (new QLabel(QStringLiteral("旧密码："), this))->setGeometry(60, 16, 220, 22);
    RzEdit1 = passwordEdit("RzEdit1", this, 40);
    (new QLabel(QStringLiteral("新密码："), this))->setGeometry(60, 74, 220, 22);
    RzEdit2 = passwordEdit("RzEdit2", this, 98);
    (new QLabel(QStringLiteral("新密码验证："), this))->setGeometry(60, 132, 220, 22);
    RzEdit3 = passwordEdit("RzEdit3", this, 156);

    RzBitBtn1 = new QPushButton(QStringLiteral("确定"), this);
    RzBitBtn1->setObjectName(QStringLiteral("RzBitBtn1"));
    RzBitBtn1->setGeometry(72, 208, 86, 30);
    RzBitBtn2 = new QPushButton(QStringLiteral("关闭"), this);
    RzBitBtn2->setObjectName(QStringLiteral("RzBitBtn2"));
    RzBitBtn2->setGeometry(182, 208, 86, 30);

    setTabOrder(RzEdit1, RzEdit2);
    setTabOrder(RzEdit2, RzEdit3);
    setTabOrder(RzEdit3, RzBitBtn1);
    setTabOrder(RzBitBtn1, RzBitBtn2);
    // The filter sits on the three edits only, so Enter on a button keeps its normal effect.
    for (QLineEdit *edit : {RzEdit1, RzEdit2, RzEdit3})
        edit->installEventFilter(this);

    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrm_modipass::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrm_modipass::RzBitBtn2Click);
    setInstance(frm_modipass);
}

void Tfrm_modipass::RzBitBtn1Click()
{
    if (!VerifyPassword(RzEdit1->text(), OperatorPassword)) {
        Dialogs::information(QStringLiteral("旧密码不正确,请检查!"));
        return;
    }
    if (RzEdit2->text() != RzEdit3->text()) {
        Dialogs::information(QStringLiteral("新密码验证不一致,请检查!"));
        return;
    }
    // Hashed once and kept, because each call draws a new salt: hashing again for OperatorPassword
    // would give a string different from the one in the database.
    const QString stored = HashPassword(RzEdit2->text());
    if (!StoreOperatorPassword(OperatorCode, stored)) {
        Dialogs::error(QStringLiteral("密码修改失败!"));
        return;
    }
    // Set only after the row was updated, so a second change in the same session is checked
    // against the new password.
    OperatorPassword = stored;
    Dialogs::information(QStringLiteral("密码修改成功!"));
}

void Tfrm_modipass::RzBitBtn2Click()
{
    reject();
}

bool Tfrm_modipass::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Covers both the main and the keypad Enter. Returning true swallows the key, which would
        // otherwise reach the dialog and could press a button while the form is half filled; from
        // the last edit the focus goes to the OK button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit *>(watched)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
