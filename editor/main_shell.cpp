// The main window's requests from the desktop: open requests and Exit from the launcher (the
// shell server's conversations), files dropped on the window, and the manual.

#include "main.h"

#include "Gui.h"
#include "Help.h"

#include "core/_strings.h"
#include "platform/ShellServer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// A dropped name is read into room for 255 characters, the terminating zero included.
constexpr qsizetype MaxDroppedName = 254;

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile().left(MaxDroppedName);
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
    ++DdeConversations;
}

void Tm_main::SystemClose()
{
    --DdeConversations;
    if (DdeConversations == 0 && DdeExitRequested)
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
        DdeExitRequested = true;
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
        const QString extension = UpperExtension(file);
        if (extension == QLatin1String(".MAT") || extension == QLatin1String(".CWS")
            || extension == QLatin1String(".BMP") || extension == QLatin1String(".PNG"))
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
