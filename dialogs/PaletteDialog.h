#pragma once

#include <QString>

class QEvent;
class QFileDialog;
class QObject;
class QWidget;

// The palette fields of the editor and the batch window, and the dialog that picks a colour map
// (*.cmp) for them and for the options' default palette.

// True when `event`, seen by a filter on `watched`, leaves `field` for another control, which
// commits the field; the window losing activation (a message box, another application) or a
// menu opening does not.
bool LeavesPaletteField(const QObject *watched, const QObject *field, const QEvent *event);

// The editor's dialog by default.
struct TPaletteDialogLook
{
    QString caption = QStringLiteral("Open Palette...");
    QString objectName = QStringLiteral("palOpenDialog");
    QString folder; // where it opens; empty: Qt's choice
    bool cmpSuffix = true; // a typed name without an extension gets ".cmp"
};

// Runs a fresh palette dialog as a child of `parent`, in place of `dialog` (deleted first):
// Qt's dialog cannot be given an empty file name once it has one. It starts at `start`, a host
// item's ">" dropped so that the same name on disk is offered (a colour map in an archive offers
// its archive). Returns the chosen file, empty when none was chosen; `dialog` stays, so that the
// next one can open where this one ended. A chosen archive (GOB, GOO) opens the archive dialog
// on its colour maps: the one chosen there is returned as "ARCHIVE:NAME".
QString RunPaletteDialog(QWidget *parent, QFileDialog *&dialog, const TPaletteDialogLook &look,
                         QString start);
