// The staff window: browsing writes nothing, rights from the check list, typed passwords only
// stored as hashes, closing drops changes, doctors named by charges stay, the keyboard alone.
#include "ChargingDataModule.h"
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

class Operators : public ::testing::Test
{
protected:
    Operators() : db(TestDatabase::Options{.demo = true}) {}

    // Every stored staff row as one text, to see that nothing changed.
    QString table()
    {
        return db.scalar(QStringLiteral(
                             "SELECT group_concat(BM||'/'||ifnull(MC,'')||'/'||ifnull(DH,'')||'/'||ifnull(KL,'')"
                             "||'/'||ifnull(QXRIGHT,'null'), ';') FROM (SELECT * FROM ZD_RY ORDER BY BM)"))
            .toString();
    }
    QVariant column(const QString &bm, const QString &col)
    {
        return db.scalar(QStringLiteral("SELECT %1 FROM ZD_RY WHERE BM=?").arg(col), {bm});
    }
    void select(TFrm_czy &w, const QString &bm)
    {
        ASSERT_TRUE(w.ADOTable2.locate(u"BM", bm)) << bm.toStdString();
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
    ASSERT_EQ(w.RzCheckList1->count(), 28);
    EXPECT_EQ(w.RzCheckList1->caption(0), QStringLiteral("处方收款"));
    EXPECT_EQ(w.RzCheckList1->caption(8), QStringLiteral("人员维护"));
    EXPECT_EQ(w.RzCheckList1->caption(27), QStringLiteral("合同单位费用统计"));
    EXPECT_EQ(w.ADOTable2.recordCount(), db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY")).toInt());

    // The check list follows the row: 31 is bits 0 to 4.
    select(w, QStringLiteral("2001"));
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(w.RzCheckList1->isChecked(i), i < 5) << i;
    EXPECT_TRUE(w.DBEdit1->text().isEmpty()) << "the stored password is never shown";
    EXPECT_FALSE(w.RzDBNavigator1->isButtonEnabled(NavButton::Post));
}

TEST_F(Operators, BrowsingWritesNothingAndATickIsStoredAsItsBit)
{
    const QString before = table();
    {
        TFrm_czy w;
        w.show();
        for (int i = 0; i < w.ADOTable2.recordCount(); ++i)
            w.RzDBNavigator1->click(NavButton::Next);
        w.RzDBNavigator1->click(NavButton::First);
        w.RzBitBtn2->click();
        EXPECT_FALSE(w.ADOTable2.hasPendingUpdates());
        EXPECT_EQ(w.ADOTable2.state(), DataSetState::Browse);
    }
    EXPECT_EQ(table(), before) << "moving through the rows writes nothing";

    TFrm_czy w;
    w.show();
    select(w, QStringLiteral("1001")); // mask 0
    w.RzCheckList1->item(5)->click();
    EXPECT_EQ(w.ADOTable2.state(), DataSetState::Edit) << "a tick puts the row into editing";
    EXPECT_TRUE(w.RzDBNavigator1 && w.DBGridEh1);
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("1001"), QStringLiteral("QXRIGHT")).toInt(), 32);

    // Ticks survive a move to another row before the save; setting boxes from a row does not
    // count as a change.
    select(w, QStringLiteral("1002"));
    w.RzCheckList1->item(0)->click();
    w.RzCheckList1->item(27)->click();
    select(w, QStringLiteral("1003"));
    EXPECT_EQ(w.ADOTable2.state(), DataSetState::Browse);
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("1002"), QStringLiteral("QXRIGHT")).toInt(), 1 | (1 << 27));
    EXPECT_EQ(column(QStringLiteral("1003"), QStringLiteral("QXRIGHT")).toInt(), 0);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}

TEST_F(Operators, OnlyATypedPasswordIsHashedAnUntouchedOneKeepsItsHash)
{
    const QString stored = HashPassword(QStringLiteral("old-secret"));
    db.exec(QStringLiteral("UPDATE ZD_RY SET KL=? WHERE BM IN ('2001','2002')"), {stored});
    TFrm_czy w;
    w.show();
    QApplication::setActiveWindow(&w);

    select(w, QStringLiteral("2001"));
    EXPECT_TRUE(w.DBEdit1->text().isEmpty());
    w.RzCheckList1->item(9)->click();
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("2001"), QStringLiteral("KL")).toString(), stored);
    EXPECT_EQ(column(QStringLiteral("2001"), QStringLiteral("QXRIGHT")).toInt(), 31 | (1 << 9));

    select(w, QStringLiteral("2002"));
    w.DBEdit1->setFocus();
    QTest::keyClicks(w.DBEdit1, QStringLiteral("new-pass"));
    w.RzCheckList1->item(10)->click(); // another change keeps the typed text
    EXPECT_EQ(w.DBEdit1->text(), QStringLiteral("new-pass"));
    w.RzBitBtn2->click();
    const QString kl = column(QStringLiteral("2002"), QStringLiteral("KL")).toString();
    EXPECT_NE(kl, QStringLiteral("new-pass")) << "never the clear text";
    EXPECT_TRUE(IsStoredPasswordForm(kl));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("new-pass"), kl));
    EXPECT_TRUE(w.DBEdit1->text().isEmpty()) << "the saved row shows no password again";

    // Saving again without typing keeps that hash.
    w.RzCheckList1->item(11)->click();
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("2002"), QStringLiteral("KL")).toString(), kl);

    // A new person typed into the grid row: no ticks gives mask 0, the password is hashed.
    w.RzDBNavigator1->click(NavButton::Insert);
    for (int i = 0; i < 28; ++i)
        EXPECT_FALSE(w.RzCheckList1->isChecked(i));
    w.ADOTable2.fieldByName(u"BM").setString(QStringLiteral("5001"));
    w.ADOTable2.fieldByName(u"MC").setString(QStringLiteral("新人"));
    w.DBEdit1->setFocus();
    QTest::keyClicks(w.DBEdit1, QStringLiteral("abc"));
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("5001"), QStringLiteral("QXRIGHT")).toInt(), 0);
    EXPECT_TRUE(VerifyPassword(QStringLiteral("abc"), column(QStringLiteral("5001"), QStringLiteral("KL")).toString()));
}

TEST_F(Operators, ClosingWithoutPostDropsChanges)
{
    const QString before = table();
    {
        TFrm_czy w;
        w.show();
        select(w, QStringLiteral("1001"));
        w.RzCheckList1->item(3)->click();
        w.ADOTable2.fieldByName(u"MC").setString(QStringLiteral("改名"));
        select(w, QStringLiteral("1002")); // posted into the cache only
        w.RzCheckList1->item(4)->click();
        EXPECT_TRUE(w.ADOTable2.hasPendingUpdates());
        w.RzBitBtn1->click();
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.ADOTable2.isActive());
    }
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(messages.questions().isEmpty()) << "no question on closing";
}

TEST_F(Operators, ADoctorNamedByAChargeIsNotDeletedAnOperatorOnlyIs)
{
    db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, YS, CZRY, STATE) VALUES ('202601010001', 1, '张三', '1001', '2001', 0)"));
    TFrm_czy w;
    w.show();
    select(w, QStringLiteral("1001"));
    w.RzBitBtn5->click();
    EXPECT_EQ(messages.messageTexts(), QStringList{QStringLiteral("这个资料已经在其他地方使用，不能删除!")});
    EXPECT_EQ(messages.messages().first().icon, Dialogs::Icon::None);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY WHERE BM='1001'")).toInt(), 1);
    EXPECT_TRUE(w.ADOTable2.locate(u"BM", QStringLiteral("1001"))) << "not deleted in the cache either";

    // The delete writes at once, with the other pending changes.
    select(w, QStringLiteral("1003"));
    w.RzCheckList1->item(1)->click();
    select(w, QStringLiteral("2001")); // named only as the operator
    w.RzBitBtn5->click();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM ZD_RY WHERE BM='2001'")).toInt(), 0);
    EXPECT_EQ(column(QStringLiteral("1003"), QStringLiteral("QXRIGHT")).toInt(), 2);
    EXPECT_FALSE(w.ADOTable2.hasPendingUpdates());
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(Operators, PostPickListOfferedAndDoubleClickStepsIt)
{
    TFrm_czy w;
    w.resize(820, 560);
    w.show();
    select(w, QStringLiteral("4001")); // "护士"
    const int dh = w.DBGridEh1->findColumn(QStringLiteral("DH"));
    ASSERT_EQ(dh, 2);
    EXPECT_EQ(w.DBGridEh1->columns()[dh].pickList, TFrm_czy::Posts());
    const QRect cell = w.DBGridEh1->visualRect(w.DBGridEh1->model()->index(w.ADOTable2.recNo() - 1, dh));
    QTest::mouseDClick(w.DBGridEh1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(w.ADOTable2.fieldByName(u"DH").asString(), QStringLiteral("收费员"));
    w.RzBitBtn2->click();
    EXPECT_EQ(column(QStringLiteral("4001"), QStringLiteral("DH")).toString(), QStringLiteral("收费员"));
}

TEST_F(Operators, KeyboardAloneFromTheGridToThePasswordTheRightsAndTheButtons)
{
    TFrm_czy w;
    w.show();
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
    const QString before = table();

    // The rows have the focus first: a Space at once deletes nothing.
    ASSERT_EQ(QApplication::focusWidget(), w.DBGridEh1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(w.isVisible());

    // Tab along the row's cells, then on to the password and the first right.
    w.DBGridEh1->setSelectedIndex(0);
    QWidget *at = w.DBGridEh1;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    EXPECT_EQ(at, w.DBEdit1);
    QTest::keyClick(at, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.RzCheckList1->item(0));

    // Space ticks the focused right; Tab reaches the save button, which Enter presses.
    select(w, QStringLiteral("1001")); // mask 0
    w.RzCheckList1->item(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.RzCheckList1->item(0), Qt::Key_Space);
    EXPECT_EQ(w.ADOTable2.state(), DataSetState::Edit);
    for (int i = 0; i < 80 && QApplication::focusWidget() != w.RzBitBtn2; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.RzBitBtn2) << "the save button is reached by Tab";
    QTest::keyClick(w.RzBitBtn2, Qt::Key_Return);
    EXPECT_EQ(column(QStringLiteral("1001"), QStringLiteral("QXRIGHT")).toLongLong(), 1);
    EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
}
