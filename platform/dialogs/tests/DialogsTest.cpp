// The message service: the scripted double that other tests rely on, and the Qt boxes.
#include "Dialogs.h"
#include "ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace Dialogs;

namespace {

// Checks both implementations behind the Dialogs shortcuts. The first tests install a
// ScriptedMessages on the stack, call the shortcuts and compare its records. The QtBoxes tests
// install nothing, so real boxes open: pressWhenShown() is called first, its timer fires inside
// the box's own event loop, copies what it sees into a SeenBox and closes the box, and the test
// then checks the copy. These need a display platform on which windows can become active.
TEST(ScriptedMessages, InstallsItselfAndRestoresThePreviousService)
{
    // Precondition as much as check: a service left behind by another test would show here.
    EXPECT_EQ(installedService(), nullptr);
    {
        ScriptedMessages outer;
        EXPECT_EQ(&service(), &outer);
        {
            ScriptedMessages inner;
            EXPECT_EQ(&service(), &inner);
            information(QStringLiteral("inner"));
        }
        EXPECT_EQ(&service(), &outer);
        warning(QStringLiteral("outer"));
        // The list holds just "outer", so the text sent while inner was installed did not reach
        // this object.
        EXPECT_EQ(outer.messageTexts(), QStringList{QStringLiteral("outer")});
    }
    EXPECT_EQ(installedService(), nullptr);
}

TEST(ScriptedMessages, RecordsIconCaptionAndTextOfEveryBox)
{
    ScriptedMessages dialogs;
    information(QStringLiteral("保存成功!"));
    warning(QStringLiteral("请输入姓名!"), QStringLiteral("提示"));
    error(QStringLiteral("保存失败!"));
    plain(QStringLiteral("无"), QStringLiteral("提示"));
    // Goes to a list of its own, which is why five calls leave four entries in messages().
    errorBox(QStringLiteral("no such table: ZD_YP"));

    // An empty caption is expected back as empty: the double records what the caller passed, while
    // the Qt service replaces it with the application's name.
    const struct
    {
        Icon icon;
        const char *caption;
        const char *text;
    } expected[] = {
        {Icon::Information, "", "保存成功!"},
        {Icon::Warning, "提示", "请输入姓名!"},
        {Icon::Error, "", "保存失败!"},
        {Icon::None, "提示", "无"},
    };
    // Fatal, because the loop below indexes messages() by the size of expected.
    ASSERT_EQ(dialogs.messages().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialogs.messages()[i].icon, expected[i].icon);
        EXPECT_EQ(dialogs.messages()[i].caption, QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(dialogs.messages()[i].text, QString::fromUtf8(expected[i].text));
    }
    EXPECT_EQ(dialogs.errorBoxes(), QStringList{QStringLiteral("no such table: ZD_YP")});
    EXPECT_TRUE(dialogs.unexpected().isEmpty());
}

TEST(ScriptedMessages, AnswersQuestionsInOrder)
{
    ScriptedMessages dialogs;
    // The answer must suit the question: askOkNo() compares with Ok, so a scripted Yes would make
    // it return false.
    dialogs.answer({Answer::Yes, Answer::No, Answer::Ok});
    EXPECT_TRUE(askYesNo(QStringLiteral("确定退出吗？")));
    EXPECT_FALSE(askYesNo(QStringLiteral("确定删除吗？"), Icon::Question));
    EXPECT_TRUE(askOkNo(QStringLiteral("使用押金吗？"), Icon::Information, QStringLiteral("提示")));
    EXPECT_EQ(dialogs.pendingAnswers(), 0);

    ASSERT_EQ(dialogs.questions().size(), 3);
    EXPECT_EQ(dialogs.questionTexts(),
              (QStringList{QStringLiteral("确定退出吗？"), QStringLiteral("确定删除吗？"), QStringLiteral("使用押金吗？")}));
    EXPECT_EQ(dialogs.questions()[1].icon, Icon::Question);
    EXPECT_EQ(dialogs.questions()[2].buttons, Buttons::OkNo);
    EXPECT_EQ(dialogs.questions()[2].caption, QStringLiteral("提示"));
    EXPECT_TRUE(dialogs.unexpected().isEmpty());
}

TEST(ScriptedMessages, QuestionWithoutAnswerFailsTheTestAndAnswersNo)
{
    ScriptedMessages dialogs;
    // Starts as true so that the false checked below can only come from the call.
    bool answer = true;
    // Catches the failure that question() reports, so this test passes; it wants exactly one
    // non-fatal failure whose message contains the given text.
    EXPECT_NONFATAL_FAILURE(answer = askYesNo(QStringLiteral("确定退出吗？")), "unexpected question");
    EXPECT_FALSE(answer);
    EXPECT_EQ(dialogs.unexpected(), QStringList{QStringLiteral("确定退出吗？")});
    ASSERT_EQ(dialogs.questions().size(), 1);
    EXPECT_FALSE(dialogs.questions()[0].scripted);
}

TEST(ScriptedMessages, ModalWindowsRunTheirScriptWithoutShowing)
{
    ScriptedMessages dialogs;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("Form_MZSFSure"));
    dialog.setWindowTitle(QStringLiteral("确定收费"));
    auto *paid = new QLineEdit(&dialog);
    paid->setObjectName(QStringLiteral("Edit2"));

    // Starts as true so that the check below also fails if the script never ran.
    bool visibleInScript = true;
    dialogs.onModal([&](QDialog &d) {
        visibleInScript = d.isVisible();
        // The script receives a plain QDialog, so it finds the widget by object name, which has to
        // match the one set above.
        d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->setText(QStringLiteral("100"));
        return int(QDialog::Accepted);
    });
    // Any code can be returned, not just Accepted or Rejected, as with done(7).
    dialogs.onModal([](QDialog &) { return 7; });

    EXPECT_EQ(runModal(dialog), QDialog::Accepted);
    EXPECT_FALSE(visibleInScript);
    EXPECT_EQ(paid->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(runModal(dialog), 7);
    // Nothing scripted: cancelled, and recorded.
    EXPECT_EQ(runModal(dialog), QDialog::Rejected);
    // The run before left 7 in the dialog; Rejected here shows that an unscripted run overwrites
    // an old result.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());

    ASSERT_EQ(dialogs.modals().size(), 3);
    EXPECT_EQ(dialogs.modals()[0].className, QStringLiteral("QDialog"));
    EXPECT_EQ(dialogs.modals()[0].objectName, QStringLiteral("Form_MZSFSure"));
    EXPECT_EQ(dialogs.modals()[0].title, QStringLiteral("确定收费"));
    EXPECT_TRUE(dialogs.modals()[1].scripted);
    EXPECT_FALSE(dialogs.modals()[2].scripted);
    EXPECT_EQ(dialogs.pendingModals(), 0);
}

// The Qt boxes, looked at and closed from a timer while they run.
struct SeenBox
{
    bool seen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QStringList buttons;
    QString defaultButton;
    // With the window manager's frame, where there is one, as it stood just before the box was
    // closed.
    QRect frame;
    // Kept so that a test can measure the title in the box's own font after the box is gone.
    QFont font;
};

// Inspects the next modal box once it runs and presses the button with the given text (Esc when
// no button has it).
void pressWhenShown(SeenBox &seen, const QString &press)
{
    // Call this before the function that opens the box, since that one blocks until the box
    // closes. The zero timer waits for an event loop, which is the one exec() starts. seen is held
    // by reference and must still exist when the timer fires.
    QTimer::singleShot(0, [&seen, press] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.seen = true;
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        seen.frame = box->frameGeometry();
        seen.font = box->font();
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == press) {
                b->click();
                // The click has answered the box; going on would send it an Esc as well.
                return;
            }
        }
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        // Closes a box that ignored Esc, since otherwise exec() would not return and the test
        // would hang.
        if (box->isVisible())
            box->reject();
    });
}

// Gives the application a known name, which the Qt service shows as title for an empty caption,
// and puts the old name back afterwards because it is global to the process.
class QtBoxes : public testing::Test
{
protected:
    void SetUp() override
    {
        m_title = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("门诊收费系统"));
    }
    void TearDown() override { QCoreApplication::setApplicationName(m_title); }

private:
    QString m_title;
};

TEST_F(QtBoxes, MessageHasItsIconOneOkButtonAndTheTitleForAnEmptyCaption)
{
    SeenBox seen;
    pressWhenShown(seen, QStringLiteral("确定"));
    warning(QStringLiteral("请输入姓名!"));
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.title, QStringLiteral("门诊收费系统"));
    EXPECT_EQ(seen.text, QStringLiteral("请输入姓名!"));
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("确定")});

    SeenBox captioned;
    pressWhenShown(captioned, QStringLiteral("确定"));
    plain(QStringLiteral("无"), QStringLiteral("提示"));
    ASSERT_TRUE(captioned.seen);
    EXPECT_EQ(captioned.icon, QMessageBox::NoIcon);
    EXPECT_EQ(captioned.title, QStringLiteral("提示"));
}

TEST_F(QtBoxes, QuestionsProceedOnlyOnThePositiveButton)
{
    // For example, {YesNo, "", false}: no button has an empty text, so Esc is sent, the box's
    // escape button No answers, and askYesNo() returns false.
    const struct
    {
        Buttons buttons;
        const char *press; // empty: Esc
        bool proceeds;
    } cases[] = {
        {Buttons::YesNo, "是", true}, {Buttons::YesNo, "否", false}, {Buttons::YesNo, "", false},
        {Buttons::OkNo, "确定", true}, {Buttons::OkNo, "否", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.press);
        SeenBox seen;
        pressWhenShown(seen, QString::fromUtf8(c.press));
        const bool proceeds = c.buttons == Buttons::YesNo ? askYesNo(QStringLiteral("确定退出吗？"), Icon::Question)
                                                          : askOkNo(QStringLiteral("使用押金吗？"));
        ASSERT_TRUE(seen.seen);
        EXPECT_EQ(proceeds, c.proceeds);
        EXPECT_EQ(seen.buttons.size(), 2);
        // The positive button is the default one, so Enter proceeds.
        EXPECT_EQ(seen.defaultButton, c.buttons == Buttons::YesNo ? QStringLiteral("是") : QStringLiteral("确定"));
    }
}

TEST_F(QtBoxes, ErrorBoxShowsTheTextUnderTheApplicationTitle)
{
    SeenBox seen;
    pressWhenShown(seen, QStringLiteral("确定"));
    errorBox(QStringLiteral("unable to open database file"));
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title, QStringLiteral("门诊收费系统"));
    EXPECT_EQ(seen.text, QStringLiteral("unable to open database file"));
}

// The asker rectangles must leave room around them: a box is pushed back inside the screen when it
// would stick out, and its centre would then miss the expected point.
TEST_F(QtBoxes, BoxOpensCentredOverTheWindowThatAskedOrTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *what;
        bool frameless; // as the login window is
        QRect asker;    // empty: no window asks
    } cases[] = {
        {"a window", false, QRect(120, 90, 600, 420)},
        {"a frameless window", true, QRect(300, 260, 392, 273)},
        {"no window", false, QRect()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Built in each case but left hidden in the last, so that the box finds no window to
        // centre on and uses the primary screen.
        QDialog asker(nullptr, c.frameless ? Qt::Dialog | Qt::FramelessWindowHint : Qt::Dialog);
        QPoint expected = screen.center();
        if (!c.asker.isEmpty()) {
            asker.setGeometry(c.asker);
            asker.show();
            // The asker is not modal, so the service finds it as the active window; if it were not
            // active, the box could open centred on the screen instead.
            QApplication::setActiveWindow(&asker);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&asker));
            expected = asker.frameGeometry().center();
        }
        SeenBox seen;
        pressWhenShown(seen, QStringLiteral("确定"));
        warning(QStringLiteral("输入用户不存在！"));
        ASSERT_TRUE(seen.seen);
        // Allows for whole-pixel rounding of the centres: off by one in both x and y adds up to 2
        // and passes.
        EXPECT_LE((seen.frame.center() - expected).manhattanLength(), 2)
            << "box at " << seen.frame.x() << "," << seen.frame.y() << " " << seen.frame.width() << "x"
            << seen.frame.height();
        EXPECT_TRUE(screen.contains(seen.frame));
    }
}

TEST_F(QtBoxes, BoxIsWideEnoughForItsTitle)
{
    // A title bar holds the title beside the window's icon and its three buttons, which take
    // about a hundred pixels under a window manager; titles are drawn bold.
    constexpr int kBesideTheTitle = 100;
    const struct
    {
        const char *caption, *text;
    } cases[] = {
        {"提示", "保存成功!"},
        {"", "无"},
        {"门诊收费系统 提示", "是"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        SeenBox seen;
        pressWhenShown(seen, QStringLiteral("确定"));
        plain(QString::fromUtf8(c.text), QString::fromUtf8(c.caption));
        ASSERT_TRUE(seen.seen);
        QFont bold = seen.font;
        bold.setBold(true);
        EXPECT_GE(seen.frame.width(), QFontMetrics(bold).horizontalAdvance(seen.title) + kBesideTheTitle)
            << seen.title.toStdString();
    }
}

TEST_F(QtBoxes, RunModalReturnsTheDialogsResult)
{
    QDialog dialog;
    // Fires inside the loop that runModal() starts; done(5) ends that loop and 5 comes back
    // unchanged.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(5); });
    EXPECT_EQ(runModal(dialog), 5);
}

} // namespace
