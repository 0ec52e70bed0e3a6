/*
 * Builds the New MAT dialog from its form, with a fixed frame.
 */
#include "NewMatDialog.h"

#include "DialogFrame.h"

TNewMatDlg::TNewMatDlg(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    SetFixedDialogFrame(*this);
}
