// The main window's way into the batch window: the Batch Conversion command and a drop of
// several files.

#include "MainWindow.h"

#include "EditorWindows.h"
#include "Gui.h"

#include "batch/BatchRules.h"
#include "batch/BatchWindow.h"
#include "core/Procs.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Where the editor's palette dialog starts: the folder it was last in, else (before its first
// use) the folder of the palette in the editor's field, else nowhere in particular.
QString paletteDialogFolder(const QFileDialog *palOpenDialog, const QString &paletteField)
{
    if (palOpenDialog)
        return palOpenDialog->directory().absolutePath();
    if (paletteField.startsWith(QLatin1Char('>')))
        return QString();
    return BatchDirectoryPart(paletteField);
}

} // namespace

// The batch window with the editor's colour map and these start folders, shown modally; the
// editor's picture is redrawn after it, since the colour map may have changed.
void Tm_main::showBatchWindow(const QStringList &files)
{
    Tm_batch &batch = BatchWindow(this);
    batch.EditorPal = ed_Pal;
    batch.ed_Pal->setText(PaletteFileName);
    const QString folder
        = files.isEmpty() ? QDir::currentPath() : BatchDirectoryPart(files.first());
    batch.SetStartFolders(folder, paletteDialogFolder(palOpenDialog, ed_Pal->text()));
    // Dropped files are added from disk like picked ones: the three list buttons follow.
    if (batch.AddFiles(files))
        batch.UpdateButtons();
    RunDialog(batch);
    DispTex();
}

void Tm_main::mn_BatchClick()
{
    // A palette name just typed takes effect first.
    ed_PalExit(ed_Pal);
    EditorBusy busy;
    // The file list is left as it was (closing the window empties it).
    showBatchWindow({});
}
