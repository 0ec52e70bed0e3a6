#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/ShellServer.h"

// The launcher's work, apart from its message boxes: find the library, call its entry.

// The command text: the arguments joined with single blanks, so an unquoted path with blanks
// arrives whole (a run of blanks becomes one) and a quoted one exactly.
QByteArray JoinArguments(const QList<QByteArray> &arguments);

// Plays the desktop's part when an editor already runs: sends it the request to open the
// absolute path of the command text, with the name's own bytes (FileOpenRequest). NoServer when
// no editor of this user answers, and the launcher starts one itself; otherwise the editor's
// answer. Needs a QCoreApplication.
ShellAnswer HandToRunningEditor(const QByteArray &commandText);
// The message for an answer that is not Taken: the running editor did not open the file.
QString NotHandedMessage(const QByteArray &commandText, ShellAnswer answer);

enum class LaunchResult { Started, LibraryNotFound, LibraryCorrupt };

// Loads the library from `launcherDirectory` first, then through the system's search for
// libraries, calls its `startupcall` export with the command text (returning when the editor
// has closed), and unloads it.
LaunchResult LaunchLibrary(const QString &launcherDirectory, const QByteArray &commandText);

// The two fatal messages, naming the library's file as it is spelled on disk.
QString LibraryNotFoundMessage();
QString LibraryCorruptMessage();
