// The socket's name; the server and client are in ShellServer_posix.cpp and
// ShellServer_windows.cpp.

#include "ShellServer.h"

#include "Process.h"
#include "RuntimeFolder.h"

#include <QDir>
#include <QFileInfo>

QString ShellServiceName()
{
    const QString program = QFileInfo(ExecutableFileName()).fileName();
    const qsizetype dot = program.indexOf(QLatin1Char('.'));
    return dot < 0 ? program : program.left(dot);
}

QString ShellServerName(const QString &service, const QString &topic)
{
    const QString name = service + QLatin1Char('-') + topic;
#if defined(Q_OS_WIN)
    // Pipe names are machine-wide: the user's name keeps two users' editors apart, and the
    // server's user-only access keeps others out.
    return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
    // The folder is the user's own (mode 0700), so nobody else can make or reach the socket.
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QLatin1Char('/') + name + QStringLiteral(".socket");
#endif
}
