// The charging window on two monitors (Qt's offscreen platform with a list of two screens): the
// link to the customer display opened when the window is made, what the compute and the payment
// tell it, "EXIT" when the window closes, and Sorquay started from the programs' folder.
#include "ChargingWindowFixture.h"
#include "DisplayLink.h"
#include "DisplayLinkClient.h"
#include "DisplayLinkServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

bool waitFor(const std::function<bool()> &condition, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

// The link's socket in a folder of the test's own, for as long as it lives.
class PrivateRuntime
{
public:
    PrivateRuntime() : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateRuntime() { qputenv("XDG_RUNTIME_DIR", m_old); }
    QString socketPath() const { return m_dir.path() + QStringLiteral("/sorquay.form_secscreen"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// A display server in the test itself; windows made meanwhile reach it and start no program.
class ListeningDisplay
{
public:
    ListeningDisplay() : server(DisplayLink::service(), DisplayLink::topic(), DisplayLink::item())
    {
        listening = server.listen();
        QObject::connect(&server, &DisplayLinkServer::poked, [this](const QString &text) { received << text; });
        SetCustomerDisplayLinkFactory([this] { return NewDisplayLinkClient(m_noPrograms.path()); });
    }
    ~ListeningDisplay() { SetCustomerDisplayLinkFactory(nullptr); }

    PrivateRuntime runtime;
    DisplayLinkServer server;
    bool listening = false;
    QStringList received;

private:
    QTemporaryDir m_noPrograms;
};

// Sorquay itself, which a window made meanwhile starts from the programs' folder.
class StartedDisplay
{
public:
    StartedDisplay() : bin(qEnvironmentVariable("BRELVIN_BIN_DIR"))
    {
        SetCustomerDisplayLinkFactory([this] { return NewDisplayLinkClient(bin); });
    }
    ~StartedDisplay()
    {
        SetCustomerDisplayLinkFactory(nullptr);
        // One left running by a failed test is ended here.
        if (QFileInfo::exists(runtime.socketPath())) {
            DisplayLinkClient client;
            client.setProgramFolder(m_noPrograms.path());
            if (client.openLink())
                client.poke(QStringLiteral("EXIT"));
            waitFor([this] { return !QFileInfo::exists(runtime.socketPath()); });
        }
    }

    PrivateRuntime runtime;
    QString bin;

private:
    QTemporaryDir m_noPrograms;
};

class ChargingWithADisplayServer : public ChargingWindowFixtureOf<ListeningDisplay>
{
};

TEST_F(ChargingWithADisplayServer, TheComputeAndThePaymentReachTheDisplayAndClosingEndsIt)
{
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_TRUE(display.listening);
    open();
    type(QStringLiteral("张三"));
    toTheLines();
    enterLine(QStringLiteral("1001"), QStringLiteral("2")); // 25.00
    pay([](QDialog &dialog) {
        QTest::keyClicks(field(dialog, "EditJFJE"), QStringLiteral("50"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
    });
    compute();
    EXPECT_TRUE(waitFor([this] { return display.received.size() >= 4; }));
    EXPECT_EQ(display.received, (QStringList{QStringLiteral("XM:张三"), QStringLiteral("YS:25.00"),
                                             QStringLiteral("JF:50.00"), QStringLiteral("ZH:25.00")}));

    display.received.clear();
    // The charge on screen is not saved: closing asks first.
    messages.answer(Dialogs::Answer::Yes);
    control<QPushButton>("RzBitBtn1")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(waitFor([this] { return !display.received.isEmpty(); }));
    EXPECT_EQ(display.received, QStringList{QStringLiteral("EXIT")});
    expectNoBoxes();
}

class ChargingStartingSorquay : public ChargingWindowFixtureOf<StartedDisplay>
{
};

TEST_F(ChargingStartingSorquay, MakingTheWindowStartsSorquayAndClosingItEndsIt)
{
    ASSERT_TRUE(QFileInfo(display.bin + QStringLiteral("/Sorquay")).isExecutable());
    // The window was made with the fixture: its link waited for the program it started.
    EXPECT_TRUE(QFileInfo::exists(display.runtime.socketPath()));
    open();
    toTheLines();
    enterLine(QStringLiteral("1001"));
    compute();
    EXPECT_TRUE(QFileInfo::exists(display.runtime.socketPath()));
    messages.answer(Dialogs::Answer::Yes);
    window.close();
    EXPECT_TRUE(waitFor([this] { return !QFileInfo::exists(display.runtime.socketPath()); }))
        << "Sorquay did not end";
    expectNoBoxes();
}

} // namespace
