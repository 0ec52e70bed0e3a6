#include "Startup.h"

#include "core/Procs.h"
#include "core/Version.h"
#include "editor/EditorStyle.h"
#include "editor/EditorWindows.h"
#include "editor/Gui.h"
#include "editor/Help.h"
#include "editor/Icons.h"
#include "editor/MainWindow.h"
#include "platform/FileTypes.h"
#include "platform/Process.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QToolButton>
#include <QWindow>

#include <memory>
#include <utility>

QString LibraryFileName;
QString HelpFileName;
QString ApplicationTitle;
QString VersionText;

namespace {

// Owned here between the start of an entry and its end.
Tm_main *mainWindow = nullptr;

// The host editor's window, wrapped so that it can own the editor's windows.
std::unique_ptr<QWindow> hostWindowHandle;

constexpr double LowestHostVersion = 93.0;

// Any function of this library tells the system which module it is in.
void moduleMarker() { }

void setLibraryFiles()
{
    LibraryFileName = ModuleFileName(reinterpret_cast<const void *>(&moduleMarker));
    HelpFileName = QFileInfo(LibraryFileName).absolutePath() + QStringLiteral("/help/index.html");
    SetHelpFolder(QFileInfo(HelpFileName).absolutePath());
}

void setApplicationTexts()
{
    ApplicationTitle = QStringLiteral("Celwright V2");
    VersionText = QStringLiteral("Version %1 \u00DF").arg(QLatin1String(CelwrightVersion));
}

// The windows beside the main window are made at their first use; this is what they take from
// the start then.
void setUpWindows(bool hostControls)
{
    TEditorWindowSetup setup;
    setup.Register = [](QString &error) {
        return RegisterClasses(LibraryFileName, FileTypeIcons(), error);
    };
    setup.VersionText = VersionText;
    setup.HostControls = hostControls;
    SetEditorWindowSetup(std::move(setup));
}

// Shows the main window as the application's modal window and returns when it has closed.
void runModal(Tm_main *window)
{
    QEventLoop loop;
    QObject::connect(window, &Tm_main::formClosed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    window->raise();
    window->activateWindow();
    loop.exec();
    window->hide();
    // Requests that came in while the window closed are served before the entry returns.
    QCoreApplication::processEvents();
}

// Another editor runs: bring this process's own window forward, if it has one.
void bringForward()
{
    if (!mainWindow)
        return;
    if (mainWindow->isMinimized())
        mainWindow->showNormal();
    mainWindow->raise();
    mainWindow->activateWindow();
}

bool singleInstanceCheck()
{
    // Held already: this process's own editor is open, and a host is calling again.
    if (!InstanceMutex.isHeld()) {
        QString error;
        switch (InstanceMutex.tryCreate(QString::fromLatin1(InstanceLockName), &error)) {
        case TNamedLock::Result::Taken:
            return true;
        case TNamedLock::Result::Unavailable:
            // Without a private folder for the lock no other editor can be told apart: this one
            // starts all the same, rather than let a folder someone else made keep it closed.
            // This process's own open editor is still told apart.
            if (mainWindow && mainWindow->isVisible())
                break;
            qWarning("Celwright: no single-instance lock: %s", qUtf8Printable(error));
            return true;
        case TNamedLock::Result::Held:
            break;
        }
    }
    bringForward();
    return false;
}

// For its life the editor's context reads each colour map once; a map changed on disk later is
// read anew.
struct OneColorMapRead
{
    OneColorMapRead() { DefaultRunContext().ColorMaps.emplace(); }
    ~OneColorMapRead() { DefaultRunContext().ColorMaps.reset(); }
    OneColorMapRead(const OneColorMapRead &) = delete;
    OneColorMapRead &operator=(const OneColorMapRead &) = delete;
};

} // namespace

Tm_main *CurrentMainWindow()
{
    return mainWindow;
}

void StartStandalone(const QString &commandText)
{
    PluginMode = false;
    setLibraryFiles();
    {
        // The light controls and each display step of the start read the colour map: its file
        // is read once.
        const OneColorMapRead oneRead;
        if (!mainWindow)
            mainWindow = new Tm_main();
        setApplicationTexts();
        setUpWindows(false);
        // "[*]" shows an asterisk while the texture has unsaved changes.
        mainWindow->setWindowTitle(QStringLiteral("Celwright[*]"));

        // The whole command text is one file name; a file that cannot be opened starts anew
        // after the loader's message.
        if (commandText.isEmpty() || !mainWindow->LoadTexture(commandText, true))
            mainWindow->InitNewTextureMat();
    }
    runModal(mainWindow);
}

void StartPlugin(std::uintptr_t hostWindow, void *host)
{
    HostObject = THost(host);
    if (HostObject.HostVersion() < LowestHostVersion) {
        showMessage(QStringLiteral("Your version of Quarry seems to be obsolete. You need Quarry "
                                   "0.93 or higher for this plugin to work. Starting Celwright in "
                                   "Standard Mode...."),
                    QStringLiteral("Wrong Quarry version!"), MsgIcon::Error);
        StartStandalone(QString());
        return;
    }
    PluginMode = true;
    setLibraryFiles();

    {
        // The colour map on disk is read once for the start, as in a standalone start.
        const OneColorMapRead oneRead;
        // Every plug-in start makes its main window anew; an earlier one goes.
        delete mainWindow;
        mainWindow = new Tm_main();
        if (hostWindow) {
            hostWindowHandle.reset(QWindow::fromWinId(WId(hostWindow)));
            mainWindow->winId(); // makes the window's handle, so that it can be given an owner
            if (QWindow *window = mainWindow->windowHandle())
                window->setTransientParent(hostWindowHandle.get());
        }
        setApplicationTexts();
        setUpWindows(true);
        mainWindow->setWindowTitle(QStringLiteral("Celwright (Quarry Plugin)[*]"));
        mainWindow->mn_OpenQuarry->setVisible(true);
        mainWindow->bn_QuarryPal->setVisible(true);

        mainWindow->InitNewTextureMat();
    }
    runModal(mainWindow);
}

bool EntryStartup(const QString &commandText)
{
    if (!singleInstanceCheck())
        return false;
    StartStandalone(commandText);
    return true;
}

bool EntryPlugin(void *host)
{
    if (!host || !singleInstanceCheck())
        return false;
    const std::uintptr_t hostWindow = THost(host).HostWindowHandle();
    StartPlugin(hostWindow, host);
    return true;
}

bool RunEntry(const std::function<bool()> &entry)
{
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "celwright";
        static char *argv[] = {name, nullptr};
        ownApplication = std::make_unique<QApplication>(argc, argv);
        // Set before any widget asks for a style; a caller's application keeps its own.
        QApplication::setStyle(NewEditorStyle());
        // The application's title; a display name would be appended to every window caption.
        QCoreApplication::setApplicationName(QStringLiteral("Celwright V2"));
        QApplication::setWindowIcon(MakeEditorIcon(EditorIcon::Application));
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // A caller's application without widgets cannot show the editor.
        return false;
    }

    // A call made while this process's editor is open only brings that editor forward; the
    // call that started it ends it.
    const bool editorOpen = InstanceMutex.isHeld();
    bool result = false;
    try {
        result = entry();
    } catch (const std::exception &failure) {
        showMessage(QString::fromLocal8Bit(failure.what()), QStringLiteral("Error"),
                    MsgIcon::Error);
    } catch (...) {
        showMessage(QStringLiteral("Celwright stopped after an unexpected failure."),
                    QStringLiteral("Error"), MsgIcon::Error);
    }

    if (!editorOpen)
        EndEntry();
    return result;
}

void EndEntry()
{
    InstanceMutex.close();
    // The main window first, then the others in the start order, as the library has always done.
    delete mainWindow;
    mainWindow = nullptr;
    DestroyEditorWindows();
    SetEditorWindowSetup({});
    hostWindowHandle.reset();
    FreeTexture(CurrentTexture);
    DisplayImage = QImage();
}
