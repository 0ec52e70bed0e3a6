// Unsaved changes: the question before a texture with changes is replaced or the window closes,
// and the clean state of the undo history at each load and save.

#include "MainWindow.h"

#include "Gui.h"

#include "core/Procs.h"

#include <QCloseEvent>
#include <QUndoStack>

bool Tm_main::MayReplaceTexture()
{
    if (!undoStack || undoStack->isClean())
        return true;
    const MsgAnswer answer = showMessage(
        QStringLiteral("Save changes to %1?").arg(pnl_TX_file->text()),
        QStringLiteral("Unsaved Changes"), MsgIcon::Warning, MsgButtons::SaveDiscardCancel);
    if (answer == MsgAnswer::Discard)
        return true;
    // Only a texture that was written may go: a cancelled or declined save keeps it.
    return answer == MsgAnswer::Save && saveMat();
}

void Tm_main::textureReplaced(const QString &file)
{
    EditedFile = file;
    showTitle();
    if (undoStack)
        undoStack->clear();
}

void Tm_main::textureSaved(const QString &file)
{
    EditedFile = file;
    showTitle();
    if (undoStack)
        undoStack->setClean();
}

bool Tm_main::mayClose()
{
    bool allowed = false;
    RunCommand([this, &allowed] {
        EditorBusy busy;
        allowed = MayReplaceTexture();
    });
    if (!allowed)
        ShellExitRequested = false;
    return allowed;
}
