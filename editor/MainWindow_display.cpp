// The main window's display: drawing the cel, the texture and colour layouts, captions, sliders
// and the preview pane.

#include "MainWindow_p.h"

#include "CelPicture.h"
#include "MainRules.h"

#include "core/Procs.h"

#include <algorithm>

namespace {

// Keeps a cel number within 1..MaxCels, so any slider or caller value still names a cel; for
// example, 0 becomes 1 and MaxCels + 5 becomes MaxCels.
int clampCel(int cel)
{
    return std::clamp(cel, 1, MaxCels);
}

int clampLevel(int level)
{
    return std::clamp(level, 1, MaxLevels);
}

// A display step reads the colour map once, as its file holds it now (a file that is no colour
// map any more leaves the map last read), and renders every picture of the step through it.
const TColorMap *stepColorMap()
{
    ReadColorMap(PaletteFileName, CurrentColorMap);
    // The map is read even with Show Palette off, so CurrentColorMap stays current; only the
    // pointer returned to the renderers depends on the switch.
    return ShowPalette ? &CurrentColorMap : nullptr;
}

} // namespace

// ---- Drawing ---------------------------------------------------------------------------------

int Tm_main::currentCel() const
{
    return clampCel(tb_Cel->value());
}

int Tm_main::currentLevel() const
{
    return clampLevel(tb_Mip->value());
}

void Tm_main::showCelDirectly(int cel)
{
    // Only the first, full-size level is drawn here; other levels go through showLevelEnlarged.
    RenderCel(0, &CurrentTexture.cel(clampCel(cel)).level(1), DisplayImage, stepColorMap());
    applyLight(DisplayImage);
    // The rendered level 1 serves as both the shown image and the base, because level 1 is its own
    // base.
    DrawCelPreview(DisplayImage, *im_Preview, DisplayImage, clearIndexZero(cel));
}

void Tm_main::showSwatch(int cel)
{
    // A colour MAT cel is drawn from its Color index alone, with no image.
    RenderCel(CurrentTexture.cel(clampCel(cel)).Color, nullptr, DisplayImage, stepColorMap());
    applyLight(DisplayImage);
    // No index-zero clearing here, since clearIndexZero can be true only for texture MATs.
    DrawCelPreview(DisplayImage, *im_Preview, DisplayImage);
}

void Tm_main::showLevelEnlarged(int cel, int level)
{
    const TCel &shown = CurrentTexture.cel(clampCel(cel));
    // Fetched once, so both renders below use one read of the colour map file.
    const TColorMap *map = stepColorMap();
    RenderCel(0, &shown.level(clampLevel(level)), DisplayImage, map);
    QImage base;
    // Level 1 is rendered too, so the preview gets the full-size cel as its base beside the chosen
    // level.
    RenderCel(0, &shown.level(1), base, map);
    // Both images are lit at the same level, so the level and its base match.
    applyLight(DisplayImage);
    applyLight(base);
    DrawCelPreview(DisplayImage, *im_Preview, base, clearIndexZero(cel));
}

void Tm_main::DispTex()
{
    // Any kind other than mkColor takes the texture path.
    if (CurrentMatKind != mkColor)
        showLevelEnlarged(currentCel(), currentLevel());
    else
        showSwatch(currentCel());
}

// ---- Layouts ---------------------------------------------------------------------------------

void Tm_main::DispStuffAround()
{
    const QImage &level1 = CurrentTexture.cel(1).level(1);
    lb_MAT_Type->setText(QStringLiteral("Texture"));
    lb_HasPal->show();
    bn_Preview->setEnabled(true);
    bn_transp->show();

    // A texture with CelCount 0 still gets a 1..1 slider range.
    tb_Cel->setMaximum(std::max<int>(1, CurrentTexture.CelCount));
    gp_TX_Mip->show();
    tb_Mip->setMaximum(std::max<int>(1, CurrentTexture.LevelCount));
    // The values are set after the maxima, so 1 is always within range.
    tb_Cel->setValue(1);
    tb_Mip->setValue(1);

    sizePreview(level1.width(), level1.height());
    pn_SizePic->setText(SizeCaption(level1.width(), level1.height()));
    DispOwnPal(1);
}

// The colour layout, less the cel slider, which each caller sets itself; with `draw` it shows
// the swatch of cel 1.
void Tm_main::colourLayout(bool draw)
{
    gp_TX_Mip->hide();
    lb_HasPal->hide();
    bn_Preview->setEnabled(true);
    bn_transp->hide();

    im_Preview->resize(64, 64);
    pn_SizePic->resize(64, pn_SizePic->height());
    // The window is widened only while the preview is shown; bn_PreviewClick sets the width when
    // the preview is turned on.
    if (PreviewOn)
        setOuterWidth(MainLayout::PreviewLeft + im_Preview->width() + MainLayout::FileLeft);

    pn_SizePic->setText(QString());
    lb_MAT_Type->setText(QStringLiteral("Color"));
    if (draw)
        showSwatch(1);
}

// ---- Captions --------------------------------------------------------------------------------

void Tm_main::DispCelNum(std::uint16_t cel, std::uint16_t count)
{
    gp_Cel->setTitle(CelCaption(cel, count));
}

void Tm_main::DispMipNum(std::uint16_t level, std::uint16_t count)
{
    gp_TX_Mip->setTitle(MipCaption(level, count));
}

void Tm_main::DispTransp(std::uint16_t cel)
{
    bn_transp->setChecked(CurrentTexture.cel(clampCel(cel)).Transparent);
}

void Tm_main::DispOwnPal(std::uint16_t cel)
{
    lb_HasPal->setText(CurrentTexture.cel(clampCel(cel)).OwnPalette
                           ? QStringLiteral("Own palette available")
                           : QStringLiteral("No own palette"));
    // The two captions differ in length, so the label is resized to fit its text.
    lb_HasPal->adjustSize();
}

// ---- Sliders ---------------------------------------------------------------------------------

void Tm_main::tb_CelChange()
{
    // The level slider is reset first, so a newly chosen cel starts at its full-size level.
    tb_Mip->setValue(1);
    const int c = currentCel();
    const TCel &cel = CurrentTexture.cel(c);
    // For any other kind, nothing is redrawn.
    if (CurrentMatKind == mkTexture) {
        const QImage &level1 = cel.level(1);
        sizePreview(level1.width(), level1.height());
        showCelDirectly(c);
        pn_SizePic->setText(SizeCaption(level1.width(), level1.height()));
        DispCelNum(c, CurrentTexture.CelCount);
        DispMipNum(1, CurrentTexture.LevelCount);
        DispTransp(c);
        DispOwnPal(c);
    } else if (CurrentMatKind == mkColor) {
        im_Preview->resize(64, 64);
        pn_SizePic->resize(64, pn_SizePic->height());
        showSwatch(c);
        pn_SizePic->setText(QString());
        DispCelNum(c, CurrentTexture.CelCount);
        // A colour MAT is captioned with one level, whatever LevelCount holds.
        DispMipNum(1, 1);
    }
}

void Tm_main::tb_MipChange()
{
    const int c = currentCel();
    const int m = currentLevel();
    // The size caption and the preview size follow level 1, not level m, because showLevelEnlarged
    // draws the level against the full-size base.
    const QImage &level1 = CurrentTexture.cel(c).level(1);
    sizePreview(level1.width(), level1.height());
    showLevelEnlarged(c, m);
    pn_SizePic->setText(SizeCaption(level1.width(), level1.height()));
    DispCelNum(c, CurrentTexture.CelCount);
    DispTransp(c);
    DispMipNum(m, CurrentTexture.LevelCount);
}

// ---- Preview pane ----------------------------------------------------------------------------

void Tm_main::bn_PreviewClick()
{
    if (PreviewOn) {
        PreviewOn = false;
        // The new width is worked out from the current preview width and whether the preview is
        // now shown.
        setOuterWidth(PreviewWindowWidth(false, im_Preview->width()));
        im_Preview->hide();
        pn_SizePic->hide();
        bn_Preview->setText(QStringLiteral("Preview >>"));
    } else {
        PreviewOn = true;
        setOuterWidth(PreviewWindowWidth(true, im_Preview->width()));
        im_Preview->show();
        pn_SizePic->show();
        bn_Preview->setText(QStringLiteral("<< Preview"));
    }
}

// ---- Transparency ----------------------------------------------------------------------------

bool Tm_main::clearIndexZero(int cel) const
{
    // True only for a texture MAT with the checkerboard on and the cel flagged transparent.
    return m_view.Checkerboard && CurrentMatKind == mkTexture
        && CurrentTexture.cel(clampCel(cel)).Transparent;
}

void Tm_main::bn_transpClick()
{
    // Held until the method returns, so the flag change becomes one undo step named
    // "Transparency".
    const TextureEdit edit(*this, QStringLiteral("Transparency"));
    CurrentTexture.cel(currentCel()).Transparent = bn_transp->isChecked();
    // The checkerboard shows the change; the old look draws index 0 in its colour either way.
    if (m_view.Checkerboard)
        DispTex();
}

void Tm_main::mn_CheckerboardClick()
{
    m_view.Checkerboard = mn_Checkerboard->isChecked();
    // The setting is written at once, so it is kept even if the program ends before the next
    // change.
    WriteViewSettings(m_view);
    DispTex();
}
