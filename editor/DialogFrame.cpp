/*
 * Fixes the dialog's frame flags and its present size, so it runs after the form is laid out.
 */
#include "DialogFrame.h"

#include <QDialog>

void SetFixedDialogFrame(QDialog &dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(dialog.size());
}
