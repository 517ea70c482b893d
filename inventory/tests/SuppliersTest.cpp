// The supplier window on the demo suppliers: the navigator's post writes the whole cache in one
// batch, a move only posts to the cache, closing drops the rest, and the delete keeps a supplier
// that receipts name by its stored code, whatever is typed over it.
#include "SuppliersWindow.h"

#include "ChargingDataModule.h"
#include "DBControls.h"
#include "DBNavigator.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using Dialogs::Icon;

namespace {

// Compared as the complete message text, so any change of wording in the window has to be made
// here too.
const QString kInUse = QStringLiteral("这个资料已经在其他地方使用，不能删除!");

// Fixture that opens the window on the demo suppliers with S001 already in use. The tests set what
// is on screen and in the cache against what the database holds, reading the latter through
// stored() and count().
class SuppliersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A confirmed receipt from S001.
        db.exec(QStringLiteral("INSERT INTO INMSTORE (DH, SUPBM, SRRQ, SRRY, STATE) "
                               "VALUES ('RK202612210001', 'S001', '2026-12-21', 'admin', 1)"));
        // Opened after the receipt is in place, so each test starts with S001 named by one.
        openWindow();
    }

    // Also called in the middle of a test to start again with an empty cache. The new window is
    // built before the assignment destroys the old one, so for a moment both exist.
    void openWindow()
    {
        window = std::make_unique<Tfrm_sup>();
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }

    DBNavigator *navigator() { return window->findChild<DBNavigator *>(QStringLiteral("RzDBNavigator1")); }
    // Reached through the current window on each call, so it stays right after openWindow() has
    // replaced that window. A reference kept across that call would dangle.
    DataSet &suppliers() { return *navigator()->dataSet(); }
    // The code's edit has a name of its own, and the others are built from the field: PHONE gives
    // RzDBEditPHONE. The check is an EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    DBEdit *edit(const QString &field)
    {
        auto *e = window->findChild<DBEdit *>(field == u"BM" ? QStringLiteral("RzEdit1")
                                                             : QStringLiteral("RzDBEdit") + field);
        EXPECT_TRUE(e) << field.toStdString();
        return e;
    }
    void press(const char *button)
    {
        window->findChild<QPushButton *>(QLatin1String(button))->click();
    }
    // Moves within the data set, cached rows included, so it also finds a code that was typed but
    // not written. Leaving a row in edit posts it to the cache, and some tests rely on that.
    void goTo(const QString &code) { ASSERT_TRUE(suppliers().locate(u"BM", code)) << code.toStdString(); }
    // Types over a field's text, key by key, as the user does.
    void retype(const QString &field, const QString &text)
    {
        // Delete clears the selected text first, so an old value cannot be mixed with the new one.
        // Each character then travels as the text of a key event with no key code, which lets
        // Chinese characters through as well.
        DBEdit *e = edit(field);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        for (const QChar ch : text) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(e, &key);
        }
    }
    QVariant stored(const QString &code, const QString &column)
    {
        // A column name cannot be bound as a parameter, so it is put into the statement, while the
        // code is bound. The value comes from the table, not from the window's cache.
        return db.scalar(QStringLiteral("SELECT %1 FROM GOODSSUPP WHERE BM=?").arg(column), {code});
    }
    qlonglong count(const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM GOODSSUPP WHERE BM=?"), {code}).toLongLong();
    }
    qlonglong supplierCount() { return db.scalar(QStringLiteral("SELECT count(*) FROM GOODSSUPP")).toLongLong(); }

    // The window is declared last and so destroyed first, while the database and the data modules
    // it works with are still there.
    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<Tfrm_sup> window;
};

} // namespace

TEST_F(SuppliersTest, OpensOnEverySupplierWithTheCodeFocused)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("供应商资料"));
    // The demo suppliers are S001 to S004; later tests count from these four.
    EXPECT_EQ(suppliers().recordCount(), 4);
    EXPECT_EQ(QApplication::focusWidget(), edit(QStringLiteral("BM")));
    auto *pages = window->findChild<QTabWidget *>(QStringLiteral("RzPageControl1"));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("供应商资料维护"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("供应商资料浏览"));
    // With nothing being edited the post button is off. It comes on with the first change to a
    // field.
    EXPECT_FALSE(navigator()->isButtonEnabled(NavButton::Post)) << "nothing is being edited";
}

TEST_F(SuppliersTest, MovingPostsToTheCacheOnlyAndOnePostWritesEveryChange)
{
    goTo(QStringLiteral("S001"));
    retype(QStringLiteral("SHORTNAME"), QStringLiteral("恒泰"));
    EXPECT_TRUE(navigator()->isButtonEnabled(NavButton::Post));
    // Next leaves S001 and takes the window to S002, which is where the phone number below is
    // typed.
    navigator()->click(NavButton::Next);
    EXPECT_FALSE(navigator()->isButtonEnabled(NavButton::Post)) << "the edit went into the cache";
    // Read from the database, so still the old name: the move alone has written nothing.
    EXPECT_EQ(stored(QStringLiteral("S001"), QStringLiteral("SHORTNAME")).toString(), QStringLiteral("恒泰医药"));

    retype(QStringLiteral("PHONE"), QStringLiteral("0791-88000000"));
    // At this moment S001 waits in the cache and S002 is still in edit. One post has to take in
    // the open edit and then write both rows.
    navigator()->click(NavButton::Post);
    EXPECT_EQ(stored(QStringLiteral("S001"), QStringLiteral("SHORTNAME")).toString(), QStringLiteral("恒泰"));
    EXPECT_EQ(stored(QStringLiteral("S002"), QStringLiteral("PHONE")).toString(), QStringLiteral("0791-88000000"));
    EXPECT_FALSE(suppliers().hasPendingUpdates());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(SuppliersTest, ANewSupplierReachesTheDatabaseOnlyWithThePost)
{
    goTo(QStringLiteral("S002"));
    // Puts the focus away from the code, so that the check after the insert proves the insert
    // moved it there.
    edit(QStringLiteral("NAME"))->setFocus();
    navigator()->click(NavButton::Insert);
    EXPECT_EQ(suppliers().state(), DataSetState::Insert);
    EXPECT_EQ(QApplication::focusWidget(), edit(QStringLiteral("BM")));
    retype(QStringLiteral("BM"), QStringLiteral("S005"));
    retype(QStringLiteral("SHORTNAME"), QStringLiteral("康宁"));
    // Leaving the new row posts it to the cache, and the count of 0 shows that it went no further.
    navigator()->click(NavButton::First);
    EXPECT_EQ(count(QStringLiteral("S005")), 0) << "in the cache only";

    // The new row is the last one, so Last returns to it, and the contact typed now joins a row
    // not yet in the table. The post must write both parts as one insert.
    navigator()->click(NavButton::Last);
    retype(QStringLiteral("CONTATOR"), QStringLiteral("王芳"));
    navigator()->click(NavButton::Post);
    EXPECT_EQ(stored(QStringLiteral("S005"), QStringLiteral("SHORTNAME")).toString(), QStringLiteral("康宁"));
    EXPECT_EQ(supplierCount(), 5);
}

TEST_F(SuppliersTest, AFailedPostWarnsAndKeepsTheChangesForTheNextPost)
{
    goTo(QStringLiteral("S002"));
    // The duplicate code makes the database refuse the row. The contact, valid in itself, is
    // changed with it to show whether part of a refused row gets through.
    retype(QStringLiteral("BM"), QStringLiteral("S003")); // another supplier's code
    retype(QStringLiteral("CONTATOR"), QStringLiteral("赵军"));
    navigator()->click(NavButton::Post);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().icon, Icon::Warning);
    EXPECT_TRUE(messages.messages().first().text.startsWith(QStringLiteral("数据有误不能正确保存，请检查！ ")));
    // A longer text than the fixed opening means that the database's reason was added, without
    // tying the test to its wording.
    EXPECT_GT(messages.messages().first().text.size(), QStringLiteral("数据有误不能正确保存，请检查！ ").size())
        << "the database's own text follows";
    // The row is still found under S002 with its old contact, so the failed post wrote nothing of
    // it.
    EXPECT_EQ(stored(QStringLiteral("S002"), QStringLiteral("CONTATOR")).toString(), QStringLiteral("刘洋"));
    EXPECT_TRUE(suppliers().hasPendingUpdates());

    // Only the code is typed again. The new contact must come from what was kept after the
    // failure, and it is then found under S012.
    retype(QStringLiteral("BM"), QStringLiteral("S012"));
    navigator()->click(NavButton::Post);
    EXPECT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(count(QStringLiteral("S002")), 0);
    EXPECT_EQ(stored(QStringLiteral("S012"), QStringLiteral("CONTATOR")).toString(), QStringLiteral("赵军"));
}

TEST_F(SuppliersTest, DeleteKeepsASupplierThatReceiptsNameByItsStoredCode)
{
    // Each case brings the window into a state, presses delete and names the codes that must be
    // gone from the table or still in it. prepare runs later, inside the loop, on the window
    // opened for that case.
    struct Case
    {
        const char *what;
        std::function<void()> prepare;
        bool refused;
        QStringList gone;  // codes no longer in the table
        QStringList kept;  // codes still there
    };
    const Case cases[] = {
        {"named by a receipt", [&] { goTo(QStringLiteral("S001")); }, true, {}, {"S001"}},
        {"its code retyped", [&] {
             // S009 is named by no receipt, so a check of the typed code would let the delete
             // through. The stored code is still S001, and the delete is refused.
             goTo(QStringLiteral("S001"));
             retype(QStringLiteral("BM"), QStringLiteral("S009"));
         }, true, {"S009"}, {"S001"}},
        {"its code retyped and left in the cache", [&] {
             // Next and Prior put the new code into the cache and come back to the row. The cached
             // value must not pass for the stored one.
             goTo(QStringLiteral("S001"));
             retype(QStringLiteral("BM"), QStringLiteral("S009"));
             navigator()->click(NavButton::Next);
             navigator()->click(NavButton::Prior);
         }, true, {"S009"}, {"S001"}},
        {"an unused supplier given the used code", [&] {
             // The reverse: the typed code is in use, but the stored S002 is not, so the row may
             // go. S001 itself must remain.
             goTo(QStringLiteral("S002"));
             retype(QStringLiteral("BM"), QStringLiteral("S001"));
         }, false, {"S002"}, {"S001", "S003", "S004"}},
        {"a new row typed with the used code", [&] {
             // A new row has no stored code to go by, so here the typed one decides, and S001 is
             // refused.
             navigator()->click(NavButton::Insert);
             retype(QStringLiteral("BM"), QStringLiteral("S001"));
         }, true, {}, {"S001", "S002", "S003", "S004"}},
        {"a new row never written", [&] {
             // S008 exists in the cache alone. Deleting it takes it out of there and leaves the
             // four stored suppliers as they were.
             navigator()->click(NavButton::Insert);
             retype(QStringLiteral("BM"), QStringLiteral("S008"));
             navigator()->click(NavButton::Last); // posted to the cache
             goTo(QStringLiteral("S008"));
         }, false, {"S008"}, {"S001", "S002", "S003", "S004"}},
        {"an unused supplier while another waits in the cache", [&] {
             // Going to S003 leaves the new phone number of S002 in the cache, and the delete
             // writes it too. This case has to stay last, because the phone check after the loop
             // reads what it left in the table.
             goTo(QStringLiteral("S002"));
             retype(QStringLiteral("PHONE"), QStringLiteral("0791-1"));
             goTo(QStringLiteral("S003"));
         }, false, {"S003"}, {"S001", "S002", "S004"}},
    };
    // Copied before the first case changes anything, so each round can put back the same rows.
    db.exec(QStringLiteral("CREATE TEMP TABLE DEMOSUPP AS SELECT * FROM GOODSSUPP"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the four demo suppliers.
        db.exec(QStringLiteral("DELETE FROM GOODSSUPP"));
        // The rows go back before the window opens, since it reads the suppliers on opening. A new
        // window also drops whatever a refused case left in its cache.
        db.exec(QStringLiteral("INSERT INTO GOODSSUPP SELECT * FROM DEMOSUPP"));
        openWindow();
        messages.clearRecords();
        c.prepare();
        // Counted after prepare, straight from the table, so rows that wait in the cache are not
        // included.
        const qlonglong before = supplierCount();
        press("RzBitBtn5");
        if (c.refused) {
            EXPECT_EQ(messages.messageTexts(), QStringList{kInUse});
            // The count may be wrong without ending the test, so first() is guarded against an
            // empty list.
            if (!messages.messages().isEmpty())
                EXPECT_EQ(messages.messages().first().icon, Icon::None) << "a plain box";
            EXPECT_EQ(supplierCount(), before) << "nothing deleted, nothing written";
        } else {
            EXPECT_TRUE(messages.messages().isEmpty());
            EXPECT_FALSE(suppliers().hasPendingUpdates()) << "every pending change written";
        }
        EXPECT_TRUE(messages.errorBoxes().isEmpty());
        for (const QString &code : c.gone)
            EXPECT_EQ(count(code), 0) << code.toStdString();
        for (const QString &code : c.kept)
            EXPECT_EQ(count(code), 1) << code.toStdString();
    }
    EXPECT_EQ(stored(QStringLiteral("S001"), QStringLiteral("SHORTNAME")).toString(), QStringLiteral("恒泰医药"));
    EXPECT_EQ(stored(QStringLiteral("S002"), QStringLiteral("PHONE")).toString(), QStringLiteral("0791-1"))
        << "the edit waiting in the cache went with the delete";
}

TEST_F(SuppliersTest, AFailedWriteAfterADeleteGoesToTheErrorBoxAndStaysPending)
{
    goTo(QStringLiteral("S002"));
    // The move to S003 takes the long name into the cache without complaint. It comes to light
    // when the delete tries to write the batch.
    retype(QStringLiteral("SHORTNAME"), QString(21, u'瑞')); // longer than the column
    goTo(QStringLiteral("S003"));
    press("RzBitBtn5");
    // A failure after a delete ends in the error box, unlike a failed post, which shows a warning
    // message. Its text names the field by its Chinese title.
    ASSERT_EQ(messages.errorBoxes().size(), 1);
    EXPECT_TRUE(messages.errorBoxes().first().contains(QStringLiteral("简称")))
        << messages.errorBoxes().first().toStdString();
    // The delete of S003 was sound in itself, but it shares the batch with the long name, so it is
    // held back as well.
    EXPECT_EQ(count(QStringLiteral("S003")), 1) << "nothing of the batch written";
    EXPECT_TRUE(suppliers().hasPendingUpdates());

    // Mended, the next post writes both.
    goTo(QStringLiteral("S002"));
    // The long name alone is mended. The delete of S003 is not repeated: it was kept pending, and
    // this post carries it out.
    retype(QStringLiteral("SHORTNAME"), QStringLiteral("瑞丰"));
    navigator()->click(NavButton::Post);
    EXPECT_EQ(count(QStringLiteral("S003")), 0);
    EXPECT_EQ(stored(QStringLiteral("S002"), QStringLiteral("SHORTNAME")).toString(), QStringLiteral("瑞丰"));
}

TEST_F(SuppliersTest, ClosingDropsWhatWasNotWritten)
{
    goTo(QStringLiteral("S003"));
    retype(QStringLiteral("NAME"), QStringLiteral("改过的全称"));
    // S003 goes into the cache with this move, while the address of S004 stays in open edit.
    // Closing must drop both kinds of change.
    navigator()->click(NavButton::Next);
    retype(QStringLiteral("ADDRESS"), QStringLiteral("新地址"));
    press("RzBitBtn1");
    EXPECT_FALSE(window->isVisible());
    // No question is asked before the changes are lost.
    EXPECT_TRUE(messages.questions().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("S003"), QStringLiteral("NAME")).toString(), QStringLiteral("安济医疗器械有限公司"));
    EXPECT_EQ(stored(QStringLiteral("S004"), QStringLiteral("ADDRESS")).toString(), QStringLiteral("江州市药都路8号"));
}

TEST_F(SuppliersTest, TheValidTickIsStoredInClosed)
{
    auto *box = window->findChild<DBCheckBox *>(QStringLiteral("RzDBCheckBox1"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("有效供应商"));
    goTo(QStringLiteral("S004"));
    // The supplier starts ticked, so the first click stores 0 and the second 1. Despite the
    // column's name, 1 in CLOSED means a valid supplier.
    for (const qlonglong expected : {0, 1}) {
        box->click();
        navigator()->click(NavButton::Post);
        EXPECT_EQ(stored(QStringLiteral("S004"), QStringLiteral("CLOSED")).toLongLong(), expected);
    }
}

// Receipts keep the code they stored: a supplier's code changed here leaves them naming a code
// that no longer exists. Allowed, as the suppliers' keepers asked.
TEST_F(SuppliersTest, ACodeRetypedIsWrittenAsTypedAndReceiptsKeepTheOldOne)
{
    // S001 is the supplier on the receipt. Unlike the delete, a change of its code is not checked
    // against receipts, and the post writes it without touching them.
    goTo(QStringLiteral("S001"));
    retype(QStringLiteral("BM"), QStringLiteral("S101"));
    navigator()->click(NavButton::Post);
    EXPECT_EQ(count(QStringLiteral("S101")), 1);
    EXPECT_EQ(count(QStringLiteral("S001")), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUPBM FROM INMSTORE")).toString(), QStringLiteral("S001"));
}

TEST_F(SuppliersTest, EnterWalksTheFieldsInOrderAndTabGoesOnToThePost)
{
    // The order in which Enter moves through the edits, each checked before the key is sent. A new
    // field on the page has to be added here at its place.
    const QStringList order{"BM", "SHORTNAME", "NAME", "CONTATOR", "PHONE", "FAX", "ZIP",
                            "ADDRESS", "EMAIL", "URL", "BANK", "BANKID", "TAXID"};
    ASSERT_EQ(QApplication::focusWidget(), edit(QStringLiteral("BM")));
    for (const QString &field : order) {
        ASSERT_EQ(QApplication::focusWidget(), edit(field)) << field.toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    auto *box = window->findChild<DBCheckBox *>(QStringLiteral("RzDBCheckBox1"));
    ASSERT_EQ(QApplication::focusWidget(), box);
    // The tick starts an edit, which turns the post button on. Without it the button would be
    // disabled and Tab would pass it by.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(suppliers().state(), DataSetState::Edit);
    // From the tick, Tab reaches the post button of the navigator; Enter presses it.
    QToolButton *post = navigator()->button(NavButton::Post);
    // Allows up to eight stops, so the exact number of controls in between does not matter, while
    // a button that cannot be reached ends the loop and fails the assertion below.
    for (int i = 0; i < 8 && QApplication::focusWidget() != post; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), post);
    QTest::keyClick(post, Qt::Key_Return);
    // The window opened on S001 with its tick set, so one Space cleared it and the post stored 0.
    EXPECT_EQ(stored(QStringLiteral("S001"), QStringLiteral("CLOSED")).toLongLong(), 0);
    EXPECT_TRUE(messages.messages().isEmpty());
}
