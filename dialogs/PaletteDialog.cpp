/*
 * Decides when a palette field commits on losing focus, and runs the colour map open dialog. That
 * dialog is a file dialog built anew each run; an archive chosen in it leads on into the archive
 * dialog for one of its colour maps.
 */
#include "PaletteDialog.h"

#include "ArchiveDialog.h"
#include "DialogRunner.h"

#include "core/GobArchive.h"

#include <QFileDialog>
#include <QFocusEvent>

bool LeavesPaletteField(const QObject *watched, const QObject *field, const QEvent *event)
{
    if (watched != field || event->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::MenuBarFocusReason;
}

QString RunPaletteDialog(QWidget *parent, QFileDialog *&dialog, const TPaletteDialogLook &look,
                         QString start)
{
    if (start.startsWith(QLatin1Char('>')))
        start.remove(0, 1);
    // A colour map inside an archive is offered as its archive.
    if (const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(start))
        start = entry->Archive;
    // Deleting null does nothing, so the first run needs no check. The caller's pointer then owns
    // the new dialog, which outlives this call.
    delete dialog;
    dialog = new QFileDialog(parent, look.caption, look.folder,
                             QStringLiteral("Jedi Knight Color Map (*.cmp)"));
    dialog->setNameFilters({QStringLiteral("Jedi Knight Color Map (*.cmp)"), ArchiveNameFilter()});
    dialog->setObjectName(look.objectName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (look.cmpSuffix)
        dialog->setDefaultSuffix(QStringLiteral("cmp"));
    if (!start.isEmpty())
        dialog->selectFile(start);
    if (RunDialog(*dialog) != QDialog::Accepted)
        return {};
    // ExistingFile mode allows one file at most, and value(0) gives an empty name if the list is
    // empty.
    const QString chosen = dialog->selectedFiles().value(0);
    if (!IsArchiveFileName(chosen))
        return chosen;
    // An archive: one of its colour maps is chosen in the archive dialog.
    TArchiveDialog *archiveDialog = nullptr;
    // The archive dialog is made for this one pick and deleted right after. A Cancel, or an
    // archive that does not open, gives an empty list and so an empty name.
    const QString map
        = PickFromArchive(parent, archiveDialog, QStringLiteral("Open Palette from Archive..."),
                          chosen, TFileKind::ColorMap)
              .value(0);
    delete archiveDialog;
    return map;
}
