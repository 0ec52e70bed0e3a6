// celwright-cli that kills itself at a chosen point of its run, for the tests of what a killed
// run leaves behind: `killed_run_helper committed|halfway NAME ARGUMENTS...` dies as the file
// NAME (a bare name) takes its name, or half-way through the first write of its bytes.

#include "cli/Commands.h"
#include "platform/DeferredFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <csignal>

namespace {

TDeferredFilesPoint s_point = TDeferredFilesPoint::Committed;
QString s_name;

void killAt(TDeferredFilesPoint point, const QString &fileName)
{
    if (point == s_point && QFileInfo(fileName).fileName() == s_name)
        std::raise(SIGKILL);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    s_point = arguments[1] == QLatin1String("halfway") ? TDeferredFilesPoint::HalfWritten
                                                       : TDeferredFilesPoint::Committed;
    s_name = arguments[2];
    SetDeferredFilesTestHook(killAt);

    QFile standardOutput;
    standardOutput.open(stdout, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    QFile standardError;
    standardError.open(stderr, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    QTextStream out(&standardOutput);
    QTextStream err(&standardError);
    return runCli(QStringList {QStringLiteral("celwright-cli")} + arguments.mid(3), out, err);
}
