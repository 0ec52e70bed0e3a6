// The light control: the cel shown at one light level of the colour map's tables.

#include "MainWindow.h"

#include "core/Procs.h"

namespace {

const QString LightHint = QStringLiteral(
    "Show the cel as it looks at a light level of the palette: 0 is the darkest, 63 full light");

} // namespace

bool Tm_main::lightShown() const
{
    return ShowPalette && cb_Light->isEnabled() && cb_Light->isChecked();
}

void Tm_main::updateLightControls()
{
    TLightTables tables;
    QString reason;
    const bool available = ShowPalette && ReadLightTables(PaletteFileName, tables, reason);
    QString hint = LightHint;
    if (!ShowPalette)
        hint = QStringLiteral("Light levels show through the palette: turn on Show Palette");
    else if (!available)
        hint = QStringLiteral("This palette has no light levels: %1").arg(reason);
    cb_Light->setEnabled(available);
    tb_Light->setEnabled(available && cb_Light->isChecked());
    cb_Light->setToolTip(hint);
    tb_Light->setToolTip(available ? QStringLiteral("Light level %1").arg(tb_Light->value())
                                   : hint);
}

void Tm_main::cb_LightClick()
{
    tb_Light->setEnabled(cb_Light->isChecked());
    DispTex();
}

void Tm_main::tb_LightChange()
{
    tb_Light->setToolTip(QStringLiteral("Light level %1").arg(tb_Light->value()));
    DispTex();
}

void Tm_main::applyLight(QImage &rendered) const
{
    if (!lightShown() || rendered.isNull() || rendered.format() != QImage::Format_Indexed8)
        return;
    // The tables are read again with the colour map, so a changed file shows at once; a file
    // that lost them shows in full light.
    TLightTables tables;
    QString reason;
    if (ReadLightTables(PaletteFileName, tables, reason))
        rendered.setColorTable(ColorTable(LitColorMap(CurrentColorMap, tables, tb_Light->value())));
}
