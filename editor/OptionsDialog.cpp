// The options dialog: construction, showing and closing, the file-type association.

#include "OptionsDialog.h"

#include "DialogFrame.h"
#include "Gui.h"
#include "Icons.h"

#include "core/Procs.h"

#include <QGuiApplication>
#include <QShowEvent>

Tf_Opt::Tf_Opt(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    SetFixedDialogFrame(*this);
    // The same pictures as the main window's palette and colour buttons.
    bn_DefPalSet->setIcon(MakeEditorIcon(EditorIcon::OpenPalette));
    bn_DefPalView->setIcon(MakeEditorIcon(EditorIcon::Color));

    connect(bn_DefPalSet, &QToolButton::clicked, this, Command([this] { bn_DefPalSetClick(); }));
    connect(bn_DefPalView, &QToolButton::clicked, this, Command([this] { bn_DefPalViewClick(); }));
    connect(bn_Reg, &QPushButton::clicked, this, Command([this] { bn_RegClick(); }));
}

void Tf_Opt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tf_Opt::FormShow()
{
    ed_DefPal->setFocus();
    ed_DefPal->selectAll();
}

void Tf_Opt::done(int result)
{
    // OK is refused while the default palette is no colour map; Cancel and the close box are not.
    if (result == QDialog::Accepted) {
        bool canClose = false;
        RunCommand([&] { canClose = FormCloseQuery(); });
        if (!canClose)
            return;
    }
    QDialog::done(result);
}

bool Tf_Opt::FormCloseQuery()
{
    if (!IsColorMap(ed_DefPal->text())) {
        invalidPalette();
        return false;
    }
    DefaultPalette = ed_DefPal->text();
    return true;
}

void Tf_Opt::invalidPalette()
{
    showMessage(QStringLiteral("The specified filename for the default palette is invalid. You "
                               "must define a valid filename."),
                QStringLiteral("Error"), MsgIcon::Error);
    ed_DefPal->setFocus();
    ed_DefPal->selectAll();
}

void Tf_Opt::bn_RegClick()
{
    QString error;
    bool registered = false;
    {
        // Writing the files and updating the desktop's databases can take a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct RestoreCursor
        {
            ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        if (Register)
            registered = Register(error);
        else
            error = QStringLiteral("The file types cannot be associated: no registration is "
                                   "available.");
    }
    // Success shows nothing; a failure part-way says what could not be written (what was
    // written before it stays).
    if (!registered)
        showMessage(error, QStringLiteral("Error"), MsgIcon::Error);
}
