// Un_pdsr, Un_pdsh: what the count entry and confirmation tests share: the demo database signed
// in on a fixed day, the windows opened as the user sees them, and keys sent where the focus is.
#pragma once

#include "ChargingDataModule.h"
#include "Child.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

class CountSheetTest : public ::testing::Test
{
protected:
    CountSheetTest() : db(TestDatabase::Options{.demo = true})
    {
        m_saved = {OperatorCode, LoginYear, LoginMonth, LoginDay};
        OperatorCode = QStringLiteral("admin");
        LoginYear = 2024;
        LoginMonth = 3;
        LoginDay = 5;
    }
    ~CountSheetTest() override
    {
        OperatorCode = m_saved.code;
        LoginYear = m_saved.year;
        LoginMonth = m_saved.month;
        LoginDay = m_saved.day;
    }

    // A window made, shown (its FormShow runs) and active, as the action opens it.
    template <class Window> std::unique_ptr<Window> open()
    {
        auto window = std::make_unique<Window>();
        window->show();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        return window;
    }

    // Keys typed where the focus is, each to the widget that has it then.
    static void keys(const QString &text)
    {
        for (const QChar ch : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    }

    // A goods of the test's own with its stock row (stock empty: no row).
    void addGoods(const QString &code, const QVariant &stock, double cost = 2.0, double price = 3.0)
    {
        db.exec(QStringLiteral("INSERT INTO ZD_YP (BM, MC, GG, DJ, JJ) VALUES (?, ?, '1盒', ?, ?)"),
                {code, QStringLiteral("药品") + code, price, cost});
        if (stock.isValid())
            db.exec(QStringLiteral("INSERT INTO STOREQTY (GOODSID, QTY) VALUES (?, ?)"), {code, stock});
    }
    QVariant stockOf(const QString &code)
    {
        return db.scalar(QStringLiteral("SELECT QTY FROM STOREQTY WHERE GOODSID=?"), {code});
    }
    int linesOf(const QString &sheet, const QString &where = QStringLiteral("1"))
    {
        return db.scalar(QStringLiteral("SELECT count(*) FROM PDSTORE WHERE DH=? AND %1").arg(where), {sheet}).toInt();
    }

    TestDatabase db;
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;

private:
    struct Saved
    {
        QString code;
        std::uint16_t year, month, day;
    } m_saved;
};
