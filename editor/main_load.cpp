// Putting a texture into the main window: loading a file, or a new texture or colour MAT.

#include "main.h"

#include "MainRules.h"

#include "core/Procs.h"
#include "core/_strings.h"

#include <QFileInfo>

#include <algorithm>

// ---- Loading ---------------------------------------------------------------------------------

void Tm_main::showLoaded(const QString &nameForPanel)
{
    // The kind is copied from the texture the reader filled, so the layout follows the file and
    // not the previous texture; a kind that is neither texture nor colour only renames the panel.
    CurrentMatKind = CurrentTexture.Kind;
    pnl_TX_file->setText(MatPanelName(nameForPanel));
    if (CurrentMatKind == mkTexture) {
        DispStuffAround();
        showCelDirectly(1);
    } else if (CurrentMatKind == mkColor) {
        // The slider's maximum is kept at 1 or more, so a colour MAT read with no cels still has a
        // valid range.
        tb_Cel->setMaximum(std::max<int>(1, CurrentTexture.CelCount));
        tb_Cel->setValue(1);
        colourLayout(true);
    }
}

void Tm_main::refreshCaptions()
{
    // The captions always report cel 1 and level 1, matching the position every load leaves the
    // sliders in.
    DispCelNum(1, CurrentTexture.CelCount);
    DispMipNum(1, CurrentTexture.LevelCount);
    DispTransp(1);
}

bool Tm_main::LoadTexture(const QString &fileName, bool quiet)
{
    QString errorText; // the readers' report; a failed read shows in the captions instead

    // In plugin mode a leading '>' names a host file; a host name that is not a .MAT is ignored,
    // yet true is returned with nothing loaded.
    if (PluginMode && fileName.startsWith(QLatin1Char('>'))) {
        if (UpperExtension(fileName) != QLatin1String(".MAT"))
            return true;
        const QString hostName = fileName.mid(1);
        // A failed host read leaves the panel and layout as they were, but the captions are still
        // refreshed.
        if (ReadHostMat(CurrentTexture, hostName, quiet, errorText))
            showLoaded(hostName);
        refreshCaptions();
        return true;
    }

    // A missing disk file returns false before any message, whatever quiet says.
    if (!QFileInfo(fileName).isFile())
        return false;

    const QString extension = UpperExtension(fileName);
    try {
        // The extension is compared in upper case, so .mat and .Mat both take this branch.
        if (extension == QLatin1String(".MAT")) {
            if (ReadMat(CurrentTexture, fileName, quiet, errorText)) {
                showLoaded(fileName);
                rememberRecentFile(fileName);
            }
        } else if (extension == QLatin1String(".CWS")) {
            QString matName;
            if (ReadScript(CurrentTexture, fileName, quiet, matName)) {
                // Levels its images cannot have (a side that would halve to 0) are dropped.
                if (const QString reduced = FitLevelCount(CurrentTexture); !reduced.isEmpty())
                    showMessage(reduced, QStringLiteral("Warning"), MsgIcon::Warning);
                // A script without a FILENAME entry is named after itself.
                showLoaded(matName.trimmed().isEmpty() ? fileName : matName);
                rememberRecentFile(fileName);
            }
        } else if (extension == QLatin1String(".BMP") || extension == QLatin1String(".PNG")) {
            // The kind and panel name are set before the import, so they stay changed even when
            // LoadCelBmp fails.
            CurrentMatKind = mkTexture;
            pnl_TX_file->setText(MatPanelName(fileName));
            ResetTexture(CurrentTexture);
            CurrentTexture.CelCount = 1;
            TCel &cel = CurrentTexture.cel(1);
            // The checks of the BMP import show their own messages whatever `quiet` says.
            if (LoadCelBmp(CurrentTexture, fileName, 1, 1, false, errorText)) {
                cel.Transparent = AutoTransparent;
                // For example, with Automip 4 and a fit of 2 the warning shows, LevelCount becomes
                // 2 and, since 2 > 1, the levels are generated.
                const int levels = FittedLevelCount(CurrentTexture, Automip);
                if (levels < Automip)
                    showMessage(LevelsReducedText(cel.level(1).size(), Automip, levels),
                                QStringLiteral("Warning"), MsgIcon::Warning);
                CurrentTexture.LevelCount = std::uint8_t(levels);
                CurrentTexture.AutoMipmaps = levels > 1;
                if (CurrentTexture.AutoMipmaps)
                    generateLevels(cel, levels);
                DispStuffAround();
                showCelDirectly(1);
                rememberRecentFile(fileName);
            }
        } else {
            // An unsupported extension leaves the texture and captions untouched.
            if (!quiet)
                showMessage(QStringLiteral("This file format is not supported!"),
                            QStringLiteral("Error"), MsgIcon::Error);
            return false;
        }
    } catch (...) {
        // A file the core could not take ends in the caller's error report; the captions still
        // describe the texture as the reader left it.
        refreshCaptions();
        // The exception still reaches the caller after the captions are brought up to date.
        throw;
    }
    // Failed reads of a supported kind also end here and return true.
    refreshCaptions();
    return true;
}

// ---- New textures ----------------------------------------------------------------------------

void Tm_main::InitNewTextureMat()
{
    pnl_TX_file->setText(QStringLiteral("Untitled"));
    CurrentMatKind = mkTexture;

    tb_Cel->setMaximum(1);
    tb_Cel->setValue(1);
    tb_Mip->setValue(1);

    // The image RenderCel leaves in DisplayImage becomes level 1 of the new cel.
    RenderCel(0, nullptr, DisplayImage);

    ResetTexture(CurrentTexture);
    TCel &cel = CurrentTexture.cel(1);
    cel.Color = 0;
    cel.Transparent = AutoTransparent;
    cel.OwnPalette = false;
    cel.level(1) = DisplayImage;

    const int levels = FittedLevelCount(CurrentTexture, Automip);
    CurrentTexture.AutoMipmaps = levels > 1;
    if (CurrentTexture.AutoMipmaps)
        generateLevels(cel, levels);

    DispStuffAround();
    // LevelCount is stored only after DispStuffAround, so the mip slider's maximum is set here
    // explicitly.
    CurrentTexture.LevelCount = std::uint8_t(levels);
    tb_Mip->setMaximum(levels);

    // Drawing is left to the cel-change handler, which shows the new cel at its current slider
    // positions.
    tb_CelChange();
}

void Tm_main::InitNewColorMat()
{
    pnl_TX_file->setText(QStringLiteral("Untitled"));
    CurrentMatKind = mkColor;
    // ShowPalette is taken from the checkbox before the layout so the swatch view follows it.
    ShowPalette = cb_PalShow->isChecked();

    tb_Cel->setMaximum(1);
    tb_Cel->setValue(1);
    RenderCel(0, nullptr, DisplayImage);

    // The colour layout is set up without drawing; tb_CelChange draws afterwards.
    colourLayout(false);

    ResetTexture(CurrentTexture);
    CurrentTexture.cel(1).Color = 0;
    CurrentTexture.cel(1).Transparent = AutoTransparent;
    // AutoMipmaps follows the setting even though a colour MAT keeps a single level.
    CurrentTexture.AutoMipmaps = Automip > 1;
    CurrentTexture.LevelCount = 1;

    tb_CelChange();
}
