// celwright-cli: the texture core from the command line.

#include "cli/Commands.h"
#include "core/Version.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("celwright-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(CelwrightVersion));

    // The core's default message function is the one wanted here: message boxes become lines on
    // standard error, and questions are answered No.
    return runCli(QCoreApplication::arguments());
}
