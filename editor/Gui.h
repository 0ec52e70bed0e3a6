#pragma once

#include "core/Message.h"
#include "dialogs/DialogRunner.h"

#include <functional>

// The editor's pieces of the GUI that are not a window: the message boxes behind the core's
// message function and the error report that ends a failed command. Modal dialogs are run
// through RunDialog (dialogs/DialogRunner.h), which this header brings along.

// Shows a QMessageBox with the given text, caption, icon and buttons over the active window.
MsgAnswer MessageBoxFunction(const QString &text, const QString &caption, MsgIcon icon,
                             MsgButtons buttons);
// Makes MessageBoxFunction the core's message function; the application calls this at start.
void InstallMessageBoxes();

// Runs one command body. A CoreError or any other exception that escapes it ends the command
// with a message box captioned "Error" (through the message function), so none ever unwinds
// into Qt's event loop. Returns false when the body failed.
bool RunCommand(const std::function<void()> &body);

// Wraps a handler for connect(): the slot runs the handler through RunCommand.
template<typename Handler> auto Command(Handler handler)
{
    return [handler]() {
        RunCommand(handler);
    };
}
