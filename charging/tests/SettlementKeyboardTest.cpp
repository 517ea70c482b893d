// The settlement and the charge statistics at the keyboard alone: the first focus, Space at once,
// Tab through every control, Enter on the focused button, letters in the date boxes.
#include "ChargeStatisticsWindow.h"
#include "ChargingDataModule.h"
#include "Child.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "SettlementWindow.h"
#include "SharedProcedures.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Drives the settlement and statistics windows with key presses alone and checks where the focus
// goes and what each key sets off. The fixture signs in cashier 2001 with one open cash charge of
// 30, so a hand-over set off by mistake shows up as a changed count of open charges. Each test
// opens its window first, because the focus helpers read the application's current focus widget.
// The globals for the operator and the rights are saved and put back around each test.
class SettlementKeyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = OperatorCode;
        savedRights = OperatorRights;
        OperatorCode = QStringLiteral("2001");
        // The inner result feeds the outer call, so rights 3 and 4 are both on and every other
        // right stays off.
        OperatorRights = SetRightBit(SetRightBit(0, 3, 1), 4, 1);
        db.exec(QStringLiteral("INSERT INTO MZ_SF (SFID, CFID, XM, CZRY, RQ, SFFS, FY, SSFY, STATE) "
                               "VALUES ('202403050001', 1, '张三', '2001', '2024-03-05 10:00:00', '现金', 30, 30, 0)"));
    }
    void TearDown() override
    {
        OperatorCode = saved;
        OperatorRights = savedRights;
    }
    static void open(QWidget &window)
    {
        window.show();
        // Key presses go to the focus widget, and there is one only in an active window; the
        // pending events are then run so that the first focus is settled before a test reads it.
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    static QWidget *focus() { return QApplication::focusWidget(); }
    // The controls Tab visits from the first focus until it comes back (Tab inside a grid's row
    // or a date's parts moves on within the control first, so each control is named once).
    static QStringList tabWalk()
    {
        QStringList names;
        QWidget *start = focus();
        // Becomes true once the focus has left the start. Without it, a Tab that only moves on
        // inside the first grid or date would look like a completed round and end the walk after
        // one step.
        bool left = false;
        // The limit of 80 presses ends the walk even if the focus never returns to the start; a
        // lost focus ends it as well.
        for (int i = 0; i < 80 && focus(); ++i) {
            const QString name = focus()->objectName();
            // Only neighbouring repeats are dropped, so a control reached again later in the round
            // would be named twice and fail the comparison.
            if (names.isEmpty() || names.last() != name)
                names << name;
            QTest::keyClick(focus(), Qt::Key_Tab);
            left = left || focus() != start;
            if (left && focus() == start)
                break;
        }
        return names;
    }
    // Counts the open charges of all cashiers, which here is the one seeded row.
    qlonglong openCharges() { return db.scalar(QStringLiteral("SELECT count(*) FROM MZ_SF WHERE STATE = 0")).toLongLong(); }

    // Declared ahead of the data modules, so it is constructed before them and destroyed after
    // them.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    QString saved;
    std::int32_t savedRights = 0;
};

} // namespace

TEST_F(SettlementKeyboard, TheSettlementStartsOnTheListAndTabsAsItReads)
{
    TFrm_sfjs w;
    open(w);
    EXPECT_EQ(focus()->objectName(), QStringLiteral("bsSkinDBGrid3"));
    QTest::keyClick(focus(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(openCharges(), 1) << "a Space at once hands nothing over";
    EXPECT_TRUE(w.isVisible());

    EXPECT_EQ(tabWalk(), (QStringList{"bsSkinDBGrid3", "bsSkinDBGrid2", "bsSkinButton1", "bsSkinButton3",
                                      "bsSkinButton2", "RzBitBtn1", "bsSkinDBGrid1"}));

    // Enter on the focused "汇总" runs the summary; Enter elsewhere presses nothing.
    auto *sum = child<QWidget>(w, QStringLiteral("bsSkinButton1"));
    // The focus is set directly, so this part does not depend on where the Tab walk ended.
    sum->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sum, Qt::Key_Return);
    EXPECT_EQ(child<QLabel>(w, QStringLiteral("sjje"))->text(), QStringLiteral("应交金额:现金￥30.00;其他￥0.00"));
    auto *list = child<QWidget>(w, QStringLiteral("bsSkinDBGrid3"));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(openCharges(), 1);
    auto *close = child<QWidget>(w, QStringLiteral("RzBitBtn1"));
    close->setFocus(Qt::TabFocusReason);
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.messages().isEmpty());
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
}

TEST_F(SettlementKeyboard, TheStatisticsStartOnThePeriodAndTakeNoLetters)
{
    TForm_sftj w;
    open(w);
    auto *from = child<QDateEdit>(w, QStringLiteral("bsSkinDateEdit1"));
    EXPECT_EQ(focus(), from);
    // The opening date is remembered rather than written out, so the test holds whatever period
    // the window starts with.
    const QDate first = from->date();
    QTest::keyClick(focus(), Qt::Key_Space);
    QTest::keyClicks(focus(), QStringLiteral("ab"));
    QApplication::processEvents();
    EXPECT_EQ(from->date(), first);
    EXPECT_TRUE(messages.modals().isEmpty());

    EXPECT_EQ(tabWalk(), (QStringList{"bsSkinDateEdit1", "bsSkinDateEdit2", "bsSkinComboBox1", "bsSkinDBComboBox1",
                                      "bsSkinButton2", "bsSkinButton3", "bsSkinButton1", "RzBitBtn1",
                                      "bsSkinDBGrid3", "bsSkinDBGrid1"}));

    auto *query = child<QWidget>(w, QStringLiteral("bsSkinButton1"));
    query->setFocus(Qt::TabFocusReason);
    QTest::keyClick(query, Qt::Key_Return);
    EXPECT_TRUE(messages.errorBoxes().isEmpty());
    auto *settle = child<QWidget>(w, QStringLiteral("bsSkinButton2"));
    settle->setFocus(Qt::TabFocusReason);
    // The answer has to be in place before Enter is pressed, since the dialog opens and closes
    // within that key press.
    messages.onModal([](QDialog &) { return int(QDialog::Rejected); });
    QTest::keyClick(settle, Qt::Key_Return);
    // Stops the test here if no dialog came up, because the next line reads the first entry.
    ASSERT_EQ(messages.modals().size(), 1);
    EXPECT_EQ(messages.modals()[0].className, QStringLiteral("TFrm_sfjs"));
    EXPECT_TRUE(w.isVisible());
}
