#pragma once

#include "ShellRequests.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

// Requests from the desktop to a running editor: open this file, end. They arrive on a local
// socket that only the same user can reach (the socket lives in the user's private runtime
// folder with user-only access, and a client of another user is turned away by its credentials;
// on Windows a named pipe limited to the user). One client connection is one conversation; every
// frame it sends is one request, handed on as its lines. The wire format and its limits are
// written down in docs/shell-requests.md.
class TShellServer : public QObject
{
    Q_OBJECT

public:
    // A request larger than this is refused and its conversation ends.
    static constexpr int MaxRequestBytes = MaxShellRequestBytes;
    // At most this many conversations at once. A further client takes the place of the one
    // silent longest, so that clients that say nothing cannot keep the desktop out; it is
    // turned away only while every conversation is being served.
    static constexpr int MaxConversations = 8;
    // A conversation whose client sends no whole request for this long after it connected or
    // was answered is ended; the time does not run while a request is served.
    static constexpr int IdleMilliseconds = 3000;

    TShellServer(const QString &service, const QString &topic, QObject *parent = nullptr);
    ~TShellServer() override;

    // Starts answering. False when another live server answers under the same name, or the
    // socket cannot be made; `error` says why.
    bool listen(QString *error = nullptr);
    bool isListening() const;
    // Tests shorten the silence a conversation is allowed.
    void setIdleMilliseconds(int milliseconds) { m_idleMilliseconds = milliseconds; }
    QString fullServerName() const;

signals:
    void conversationOpened();
    void conversationClosed();
    // A request's lines. A receiver that could not do what it asks sets *taken to false (it is
    // true when the signal is sent); the client is answered so.
    void executeRequest(const QStringList &lines, bool *taken);

private:
    // Ends the conversation silent longest, for a new client; false when all are being served.
    bool endLongestSilent();

    QString m_name;
    int m_idleMilliseconds = IdleMilliseconds;
#if defined(Q_OS_WIN)
    int openConversations() const;
    void accept();
    void readFrom(QLocalSocket *socket);
    void end(QLocalSocket *socket);

    std::unique_ptr<QLocalServer> m_server;
#else
    // On POSIX a plain Unix domain socket: the editor's start need not load QtNetwork for it.
    class Conversation;
    void accept();
    void readFrom(Conversation *conversation);
    void end(Conversation *conversation);

    int m_socket = -1;
    QSocketNotifier *m_notifier = nullptr;
    int m_open = 0;
#endif
};

// The name of the running program up to its first dot ("celwright" for the launcher); in
// plug-in mode it is the host's program, so the desktop's requests never reach a plug-in editor.
QString ShellServiceName();

// The socket's name for a service and topic; empty when the user has no private folder for it
// (PrivateRuntimeFolder), and then no server listens and no client connects.
QString ShellServerName(const QString &service, const QString &topic);

enum class ShellAnswer {
    NoServer, // no server of this user answers: the caller may start an editor itself
    Taken, // the editor did what the request asks
    NotTaken, // the editor could not (busy, or the file did not open)
    NoAnswer, // the request went out, but no answer came in time
};

// The client's side, for the launcher: sends one request and waits for the server's answer.
// A server of another user is never sent anything (NoServer). `timeoutMilliseconds` bounds the
// connection and the sending; the editor may then take up to `answerMilliseconds` to open the
// file (its messages included). Needs a QCoreApplication.
ShellAnswer SendShellRequest(const QString &service, const QString &topic,
                             const QByteArray &request, int timeoutMilliseconds = 3000,
                             int answerMilliseconds = 120000);
