// Generated mipmap levels in the editor: the filter chosen in the options, and the colours the
// box filter works with.

#include "MainWindow.h"

#include "core/Procs.h"

TColorMap Tm_main::mipColorMap(const TCel &cel) const
{
    // A BMP's cel that is remapped when saved still holds indices of its own palette.
    if (cb_PalRemap->isChecked() && cel.OwnPalette)
        return PaletteOf(cel.level(1));
    TColorMap map = CurrentColorMap;
    ReadColorMap(PaletteFileName, map);
    return map;
}

void Tm_main::generateLevel(TCel &cel, int level)
{
    if (AutomipFilter == mfBox)
        GenerateMipmapBox(cel.level(level - 1), cel.level(level), mipColorMap(cel),
                          cel.Transparent);
    else
        GenerateMipmap(cel.level(level - 1), cel.level(level));
}

void Tm_main::generateLevels(TCel &cel, int levelCount)
{
    if (AutomipFilter == mfBox)
        GenerateLevels(cel, levelCount, AutomipAlign, mfBox, mipColorMap(cel));
    else
        GenerateLevels(cel, levelCount);
}
