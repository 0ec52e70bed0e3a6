#pragma once

#include "ui_OptionsDialog.h"

#include <QDialog>
#include <QString>

#include <functional>

class QFileDialog;
class TColPal;

// The options dialog: five of the settings (the default palette, the mipmap count and alignment
// of new textures, transparency and fill-colour detection), a look at the default palette, and
// the association of .mat and .cws files with Celwright. It holds nothing beyond its controls;
// the settings stay in the core's variables, copied in before it is shown and back on OK.
//
// Use (the main window's Options command): FillFromSettings, RunDialog, and on OK
// ConfirmSettings. Cancel or the close box change nothing.
class Tf_Opt : public QDialog, public Ui::f_Opt
{
    Q_OBJECT

public:
    explicit Tf_Opt(QWidget *parent = nullptr);

    // The colour picker that View shows the palette in; set by whoever makes both windows.
    // Without one the dialog makes its own when View is first pressed.
    TColPal *ColPal = nullptr;
    // Associates the file types (RegisterClasses with the library's name and the icons); set at
    // start. False, with the error naming what could not be written, when it failed part-way.
    std::function<bool(QString &error)> Register;

    QFileDialog *palOpenDialog = nullptr;

    // The settings into the controls: ed_DefPal, tb_MipMapNum, the two check boxes, rb_even when
    // AutomipAlign is 0, else rb_odd.
    void FillFromSettings();
    // The controls back into the settings.
    void CopyToSettings() const;
    // What OK means for the editor: the controls into the settings, the current texture's
    // AutoMipmaps := Automip > 1, and the settings stored with previewOn, the main window's
    // own. Returns false when the store cannot be written (the values stay in memory).
    bool ConfirmSettings(bool previewOn);

    // Handlers.
    void FormShow();
    // Asked only when the dialog closes with OK: closes when ed_DefPal names a colour map, which
    // becomes DefaultPalette; otherwise reports it and stays open.
    bool FormCloseQuery();
    void bn_DefPalSetClick();
    void bn_DefPalViewClick();
    void bn_RegClick();

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The error box of a default palette that is no colour map; the field is marked for retyping.
    void invalidPalette();
};
