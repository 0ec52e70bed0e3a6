// The options dialog's default palette: choosing a file and looking at it.

#include "options.h"

#include "Gui.h"
#include "m_col.h"

#include "core/Procs.h"

#include <QFileDialog>

void Tf_Opt::bn_DefPalSetClick()
{
    // The dialog starts at the field's file only when that is a colour map. A host file name
    // starts it at the same name on disk, as the main window's palette button does.
    QString start;
    if (IsColorMap(ed_DefPal->text())) {
        start = ed_DefPal->text();
        if (start.startsWith(QLatin1Char('>')))
            start.remove(0, 1);
    }

    // A fresh dialog each time: Qt's dialog cannot be given an empty file name once it has one.
    delete palOpenDialog;
    palOpenDialog = new QFileDialog(this, QStringLiteral("Open Palette..."), QString(),
                                    QStringLiteral("Jedi Knight Color Map (*.cmp)"));
    palOpenDialog->setObjectName(QStringLiteral("palOpenDialog"));
    palOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    palOpenDialog->setFileMode(QFileDialog::ExistingFile);
    palOpenDialog->setDefaultSuffix(QStringLiteral("cmp"));
    if (!start.isEmpty())
        palOpenDialog->selectFile(start);

    if (RunDialog(*palOpenDialog) != QDialog::Accepted)
        return;
    const QStringList chosen = palOpenDialog->selectedFiles();
    if (!chosen.isEmpty())
        ed_DefPal->setText(chosen.first());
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
