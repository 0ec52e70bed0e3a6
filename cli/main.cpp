// celwright-cli: the texture core from the command line.

#include "cli/Commands.h"
#include "core/Version.h"
#include "core/FileNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("celwright-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(CelwrightVersion));

#ifdef Q_OS_WIN
    // `render -o -` writes a PNG to standard output: no byte may be changed on the way.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    QFile standardOutput;
    standardOutput.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    QFile standardError;
#ifdef Q_OS_WIN
    standardError.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
#else
    // A handle of its own: while an image decoder runs, the process's standard error stream
    // keeps what the decoder's library prints there, to be told in the file's reason.
    const int errorHandle = ::dup(STDERR_FILENO);
    if (errorHandle < 0
        || !standardError.open(errorHandle, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        standardError.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
#endif

    // File names are printed in the terminal's own encoding, as the system gives them.
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);
    out.setEncoding(QStringConverter::System);
    err.setEncoding(QStringConverter::System);
#ifdef Q_OS_WIN
    const QStringList arguments = QCoreApplication::arguments();
#else
    // The bytes the system gave: a file name that is no UTF-8 is kept as it is
    // (FileNameFromNative), where arguments() would replace its bytes.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileNameFromNative(QByteArray(argv[i]));
#endif
    const int code = runCli(arguments, out, err);
    out.flush();
    err.flush();
    return code;
}
