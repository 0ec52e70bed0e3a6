/*
 * Finds and calls the library that holds the editor, or hands a file to an editor that already
 * runs. A non-empty command text goes out as a request, on the "System" topic, to open its
 * absolute path, and the answer tells the caller whether to start the library itself.
 * LaunchLibrary loads the library from the launcher's folder, else by its bare name, and calls its
 * startupcall export with the command text. On 32-bit Windows that export uses __stdcall.
 */
#include "Launcher.h"

#include "core/FileNames.h"
#include "platform/Process.h"
#include "platform/ShellServer.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

const QString LibraryBaseName = QStringLiteral("celwrght");

#if defined(_WIN32) && !defined(_WIN64)
using StartupCall = unsigned char(__stdcall *)(const char *);
#else
using StartupCall = unsigned char (*)(const char *);
#endif

} // namespace

QByteArray JoinArguments(const QList<QByteArray> &arguments)
{
    return arguments.join(' ');
}

ShellAnswer HandToRunningEditor(const QByteArray &commandText)
{
    // An empty command text is answered NoServer without contacting any editor, so the caller
    // starts the library with no file.
    if (commandText.isEmpty())
        return ShellAnswer::NoServer;
    // The name's own bytes go out, whatever they hold.
    const QString file = QFileInfo(FileNameFromNative(commandText)).absoluteFilePath();
    return SendShellRequest(ShellServiceName(), QStringLiteral("System"),
                            FileOpenRequest(NativeFileName(file)));
}

QString NotHandedMessage(const QByteArray &commandText, ShellAnswer answer)
{
    const QString name = DisplayFileName(FileNameFromNative(commandText));
    // Every answer but NotTaken, NoServer included, gets the "did not answer" wording.
    return answer == ShellAnswer::NotTaken
               ? QStringLiteral("celwright: %1: the running editor could not open it").arg(name)
               : QStringLiteral("celwright: %1: the running editor did not answer").arg(name);
}

LaunchResult LaunchLibrary(const QString &launcherDirectory, const QByteArray &commandText)
{
    QLibrary library(launcherDirectory + QLatin1Char('/') + SharedLibraryFileName(LibraryBaseName));
    if (!library.load()) {
        // The bare base name lets QLibrary add the platform's prefix and suffix and search the
        // system's library paths.
        library.setFileName(LibraryBaseName);
        if (!library.load())
            return LaunchResult::LibraryNotFound;
    }
    const auto startupcall = reinterpret_cast<StartupCall>(library.resolve("startupcall"));
    if (!startupcall) {
        // The library is unloaded before a missing export is reported, so a corrupt file is not
        // left loaded.
        library.unload();
        return LaunchResult::LibraryCorrupt;
    }
    startupcall(commandText.constData());
    library.unload();
    return LaunchResult::Started;
}

QString LibraryNotFoundMessage()
{
    return QStringLiteral("The required file %1 has not been found. Make sure it is in the same "
                          "directory!")
        .arg(SharedLibraryFileName(LibraryBaseName));
}

QString LibraryCorruptMessage()
{
    return QStringLiteral("The required file %1 seems to be corrupt. Make sure it is the original "
                          "file!")
        .arg(SharedLibraryFileName(LibraryBaseName));
}
