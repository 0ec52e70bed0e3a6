#pragma once

#include <QString>

// Where the running program and its modules live, asked of the operating system.

// The full file name of the running executable (the launcher, the command-line tool, or the host
// editor's program in plug-in mode); empty when the system cannot tell.
QString ExecutableFileName();

// The folder of the running executable (the launcher, the command-line tool, or the host
// editor's program in plug-in mode). Works before any Qt application object exists.
QString ExecutableDirectory();

// The full file name of the module (executable or shared library) that holds `address`; empty
// when the system cannot tell.
QString ModuleFileName(const void *address);

// The file name of a shared library called `baseName` on this platform: "libNAME.so" on Linux,
// "NAME.dll" on Windows, "libNAME.dylib" on macOS.
QString SharedLibraryFileName(const QString &baseName);
