// The options dialog's controls and the settings they stand for.

#include "OptionsDialog.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"

void Tf_Opt::FillFromSettings()
{
    ed_DefPal->setText(DefaultPalette);
    tb_MipMapNum->setValue(Automip);
    cb_DefTransp->setChecked(AutoTransparent);
    cb_TryGetColor->setChecked(AutoColor);
    if (AutomipFilter == mfBox)
        rb_Box->setChecked(true);
    else if (AutomipAlign == 0)
        rb_even->setChecked(true);
    else
        rb_odd->setChecked(true);
}

void Tf_Opt::CopyToSettings() const
{
    DefaultPalette = ed_DefPal->text();
    Automip = std::uint8_t(qBound(1, tb_MipMapNum->value(), 4));
    AutoTransparent = cb_DefTransp->isChecked();
    AutoColor = cb_TryGetColor->isChecked();
    // With the box filter chosen the alignment keeps its stored value.
    if (!rb_Box->isChecked())
        AutomipAlign = rb_even->isChecked() ? 0 : 1;
    AutomipFilter = rb_Box->isChecked() ? mfBox : mfPick;
}

bool Tf_Opt::ConfirmSettings(bool previewOn)
{
    CopyToSettings();
    // At once, since it decides whether levels can be added to the texture being edited.
    CurrentTexture.AutoMipmaps = Automip > 1;
    return WriteSettings(previewOn);
}
