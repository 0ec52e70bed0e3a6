#pragma once

#include <QStringList>

class QTextStream;

// Runs celwright-cli with its full argument list (program name first) and returns the exit code:
// 0 success, 1 a file could not be read or written, 2 a usage error. Output goes to `out`; errors
// and the core's messages ("caption: text") go to `err`. The stored settings are read, never
// written, and the core's shared variables are left as they are.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err);
