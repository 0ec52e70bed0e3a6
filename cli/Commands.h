#pragma once

#include <QStringList>

// Runs celwright-cli with its full argument list (program name first) and returns the exit code:
// 0 success, 1 a file could not be read or written, 2 a usage error.
int runCli(const QStringList &arguments);
