// Display link, client end: the charging window's conversation with the customer display.
#include "DisplayLinkClient.h"

#include "Cp936Text.h"
#include "DisplayLink.h"
#include "LinkAccess.h"
#include "LinkFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <signal.h>

namespace {

// Whether the process pid has gone, so that waiting for its server is pointless.
bool processGone(qint64 pid)
{
    // Signal 0 only tests for the process. A failure other than ESRCH, such as a lack of
    // permission, means it still exists; a pid of 0 counts as not gone.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

DisplayLinkClient::DisplayLinkClient(QObject *parent)
    : DisplayLinkClient(DisplayLink::service(), DisplayLink::topic(), DisplayLink::item(), parent)
{
}

DisplayLinkClient::DisplayLinkClient(const QString &service, const QString &topic,
                                     const QString &item, QObject *parent)
    : QObject(parent), m_service(service), m_topic(topic), m_item(item),
      m_programFolder(QCoreApplication::applicationDirPath())
{
}

DisplayLinkClient::~DisplayLinkClient()
{
    closeLink();
}

void DisplayLinkClient::setProgramFolder(const QString &folder)
{
    m_programFolder = folder;
}

bool DisplayLinkClient::openLink()
{
    if (isOpen())
        return true;
    closeLink(); // a link whose display went away
    const QString path = LinkAccess::socketPath(m_service, m_topic);
    if (path.isEmpty())
        return false;
    // A display that already listens is used as it is; the program is started only when this
    // fails.
    if (tryConnect(path))
        return true;

    const QFileInfo program(m_programFolder + QLatin1Char('/') + m_service);
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
        return false;
    qint64 pid = 0;
    if (!QProcess::startDetached(program.absoluteFilePath(), {QStringLiteral("--show=minnoactive")},
                                 QString(), &pid))
        return false;

    // The new program needs a moment before its server listens.
    const QDeadlineTimer deadline(DisplayLink::StartWaitMs);
    // Blocks the calling thread. The deadline is checked only between rounds, so a round begun
    // just before 5000 ms can add its 50 ms sleep and up to 1000 ms of connecting.
    while (!deadline.hasExpired()) {
        QThread::msleep(50);
        // Tried before the process check, so a listening server counts even if the started process
        // has exited.
        if (tryConnect(path))
            return true;
        if (processGone(pid))
            return false;
    }
    return false;
}

void DisplayLinkClient::closeLink()
{
    if (!m_socket)
        return;
    m_socket->flush();
    m_socket->disconnectFromServer();
    delete m_socket;
    // isOpen() and a repeated closeLink() rely on this null.
    m_socket = nullptr;
}

bool DisplayLinkClient::isOpen() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void DisplayLinkClient::poke(const QString &command)
{
    if (!isOpen())
        return;
    // With two-byte characters the limit of 127 keeps 63 of them, 126 bytes, as a 64th would need
    // 128.
    const QString text = Cp936Text::cutToBytes(command, DisplayLink::MaxCommandBytes);
    // After a failed write later pokes do nothing until openLink() connects again.
    if (m_socket->write(LinkFrame::encode({m_topic, m_item, text})) < 0) {
        closeLink();
        return;
    }
    m_socket->flush();
}

// m_socket is set only on success and is overwritten without a check, so an old link must be
// closed first, as openLink() does.
bool DisplayLinkClient::tryConnect(const QString &path)
{
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(path);
    if (!socket->waitForConnected(1000)) {
        delete socket;
        return false;
    }
    m_socket = socket;
    return true;
}
