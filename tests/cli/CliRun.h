#pragma once

#include <QByteArray>
#include <QStringList>

// Runs of celwright-cli for the tests: in this process with both streams captured, or as the
// real program for what only a process shows (exit codes, streams, pipes, signals).

struct CliRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// The commands in this process; their streams write into buffers, so binary output is caught too.
CliRun runCommand(const QStringList &arguments);
// The program itself (its path comes from the build).
CliRun runProgram(const QStringList &arguments);
