// The main window's commands that open a dialog: new, open, an image for the current cel and level,
// the cel's colour, the options, the about box, and the preview's double-click.

#include "MainWindow_p.h"

#include "EditorWindows.h"
#include "Gui.h"
#include "AboutBox.h"
#include "ColorPicker.h"
#include "NewMatDialog.h"
#include "OptionsDialog.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "dialogs/MatOpen.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>

namespace {

const QStringList TextureFilters {
    QStringLiteral("Jedi Knight Textures (*.mat)"), QStringLiteral("Celwright Script (*.cws)"),
    QStringLiteral("256 Color Bitmap (*.bmp)"), QStringLiteral("PNG Image (*.png)")};
const QStringList BitmapFilters {QStringLiteral("256 Color Bitmap (*.bmp)"),
                                 QStringLiteral("PNG Image (*.png)")};

} // namespace

TMatOpenPictureDialog *Tm_main::matOpenDialog()
{
    if (!MatOpenDialog) {
        MatOpenDialog = new TMatOpenPictureDialog(this);
        MatOpenDialog->setObjectName(QStringLiteral("MatOpenDialog"));
        MatOpenDialog->setFileMode(QFileDialog::ExistingFile);
        MatOpenDialog->setNameFilters(TextureFilters);
        MatOpenDialog->setWindowTitle(QStringLiteral("Open Texture..."));
    }
    return MatOpenDialog;
}

void Tm_main::mn_NewClick()
{
    TNewMatDlg &dialog = NewMatWindow(this);
    EditorBusy busy;
    if (RunDialog(dialog) != QDialog::Accepted || !MayReplaceTexture())
        return;
    if (dialog.rb_TexMat->isChecked())
        InitNewTextureMat();
    else
        InitNewColorMat();
}

void Tm_main::Open1Click()
{
    EditorBusy busy;
    TMatOpenPictureDialog &dialog = *matOpenDialog();
    dialog.setWindowTitle(QStringLiteral("Open Texture..."));
    dialog.setNameFilters(TextureFilters);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const QString chosen = dialog.selectedFiles().value(0);
    if (!chosen.isEmpty())
        LoadTexture(chosen, true);
}

void Tm_main::mn_SelFileClick()
{
    const TextureEdit edit(*this, QStringLiteral("Select File"));
    EditorBusy busy;
    TMatOpenPictureDialog &dialog = *matOpenDialog();
    const QString rememberedName = dialog.selectedFiles().value(0);
    const QString rememberedSuffix = dialog.defaultSuffix();
    // The dialog is the Open command's too: whatever happens, it is left as that command
    // expects it.
    const auto restore = qScopeGuard([&] {
        dialog.setNameFilters(TextureFilters);
        dialog.setDefaultSuffix(rememberedSuffix);
        dialog.selectFile(rememberedName);
    });
    dialog.setNameFilters(BitmapFilters);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // The dialog ignores an empty name: the name field of the last open is emptied itself.
    if (auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        nameField->clear();
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFiles().value(0);
    if (!IsImageKind(KindOf(file)))
        return;
    // A true-colour image may be mapped onto the colour map in use; No keeps the refusal.
    TImportOptions options;
    options.Quantize = IsTrueColorImageFile(file)
        && showMessage(QStringLiteral("%1 is not a 256-colour image.\nMap its colours to the "
                                      "current colour map?")
                           .arg(QFileInfo(file).fileName()),
                       QStringLiteral("Warning"), MsgIcon::Question, MsgButtons::YesNo)
            == MsgAnswer::Yes;
    if (const TReadResult checked = CheckBmp(file, options); !checked) {
        ShowError(checked.Error);
        return;
    }

    const int c = currentCel();
    const int m = currentLevel();
    const QSize size = CelImageSize(file, options);
    const QImage &slot = CurrentTexture.cel(c).level(m);
    // A single-cel texture whose levels follow the setting may take any allowed size at level 1;
    // its levels are made again from the new picture.
    const bool followsSetting = c == 1 && m == 1 && CurrentTexture.CelCount == 1
        && ((CurrentTexture.LevelCount == 1 && Automip == 1)
            || (CurrentTexture.LevelCount > 1 && Automip > 1));
    if (size != slot.size() && !followsSetting) {
        showMessage(QStringLiteral("The bitmap must be of the following extents: %1 x %2.")
                        .arg(slot.width())
                        .arg(slot.height()),
                    QStringLiteral("Warning"), MsgIcon::Error);
        return;
    }
    // Also when the load fails, the view goes back to cel 1, level 1.
    const auto redraw = qScopeGuard([this] {
        DispStuffAround();
        DispTex();
    });
    TColorMap colorMap {};
    if (options.Quantize) {
        // Reread as the display does; a map that cannot be read leaves the last one in use.
        ReadColorMap(PaletteFileName, CurrentColorMap);
        colorMap = CurrentColorMap;
    }
    const TReadResult loaded = LoadCelBmp(CurrentTexture, file, c, m, AutoColor, options, colorMap);
    if (!loaded)
        ShowError(loaded.Error);
    if (!loaded || !followsSetting || CurrentTexture.LevelCount == 1)
        return;
    // The levels are made again, as many as the new picture's size allows.
    const int wanted = CurrentTexture.LevelCount;
    const int levels = FittedLevelCount(CurrentTexture, wanted);
    if (levels < wanted)
        showMessage(LevelsReducedText(size, wanted, levels), QStringLiteral("Warning"),
                    MsgIcon::Warning);
    for (int l = levels + 1; l <= MaxLevels; ++l)
        CurrentTexture.cel(1).level(l) = QImage();
    CurrentTexture.LevelCount = std::uint8_t(levels);
    generateLevels(CurrentTexture.cel(1), levels);
}

void Tm_main::bn_ColorClick()
{
    const TextureEdit edit(*this, QStringLiteral("Change Color"));
    TColPal &picker = ColPalWindow(this);
    ed_PalExit();
    TCel &cel = CurrentTexture.cel(currentCel());
    picker.PalFileName = PaletteFileName;
    picker.ed_index->setText(QString::number(cel.Color));
    {
        EditorBusy busy;
        if (RunDialog(picker) == QDialog::Accepted)
            cel.Color = std::uint8_t(picker.Index());
    }
    DispTex();
}

void Tm_main::mn_OptionsClick()
{
    Tf_Opt &options = OptionsWindow(this);
    EditorBusy busy;
    options.FillFromSettings();
    if (RunDialog(options) != QDialog::Accepted)
        return;
    if (!options.ConfirmSettings(PreviewOn))
        showMessage(QStringLiteral("The settings could not be saved."), QStringLiteral("Warning"),
                    MsgIcon::Warning);
}

void Tm_main::mn_aboutClick()
{
    TmAbout &about = AboutWindow(this);
    EditorBusy busy;
    RunDialog(about);
}

void Tm_main::im_PreviewDblClick()
{
    if (CurrentMatKind == mkColor)
        bn_ColorClick();
    else if (CurrentMatKind == mkTexture)
        mn_SelFileClick();
}
