// The main window's requests from the desktop: open requests and Exit from the launcher (the
// shell server's conversations), files dropped on the window, and the manual.

#include "MainWindow.h"

#include "Gui.h"
#include "Help.h"

#include "core/FileNames.h"
#include "platform/ShellServer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// A dropped name is read into room for 255 characters, the terminating zero included.
constexpr qsizetype MaxDroppedName = 254;

// The file a local URL names. On POSIX systems the path's bytes are the name's, whatever they
// hold: Qt's decoding would turn bytes that are no UTF-8 into another name.
QString localFile(const QUrl &url)
{
#if defined(Q_OS_WIN)
    return url.toLocalFile();
#else
    if (!url.host().isEmpty())
        return url.toLocalFile();
    return FileNameFromNative(
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
}

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << localFile(url).left(MaxDroppedName);
    return files;
}

} // namespace

void Tm_main::startShellServer(const QString &service)
{
    delete m_shellServer;
    m_shellServer = new TShellServer(service, QStringLiteral("System"), this);
    connect(m_shellServer, &TShellServer::conversationOpened, this, [this] { SystemOpen(); });
    connect(m_shellServer, &TShellServer::conversationClosed, this, [this] { SystemClose(); });
    connect(m_shellServer, &TShellServer::executeRequest, this,
            [this](const QStringList &lines, bool *taken) {
                if (!RunCommand([&] { *taken = SystemExecuteMacro(lines); }))
                    *taken = false;
            });
    // Without the server the editor still works; only the desktop cannot reach it.
    m_shellServer->listen();
}

void Tm_main::SystemOpen()
{
    ++ShellConversations;
}

void Tm_main::SystemClose()
{
    --ShellConversations;
    if (ShellConversations == 0 && ShellExitRequested)
        close();
}

bool Tm_main::SystemExecuteMacro(const QStringList &lines)
{
    if (!EditorIdle)
        return false;
    const TShellRequest request = ParseShellRequest(lines);
    bool taken = true;
    if (request.opens) {
        // A box of the loader must not let a second request in meanwhile.
        EditorBusy busy;
        if (!request.refusal.isEmpty()) {
            showMessage(request.refusal, QStringLiteral("Error"), MsgIcon::Error);
            taken = false;
        } else {
            taken = LoadTexture(request.file, true);
        }
    }
    if (request.exit)
        ShellExitRequested = true;
    return taken;
}

// A drop only reads the files: it is taken as a copy whatever the source proposes (the moves
// that follow the enter keep the action it accepted), since a source told "move" may delete the
// user's original.
void Tm_main::dragEnterEvent(QDragEnterEvent *event)
{
    if (localFiles(event->mimeData()).isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void Tm_main::dropEvent(QDropEvent *event)
{
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    RunCommand([this, files] { FilesDropped(files); });
}

void Tm_main::FilesDropped(const QStringList &files)
{
    EditorBusy busy;
    if (files.size() == 1) {
        LoadTexture(files.first(), true);
        return;
    }
    DroppedFiles.clear();
    for (const QString &file : files) {
        if (IsConvertibleKind(KindOf(file)))
            DroppedFiles << file;
    }
    // With nothing to convert there is no first file to take the folders from: the batch window
    // stays closed.
    if (!DroppedFiles.isEmpty())
        showBatchWindow(DroppedFiles);
}

void Tm_main::mn_ContentsClick()
{
    ShowHelp(ContentsHelpContext);
}
