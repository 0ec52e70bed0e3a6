#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The launcher's work, apart from its message boxes: find the library, call its entry.

// The command text: the arguments joined with single blanks, so an unquoted path with blanks
// arrives whole (a run of blanks becomes one) and a quoted one exactly.
QByteArray JoinArguments(const QList<QByteArray> &arguments);

// Plays the desktop's part when an editor already runs: sends it "[FileOpen("<absolute path>")]"
// for the command text. True when a running editor took the request (the launcher then ends);
// false when none answers, and the launcher starts one itself. Needs a QCoreApplication.
bool HandToRunningEditor(const QByteArray &commandText);

enum class LaunchResult { Started, LibraryNotFound, LibraryCorrupt };

// Loads the library from `launcherDirectory` first, then through the system's search for
// libraries, calls its `startupcall` export with the command text (returning when the editor
// has closed), and unloads it.
LaunchResult LaunchLibrary(const QString &launcherDirectory, const QByteArray &commandText);

// The two fatal messages, naming the library's file as it is spelled on disk.
QString LibraryNotFoundMessage();
QString LibraryCorruptMessage();
