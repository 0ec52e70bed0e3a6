#pragma once

#include <functional>

class QDialog;

// The one place where modal dialogs are run, for every window of the program: the editor's and
// the batch window's. Tests install a runner that fills in and accepts (or rejects) the dialog
// without showing it; an empty runner restores exec().
using DialogRunner = std::function<int(QDialog &dialog)>;
DialogRunner setDialogRunner(DialogRunner runner);
int RunDialog(QDialog &dialog);
