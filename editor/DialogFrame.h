#pragma once

class QDialog;

// The frame of the editor's dialogs: a fixed border at the form's size with the system menu, a
// close button and a help button.
void SetFixedDialogFrame(QDialog &dialog);
