#pragma once

#include "core/Message.h"

#include <functional>

class QDialog;

// The editor's pieces of the GUI that are not a window: the message boxes behind the core's
// message function, the error report that ends a failed command, and the one place where modal
// dialogs are run.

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

// Runs a dialog modally and returns its result. Tests install a runner that fills in and
// accepts (or rejects) the dialog without showing it; an empty runner restores exec().
using DialogRunner = std::function<int(QDialog &dialog)>;
DialogRunner setDialogRunner(DialogRunner runner);
int RunDialog(QDialog &dialog);
