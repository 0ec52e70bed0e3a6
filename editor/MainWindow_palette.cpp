// The main window's palette field and its commands.

#include "MainWindow.h"

#include "Gui.h"
#include "MainRules.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "dialogs/PaletteDialog.h"

#include <QFileDialog>
#include <QScopedValueRollback>
#include <QTimer>

bool Tm_main::eventFilter(QObject *watched, QEvent *event)
{
    if (LeavesPaletteField(watched, ed_Pal, event)) {
        if (IsColorMap(ed_Pal->text())) {
            RunCommand([this] { ed_PalExit(ed_Pal); });
        } else {
            // The warning is a modal box: shown from inside a focus change it would swallow the
            // mouse release of the click that moved the focus, so it waits for that click to end.
            QTimer::singleShot(0, this, Command([this] { ed_PalExit(ed_Pal); }));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tm_main::fallBackToDefaultPalette()
{
    showMessage(QStringLiteral("The specified palette file could not be loaded. Using default "
                               "palette instead."),
                QStringLiteral("Warning"), MsgIcon::Warning);
    PaletteFileName = DefaultPalette;
    ed_Pal->setText(PaletteFileName);
    updateLightControls();
}

void Tm_main::commitPalette(const QString &name)
{
    if (IsColorMap(name)) {
        PaletteFileName = name;
        updateLightControls();
        DispTex();
    } else {
        fallBackToDefaultPalette();
    }
}

void Tm_main::ed_PalExit(QObject *)
{
    // The warning box moves the focus away from the field; that must not commit it again.
    if (m_inPalExit)
        return;
    const QScopedValueRollback<bool> inPalExit(m_inPalExit, true);

    EditorBusy busy;
    commitPalette(ed_Pal->text());
}

void Tm_main::bn_PalClick()
{
    EditorBusy busy;
    const QString chosen = RunPaletteDialog(this, palOpenDialog, {}, ed_Pal->text());
    if (chosen.isEmpty())
        return;
    if (IsColorMap(chosen)) {
        ed_Pal->setText(chosen);
        commitPalette(ed_Pal->text());
    } else {
        fallBackToDefaultPalette();
    }
}

void Tm_main::bn_QuarryPalClick()
{
    EditorBusy busy;
    const QString hostName = PickHostColorMap(ed_Pal->text());
    if (hostName.isEmpty())
        return;
    if (IsColorMap(hostName)) {
        ed_Pal->setText(hostName);
        PaletteFileName = ed_Pal->text();
        updateLightControls();
        DispTex();
    } else {
        fallBackToDefaultPalette();
    }
}

void Tm_main::cb_PalShowClick()
{
    ShowPalette = cb_PalShow->isChecked();
    updateLightControls();
    DispTex();
}
