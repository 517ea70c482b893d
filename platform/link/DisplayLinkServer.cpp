// Display link, server end: the display program listens for pokes of the same user's programs.
#include "DisplayLinkServer.h"

#include "DisplayLink.h"
#include "LinkAccess.h"
#include "LinkFrame.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether something answers at path: a live server is left alone.
bool serverAnswers(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    // A listening server accepts the connection even while its event loop is busy, and a socket
    // file nobody listens at refuses at once, so the half second is only an upper limit.
    const bool answered = probe.waitForConnected(500);
    probe.abort();
    return answered;
}

} // namespace

DisplayLinkServer::DisplayLinkServer(const QString &service, const QString &topic,
                                     const QString &item, QObject *parent)
    : QObject(parent), m_service(service), m_topic(topic), m_item(item),
      m_server(new QLocalServer(this))
{
    // The option takes effect when the socket is made, so it has to be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &DisplayLinkServer::acceptPending);
}

// Accepted sockets are children of m_server, so this delete destroys them and runs their destroyed
// handlers, which still need m_readers.
DisplayLinkServer::~DisplayLinkServer()
{
    // The peers go with the server, while their readers are still there to be forgotten.
    delete m_server;
}

bool DisplayLinkServer::listen()
{
    if (m_server->isListening())
        return true;
    const QString path = LinkAccess::socketPath(m_service, m_topic);
    if (path.isEmpty())
        return false;

    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link there is refused, not followed. When it
    // fails, usually because nothing is there, listen() below decides.
    if (::lstat(native.constData(), &st) == 0) {
        // Only a socket nobody answers at is stale; anything else at the name stays.
        if (!S_ISSOCK(st.st_mode) || serverAnswers(path))
            return false;
        ::unlink(native.constData());
    }
    if (!m_server->listen(path))
        return false;
    m_path = m_server->fullServerName();
    return true;
}

bool DisplayLinkServer::isListening() const
{
    return m_server->isListening();
}

void DisplayLinkServer::acceptPending()
{
    // Takes every waiting connection; a later signal for one already taken finds the queue empty
    // and ends here.
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        // The check comes before any reader or handler is attached, so a refused peer's bytes
        // never reach readPeer().
        if (!LinkAccess::peerIsUser(int(peer->socketDescriptor()), ::geteuid())) {
            dropPeer(peer);
            continue;
        }
        // The reader must be in place before readyRead is connected, because readPeer() ignores a
        // peer without one.
        m_readers.insert(peer, LinkFrame::Reader(DisplayLink::MaxFrameBytes));
        // The pointer serves only as a key here; removing it keeps a later socket at the same
        // address from inheriting old bytes.
        connect(peer, &QObject::destroyed, this, [this, peer] { m_readers.remove(peer); });
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readPeer(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        if (peer->bytesAvailable() > 0)
            readPeer(peer);
    }
}

void DisplayLinkServer::readPeer(QLocalSocket *peer)
{
    const auto reader = m_readers.find(peer);
    if (reader == m_readers.end())
        return;
    // A slot of poked may delete this server or the peer, so both are watched across the emits.
    QPointer<QLocalSocket> alive(peer);
    QPointer<DisplayLinkServer> self(this);
    const bool ok = reader->feed(peer->readAll());
    // The pokes are moved out before the first emit, since a slot that changes m_readers could
    // invalidate the iterator.
    const QList<LinkFrame::Poke> pokes = reader->takePokes();
    for (const LinkFrame::Poke &poke : pokes) {
        if (poke.topic.compare(m_topic, Qt::CaseInsensitive) != 0 || poke.item != m_item)
            continue;
        emit poked(poke.text);
        if (!self)
            return;
    }
    // Pokes completed ahead of the broken frame have been delivered by now; only then is the peer
    // dropped.
    if (!ok && alive)
        dropPeer(peer);
}

void DisplayLinkServer::dropPeer(QLocalSocket *peer)
{
    peer->abort();
    // Deletion is deferred because the peer may still be inside its own signal. A refused peer has
    // no disconnected handler, so this call alone frees it.
    peer->deleteLater();
}
