// celwright-cli: the texture core from the command line.

#include "cli/Commands.h"
#include "core/Version.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("celwright-cli"));
    QCoreApplication::setApplicationVersion(QLatin1String(CelwrightVersion));

    // File names are printed in the terminal's own encoding, as the system gives them.
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::System);
    err.setEncoding(QStringConverter::System);
    return runCli(QCoreApplication::arguments(), out, err);
}
