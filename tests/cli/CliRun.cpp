/*
 * Runs celwright-cli for the tests, either in this process through runCli or as the built program
 * in a child process, and returns the exit code, crash flag and raw bytes of both streams as a
 * CliRun.
 */
#include "CliRun.h"

#include "cli/Commands.h"

#include <QBuffer>
#include <QProcess>
#include <QTextStream>

CliRun runCommand(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    CliRun run;
    {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        // The tool's name is prepended as the first argument, so usage messages name
        // celwright-cli.
        run.exitCode = runCli(QStringList {QStringLiteral("celwright-cli")} + arguments, outStream,
                              errStream);
    }
    run.out = out.data();
    run.err = err.data();
    return run;
}

CliRun runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CELWRIGHT_CLI), arguments);
    CliRun run;
    // After 60 seconds the child is killed and reaped; exitCode keeps its -1 and crashed is set.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
