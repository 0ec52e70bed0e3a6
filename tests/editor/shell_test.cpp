// Requests from the desktop: the socket protocol with well-behaved and hostile clients, the
// request rules of the main window, dropped files, and the manual behind the help contexts.

#include "EditorFixture.h"

#include "editor/Help.h"
#include "editor/TrackBar.h"

#include "core/FileNames.h"
#include "core/Procs.h"
#include "platform/ShellServer.h"
#include "support/FileBuilders.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the event loop until `done` holds or five seconds have passed.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QByteArray frame(const QByteArray &text, quint32 length)
{
    char prefix[4];
    qToLittleEndian<quint32>(length, prefix);
    return QByteArray(prefix, 4) + text;
}

QByteArray frame(const QByteArray &text)
{
    return frame(text, quint32(text.size()));
}

// A Unix socket bound to `name`, or -1.
int boundSocket(const QString &name)
{
    const QByteArray path = QFile::encodeName(name);
    ::unlink(path.constData());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Becomes the user "nobody"; in a forked child only.
void becomeAnotherUser()
{
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
}

// The exit code of a forked child, while the event loop runs.
int childExit(pid_t child)
{
    int status = 0;
    bool ended = false;
    EXPECT_TRUE(waitFor([&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); }));
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

class ShellServer : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        server = std::make_unique<TShellServer>(QStringLiteral("probe"), QStringLiteral("System"));
        ASSERT_TRUE(server->listen());
        QObject::connect(server.get(), &TShellServer::conversationOpened, [this] { ++opened; });
        QObject::connect(server.get(), &TShellServer::conversationClosed, [this] { ++closed; });
        QObject::connect(server.get(), &TShellServer::executeRequest,
                         [this](const QStringList &lines, bool *taken) {
                             requests << lines;
                             *taken = lines != QStringList {"refused"};
                             // Served the way a question to the user is: in an event loop of
                             // its own, for longer than a client may be silent.
                             if (lines == QStringList {"slow"})
                                 QTest::qWait(3 * idleMilliseconds);
                         });
    }

    void TearDown() override
    {
        server.reset();
        EditorTest::TearDown();
    }

    std::unique_ptr<QLocalSocket> client()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(server->fullServerName());
        EXPECT_TRUE(socket->waitForConnected(2000));
        return socket;
    }

    // Tells the server how long a client may be silent.
    void setIdle(int milliseconds)
    {
        idleMilliseconds = milliseconds;
        server->setIdleMilliseconds(milliseconds);
    }

    std::unique_ptr<TShellServer> server;
    int idleMilliseconds = TShellServer::IdleMilliseconds;
    int opened = 0;
    int closed = 0;
    QList<QStringList> requests;
};

TEST_F(ShellServer, RequestsArriveAsLinesAndAreAnswered)
{
    auto socket = client();
    socket->write(frame("[FileOpen(\"/a b/c.mat\")]\r\n[Exit]") + frame("refused")
                  + frame("third"));
    ASSERT_TRUE(waitFor([&] { return requests.size() == 3; }));
    EXPECT_EQ(requests[0], (QStringList {"[FileOpen(\"/a b/c.mat\")]", "[Exit]"}));
    EXPECT_EQ(requests[2], QStringList {"third"});
    // Each request is answered: taken, or not taken when the receiver could not do it.
    ASSERT_TRUE(waitFor([&] { return socket->bytesAvailable() >= 3; }));
    EXPECT_EQ(socket->readAll(), QByteArray("\x06\x15\x06"));
    EXPECT_EQ(opened, 1);

    // Requests of nearly the largest size, back to back, are all served.
    const QByteArray big(TShellServer::MaxRequestBytes - 10, 'x');
    socket->write(frame(big) + frame(big) + frame("last"));
    ASSERT_TRUE(waitFor([&] { return requests.size() == 6; }));
    EXPECT_EQ(requests[5], QStringList {"last"});
    socket->disconnectFromServer();
    ASSERT_TRUE(waitFor([&] { return closed == 1; }));
}

TEST_F(ShellServer, HostileClientsEndTheirOwnConversationOnly)
{
    // Too large: refused from its length alone, nothing of it used.
    auto large = client();
    large->write(frame("x", TShellServer::MaxRequestBytes + 1));
    // Cut short: the client goes away in the middle of a request.
    auto cut = client();
    cut->write(frame("[Exit]").left(6));
    cut->flush();
    // Silent: connects and sends nothing.
    setIdle(200);
    auto silent = client();
    ASSERT_TRUE(waitFor([&] { return opened == 3; }));
    cut->waitForBytesWritten(1000);
    cut->disconnectFromServer();

    ASSERT_TRUE(waitFor([&] { return closed == 3; }));
    EXPECT_TRUE(requests.isEmpty());

    // A request being served waits for the user as long as it takes, and is answered.
    auto slow = client();
    slow->write(frame("slow"));
    ASSERT_TRUE(waitFor([&] { return slow->bytesAvailable() > 0; }));
    EXPECT_EQ(slow->readAll(), QByteArray("\x06"));
    // Silent after its answer, it is ended like any other.
    ASSERT_TRUE(waitFor([&] { return closed == 4; }));
    requests.clear();

    // As many clients as the server keeps, each sending an empty request now and then: a
    // further client takes the place of the one silent longest, and its request is served.
    setIdle(60000);
    std::vector<std::unique_ptr<QLocalSocket>> many;
    for (int i = 0; i < TShellServer::MaxConversations; ++i) {
        many.push_back(client());
        many.back()->write(frame(""));
    }
    ASSERT_TRUE(waitFor([&] { return requests.size() == TShellServer::MaxConversations; }));
    ShellAnswer sent = ShellAnswer::NoServer;
    QThread *sender = QThread::create([&] {
        sent
            = SendShellRequest(QStringLiteral("probe"), QStringLiteral("System"), "launcher", 2000);
    });
    sender->start();
    ASSERT_TRUE(waitFor([&] { return sender->isFinished(); }));
    delete sender;
    EXPECT_EQ(sent, ShellAnswer::Taken);
    EXPECT_EQ(requests.last(), QStringList {"launcher"});
    // A good request on a kept conversation still works.
    many.back()->write(frame("fine"));
    ASSERT_TRUE(waitFor([&] { return requests.last() == QStringList {"fine"}; }));
}

TEST_F(ShellServer, OneLiveServerPerNameAndItsSocketIsTheUsersOnly)
{
    const QString name = server->fullServerName();
    EXPECT_EQ(QFileInfo(name).permissions() & 0x0777, QFile::ReadUser | QFile::WriteUser);
    // A second editor finds the first one answering and leaves its socket alone.
    TShellServer second(QStringLiteral("probe"), QStringLiteral("System"));
    QString error;
    EXPECT_FALSE(second.listen(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Another editor answers"))) << qPrintable(error);
    EXPECT_EQ(client()->state(), QLocalSocket::ConnectedState);

    // Closing removes the socket; what a crashed editor left there is taken over.
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(name));
    QFile leftover(name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    TShellServer next(QStringLiteral("probe"), QStringLiteral("System"));
    ASSERT_TRUE(next.listen(&error)) << qPrintable(error);
    QObject::connect(&next, &TShellServer::executeRequest,
                     [this](const QStringList &lines) { requests << lines; });
    ShellAnswer sent = ShellAnswer::NoServer;
    QThread *sender = QThread::create([&] {
        sent = SendShellRequest(QStringLiteral("probe"), QStringLiteral("System"), "a\nb", 2000);
    });
    sender->start();
    ASSERT_TRUE(waitFor([&] { return sender->isFinished(); }));
    delete sender;
    EXPECT_EQ(sent, ShellAnswer::Taken);
    EXPECT_EQ(requests, QList<QStringList> {(QStringList {"a", "b"})});
    EXPECT_EQ(SendShellRequest(QStringLiteral("nobody"), QStringLiteral("System"), "a", 200),
              ShellAnswer::NoServer);
}

TEST_F(ShellServer, OnlyProcessesOfTheUsersOwnAreServedOrTold)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    // A client of another user, with the folders opened up as if their modes had failed: the
    // server ends its conversation unread.
    const QString socketName = server->fullServerName();
    const QString folder = QFileInfo(socketName).path();
    for (const QString &open : {QFileInfo(folder).path(), folder})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(socketName).constData(), 0666), 0);
    pid_t child = ::fork();
    if (child == 0) {
        becomeAnotherUser();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(socketName).constData());
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        const QByteArray request = frame("[Exit]");
        (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        pollfd ready {fd, POLLIN, 0};
        char answer = 0;
        ::_exit(::poll(&ready, 1, 3000) == 1 && ::read(fd, &answer, 1) == 1 ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    EXPECT_EQ(childExit(child), 0);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_EQ(opened, 0);
    for (const QString &open : {QFileInfo(folder).path(), folder})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0700), 0);

    // A server of another user where the editor's socket would be: the launcher's side hands it
    // nothing, and answers as if no editor ran (so that it starts one itself).
    const QString otherName = ShellServerName(QStringLiteral("other"), QStringLiteral("System"));
    const int listener = boundSocket(otherName);
    ASSERT_GE(listener, 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    child = ::fork();
    if (child == 0) {
        becomeAnotherUser();
        // The credentials a client sees are those of the process that listens.
        if (::listen(listener, 4) != 0 || ::write(ready[1], "L", 1) != 1)
            ::_exit(2);
        pollfd waiting {listener, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) != 1)
            ::_exit(2);
        const int conversation = ::accept(listener, nullptr, nullptr);
        pollfd reading {conversation, POLLIN, 0};
        char bytes[256];
        const bool told = ::poll(&reading, 1, 2000) == 1 && ::read(conversation, bytes, 256) > 0;
        (void)::send(conversation, "\x06", 1, MSG_NOSIGNAL);
        ::_exit(told ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    char readyByte = 0;
    ASSERT_EQ(::read(ready[0], &readyByte, 1), 1);
    EXPECT_EQ(SendShellRequest(QStringLiteral("other"), QStringLiteral("System"),
                               FileOpenRequest("/home/a/secret/wall.mat"), 2000),
              ShellAnswer::NoServer);
    EXPECT_EQ(childExit(child), 0);
    ::close(listener);
    ::close(ready[0]);
    ::close(ready[1]);
}

class ShellRequests : public EditorTest
{
protected:
    Tm_main &showing(const QString &name, int cels)
    {
        Tm_main &w = window();
        EXPECT_TRUE(w.LoadTexture(
            writeFile(name, textureMat(std::vector<CelFields>(std::size_t(cels)), 16, 16, 1)),
            true));
        return w;
    }
};

TEST_F(ShellRequests, OnlyAnExactFirstLineOpensAFile)
{
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}, {}}, 8, 8, 1));
    const QString open = QStringLiteral("[FileOpen(\"%1\")]").arg(door);
    const struct
    {
        QStringList lines;
        bool opens;
    } cases[] = {
        {{open}, true},
        {{QLatin1Char(' ') + open}, false},
        {{QString(open).replace(QStringLiteral("FileOpen"), QStringLiteral("fileopen"))}, false},
        {{QStringLiteral("[Nothing]"), open}, false},
        {{QStringLiteral("[FileOpen(\"") + door}, false}, // no closing quote: an empty name
    };
    for (const auto &c : cases) {
        Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
        w.SystemOpen();
        w.SystemExecuteMacro(c.lines);
        EXPECT_EQ(w.pnl_TX_file->text(),
                  c.opens ? QStringLiteral("door.mat") : QStringLiteral("wall.mat"))
            << qPrintable(c.lines.join(QLatin1Char('|')));
        EXPECT_FALSE(w.ShellExitRequested);
        m_window.reset();
    }
}

TEST_F(ShellRequests, ExitClosesWhenTheLastConversationEnds)
{
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));
    Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
    w.show();
    bool closedWindow = false;
    QObject::connect(&w, &Tm_main::formClosed, [&] { closedWindow = true; });

    // Open and exit in one line: the file opens, the window stays until the conversation ends.
    w.SystemOpen();
    w.SystemExecuteMacro({QStringLiteral("[FileOpen(\"%1\")][Exit]").arg(door)});
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    EXPECT_TRUE(w.ShellExitRequested);
    EXPECT_FALSE(closedWindow);

    // A second conversation keeps it open until both have ended.
    w.SystemOpen();
    w.SystemClose();
    EXPECT_FALSE(closedWindow);
    w.SystemClose();
    EXPECT_TRUE(closedWindow);
}

TEST_F(ShellRequests, ExitInALaterLineAndRequestsWhileBusy)
{
    Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));

    // While a command shows a dialog, a request is dropped whole.
    EditorIdle = false;
    w.SystemOpen();
    EXPECT_FALSE(w.SystemExecuteMacro(
        {QStringLiteral("[FileOpen(\"%1\")]").arg(door), QStringLiteral("[Exit]")}));
    EditorIdle = true;
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
    EXPECT_FALSE(w.ShellExitRequested);

    w.SystemExecuteMacro({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x[Exit]y")});
    EXPECT_TRUE(w.ShellExitRequested);
}

TEST_F(ShellRequests, ANameWithAControlCharacterIsRefusedWithItsReason)
{
    Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
    const struct
    {
        QByteArray name;
        const char *reason;
    } cases[] = {
        {QByteArray("/x/a\nb.mat"), "/x/a\\nb.mat cannot be opened: the name holds the control "
                                    "character \\n."},
        {QByteArray("/x/\x1b[2J.mat"), "/x/\\e[2J.mat cannot be opened: the name holds the "
                                      "control character \\e."},
        {QByteArray("/x/notes.txt\0.mat", 17), "/x/notes.txt\\x00.mat cannot be opened: the name "
                                                 "holds a NUL character."},
    };
    for (const auto &c : cases) {
        messages.clear();
        EXPECT_FALSE(w.SystemExecuteMacro(ShellRequestLines(FileOpenRequest(c.name))));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromUtf8(c.reason));
        EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
    }
}

TEST_F(ShellRequests, TheWindowAnswersOnItsSocket)
{
    Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));
    w.startShellServer(QStringLiteral("celwright-test"));
    // The client blocks, so it runs beside the event loop that serves it.
    const auto send = [](const QByteArray &request) {
        ShellAnswer answer = ShellAnswer::NoServer;
        QThread *sender = QThread::create([&] {
            answer = SendShellRequest(QStringLiteral("celwright-test"),
                                      QStringLiteral("System"), request);
        });
        sender->start();
        EXPECT_TRUE(waitFor([&] { return sender->isFinished(); }));
        delete sender;
        return answer;
    };
    EXPECT_EQ(send(QStringLiteral("[FileOpen(\"%1\")]").arg(door).toUtf8()), ShellAnswer::Taken);
    ASSERT_TRUE(waitFor([&] { return w.pnl_TX_file->text() == QLatin1String("door.mat"); }));
    ASSERT_TRUE(waitFor([&] { return w.ShellConversations == 0; }));

    // The launcher's form carries a name with quotes and a blank exactly; a file that is not
    // there is not taken, and the launcher hears so.
    const QString quoted
        = writeFile(QStringLiteral("say \"hi\".mat"), textureMat({{}, {}}, 8, 8, 1));
    EXPECT_EQ(send(FileOpenRequest(QFile::encodeName(quoted))), ShellAnswer::Taken);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("say \"hi\".mat"));
    EXPECT_EQ(send(FileOpenRequest(QFile::encodeName(path(QStringLiteral("gone.mat"))))),
              ShellAnswer::NotTaken);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("say \"hi\".mat"));
}

TEST_F(ShellRequests, OneDroppedFileIsOpenedWhateverItsKind)
{
    Tm_main &w = showing(QStringLiteral("wall.mat"), 3);
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));
    w.FilesDropped({door});
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    // A text file goes to the loader as well, which leaves the texture as it is.
    w.FilesDropped({writeFile(QStringLiteral("notes.txt"), "text")});
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    EXPECT_TRUE(EditorIdle);

    // Several files, none of a kind to convert: nothing is listed.
    w.FilesDropped({path(QStringLiteral("a.txt")), path(QStringLiteral("b.gif"))});
    EXPECT_TRUE(w.DroppedFiles.isEmpty());
}

TEST_F(ShellRequests, ADropIsTakenAsACopyWhateverTheSourceProposes)
{
    Tm_main &w = showing(QStringLiteral("wall.mat"), 1);
    const QString door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(door)});
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    // Shift makes the source propose a move, as a file manager's drag does.
    QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(drop.proposedAction(), Qt::MoveAction);
    QCoreApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    EXPECT_TRUE(QFileInfo::exists(door));

#if !defined(Q_OS_WIN)
    // A name whose bytes are no UTF-8 arrives percent-encoded and is opened by those bytes.
    const QString latin1
        = writeFile(FileNameFromNative("d\xf6or.mat"), textureMat({{}, {}}, 8, 8, 1));
    QMimeData encoded;
    encoded.setUrls({QUrl::fromEncoded("file://" + NativeFileName(latin1).toPercentEncoding("/"))});
    QDragEnterEvent entering(QPoint(10, 10), offered, &encoded, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &entering);
    EXPECT_TRUE(entering.isAccepted());
    QDropEvent named(QPointF(10, 10), offered, &encoded, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &named);
    EXPECT_TRUE(named.isAccepted());
    EXPECT_EQ(CurrentTexture.CelCount, 2);
#endif

    // Nothing local to open: not accepted at all.
    QMimeData text;
    text.setText(QStringLiteral("door.mat"));
    QDragEnterEvent other(QPoint(10, 10), offered, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &other);
    EXPECT_FALSE(other.isAccepted());
}

// A modal window blocks every window but itself and its own: the help window takes keys while
// the editor runs modally, and while a modal dialog of it is up, and after that dialog closed.
TEST_F(ShellRequests, TheHelpWindowTakesInputWhileModalWindowsAreUp)
{
    QByteArray page = "<html><body>";
    for (int i = 0; i < 400; ++i)
        page += "<p>Paragraph " + QByteArray::number(i) + "</p>";
    QDir(path(QString())).mkdir(QStringLiteral("manual"));
    writeFile(QStringLiteral("manual/index.html"), page + "</body></html>");
    SetHelpFolder(path(QStringLiteral("manual")));

    Tm_main &w = window();
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    QTest::keyClick(&w, Qt::Key_F1);
    QTextBrowser *help = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("HelpWindow") && top->isVisible())
            help = qobject_cast<QTextBrowser *>(top);
    ASSERT_TRUE(help);
    const auto pageDownMoves = [help] {
        help->verticalScrollBar()->setValue(0);
        QTest::keyClick(help->windowHandle(), Qt::Key_PageDown);
        return help->verticalScrollBar()->value() > 0;
    };
    EXPECT_TRUE(pageDownMoves());

    QDialog dialog(&w);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    EXPECT_FALSE(pageDownMoves()); // the dialog blocks it until the manual is asked for again
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_TRUE(help->isVisible());
    EXPECT_TRUE(pageDownMoves());

    dialog.hide();
    ASSERT_TRUE(help->isVisible());
    EXPECT_TRUE(pageDownMoves());
    help->close();
}

TEST_F(ShellRequests, EveryHelpContextOfTheWindowsHasItsPlaceInTheManual)
{
    const QString manual = QStringLiteral(CELWRIGHT_MANUAL_DIR);
    SetHelpFolder(manual);
    QSet<int> contexts;
    Tm_main &w = window();
    for (QObject *object : w.findChildren<QObject *>())
        if (const int context = object->property(HelpContextProperty).toInt(); context > 0)
            contexts.insert(context);
    contexts.insert(w.property(HelpContextProperty).toInt());
    contexts.insert(ContentsHelpContext);
    EXPECT_GT(contexts.size(), 15);

    QMap<QString, QString> pages;
    for (QDirIterator it(manual, {QStringLiteral("*.html")}); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        pages.insert(it.fileName(), QString::fromUtf8(file.readAll()));
    }
    for (int context : contexts) {
        const QString page = HelpPageOf(context);
        const QString name = page.section(QLatin1Char('#'), 0, 0);
        ASSERT_TRUE(pages.contains(name)) << context;
        EXPECT_TRUE(pages[name].contains(QStringLiteral("id=\"context-%1\"").arg(context)))
            << context << " " << qPrintable(name);
    }

    // Every link between the pages leads to a page and an anchor that exist.
    const QRegularExpression link(QStringLiteral("href=\"([^\"#:]*)(?:#([^\"]*))?\""));
    for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
        for (const auto &match : link.globalMatch(it.value())) {
            const QString target = match.captured(1).isEmpty() ? it.key() : match.captured(1);
            if (target.endsWith(QLatin1String(".css")))
                continue;
            ASSERT_TRUE(pages.contains(target)) << qPrintable(it.key() + " -> " + target);
            if (!match.captured(2).isEmpty()) {
                EXPECT_TRUE(
                    pages[target].contains(QStringLiteral("id=\"%1\"").arg(match.captured(2))))
                    << qPrintable(it.key() + " -> " + target + "#" + match.captured(2));
            }
        }
    }

    // The help window opens at the anchor; a missing manual is a message, not a crash.
    ShowHelp(410);
    SetHelpFolder(path(QStringLiteral("nowhere")));
    ShowHelp(410);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().caption, QStringLiteral("Error"));
}
