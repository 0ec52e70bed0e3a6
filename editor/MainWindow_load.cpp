// Putting a texture into the main window: loading a file, or a new texture or colour MAT.

#include "MainWindow.h"

#include "MainRules.h"

#include "core/OutputFile.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "core/GobArchive.h"

#include <QDir>

#include <algorithm>

// ---- Loading ---------------------------------------------------------------------------------

void Tm_main::showLoaded(const QString &nameForPanel)
{
    CurrentMatKind = CurrentTexture.Kind;
    const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(nameForPanel);
    pnl_TX_file->setText(entry ? ArchiveEntryCaption(*entry) : MatPanelName(nameForPanel));
    if (CurrentMatKind == mkTexture) {
        DispStuffAround();
        showCelDirectly(1);
    } else if (CurrentMatKind == mkColor) {
        tb_Cel->setMaximum(std::max<int>(1, CurrentTexture.CelCount));
        tb_Cel->setValue(1);
        colourLayout(true);
    }
}

void Tm_main::refreshCaptions()
{
    DispCelNum(1, CurrentTexture.CelCount);
    DispMipNum(1, CurrentTexture.LevelCount);
    DispTransp(1);
}

namespace {

QString cannotOpenText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot open %1.\n%2").arg(ShownFileName(fileName), reason);
}

} // namespace

bool Tm_main::LoadTexture(const QString &fileName, bool quiet)
{
    // Read aside: a file that cannot be read leaves the texture being edited as it was.
    TTexture loaded;
    InitTexture(loaded);
    QString panelName;
    QString reduced; // the levels an image cannot have, when some were dropped
    // A quiet load reports a failure once, naming the file; otherwise the readers have shown
    // their own messages.
    const auto refuse = [&](const QString &name, const QString &reason) {
        if (quiet)
            showMessage(cannotOpenText(name, reason), QStringLiteral("Error"), MsgIcon::Error);
        return false;
    };
    const auto refuseRead = [&](const QString &name, const TFileError &error) {
        return refuse(name, ReportError(error, quiet));
    };

    if (PluginMode && fileName.startsWith(QLatin1Char('>'))) {
        if (KindOf(fileName) != TFileKind::Mat)
            return true;
        const QString hostName = fileName.mid(1);
        if (const TReadResult read = ReadHostMat(loaded, hostName); !read)
            return refuseRead(hostName, read.Error);
        panelName = hostName;
    } else if (KindOf(fileName) == TFileKind::Mat && SplitArchiveEntryName(fileName)) {
        // A MAT inside an archive ("ARCHIVE:NAME"), read from its entry alone.
        if (const TReadResult read = ReadMat(loaded, fileName); !read)
            return refuseRead(fileName, read.Error);
        panelName = fileName;
    } else {
        if (fileName.isEmpty())
            return false;
        if (!IsRegularFile(fileName)) {
            // Nothing was read, so no reader has spoken: the reason is given either way.
            showMessage(cannotOpenText(fileName, FileExists(fileName)
                                           ? QStringLiteral("It is a folder, not a file.")
                                           : QStringLiteral("The file does not exist.")),
                        QStringLiteral("Error"), MsgIcon::Error);
            return false;
        }
        const TFileKind kind = KindOf(fileName);
        if (kind == TFileKind::Mat) {
            if (const TReadResult read = ReadMat(loaded, fileName); !read)
                return refuseRead(fileName, read.Error);
            panelName = fileName;
        } else if (kind == TFileKind::Script) {
            QString matName;
            if (const TReadResult read = ReadScript(loaded, fileName, quiet, matName); !read)
                return refuseRead(fileName, read.Error);
            // Levels its images cannot have (a side that would halve to 0) are dropped.
            reduced = FitLevelCount(loaded);
            // A script without a FILENAME entry is named after itself.
            panelName = matName.trimmed().isEmpty() ? fileName : matName;
        } else if (IsImageKind(kind)) {
            loaded.Kind = mkTexture;
            loaded.CelCount = 1;
            TCel &cel = loaded.cel(1);
            // The checks of the BMP import show their own messages whatever `quiet` says.
            if (const TReadResult read = LoadCelBmp(loaded, fileName, 1, 1); !read) {
                ShowError(read.Error);
                return false;
            }
            cel.Transparent = AutoTransparent;
            const int levels = FittedLevelCount(loaded, Automip);
            if (levels < Automip)
                reduced = LevelsReducedText(cel.level(1).size(), Automip, levels);
            loaded.LevelCount = std::uint8_t(levels);
            loaded.AutoMipmaps = levels > 1;
            if (loaded.AutoMipmaps)
                generateLevels(cel, levels);
            panelName = fileName;
        } else {
            if (quiet)
                return refuse(fileName, QStringLiteral("This file format is not supported!"));
            showMessage(QStringLiteral("This file format is not supported!"),
                        QStringLiteral("Error"), MsgIcon::Error);
            return false;
        }
    }

    if (!MayReplaceTexture())
        return false;
    CurrentTexture = std::move(loaded);
    showLoaded(panelName);
    refreshCaptions();
    textureReplaced(fileName);
    if (!fileName.startsWith(QLatin1Char('>')))
        rememberRecentFile(fileName);
    if (!reduced.isEmpty())
        showMessage(reduced, QStringLiteral("Warning"), MsgIcon::Warning);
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
    CurrentTexture.LevelCount = std::uint8_t(levels);
    tb_Mip->setMaximum(levels);

    tb_CelChange();
    textureReplaced(QString());
}

void Tm_main::InitNewColorMat()
{
    pnl_TX_file->setText(QStringLiteral("Untitled"));
    CurrentMatKind = mkColor;
    ShowPalette = cb_PalShow->isChecked();

    tb_Cel->setMaximum(1);
    tb_Cel->setValue(1);
    RenderCel(0, nullptr, DisplayImage);

    colourLayout(false);

    ResetTexture(CurrentTexture);
    CurrentTexture.cel(1).Color = 0;
    CurrentTexture.cel(1).Transparent = AutoTransparent;
    CurrentTexture.AutoMipmaps = Automip > 1;
    CurrentTexture.LevelCount = 1;

    tb_CelChange();
    textureReplaced(QString());
}
