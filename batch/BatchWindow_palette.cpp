// The batch window's palette: the field, the palette dialog and the host's colour maps. The
// colour map in use is the editor's too.

#include "BatchWindow.h"

#include "core/Message.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "dialogs/PaletteDialog.h"

#include <QFileDialog>
#include <QScopedValueRollback>
#include <QLineEdit>

void Tm_batch::fallBackToDefaultPalette(bool editorToo)
{
    showMessage(QStringLiteral("The specified palette file could not be loaded. Using default "
                               "palette instead."),
                QStringLiteral("Warning"), MsgIcon::Warning);
    PaletteFileName = DefaultPalette;
    ed_Pal->setText(PaletteFileName);
    if (editorToo && EditorPal)
        EditorPal->setText(PaletteFileName);
}

// A name that IsColorMap accepted becomes the colour map in use.
void Tm_batch::takePalette(const QString &name, bool editorToo)
{
    ed_Pal->setText(name);
    PaletteFileName = name;
    if (editorToo && EditorPal)
        EditorPal->setText(name);
    ReadColorMap(PaletteFileName, CurrentColorMap);
}

void Tm_batch::ed_PalExit()
{
    m_palExitPending = false;
    // The warning box moves the focus away from the field; that must not commit it again.
    if (m_inPalExit)
        return;
    const QScopedValueRollback<bool> inPalExit(m_inPalExit, true);

    const QString name = ed_Pal->text();
    if (IsColorMap(name))
        takePalette(name, true);
    else
        fallBackToDefaultPalette(true);
}

void Tm_batch::bn_PalClick()
{
    // Each one opens in the folder of the one before.
    TPaletteDialogLook look;
    look.caption = QStringLiteral("Open CMP...");
    look.objectName = QStringLiteral("PalOpenDialog");
    look.folder = palOpenDialog()->directory().absolutePath();
    look.cmpSuffix = false;
    const QString chosen = RunPaletteDialog(this, PalOpenDialog, look, ed_Pal->text());
    if (chosen.isEmpty())
        return;
    if (IsColorMap(chosen))
        takePalette(chosen, true);
    else
        fallBackToDefaultPalette(true);
}

void Tm_batch::bn_QuarryPalClick()
{
    const QString hostName = PickHostColorMap(ed_Pal->text());
    if (hostName.isEmpty())
        return;
    // The editor's field keeps its name: a host colour map chosen here is this window's.
    if (IsColorMap(hostName))
        takePalette(hostName, false);
    else
        fallBackToDefaultPalette(false);
}
