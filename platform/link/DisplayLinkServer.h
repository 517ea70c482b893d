// Display link, server end: the display program listens for pokes of the same user's programs.
#pragma once

#include "LinkFrame.h"

#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class DisplayLinkServer : public QObject
{
    Q_OBJECT

public:
    // Serves topic (matched without regard to case) and item (matched exactly) of service.
    DisplayLinkServer(const QString &service, const QString &topic, const QString &item,
                      QObject *parent = nullptr);
    ~DisplayLinkServer() override;

    // Listens at the socket path of service and topic in the user's own folder, removing a stale
    // socket file first. False when there is no private folder, another server already answers
    // there, or the socket cannot be made.
    bool listen();
    bool isListening() const;
    // The full path listened at (empty while not listening).
    QString socketPath() const { return m_path; }

signals:
    // One poke of the item: the text as sent, every line of it.
    void poked(const QString &text);

private:
    void acceptPending();
    void readPeer(QLocalSocket *peer);
    static void dropPeer(QLocalSocket *peer);

    QString m_service;
    QString m_topic;
    QString m_item;
    QString m_path;
    QLocalServer *m_server;
    // What each connected peer has sent towards its next frame.
    QHash<QLocalSocket *, LinkFrame::Reader> m_readers;
};
