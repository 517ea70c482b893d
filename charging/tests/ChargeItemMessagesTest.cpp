// The charge-item window's messages for refused values: the field named as the window labels it.
#include "ChargeItemsWindow.h"

#include "ChargingDataModule.h"
#include "Child.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts from one stored item, 105, whose two category codes point at rows seeded beside
// it. One known row lets a test collide with a stored code on purpose and later prove by a count
// that nothing was added.
class ChargeItemMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.exec(QStringLiteral("INSERT INTO ZD_FYLB (BM, MC, STATE) VALUES ('01', '西药费', 100)"));
        db.exec(QStringLiteral("INSERT INTO ZD_TJXM (BM, MC, STATE) VALUES ('01', '抗感染药', 100)"));
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, ZJF, MC, DW, DJ, FYLB, TJLB) VALUES "
                               "('105', 'TBABJN', '头孢氨苄胶囊', '盒', 9.8, '01', '01')"));
        // The rows go in first because showing the window is what opens the list the tests edit.
        window = std::make_unique<Tfrm_SFXM>();
        window->FormShow();
    }

    template <class T> T *control(const char *name) { return child<T>(*window, QLatin1String(name)); }
    // The items listed, as the list on the maintenance page shows them.
    DataSet &items() { return gridRows(*window, QStringLiteral("DBGridEh2")); }

    // Members are destroyed in reverse order, so the window goes first, while the database and
    // both data modules it works on still exist. Keep the window last.
    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    std::unique_ptr<Tfrm_SFXM> window;
};

TEST_F(ChargeItemMessagesTest, ARefusedSaveNamesTheFieldByItsLabel)
{
    // One value per kind of refusal: 105 is already stored, and 51 characters is one more than the
    // 50 allowed.
    const struct
    {
        const char *field;
        QString value;
        const char *shown;
    } cases[] = {
        {"BM", QStringLiteral("105"), "收费编码已经存在，不能重复。\n(UNIQUE constraint failed: ZD_YP.BM)"},
        {"MC", QString(51, u'药'), "收费名称太长，最多50个字。\n(CHECK constraint failed: length(MC) <= 50)"},
    };
    for (const auto &c : cases) {
        messages.clearRecords();
        control<DBNavigator>("RzDBNavigator1")->click(NavButton::Insert);
        items().fieldByName(u"BM").setString(QStringLiteral("106"));
        // A mnemonic of its own, so a long name is the only value refused.
        items().fieldByName(u"ZJF").setString(QStringLiteral("YP"));
        // This comes after the valid values on purpose. In the BM case it replaces 106 with 105,
        // while in the MC case 106 stays as a free code.
        items().fieldByName(QString::fromLatin1(c.field)).setString(c.value);
        control<DBNavigator>("RzDBNavigator1")->click(NavButton::Post);
        ASSERT_EQ(messages.errorBoxes().size(), 1) << c.field;
        EXPECT_EQ(messages.errorBoxes().first(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(messages.messages().isEmpty()) << "no message of the window's own for a refused write";
        EXPECT_TRUE(items().hasPendingUpdates()) << c.field << ": the change stays to be mended";
        // The refused row is dropped here, or it would still be pending when the next case posts.
        items().cancelUpdates();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ZD_YP")).toInt(), 1);
}

TEST_F(ChargeItemMessagesTest, AValueThatIsNoNumberNamesTheField)
{
    // The conversion itself throws, so no post is needed. DJ accepts decimals and ZDKC whole
    // numbers only, hence two wordings.
    items().edit();
    for (const auto &[field, text] : {std::pair{u"DJ", "售价必须是数字，“abc”不是数字。"},
                                      std::pair{u"ZDKC", "最低库存必须是整数，“abc”不是整数。"}}) {
        try {
            items().fieldByName(field).setString(QStringLiteral("abc"));
            ADD_FAILURE() << "a letter was taken as a number";
        } catch (const DataError &e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(text));
        }
    }
    items().cancel();
}

} // namespace
