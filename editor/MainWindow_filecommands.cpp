// The main window's file commands that need no dialog of their own: saving as a MAT or as a
// build script through the shared save dialog, opening a MAT of the host's game data, leaving.

#include "MainWindow.h"

#include "Gui.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "core/GobArchive.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

namespace {

// The dialog's first chosen file, or empty after Cancel.
QString runSaveDialog(QFileDialog &dialog, const QString &title, const QString &filter,
                      const QString &suffix, const QString &suggested)
{
    dialog.setWindowTitle(title);
    dialog.setNameFilters({filter});
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(suggested);
    if (RunDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// A name whose extension is another one keeps it and gets `extension` added: door.bmp saves as
// door.bmp.mat.
QString withExtension(const QString &fileName, const QString &extension)
{
    if (UpperExtension(fileName) == extension.toUpper())
        return fileName;
    return fileName + extension;
}

} // namespace

QFileDialog *Tm_main::saveDialog()
{
    if (!SaveDlg) {
        SaveDlg = new QFileDialog(this);
        SaveDlg->setObjectName(QStringLiteral("SaveDlg"));
        SaveDlg->setAcceptMode(QFileDialog::AcceptSave);
        SaveDlg->setFileMode(QFileDialog::AnyFile);
        // Overwriting is asked by the core, which knows whether the write can go ahead.
        SaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
    }
    return SaveDlg;
}

QString Tm_main::saveFolder() const
{
    // A host file has no folder of its own: Save MAT starts in the host's, as before.
    if (EditedFile.isEmpty() || (PluginMode && EditedFile.startsWith(QLatin1Char('>'))))
        return {};
    // A file of an archive is saved beside the archive, never into it.
    if (const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(EditedFile))
        return QFileInfo(entry->Archive).absolutePath();
    return QFileInfo(EditedFile).absolutePath();
}

namespace {

// The name a save dialog offers: in `folder` when there is one.
QString inFolder(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

} // namespace

bool Tm_main::saveMat()
{
    QString folder = saveFolder();
    QString suggested = ChangeExtension(saveName(), QStringLiteral(".mat"));
    if (folder.isEmpty() && PluginMode) {
        QString prefix;
        HostMatDirectory(prefix);
        suggested.prepend(prefix);
    }
    QString name = runSaveDialog(*saveDialog(), QStringLiteral("Save MAT..."),
                                 QStringLiteral("Jedi Knight Textures (*.mat)"),
                                 QStringLiteral("mat"), inFolder(folder, suggested));
    if (name.isEmpty())
        return false;
    name = withExtension(name, QStringLiteral(".mat"));
    // The panel takes the new name whatever the write gives: declined, failed or done.
    const auto showName = qScopeGuard([&] {
        pnl_TX_file->setText(BareFileName(name));
        EditedFile = name;
    });
    if (!WriteMat(CurrentTexture, name, false, cb_PalRemap->isChecked()))
        return false;
    textureSaved(name);
    // Saved as it is (stored files may hold more cels), but the game will not show them all.
    if (const QString warning = GameCelLimitWarning(CurrentTexture); !warning.isEmpty())
        showMessage(warning, QStringLiteral("Warning"), MsgIcon::Warning);
    return true;
}

void Tm_main::bn_SaveMatClick()
{
    EditorBusy busy;
    saveMat();
}

void Tm_main::mn_SaveMatClick()
{
    bn_SaveMatClick();
}

void Tm_main::bn_SaveCWSClick()
{
    EditorBusy busy;
    QString name = runSaveDialog(
        *saveDialog(), QStringLiteral("Save CWS Script..."),
        QStringLiteral("Celwright Script (*.cws)"), QStringLiteral("cws"),
        inFolder(saveFolder(), ChangeExtension(saveName(), QStringLiteral(".cws"))));
    if (name.isEmpty())
        return;
    name = withExtension(name, QStringLiteral(".cws"));
    const auto showName = qScopeGuard([&] {
        pnl_TX_file->setText(ChangeExtension(BareFileName(name), QStringLiteral(".mat")));
        EditedFile = name;
    });
    // The script and its images keep the whole texture: it is saved.
    if (WriteScript(CurrentTexture, name, false))
        textureSaved(name);
}

void Tm_main::mn_SaveCWSClick()
{
    bn_SaveCWSClick();
}

void Tm_main::mn_OpenQuarryClick()
{
    if (HostObject.isNull())
        return;
    EditorBusy busy; // the host shows its own chooser
    const QString picked = HostObject.HostPickFile(HostFileKind::Texture, QString());
    if (!picked.isEmpty())
        LoadTexture(QLatin1Char('>') + picked, true);
}

void Tm_main::Exit1Click()
{
    close();
}
