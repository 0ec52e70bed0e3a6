// The shell server and client on a Unix domain socket, watched by the event loop.

#include "ShellServer.h"
#include "ShellServer_p.h"
#include "RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Never retried: after EINTR the descriptor is gone already, and its number may be another's.
void closeSocket(int socket)
{
    ::close(socket);
}

bool socketAddress(const QByteArray &path, sockaddr_un *address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

QString errorText(const char *call, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call),
                                        QString::fromLocal8Bit(strerror(error)));
}

// A connected, non-blocking client socket, or -1 when nobody answers in time. A server whose
// queue of pending connections is full refuses for the moment: that is tried again.
int connectTo(const QByteArray &path, int timeoutMilliseconds)
{
    sockaddr_un address;
    if (!socketAddress(path, &address))
        return -1;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    for (;;) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return -1;
        if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return socket;
        const int error = errno;
        closeSocket(socket);
        if ((error != EAGAIN && error != EINTR) || deadline.hasExpired())
            return -1;
        QThread::msleep(5);
    }
}

// True when the process at the other end of a connected socket runs as this process's user.
bool peerIsOwnUser(int socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && size == sizeof credentials && credentials.uid == ::geteuid();
}

// Waits until `socket` is ready for `events`; false when the time is up or the socket failed.
bool waitFor(int socket, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd entry {socket, events, 0};
        const int ready = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// One client's conversation: its socket, what has arrived of its current request, and the
// silence it is allowed.
class TShellServer::Conversation : public QObject
{
public:
    Conversation(int socket, QObject *parent)
        : QObject(parent)
        , socket(socket)
        , notifier(socket, QSocketNotifier::Read)
    { }
    ~Conversation() override { closeSocket(); }

    void closeSocket()
    {
        notifier.setEnabled(false);
        if (socket >= 0)
            ::closeSocket(socket);
        socket = -1;
    }

    int socket;
    QSocketNotifier notifier;
    QTimer idle;
    QByteArray buffer;
    bool ended = false;
    bool serving = false;
};

TShellServer::TShellServer(const QString &service, const QString &topic, QObject *parent)
    : QObject(parent)
    , m_name(ShellServerName(service, topic))
{ }

TShellServer::~TShellServer()
{
    // The conversations end with the server, without reports to a window that is going away.
    for (QObject *child : children())
        if (auto *conversation = dynamic_cast<Conversation *>(child))
            conversation->closeSocket();
    if (m_socket >= 0) {
        delete m_notifier;
        closeSocket(m_socket);
        ::unlink(QFile::encodeName(m_name).constData());
    }
}

bool TShellServer::listen(QString *error)
{
    if (isListening())
        return true;
    if (m_name.isEmpty()) {
        QString why;
        PrivateRuntimeFolder(&why);
        if (error)
            *error = QStringLiteral("No private folder for the socket: %1").arg(why);
        return false;
    }
    const QByteArray path = QFile::encodeName(m_name);
    // The socket is made under a name of this process's own and given user-only access before
    // it takes its real name, which it does only where no socket is: a running editor's socket
    // is never replaced.
    const QByteArray made = path + ".new" + QByteArray::number(qint64(::getpid()));
    sockaddr_un address;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!socketAddress(made, &address))
        return fail(QStringLiteral("The socket name %1 is too long.").arg(m_name));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return fail(errorText("socket", errno));
    ::unlink(made.constData());
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(made.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket, 50) != 0) {
        const int failure = errno;
        closeSocket(socket);
        ::unlink(made.constData());
        return fail(errorText("listen", failure));
    }
    bool named = ::link(made.constData(), path.constData()) == 0;
    if (!named && errno == EEXIST) {
        // A socket left behind by an editor that crashed answers nobody: take its place. One
        // that answers belongs to a running editor and stays.
        const int probe = connectTo(path, 500);
        if (probe >= 0) {
            closeSocket(probe);
            closeSocket(socket);
            ::unlink(made.constData());
            return fail(QStringLiteral("Another editor answers on %1.").arg(m_name));
        }
        named = ::unlink(path.constData()) == 0 && ::link(made.constData(), path.constData()) == 0;
    }
    const int failure = errno;
    ::unlink(made.constData());
    if (!named) {
        closeSocket(socket);
        return fail(errorText("listen", failure));
    }
    m_socket = socket;
    m_notifier = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TShellServer::accept);
    return true;
}

bool TShellServer::isListening() const
{
    return m_socket >= 0;
}

QString TShellServer::fullServerName() const
{
    return m_name;
}

void TShellServer::accept()
{
    for (;;) {
        const int socket = ::accept4(m_socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        // Only the user's own processes may ask anything; the folder keeps others out already.
        if (!peerIsOwnUser(socket) || (m_open >= MaxConversations && !endLongestSilent())) {
            closeSocket(socket);
            continue;
        }
        ++m_open;
        auto *conversation = new Conversation(socket, this);
        conversation->idle.setSingleShot(true);
        conversation->idle.setInterval(m_idleMilliseconds);
        connect(&conversation->idle, &QTimer::timeout, this, [this, conversation] {
            conversation->closeSocket();
            end(conversation);
        });
        conversation->idle.start();
        connect(&conversation->notifier, &QSocketNotifier::activated, this,
                [this, conversation] { readFrom(conversation); });
        emit conversationOpened();
        // Bytes that came with the connection are read at once.
        readFrom(conversation);
    }
}

void TShellServer::readFrom(Conversation *conversation)
{
    // A request being served may run a message box; what arrives meanwhile is read when the
    // request has been served.
    if (conversation->serving || conversation->ended)
        return;
    QByteArray &buffer = conversation->buffer;
    bool closed = false;
    for (;;) {
        // Serve every whole request that has arrived.
        for (;;) {
            QByteArray request;
            const ShellFrameResult frame = TakeShellFrame(buffer, request);
            if (frame == ShellFrameResult::Partial)
                break;
            if (frame == ShellFrameResult::TooLarge) {
                // Not ours, or hostile: the conversation ends, nothing of it is used.
                conversation->closeSocket();
                end(conversation);
                return;
            }
            // The silence counts while the client is awaited, not while its request is served
            // (which may wait for the user).
            conversation->idle.stop();
            const QPointer<Conversation> alive(conversation);
            conversation->serving = true;
            conversation->notifier.setEnabled(false);
            bool taken = true;
            emit executeRequest(ShellRequestLines(request), &taken);
            if (!alive || conversation->ended)
                return;
            conversation->serving = false;
            conversation->notifier.setEnabled(true);
            conversation->idle.start();
            // One byte into an empty socket buffer; a client that has gone away is found by
            // the read below.
            const char answer = taken ? Taken : NotTaken;
            while (::send(conversation->socket, &answer, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
        }
        if (closed) {
            // What came before the end was served; a partial request is dropped.
            conversation->closeSocket();
            end(conversation);
            return;
        }
        // A read never takes more than one request can hold; whole requests were served above,
        // so there is always room.
        const qsizetype room = MaxRequestBytes + ShellLengthBytes - buffer.size();
        const qsizetype size = buffer.size();
        buffer.resize(size + room);
        const ssize_t got = ::recv(conversation->socket, buffer.data() + size, size_t(room), 0);
        buffer.resize(size + qMax<ssize_t>(0, got));
        if (got > 0)
            continue;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        closed = true; // the client closed its end, or the socket failed
    }
}

bool TShellServer::endLongestSilent()
{
    // Every conversation awaits its client for the same time, so the one with the least of it
    // left has been silent longest; one being served has no time running and stays.
    Conversation *silent = nullptr;
    for (QObject *child : children()) {
        auto *conversation = dynamic_cast<Conversation *>(child);
        if (conversation && !conversation->ended && conversation->idle.isActive()
            && (!silent || conversation->idle.remainingTime() < silent->idle.remainingTime()))
            silent = conversation;
    }
    if (!silent)
        return false;
    silent->closeSocket();
    end(silent);
    return true;
}

void TShellServer::end(Conversation *conversation)
{
    // Only once per conversation, however it ends.
    if (conversation->ended)
        return;
    conversation->ended = true;
    conversation->idle.stop();
    conversation->deleteLater();
    --m_open;
    emit conversationClosed();
}

ShellAnswer SendShellRequest(const QString &service, const QString &topic,
                             const QByteArray &request, int timeoutMilliseconds,
                             int answerMilliseconds)
{
    if (request.size() > TShellServer::MaxRequestBytes)
        return ShellAnswer::NoServer;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    const QString name = ShellServerName(service, topic);
    if (name.isEmpty())
        return ShellAnswer::NoServer;
    const int socket = connectTo(QFile::encodeName(name), timeoutMilliseconds);
    if (socket < 0)
        return ShellAnswer::NoServer;
    // A server of another user is told nothing, not even which file.
    if (!peerIsOwnUser(socket)) {
        closeSocket(socket);
        return ShellAnswer::NoServer;
    }
    const QByteArray frame = ShellFrame(request);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t wrote
            = ::send(socket, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (wrote > 0)
            sent += wrote;
        else if (wrote < 0 && errno == EINTR)
            continue;
        else if (wrote < 0 && errno == EAGAIN && waitFor(socket, POLLOUT, deadline))
            continue;
        else
            break;
    }
    // A server that turns the request away unread (too many conversations) gives no answer:
    // the running editor did not take the file.
    ShellAnswer answer = ShellAnswer::NoAnswer;
    // The editor answers once it has served the request, which may show it a message first.
    if (sent == frame.size() && waitFor(socket, POLLIN, QDeadlineTimer(answerMilliseconds))) {
        char byte = 0;
        ssize_t got;
        while ((got = ::recv(socket, &byte, 1, 0)) < 0 && errno == EINTR) { }
        if (got == 1)
            answer = byte == Taken ? ShellAnswer::Taken : ShellAnswer::NotTaken;
    }
    closeSocket(socket);
    return answer;
}
