/*
 * Holds the installed runner in a function-local static and sends each dialog through it, falling
 * back to exec() while that runner is empty.
 */
#include "DialogRunner.h"

#include <QDialog>

namespace {

DialogRunner &installedRunner()
{
    static DialogRunner runner;
    return runner;
}

} // namespace

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = installedRunner();
    installedRunner() = std::move(runner);
    return previous;
}

int RunDialog(QDialog &dialog)
{
    if (const DialogRunner &runner = installedRunner())
        return runner(dialog);
    return dialog.exec();
}
