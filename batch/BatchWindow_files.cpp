// The batch window's file list and destination: adding from disk and from the host, removing,
// clearing, and choosing the destination folder.

#include "BatchWindow.h"

#include "batch/BatchRules.h"
#include "core/Procs.h"
#include "core/GobArchive.h"
#include "dialogs/ArchiveDialog.h"
#include "dialogs/DialogRunner.h"
#include "dialogs/MatOpen.h"

#include <QFileDialog>

// Keeps FileNames and li_Files parallel: each gets the pick's entries in the same order. An empty
// pick changes nothing and returns false. The buttons are not updated here, so callers call
// UpdateButtons themselves.
bool Tm_batch::AddFiles(const QStringList &names)
{
    const TBatchPick pick = PickBatchFiles(names);
    if (pick.isEmpty())
        return false;
    FileNames << pick.FileNames;
    li_Files->addItems(pick.Items);
    lb_Dir->setText(ShortDirName(pick.Directory));
    ed_Dest->setText(QDir::toNativeSeparators(pick.Directory));
    matOpenDialog()->setDirectory(pick.Directory);
    return true;
}

void Tm_batch::UpdateButtons()
{
    const bool listed = li_Files->count() > 0;
    bn_Convert->setEnabled(listed);
    bn_ClearFiles->setEnabled(listed);
    bn_DelFiles->setEnabled(listed);
}

QStringList Tm_batch::listItems() const
{
    QStringList items;
    for (int i = 0; i < li_Files->count(); ++i)
        items << li_Files->item(i)->text();
    return items;
}

void Tm_batch::bn_SelFilesClick()
{
    // matOpenDialog() makes the dialog on first use, so the member MatOpenDialog read below is
    // never null.
    if (RunDialog(*matOpenDialog()) != QDialog::Accepted)
        return;
    // A chosen archive gives the MATs chosen from it in the archive dialog.
    QStringList names;
    for (const QString &name : MatOpenDialog->selectedFiles()) {
        // An archive stands for the MATs picked from it in the archive dialog, not for the archive
        // file itself.
        if (IsArchiveFileName(name))
            names << PickFromArchive(this, ArchiveDialog, QStringLiteral("Add from Archive..."),
                                     name, TFileKind::Mat, true);
        else
            names << name;
    }
    // AddFiles drops names it does not accept; the buttons are updated whatever it returns.
    AddFiles(names);
    UpdateButtons();
}

void Tm_batch::bn_SelQuarryClick()
{
    // Without a host object there is nothing to pick from, and the list stays as it is.
    if (HostObject.isNull())
        return;
    const QString picked = HostObject.HostPickFile(HostFileKind::Texture, QString());
    if (picked.isEmpty())
        return;
    // The '>' prefix marks a host entry; the same text goes into FileNames and the list, which
    // keeps the two parallel.
    const QString hostName = QLatin1Char('>') + picked;
    FileNames << hostName;
    li_Files->addItem(hostName);
    UpdateButtons();
}

void Tm_batch::bn_DelFilesClick()
{
    const int index = li_Files->currentRow();
    // currentRow is -1 when no row is current, and a current row that is not also selected is not
    // removed.
    if (index < 0 || !li_Files->currentItem()->isSelected())
        return;
    FileNames.removeAt(index);
    delete li_Files->takeItem(index);
    // The buttons were enabled while the list held anything, so only an emptied list changes their
    // state.
    if (li_Files->count() == 0)
        UpdateButtons();
}

void Tm_batch::bn_ClearFilesClick()
{
    FileNames.clear();
    li_Files->clear();
    UpdateButtons();
}

void Tm_batch::bn_SelDestClick()
{
    saveDialog()->setDirectory(ed_Dest->text());
    if (RunDialog(*SaveDialog) != QDialog::Accepted)
        return;
    // value(0) gives an empty string when nothing was returned, and then the field keeps its text.
    const QString chosen = SaveDialog->selectedFiles().value(0);
    if (!chosen.isEmpty())
        ed_Dest->setText(QDir::toNativeSeparators(chosen));
}
