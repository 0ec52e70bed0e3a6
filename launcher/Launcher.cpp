#include "Launcher.h"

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

bool HandToRunningEditor(const QByteArray &commandText)
{
    if (commandText.isEmpty())
        return false;
    const QString file = QFileInfo(QString::fromLocal8Bit(commandText)).absoluteFilePath();
    return SendShellRequest(ShellServiceName(), QStringLiteral("System"),
                            QStringLiteral("[FileOpen(\"%1\")]").arg(file));
}

LaunchResult LaunchLibrary(const QString &launcherDirectory, const QByteArray &commandText)
{
    QLibrary library(launcherDirectory + QLatin1Char('/') + SharedLibraryFileName(LibraryBaseName));
    if (!library.load()) {
        library.setFileName(LibraryBaseName);
        if (!library.load())
            return LaunchResult::LibraryNotFound;
    }
    const auto startupcall = reinterpret_cast<StartupCall>(library.resolve("startupcall"));
    if (!startupcall) {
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
