// The shell server and client on a Unix domain socket, watched by the event loop.

#include "ShellServer.h"
#include "ShellServer_p.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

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
        if (m_open >= MaxConversations) {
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
        while (buffer.size() >= LengthBytes) {
            const quint32 length = qFromLittleEndian<quint32>(buffer.constData());
            if (length > quint32(MaxRequestBytes)) {
                // Not ours, or hostile: the conversation ends, nothing of it is used.
                conversation->closeSocket();
                end(conversation);
                return;
            }
            if (buffer.size() < qsizetype(LengthBytes + length))
                break;
            const QString text = QString::fromUtf8(buffer.constData() + LengthBytes, length);
            buffer.remove(0, LengthBytes + length);
            conversation->idle.start();
            QStringList lines = text.split(QLatin1Char('\n'));
            for (QString &line : lines)
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
            const QPointer<Conversation> alive(conversation);
            conversation->serving = true;
            conversation->notifier.setEnabled(false);
            emit executeRequest(lines);
            if (!alive || conversation->ended)
                return;
            conversation->serving = false;
            conversation->notifier.setEnabled(true);
            // One byte into an empty socket buffer; a client that has gone away is found by
            // the read below.
            while (::send(conversation->socket, &Taken, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
        }
        if (closed) {
            // What came before the end was served; a partial request is dropped.
            conversation->closeSocket();
            end(conversation);
            return;
        }
        // A read never takes more than one request can hold; whole requests were served above,
        // so there is always room.
        const qsizetype room = MaxRequestBytes + LengthBytes - buffer.size();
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

bool SendShellRequest(const QString &service, const QString &topic, const QString &request,
                      int timeoutMilliseconds)
{
    const QByteArray text = request.toUtf8();
    if (text.size() > TShellServer::MaxRequestBytes)
        return false;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    const int socket
        = connectTo(QFile::encodeName(ShellServerName(service, topic)), timeoutMilliseconds);
    if (socket < 0)
        return false;
    QByteArray frame(LengthBytes, '\0');
    qToLittleEndian<quint32>(quint32(text.size()), frame.data());
    frame += text;
    bool taken = false;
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
    // The answer says the editor took the request (it may still have ignored it while busy).
    if (sent == frame.size() && waitFor(socket, POLLIN, deadline)) {
        char answer = 0;
        ssize_t got;
        while ((got = ::recv(socket, &answer, 1, 0)) < 0 && errno == EINTR) { }
        taken = got == 1 && answer == Taken;
    }
    closeSocket(socket);
    return taken;
}
