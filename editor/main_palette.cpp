// The main window's palette field and its commands.

#include "main.h"

#include "Gui.h"
#include "MainRules.h"

#include "core/Procs.h"
#include "core/_strings.h"

#include <QFileDialog>
#include <QFocusEvent>
#include <QTimer>

namespace {

const QString PaletteFilter = QStringLiteral("Jedi Knight Color Map (*.cmp)");

} // namespace

bool Tm_main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ed_Pal && event->type() == QEvent::FocusOut) {
        // Leaving the field for another control commits it; the window losing activation (a
        // message box, another application) or a menu opening does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::MenuBarFocusReason) {
            if (IsColorMap(ed_Pal->text())) {
                RunCommand([this] { ed_PalExit(ed_Pal); });
            } else {
                // The warning is a modal box: shown from inside a focus change it would swallow
                // the mouse release of the click that moved the focus, so it waits for that
                // click to end.
                QTimer::singleShot(0, this, Command([this] { ed_PalExit(ed_Pal); }));
            }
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
    m_inPalExit = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset {m_inPalExit};

    EditorBusy busy;
    commitPalette(ed_Pal->text());
}

void Tm_main::bn_PalClick()
{
    EditorBusy busy;
    QString start = ed_Pal->text();
    if (start.startsWith(QLatin1Char('>')))
        start.remove(0, 1);

    // A fresh dialog each time: Qt's dialog cannot be given an empty file name once it has one.
    delete palOpenDialog;
    palOpenDialog
        = new QFileDialog(this, QStringLiteral("Open Palette..."), QString(), PaletteFilter);
    palOpenDialog->setObjectName(QStringLiteral("palOpenDialog"));
    palOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    palOpenDialog->setFileMode(QFileDialog::ExistingFile);
    palOpenDialog->setDefaultSuffix(QStringLiteral("cmp"));
    if (!start.isEmpty())
        palOpenDialog->selectFile(start);

    if (RunDialog(*palOpenDialog) != QDialog::Accepted)
        return;
    const QStringList chosen = palOpenDialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    if (IsColorMap(chosen.first())) {
        ed_Pal->setText(chosen.first());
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
