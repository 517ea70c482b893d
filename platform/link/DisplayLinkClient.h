// Display link, client end: the charging window's conversation with the customer display.
#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;

class DisplayLinkClient : public QObject
{
    Q_OBJECT

public:
    // The conversation with Sorquay: service "Sorquay", topic "Form_SecScreen", item
    // "DdeServerItem1".
    explicit DisplayLinkClient(QObject *parent = nullptr);
    DisplayLinkClient(const QString &service, const QString &topic, const QString &item,
                      QObject *parent = nullptr);
    ~DisplayLinkClient() override;

    // The folder the display program is started from: the running program's own folder unless
    // set. The program is the file named after the service in that folder, never one found
    // through PATH or the current folder.
    void setProgramFolder(const QString &folder);
    QString programFolder() const { return m_programFolder; }

    // Connects to the display's server at its full path in the user's own folder. When no server
    // answers, starts the display program with "--show=minnoactive" and waits for its server to
    // listen, at most about five seconds. Reports nothing; false leaves the link closed.
    bool openLink();
    void closeLink();
    bool isOpen() const;

    // Sends one command line, cut to 127 bytes of code page 936 (never inside a character),
    // without waiting for the display. Without a link the command is dropped silently.
    void poke(const QString &command);

private:
    bool tryConnect(const QString &path);

    QString m_service;
    QString m_topic;
    QString m_item;
    QString m_programFolder;
    QLocalSocket *m_socket = nullptr;
};
