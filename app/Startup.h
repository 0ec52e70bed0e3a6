#pragma once

#include "platform/NamedLock.h"

#include <QString>

#include <cstdint>
#include <functional>

class Tm_main;

// The library's start modes: standalone (the launcher's command line) and plug-in (the host
// editor's object). Both let one editor run at a time, start it with a file or a new texture,
// run the main window until it closes, and return.

extern QString LibraryFileName; // the library's own file; the manual is looked up beside it
extern QString HelpFileName; // the manual's start page
extern QString ApplicationTitle; // "Celwright V2"
extern QString VersionText; // shown by the about box

// The main window of the running (or last) start; null outside an entry.
Tm_main *CurrentMainWindow();

// The name of the single-instance lock.
inline constexpr char InstanceLockName[] = "CelwrightMutex";

// The body of the standalone entry: the single-instance check, then StartStandalone. False when
// another editor runs (nothing is started then).
bool EntryStartup(const QString &commandText);
// The body of the plug-in entry: the single-instance check, the host's window, StartPlugin.
bool EntryPlugin(void *host);

// Starts the editor on the command text (a file name, or empty for a new texture) and returns
// when its window has closed.
void StartStandalone(const QString &commandText);
// Starts the editor as the host editor's plug-in, owned by the host's window (0 for none); a
// host older than version 93 gets a message and a standalone start.
void StartPlugin(std::uintptr_t hostWindow, void *host);

// Runs an entry inside a Qt application: the one that exists, or one made for the call and
// released before it returns, with the main window. Nothing thrown leaves it; a failure is
// reported and gives false.
bool RunEntry(const std::function<bool()> &entry);
// Releases what an entry made (the main window, the texture's images, the lock), so that the
// caller may unload the library. RunEntry ends with it.
void EndEntry();
