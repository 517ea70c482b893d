// The charging window driven by keys in tests: its database, data modules and recorded boxes, a
// customer display of the test's choosing (a recording link unless told), and the keys and
// look-ups of the cashier.
#pragma once

#include "ChargeNumbers.h"
#include "ChargingDataModule.h"
#include "ChargingWindow.h"
#include "Child.h"
#include "CustomerDisplayLink.h"
#include "DBControls.h"
#include "DBGrid.h"
#include "InventoryDataModule.h"
#include "ItemSearchDialog.h"
#include "PickListDialog.h"
#include "ScriptedMessages.h"
#include "SharedVariables.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Stands in for the customer display while it lives: every charging window made meanwhile takes
// a link that records what it is told.
class RecordedDisplay
{
public:
    RecordedDisplay()
    {
        SetCustomerDisplayLinkFactory([this] { return std::make_unique<Link>(*this); });
    }
    ~RecordedDisplay() { SetCustomerDisplayLinkFactory(nullptr); }
    RecordedDisplay(const RecordedDisplay &) = delete;
    RecordedDisplay &operator=(const RecordedDisplay &) = delete;

    QStringList sent; // every command, in order
    int opened = 0;   // how many times a window opened its link

private:
    class Link : public CustomerDisplayLink
    {
    public:
        explicit Link(RecordedDisplay &display) : m_display(display) {}
        void open() override { ++m_display.opened; }
        void send(const QString &command) override { m_display.sent << command; }

    private:
        RecordedDisplay &m_display;
    };
};

inline const QDateTime kChargingOpened(QDate(2024, 3, 5), QTime(10, 20, 30));

// The fixture over a window whose customer display is Display's (constructed before the window).
template <class Display> class ChargingWindowFixtureOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OperatorCode = QStringLiteral("2001");
        ChargeRounding = false;
        ItemSearchContains = false;
        SetChargeClock([] { return kChargingOpened; });
    }
    void TearDown() override { SetChargeClock(nullptr); }

    void open()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    static QWidget *focus() { return QApplication::focusWidget(); }
    static void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focus(), Qt::Key(k), modifiers);
        QApplication::processEvents();
    }
    // Types into whatever has the focus; Chinese through the input method as a user does, a
    // composition first and then its commit.
    static void type(const QString &text)
    {
        for (QChar c : text) {
            if (c.unicode() < 128) {
                QTest::keyClick(focus(), c.toLatin1());
            } else {
                QInputMethodEvent preedit(QStringLiteral("x"), {});
                QApplication::sendEvent(focus(), &preedit);
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(focus(), &commit);
            }
            QApplication::processEvents();
        }
    }
    template <class T = QWidget> T *control(const char *name) const
    {
        return ::child<T>(window, QString::fromLatin1(name));
    }
    void focusOn(const char *name)
    {
        control(name)->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    DBGrid *lines() const { return control<DBGrid>("bsSkinDBGrid1"); }
    DataSet &header() const { return *control<DBEdit>("bsSkinEdit1")->link().dataSet(); }
    DataSet &lineRows() const { return gridRows(window, QStringLiteral("bsSkinDBGrid1")); }
    DataSet &invoiceItems() const { return gridRows(window, QStringLiteral("bsSkinDBGrid2")); }
    QString cell(int row, int column) const
    {
        return lines()->model()->index(row, column).data(Qt::DisplayRole).toString();
    }
    QString headerText(const char16_t *field) const { return header().fieldByName(field).asString(); }
    qlonglong counter(const char *key)
    {
        return db.scalar(QStringLiteral("SELECT ID FROM ZD_CONFIG WHERE BZ=?"), {QString::fromLatin1(key)}).toLongLong();
    }
    // The next item search: records the text it started with and picks code (cancels when empty).
    void searchPicks(const QString &code)
    {
        messages.onModal([this, code](QDialog &dialog) {
            auto *search = qobject_cast<TForm_ZDCX *>(&dialog);
            if (!search)
                return int(QDialog::Rejected);
            searchTexts << search->FStartText;
            search->FormShow(); // what its showing runs
            DataSet &found = gridRows(*search, QStringLiteral("DBGrid1"));
            return !code.isEmpty() && found.locate(u"BM", code) ? int(QDialog::Accepted)
                                                                 : int(QDialog::Rejected);
        });
    }
    // The next pick list: picks the row whose BM is code (cancels when empty).
    void listPicks(const QVariant &code)
    {
        messages.onModal([code](QDialog &dialog) {
            auto *help = qobject_cast<TFrm_Help *>(&dialog);
            if (!help || !help->dataSource() || !code.isValid())
                return int(QDialog::Rejected);
            return help->dataSource()->locate(u"BM", code) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    qsizetype modalsOf(const char *className) const
    {
        qsizetype n = 0;
        for (const auto &m : messages.modals())
            n += m.className == QLatin1String(className);
        return n;
    }
    // Enters a line: its code, Enter (to the quantity), the quantity when given, then Enter
    // past the last cell, on to a new line.
    void enterLine(const QString &code, const QString &quantity = QString())
    {
        type(code);
        key(Qt::Key_Return);
        if (!quantity.isEmpty())
            type(quantity);
        const int row = lineRows().recNo();
        for (int i = 0; i < 4 && lineRows().recNo() == row; ++i)
            key(Qt::Key_Return);
    }
    void toTheLines()
    {
        lines()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    // F3, and the window active again once the payment dialog has gone.
    void compute()
    {
        key(Qt::Key_F3);
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    // The next payment dialog: shown as the compute shows it, driven by act, then closed with
    // "关闭" unless act closed it.
    void pay(std::function<void(QDialog &)> act)
    {
        messages.onModal([act](QDialog &dialog) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            QApplication::processEvents();
            act(dialog);
            if (dialog.isVisible())
                ::child<QPushButton>(dialog, QStringLiteral("Button1"))->click();
            QApplication::processEvents();
            return dialog.result();
        });
    }
    static QLineEdit *field(QDialog &dialog, const char *name)
    {
        return ::child<QLineEdit>(dialog, QString::fromLatin1(name));
    }
    void expectNoBoxes() const
    {
        EXPECT_TRUE(messages.messages().isEmpty()) << messages.messageTexts().join(u'\n').toStdString();
        EXPECT_TRUE(messages.errorBoxes().isEmpty()) << messages.errorBoxes().join(u'\n').toStdString();
    }

    TestDatabase db{{.demo = true}};
    TDM dm;
    TDMjxc dmjxc;
    Dialogs::ScriptedMessages messages;
    Display display;
    TFrm_qtsf window;
    QStringList searchTexts;
};

using ChargingWindowFixture = ChargingWindowFixtureOf<RecordedDisplay>;
