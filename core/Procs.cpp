// The core's shared state and the texture lifecycle. The operations live beside this file, one
// file per concern: MatFile, ColorMaps, ImageFiles, BmpImport, BuildScript, CelOperations, with
// FileAccess for what their readers and writers share.

#include "Procs.h"

#include <cstring>

TTexture CurrentTexture;
TMatKind CurrentMatKind = mkColor;
QString PaletteFileName;
TColorMap CurrentColorMap;
bool PluginMode = false;
THost HostObject;

namespace {
const TSettings defaults;
} // namespace

std::uint8_t Automip = defaults.Automip;
bool AutoTransparent = defaults.AutoTransparent;
bool AutoColor = defaults.AutoColor;
bool ShowPalette = defaults.ShowPalette;
std::uint8_t AutomipAlign = defaults.AutomipAlign;
QString DefaultPalette = defaults.DefaultPalette;
std::uint8_t AutomipFilter = defaults.AutomipFilter;

TSettings CurrentSettings()
{
    return TSettings {Automip,      AutoTransparent, AutoColor,    ShowPalette,
                      AutomipAlign, DefaultPalette,  AutomipFilter};
}

void ApplySettings(const TSettings &settings)
{
    Automip = settings.Automip;
    AutoTransparent = settings.AutoTransparent;
    AutoColor = settings.AutoColor;
    ShowPalette = settings.ShowPalette;
    AutomipAlign = settings.AutomipAlign;
    DefaultPalette = settings.DefaultPalette;
    AutomipFilter = settings.AutomipFilter;
}

void ResetSharedState()
{
    CurrentMatKind = mkColor;
    PaletteFileName.clear();
    CurrentColorMap = TColorMap {};
    PluginMode = false;
    HostObject = THost();
    ApplySettings(TSettings {});
    DefaultRunContext() = TRunContext {};
}

// ---- Texture lifecycle ---------------------------------------------------------------------

QImage NewCelImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    // Rows are padded to four bytes, and the BMP writer copies whole rows: the padding must not
    // carry whatever the memory held before (fill() leaves it as it is).
    std::memset(image.bits(), 0, std::size_t(image.sizeInBytes()));
    return image;
}

namespace {

void resetFields(TTexture &texture)
{
    for (TCel &cel : texture.Cels) {
        cel.Transparent = AutoTransparent;
        cel.Color = 0;
        cel.OwnPalette = false;
    }
    texture.CelCount = 1;
    texture.Kind = CurrentMatKind;
    texture.LevelCount = Automip;
    texture.AutoMipmaps = Automip > 1;
}

} // namespace

void InitTexture(TTexture &texture)
{
    // An empty slot is a null image already, so there is nothing to create.
    resetFields(texture);
}

void ResetTexture(TTexture &texture)
{
    resetFields(texture);
    FreeTexture(texture);
}

void FreeTexture(TTexture &texture)
{
    for (TCel &cel : texture.Cels)
        for (QImage &image : cel.Levels)
            image = QImage();
}
