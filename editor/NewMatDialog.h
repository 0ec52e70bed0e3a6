#pragma once

#include "ui_NewMatDialog.h"

#include <QDialog>

// The New MAT dialog: asks whether a new texture is a texture MAT (rb_TexMat, chosen at first)
// or a colour MAT (rb_ColMat). Made once and kept, so it starts with the choice of its last use.
// The result is the modal result and the state of rb_TexMat; it has no handlers of its own.
class TNewMatDlg : public QDialog, public Ui::NewMatDlg
{
    Q_OBJECT

public:
    explicit TNewMatDlg(QWidget *parent = nullptr);
};
