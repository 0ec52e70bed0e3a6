/*
 * Checks that the new-material dialog reopens with the choice made on its last accepted run. The
 * texture choice is checked at first. The colour choice is then clicked and accepted, and a second
 * run reads the buttons before cancelling.
 */
#include "DialogRun.h"
#include "EditorFixture.h"

#include "editor/NewMatDialog.h"

using NewMatDialog = EditorTest;

TEST_F(NewMatDialog, StartsWithItsLastChoice)
{
    TNewMatDlg dialog;
    EXPECT_TRUE(dialog.rb_TexMat->isChecked());

    EXPECT_EQ(ExecWith(dialog,
                       [&] {
                           dialog.rb_ColMat->click();
                           dialog.bn_OK->click();
                       }),
              QDialog::Accepted);

    bool colourChosen = false;
    EXPECT_EQ(ExecWith(dialog,
                       [&] {
                           // This is read inside the run, while the dialog is shown, so it sees
                           // the state the dialog starts with.
                           colourChosen
                               = dialog.rb_ColMat->isChecked() && !dialog.rb_TexMat->isChecked();
                           dialog.bn_Cancel->click();
                       }),
              QDialog::Rejected);
    EXPECT_TRUE(colourChosen);
}
