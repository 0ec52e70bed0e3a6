// The options dialog's default palette: choosing a file and looking at it.

#include "OptionsDialog.h"

#include "Gui.h"
#include "ColorPicker.h"

#include "core/Procs.h"
#include "dialogs/PaletteDialog.h"

#include <QFileDialog>

void Tf_Opt::bn_DefPalSetClick()
{
    // The dialog starts at the field's file only when that is a colour map. A host file name
    // starts it at the same name on disk, as the main window's palette button does.
    const QString start = IsColorMap(ed_DefPal->text()) ? ed_DefPal->text() : QString();
    const QString chosen = RunPaletteDialog(this, palOpenDialog, {}, start);
    if (!chosen.isEmpty())
        ed_DefPal->setText(chosen);
}

void Tf_Opt::bn_DefPalViewClick()
{
    if (!IsColorMap(ed_DefPal->text())) {
        invalidPalette();
        return;
    }
    if (!ColPal)
        ColPal = new TColPal(this);
    ColPal->PalFileName = ed_DefPal->text();
    ColPal->SetViewMode(true);
    struct LeaveViewMode
    {
        TColPal *picker;
        ~LeaveViewMode() { picker->SetViewMode(false); }
    } leave {ColPal};
    // Only looking: the picker's result is not used.
    RunDialog(*ColPal);
}
