// The main window's cel and mipmap commands: the two pop-up menus and what their items do to
// CurrentTexture. The BMP and colour choices that need a dialog are in
// MainWindow_dialogcommands.cpp.

#include "MainWindow_p.h"

#include "core/Procs.h"

#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

// A pop-up menu opens with its top-left corner at the button's lower-left corner.
void popUnder(QMenu *menu, QToolButton *button)
{
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

} // namespace

void Tm_main::bn_Cel_MenuClick()
{
    ed_PalExit();
    popUnder(celMenu, bn_Cel_Menu);
}

void Tm_main::bn_Mip_MenuClick()
{
    ed_PalExit();
    EnableMipMenuItems();
    popUnder(mipMenu, bn_Mip_Menu);
}

void Tm_main::EnableMipMenuItems()
{
    // Levels follow the setting while AutoMipmaps is on; level 1 has no ancestor.
    mn_AddMip->setEnabled(!CurrentTexture.AutoMipmaps);
    mn_DelMip->setEnabled(!CurrentTexture.AutoMipmaps);
    mn_Autogen->setEnabled(currentLevel() != 1);
    mn_SelFile->setEnabled(true);
}

// ---- Cels --------------------------------------------------------------------------------------

void Tm_main::celCountChanged(int position)
{
    tb_Cel->setMaximum(std::max<int>(1, CurrentTexture.CelCount));
    tb_Cel->setValue(position);
    // The slider may now show another cel: its size, transparency and palette captions follow.
    tb_CelChange();
}

void Tm_main::mn_InsCelClick()
{
    const TextureEdit edit(*this, QStringLiteral("Insert Cel"));
    const int c = currentCel();
    {
        EditorBusy busy; // the core may refuse with a message
        InsertCel(CurrentTexture, c);
    }
    celCountChanged(c);
}

void Tm_main::mn_AddCelClick()
{
    const TextureEdit edit(*this, QStringLiteral("Append Cel"));
    {
        EditorBusy busy;
        AppendCel(CurrentTexture);
    }
    celCountChanged(CurrentTexture.CelCount);
}

void Tm_main::mn_DelCelClick()
{
    const TextureEdit edit(*this, QStringLiteral("Delete Cel"));
    const int c = currentCel();
    {
        EditorBusy busy;
        DeleteCel(CurrentTexture, c);
    }
    // A position beyond the new count falls back to the last cel.
    celCountChanged(std::min<int>(c, CurrentTexture.CelCount));
}

// ---- Mipmap levels -----------------------------------------------------------------------------

void Tm_main::levelCountChanged()
{
    tb_Mip->setMaximum(CurrentTexture.LevelCount);
    tb_Mip->setValue(CurrentTexture.LevelCount);
    DispMipNum(CurrentTexture.LevelCount, CurrentTexture.LevelCount);
    DispTex();
}

void Tm_main::mn_AddMipClick()
{
    const TextureEdit edit(*this, QStringLiteral("Add MipMap"));
    if (CurrentTexture.LevelCount >= MaxLevels) {
        EditorBusy busy;
        showMessage(QStringLiteral("You can have a maximum of 4 MipMaps!"),
                    QStringLiteral("Warning"), MsgIcon::Error);
        return;
    }
    const int below = CurrentTexture.LevelCount + 1;
    if (FittedLevelCount(CurrentTexture, below) < below) {
        EditorBusy busy;
        const QImage &top = CurrentTexture.cel(1).level(1);
        showMessage(QStringLiteral("%1 x %2 pixels allow at most %3 mipmap levels: another "
                                   "level would be 0 pixels on a side.")
                        .arg(top.width())
                        .arg(top.height())
                        .arg(CurrentTexture.LevelCount),
                    QStringLiteral("Warning"), MsgIcon::Error);
        return;
    }
    for (int k = 1; k <= CurrentTexture.CelCount; ++k)
        generateLevel(CurrentTexture.cel(k), below);
    CurrentTexture.LevelCount = std::uint8_t(below);
    levelCountChanged();
}

void Tm_main::mn_DelMipClick()
{
    const TextureEdit edit(*this, QStringLiteral("Delete MipMap"));
    if (CurrentTexture.LevelCount <= 1) {
        EditorBusy busy;
        showMessage(QStringLiteral("You must have at least one MipMap!"), QStringLiteral("Warning"),
                    MsgIcon::Error);
        return;
    }
    for (int k = 1; k <= CurrentTexture.CelCount; ++k)
        CurrentTexture.cel(k).level(CurrentTexture.LevelCount) = QImage();
    --CurrentTexture.LevelCount;
    levelCountChanged();
}

void Tm_main::mn_AutogenClick()
{
    const TextureEdit edit(*this, QStringLiteral("Autogenerate MipMap"));
    const int m = currentLevel();
    if (m < 2)
        return;
    TCel &cel = CurrentTexture.cel(currentCel());
    generateLevel(cel, m);
    DispTex();
}
