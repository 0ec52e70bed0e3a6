// The shell server on a named pipe (QLocalServer); POSIX systems use ShellServer_posix.cpp.

#include "ShellServer.h"
#include "ShellServer_p.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

namespace {

const char *const BufferProperty = "shellBuffer";
const char *const TimerProperty = "shellIdleTimer";
const char *const EndedProperty = "shellEnded";

} // namespace

TShellServer::TShellServer(const QString &service, const QString &topic, QObject *parent)
    : QObject(parent)
    , m_name(ShellServerName(service, topic))
{ }

TShellServer::~TShellServer()
{
    // The conversations end with the server, without reports to a window that is going away.
    for (QLocalSocket *socket :
         findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
    if (m_server)
        m_server->close();
}

bool TShellServer::listen(QString *error)
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(MaxConversations);
    if (!m_server->listen(m_name)) {
        // A socket left behind by an editor that crashed answers nobody: take its place. One
        // that answers belongs to a running editor and stays.
        QLocalSocket probe;
        probe.connectToServer(m_name);
        const bool answered = probe.waitForConnected(500);
        probe.abort();
        if (answered || !QLocalServer::removeServer(m_name) || !m_server->listen(m_name)) {
            if (error)
                *error = answered ? QStringLiteral("Another editor answers on %1.").arg(m_name)
                                  : m_server->errorString();
            m_server.reset();
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &TShellServer::accept);
    return true;
}

bool TShellServer::isListening() const
{
    return m_server && m_server->isListening();
}

QString TShellServer::fullServerName() const
{
    return m_server ? m_server->fullServerName() : m_name;
}

int TShellServer::openConversations() const
{
    int open = 0;
    for (const QLocalSocket *socket :
         findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly))
        open += socket->property(EndedProperty).toBool() ? 0 : 1;
    return open;
}

bool TShellServer::endLongestSilent()
{
    // Every conversation awaits its client for the same time, so the one with the least of it
    // left has been silent longest; one being served has no time running and stays.
    QLocalSocket *silent = nullptr;
    int least = 0;
    for (QLocalSocket *socket :
         findChildren<QLocalSocket *>(QString(), Qt::FindDirectChildrenOnly)) {
        const auto *idle
            = qobject_cast<QTimer *>(socket->property(TimerProperty).value<QObject *>());
        if (socket->property(EndedProperty).toBool() || !idle || !idle->isActive())
            continue;
        if (!silent || idle->remainingTime() < least) {
            silent = socket;
            least = idle->remainingTime();
        }
    }
    if (!silent)
        return false;
    silent->abort();
    end(silent);
    return true;
}

void TShellServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (openConversations() >= MaxConversations && !endLongestSilent()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        socket->setReadBufferSize(MaxRequestBytes + ShellLengthBytes);
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(m_idleMilliseconds);
        connect(idle, &QTimer::timeout, this, [this, socket] {
            socket->abort();
            end(socket);
        });
        idle->start();
        socket->setProperty(TimerProperty, QVariant::fromValue<QObject *>(idle));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { end(socket); });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
            if (socket->state() == QLocalSocket::UnconnectedState)
                end(socket);
        });
        emit conversationOpened();
        // Bytes that came with the connection are read at once.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void TShellServer::readFrom(QLocalSocket *socket)
{
    QByteArray buffer = socket->property(BufferProperty).toByteArray();
    // Read and serve until nothing more has arrived: a read never takes more than one request
    // can hold, so bytes may wait in the socket after a request was served.
    for (;;) {
        const QByteArray more = socket->read(MaxRequestBytes + ShellLengthBytes - buffer.size());
        buffer += more;
        QByteArray request;
        const ShellFrameResult frame = TakeShellFrame(buffer, request);
        if (frame == ShellFrameResult::TooLarge) {
            // Not ours, or hostile: the conversation ends, nothing of it is used.
            socket->abort();
            end(socket);
            return;
        }
        if (frame == ShellFrameResult::Partial) {
            if (more.isEmpty())
                break;
            continue;
        }
        // The silence counts while the client is awaited, not while its request is served
        // (which may wait for the user).
        auto *idle = qobject_cast<QTimer *>(socket->property(TimerProperty).value<QObject *>());
        if (idle)
            idle->stop();
        // Serving the request may run a message box, inside which the client can go away.
        const QPointer<QLocalSocket> alive(socket);
        bool taken = true;
        emit executeRequest(ShellRequestLines(request), &taken);
        if (!alive || socket->property(EndedProperty).toBool())
            return;
        if (idle)
            idle->start();
        socket->write(taken ? &Taken : &NotTaken, 1);
    }
    if (!socket->property(EndedProperty).toBool())
        socket->setProperty(BufferProperty, buffer);
}

void TShellServer::end(QLocalSocket *socket)
{
    // Only once per conversation, however it ends.
    if (socket->property(EndedProperty).toBool())
        return;
    socket->setProperty(EndedProperty, true);
    socket->deleteLater();
    emit conversationClosed();
}

ShellAnswer SendShellRequest(const QString &service, const QString &topic,
                             const QByteArray &request, int timeoutMilliseconds,
                             int answerMilliseconds)
{
    if (request.size() > TShellServer::MaxRequestBytes)
        return ShellAnswer::NoServer;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    // The pipe is limited to the user who made it, so only the user's own editor answers.
    socket.connectToServer(ShellServerName(service, topic));
    if (!socket.waitForConnected(timeoutMilliseconds))
        return ShellAnswer::NoServer;
    socket.write(ShellFrame(request));
    auto left = [&] {
        return std::max<qint64>(1, timeoutMilliseconds - clock.elapsed());
    };
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(left())))
            return ShellAnswer::NoAnswer;
    if (!socket.waitForReadyRead(answerMilliseconds))
        return ShellAnswer::NoAnswer;
    const QByteArray answer = socket.read(1);
    socket.disconnectFromServer();
    if (answer.isEmpty())
        return ShellAnswer::NoAnswer;
    return answer.at(0) == Taken ? ShellAnswer::Taken : ShellAnswer::NotTaken;
}
