#pragma once

#include <QString>

class QObject;

// The manual: HTML pages in a folder (help/ beside the library), with one anchor "context-N" for
// every help context number that the windows carry, and contexts.txt naming the page of each.

inline constexpr int ContentsHelpContext = 10;

void SetHelpFolder(const QString &folder);
QString HelpFolder();

// The page and anchor of a help context ("main-window.html#context-250"); the contents page for a
// number the manual does not know.
QString HelpPageOf(int context);

// Shows the manual at a help context in the application's help window. A missing manual is
// reported in a message box.
void ShowHelp(int context);

// The help context of an object: its own, else its nearest parent's; 0 when none has one.
int HelpContextOf(const QObject *object);

// Makes F1 open the manual at the help context of the focused control, else of its window, in
// every window that has one; other windows (a host editor's) keep their own F1.
void InstallHelpKey();
