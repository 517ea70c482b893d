// The staff window: browsing writes nothing, rights from the check list, typed passwords only
// stored as hashes, closing drops changes, doctors named by charges stay, the keyboard alone.
#include "ChargingDataModule.h"
#include "Child.h"
#include "Controls.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Password.h"
#include "ScriptedMessages.h"
#include "StaffWindow.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The staff window's controls by name, and the staff rows its grid shows.
DataSet &staff(TFrm_czy &w) { return gridRows(w, QStringLiteral("DBGridEh1")); }
// These helpers look the control up by its object name on each call and keep no pointer, so they
// serve any window a test creates.
DBGrid *staffGrid(TFrm_czy &w) { return child<DBGrid>(w, QStringLiteral("DBGridEh1")); }
CheckList *rights(TFrm_czy &w) { return child<CheckList>(w, QStringLiteral("RzCheckList1")); }
DBEdit *passwordEdit(TFrm_czy &w) { return child<DBEdit>(w, QStringLiteral("DBEdit1")); }
DBNavigator *navigator(TFrm_czy &w) { return child<DBNavigator>(w, QStringLiteral("RzDBNavigator1")); }
QPushButton *postButton(TFrm_czy &w) { return child<QPushButton>(w, QStringLiteral("RzBitBtn2")); }

// Each test opens its own window on a fresh set of demo staff. What the window holds in its cache
// is read through staff, what is really stored through table and column, and many tests compare
// the two.
class Operators : public ::testing::Test
{
protected:
    // The tests rely on rows of the demo data: 1001 to 1003 start without rights, and 2001 starts
    // with mask 31.
    Operators() : db(TestDatabase::Options{.demo = true}) {}

    // Every stored staff row as one text, to see that nothing changed.
    QString table()
    {
        // Joining NULL to text gives NULL in SQL, and group_concat skips NULL values, so without
        // ifnull a row with one empty column would vanish from the text. The inner ORDER BY keeps
        // two snapshots comparable, and a missing mask reads "null" rather than 0.
        return db.scalar(QStringLiteral(
                             "SELECT group_concat(BM||'/'||ifnull(MC,'')||'/'||ifnull(DH,'')||'/'||ifnull(KL,'')"
                             "||'/'||ifnull(QXRIGHT,'null'), ';') FROM (SELECT * FROM ZD_RY ORDER BY BM)"))
            .toString();
    }
    // A column name cannot be a bound parameter, so it is put into the statement text, while the
    // staff code is bound.
    QVariant column(const QString &bm, const QString &col)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM ZD_RY WHERE BM=?").arg(col), {bm});
    }
    // Moves the window's own data set, so the check list and password box follow. Leaving a row
    // under edit posts it into the cache, which several tests use on purpose.
    void select(TFrm_czy &w, const QString &bm)
    {
        ASSERT_TRUE(staff(w).locate(u"BM", bm)) << bm.toStdString();
    }

    TestDatabase db;
    TDM dm;
    Dialogs::ScriptedMessages messages;
};

} // namespace

TEST_F(Operators, WindowShowsTheStaffAndTheTwentyEightRights)
{
    TFrm_czy w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("操作人员维护"));
    ASSERT_EQ(rights(w)->count(), 28);
    EXPECT_EQ(rights(w)->caption(0), QStringLiteral("处方收款"));
    EXPECT_EQ(rights(w)->caption(8), QStringLiteral("人员维护"));
    EXPECT_EQ(rights(w)->caption(27), QStringLiteral("合同单位费用统计"));
    EXPECT_EQ(staff(w).recordCount(), db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY")).toInt());

    // The check list follows the row: 31 is bits 0 to 4.
    select(w, QStringLiteral("2001"));
    // Since 31 = 1 + 2 + 4 + 8 + 16, boxes 0 to 4 are ticked and 5 to 27 are not.
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(rights(w)->isChecked(i), i < 5) << i;
    EXPECT_TRUE(passwordEdit(w)->text().isEmpty()) << "the stored password is never shown";
    EXPECT_FALSE(navigator(w)->isButtonEnabled(NavButton::Post));
}

TEST_F(Operators, BrowsingWritesNothingAndATickIsStoredAsItsBit)
{
    // The snapshot is compared after the first window is gone, so anything written while it closes
    // would be noticed too.
    const QString before = table();
    {
        TFrm_czy w;
        w.show();
        // One click for each row, which also tries Next when the last row has already been
        // reached.
        for (int i = 0; i < staff(w).recordCount(); ++i)
            navigator(w)->click(NavButton::Next);
        navigator(w)->click(NavButton::First);
        // Saving with nothing changed must be harmless as well: no pending updates and no switch
        // into editing.
        postButton(w)->click();
        EXPECT_FALSE(staff(w).hasPendingUpdates());
        EXPECT_EQ(staff(w).state(), DataSetState::Browse);
    }
    EXPECT_EQ(table(), before) << "moving through the rows writes nothing";

    TFrm_czy w;
    w.show();
    select(w, QStringLiteral("1001")); // mask 0
    rights(w)->item(5)->click();
    EXPECT_EQ(staff(w).state(), DataSetState::Edit) << "a tick puts the row into editing";
    EXPECT_TRUE(navigator(w) && staffGrid(w));
    postButton(w)->click();
    // Box 5 stands for bit 5, so mask 0 becomes 32.
    EXPECT_EQ(column(QStringLiteral("1001"), QStringLiteral("QXRIGHT")).toInt(), 32);

    // Ticks survive a move to another row before the save; setting boxes from a row does not
    // count as a change.
    select(w, QStringLiteral("1002"));
    rights(w)->item(0)->click();
    rights(w)->item(27)->click();
    select(w, QStringLiteral("1003"));
    // Row 1003 has just set all the boxes from its own mask. Had that counted as ticking, the row
    // would be in editing here and the save would write it.
    EXPECT_EQ(staff(w).state(), DataSetState::Browse);
    postButton(w)->click();
    // Boxes 0 and 27 give 1 + 134217728 = 134217729, stored although 1003 was the current row when
    // the save was pressed.
    EXPECT_EQ(column(QStringLiteral("1002"), QStringLiteral("QXRIGHT")).toInt(), 1 | (1 << 27));
    EXPECT_EQ(column(QStringLiteral("1003"), QStringLiteral("QXRIGHT")).toInt(), 0);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST_F(Operators, OnlyATypedPasswordIsHashedAnUntouchedOneKeepsItsHash)
{
    const QString stored = HashPassword(QStringLiteral("old-secret"));
    // Both rows get the same known hash: 2001 is saved without typing a password, 2002 with a new
    // one.
    db.exec(QStringLiteral("UPDATE ZD_RY SET KL=? WHERE BM IN ('2001','2002')"), {stored});
    TFrm_czy w;
    w.show();
    QApplication::setActiveWindow(&w);

    select(w, QStringLiteral("2001"));
    EXPECT_TRUE(passwordEdit(w)->text().isEmpty());
    rights(w)->item(9)->click();
    postButton(w)->click();
    // The password box is empty while this row is saved, and that must mean "unchanged" rather
    // than "clear the password".
    EXPECT_EQ(column(QStringLiteral("2001"), QStringLiteral("KL")).toString(), stored);
    // Box 9 adds 512 to the existing 31, giving 543; the five rights already held are kept.
    EXPECT_EQ(column(QStringLiteral("2001"), QStringLiteral("QXRIGHT")).toInt(), 31 | (1 << 9));

    select(w, QStringLiteral("2002"));
    passwordEdit(w)->setFocus();
    QTest::keyClicks(passwordEdit(w), QStringLiteral("new-pass"));
    // Ticking a box changes the row while the password is still only typed. Refreshing the
    // controls at that point must not empty the box.
    rights(w)->item(10)->click(); // another change keeps the typed text
    EXPECT_EQ(passwordEdit(w)->text(), QStringLiteral("new-pass"));
    postButton(w)->click();
    const QString kl = column(QStringLiteral("2002"), QStringLiteral("KL")).toString();
    EXPECT_NE(kl, QStringLiteral("new-pass")) << "never the clear text";
    EXPECT_TRUE(IsStoredPasswordForm(kl));
    // The stored text is judged by verifying the password against it, so the test does not depend
    // on what the hash looks like.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("new-pass"), kl));
    EXPECT_TRUE(passwordEdit(w)->text().isEmpty()) << "the saved row shows no password again";

    // Saving again without typing keeps that hash.
    rights(w)->item(11)->click();
    postButton(w)->click();
    EXPECT_EQ(column(QStringLiteral("2002"), QStringLiteral("KL")).toString(), kl);

    // A new person typed into the grid row: no ticks gives mask 0, the password is hashed.
    navigator(w)->click(NavButton::Insert);
    for (int i = 0; i < 28; ++i)
        EXPECT_FALSE(rights(w)->isChecked(i));
    staff(w).fieldByName(u"BM").setString(QStringLiteral("5001"));
    staff(w).fieldByName(u"MC").setString(QStringLiteral("新人"));
    passwordEdit(w)->setFocus();
    QTest::keyClicks(passwordEdit(w), QStringLiteral("abc"));
    postButton(w)->click();
    EXPECT_EQ(column(QStringLiteral("5001"), QStringLiteral("QXRIGHT")).toInt(), 0);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc"), column(QStringLiteral("5001"), QStringLiteral("KL")).toString()));
}

// Covers both kinds of unsaved work: 1001 is already posted into the cache, while 1002 is still
// being edited when the window closes.
TEST_F(Operators, ClosingWithoutPostDropsChanges)
{
    const QString before = table();
    {
        TFrm_czy w;
        w.show();
        select(w, QStringLiteral("1001"));
        rights(w)->item(3)->click();
        staff(w).fieldByName(u"MC").setString(QStringLiteral("改名"));
        select(w, QStringLiteral("1002")); // posted into the cache only
        rights(w)->item(4)->click();
        EXPECT_TRUE(staff(w).hasPendingUpdates());
        child<QPushButton>(w, QStringLiteral("RzBitBtn1"))->click();
        EXPECT_EQ(w.result(), QDialog::Rejected);
        // Closing also closes the data set, so the cached changes go with it.
        EXPECT_FALSE(staff(w).isActive());
    }
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(messages.questions().isEmpty()) << "no question on closing";
}

TEST_F(Operators, ADoctorNamedByAChargeIsNotDeletedAnOperatorOnlyIs)
{
    // One charge names 1001 in YS as the doctor and 2001 in CZRY as the operator. Only the first
    // blocks a deletion.
    db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, YS, CZRY, STATE) VALUES ('202601010001', 1, '张三', '1001', '2001', 0)"));
    TFrm_czy w;
    w.show();
    select(w, QStringLiteral("1001"));
    child<QPushButton>(w, QStringLiteral("RzBitBtn5"))->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("这个资料已经在其他地方使用，不能删除!")});
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::None);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY WHERE BM='1001'")).toInt(), 1);
    EXPECT_TRUE(staff(w).locate(u"BM", QStringLiteral("1001"))) << "not deleted in the cache either";

    // The delete writes at once, with the other pending changes.
    select(w, QStringLiteral("1003"));
    // Leaves a change waiting in the cache on another row, so the delete below has something else
    // to write along with it.
    rights(w)->item(1)->click();
    select(w, QStringLiteral("2001")); // named only as the operator
    child<QPushButton>(w, QStringLiteral("RzBitBtn5"))->click();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY WHERE BM='2001'")).toInt(), 0);
    // Box 1 is worth 2, stored without pressing the save button.
    EXPECT_EQ(column(QStringLiteral("1003"), QStringLiteral("QXRIGHT")).toInt(), 2);
    EXPECT_FALSE(staff(w).hasPendingUpdates());
    // Still the one message from the refused deletion; deleting 2001 added none.
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(Operators, PostPickListOfferedAndDoubleClickStepsIt)
{
    TFrm_czy w;
    // Makes the window large enough for the double click to land on a visible cell.
    w.resize(820, 560);
    w.show();
    select(w, QStringLiteral("4001")); // "护士"
    const int dh = staffGrid(w)->findColumn(QStringLiteral("DH"));
    ASSERT_EQ(dh, 2);
    EXPECT_EQ(staffGrid(w)->columns()[dh].pickList, TFrm_czy::Posts());
    // recNo counts from 1 and the model's rows from 0, hence the minus one.
    const QRect cell = staffGrid(w)->visualRect(staffGrid(w)->model()->index(staff(w).recNo() - 1, dh));
    QTest::mouseDClick(staffGrid(w)->viewport(), Qt::LeftButton, {}, cell.center());
    // The double click moves the value from 护士 to 收费员 within the pick list. It changes the field
    // only; the save button below stores it.
    EXPECT_EQ(staff(w).fieldByName(u"DH").asString(), QStringLiteral("收费员"));
    postButton(w)->click();
    EXPECT_EQ(column(QStringLiteral("4001"), QStringLiteral("DH")).toString(), QStringLiteral("收费员"));
}

// Follows the focus through the window with key presses. Each key goes to the widget that has the
// focus at that moment, so a break in the tab order shows up as a wrong target.
TEST_F(Operators, KeyboardAloneFromTheGridToThePasswordTheRightsAndTheButtons)
{
    TFrm_czy w;
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    const QString before = table();

    // The rows have the focus first: a Space at once deletes nothing.
    ASSERT_EQ(QApplication::focusWidget(), staffGrid(w));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(w.isVisible());

    // Tab along the row's cells, then on to the password and the first right.
    staffGrid(w)->setSelectedIndex(0);
    QWidget *at = staffGrid(w);
    // Starting in column 0, two Tabs pass through columns 1 and 2 and the third leaves the grid
    // for the password box.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    EXPECT_EQ(at, passwordEdit(w));
    QTest::keyClick(at, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rights(w)->item(0));

    // Space ticks the focused right; Tab reaches the save button, which Enter presses.
    select(w, QStringLiteral("1001")); // mask 0
    rights(w)->item(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rights(w)->item(0), Qt::Key_Space);
    EXPECT_EQ(staff(w).state(), DataSetState::Edit);
    // The limit of 80 ends the search if the button can never be reached; the assertion after the
    // loop then reports it.
    for (int i = 0; i < 80 && QApplication::focusWidget() != postButton(w); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), postButton(w)) << "the save button is reached by Tab";
    QTest::keyClick(postButton(w), Qt::Key_Return);
    // Space ticked box 0, so the stored mask is 1, written by the keyboard alone.
    EXPECT_EQ(column(QStringLiteral("1001"), QStringLiteral("QXRIGHT")).toLongLong(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}
