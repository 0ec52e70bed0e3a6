#include "PaletteDialog.h"

#include "DialogRunner.h"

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
    delete dialog;
    dialog = new QFileDialog(parent, look.caption, look.folder,
                             QStringLiteral("Jedi Knight Color Map (*.cmp)"));
    dialog->setObjectName(look.objectName);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (look.cmpSuffix)
        dialog->setDefaultSuffix(QStringLiteral("cmp"));
    if (!start.isEmpty())
        dialog->selectFile(start);
    if (RunDialog(*dialog) != QDialog::Accepted)
        return {};
    return dialog->selectedFiles().value(0);
}
