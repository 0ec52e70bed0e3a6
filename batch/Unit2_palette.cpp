// The batch window's palette: the field, the palette dialog and the host's colour maps. The
// colour map in use is the editor's too.

#include "Unit2.h"

#include "core/Message.h"
#include "core/Procs.h"
#include "core/_strings.h"
#include "dialogs/DialogRunner.h"

#include <QFileDialog>
#include <QLineEdit>

void Tm_batch::fallBackToDefaultPalette(bool editorToo)
{
    showMessage(QStringLiteral("The specified palette file could not be loaded. Using default "
                               "palette instead."),
                QStringLiteral("Warning"), MsgIcon::Warning);
    PaletteFileName = DefaultPalette;
    ed_Pal->setText(PaletteFileName);
    if (editorToo && EditorPal)
        EditorPal->setText(PaletteFileName);
}

// A name that IsColorMap accepted becomes the colour map in use.
void Tm_batch::takePalette(const QString &name, bool editorToo)
{
    ed_Pal->setText(name);
    PaletteFileName = name;
    if (editorToo && EditorPal)
        EditorPal->setText(name);
    ReadColorMap(PaletteFileName, CurrentColorMap);
}

void Tm_batch::ed_PalExit()
{
    m_palExitPending = false;
    // The warning box moves the focus away from the field; that must not commit it again.
    if (m_inPalExit)
        return;
    m_inPalExit = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset {m_inPalExit};

    const QString name = ed_Pal->text();
    if (IsColorMap(name))
        takePalette(name, true);
    else
        fallBackToDefaultPalette(true);
}

void Tm_batch::bn_PalClick()
{
    QString start = ed_Pal->text();
    if (start.startsWith(QLatin1Char('>')))
        start.remove(0, 1);

    // A fresh dialog each time, in the folder of the one before: Qt's dialog cannot be given an
    // empty file name once it has one.
    const QString folder = palOpenDialog()->directory().absolutePath();
    delete PalOpenDialog;
    PalOpenDialog = new QFileDialog(this, QStringLiteral("Open CMP..."), folder,
                                    QStringLiteral("Jedi Knight Color Map (*.cmp)"));
    PalOpenDialog->setObjectName(QStringLiteral("PalOpenDialog"));
    PalOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    PalOpenDialog->setFileMode(QFileDialog::ExistingFile);
    if (!start.isEmpty())
        PalOpenDialog->selectFile(start);

    if (RunDialog(*PalOpenDialog) != QDialog::Accepted)
        return;
    const QString chosen = PalOpenDialog->selectedFiles().value(0);
    if (chosen.isEmpty())
        return;
    if (IsColorMap(chosen))
        takePalette(chosen, true);
    else
        fallBackToDefaultPalette(true);
}

void Tm_batch::bn_QuarryPalClick()
{
    const QString hostName = PickHostColorMap(ed_Pal->text());
    if (hostName.isEmpty())
        return;
    // The editor's field keeps its name: a host colour map chosen here is this window's.
    if (IsColorMap(hostName))
        takePalette(hostName, false);
    else
        fallBackToDefaultPalette(false);
}
