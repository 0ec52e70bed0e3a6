#pragma once

#include <QStringList>

class QTextStream;

// Runs celwright-cli with its full argument list (program name first) and returns the exit code:
// 0 success, 1 a file could not be read or written, 2 a usage error. Results and status lines go
// to `out` (an image for `render -o -` as bytes to its device); failures go to `err` as
// "FILE: reason", with the core's other messages as "caption: text". The stored settings are
// read, never written, and the core's shared variables are left as they are.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err);
