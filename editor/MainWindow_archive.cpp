// File > Open from Archive: a MAT inside one of the game's archives (GOB, GOO), and how the
// window names it while it is edited. Celwright never writes into an archive: Save MAT asks
// where to save, beside the archive at first.

#include "MainWindow.h"

#include "Gui.h"

#include "core/FileNames.h"
#include "core/GobArchive.h"
#include "core/Procs.h"
#include "dialogs/ArchiveDialog.h"
#include "dialogs/DialogRunner.h"

#include <QFileDialog>

void Tm_main::mn_OpenArchiveClick()
{
    EditorBusy busy;
    if (!ArchiveOpenDialog) {
        ArchiveOpenDialog = new QFileDialog(this, QStringLiteral("Open Archive..."), QString(),
                                            ArchiveNameFilter());
        ArchiveOpenDialog->setObjectName(QStringLiteral("ArchiveOpenDialog"));
        ArchiveOpenDialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (RunDialog(*ArchiveOpenDialog) != QDialog::Accepted)
        return;
    const QString archive = ArchiveOpenDialog->selectedFiles().value(0);
    if (archive.isEmpty())
        return;
    const QString chosen
        = PickFromArchive(this, ArchiveDialog, QStringLiteral("Open from Archive..."), archive,
                          TFileKind::Mat)
              .value(0);
    if (!chosen.isEmpty())
        LoadTexture(chosen, true);
}

QString Tm_main::saveName() const
{
    if (const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(EditedFile))
        return BareFileName(entry->Entry);
    return pnl_TX_file->text();
}

void Tm_main::showTitle()
{
    // A plug-in's window keeps saying whose plug-in it is.
    const QString program = PluginMode ? QStringLiteral("Celwright (Quarry Plugin)[*]")
                                       : QStringLiteral("Celwright[*]");
    const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(EditedFile);
    setWindowTitle(entry ? ArchiveEntryCaption(*entry) + QStringLiteral(" - ") + program
                         : program);
}
