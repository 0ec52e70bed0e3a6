// The main window: the unit's state, construction from the form MainWindow.ui, creation and
// closing.

#include "MainWindow.h"

#include "CelPicture.h"
#include "Gui.h"
#include "Help.h"
#include "Icons.h"
#include "MainRules.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"
#include "platform/ShellServer.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QToolTip>
#include <QWindow>

#include <initializer_list>

bool EditorIdle = false;
QImage DisplayImage;
TNamedLock InstanceMutex;

Tm_main::Tm_main(QWidget *parent)
    : QMainWindow(parent)
{
    // A single fixed border with the system menu and a help button, as the editor always had.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setupUi(this);
    setWindowIcon(MakeEditorIcon(EditorIcon::Application));
    completeForm();
    createPopupMenus();
    createEditMenu();
    connectHandlers();
    createViewCommands();
    fitFont();
    m_outerWidth = PreviewWindowWidth(true, im_Preview->width());
    applyWindowSize();
    RunCommand([this] { FormCreate(); });
    startShellServer(ShellServiceName());
    InstallHelpKey();
}

Tm_main::~Tm_main()
{
    // The field loses the focus while the window is taken apart; that is no leaving it.
    ed_Pal->removeEventFilter(this);
}

// ---- Construction ----------------------------------------------------------------------------

// What a form cannot hold: pictures drawn in code, colours that follow the system's scheme, the
// menu bar's entries for its menus, and the commands still waiting for their handlers.
void Tm_main::completeForm()
{
    const struct
    {
        QAbstractButton *button;
        EditorIcon icon;
    } pictures[] = {
        {bn_transp, EditorIcon::Transparency}, {bn_Color, EditorIcon::Color},
        {bn_Cel_Menu, EditorIcon::Menu},       {bn_Mip_Menu, EditorIcon::Menu},
        {bn_Pal, EditorIcon::OpenPalette},     {bn_QuarryPal, EditorIcon::HostPalette},
        {bn_SaveMat, EditorIcon::SaveMat},     {bn_SaveCWS, EditorIcon::SaveScript},
    };
    for (const auto &picture : pictures)
        SetEditorIcon(picture.button, picture.icon);

    // The caption panels show the system's selection colours: background and text.
    for (QLabel *panel : {pnl_TX_file, pn_SizePic}) {
        QPalette colours = panel->palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
        colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
        panel->setPalette(colours);
    }

    // A menu's entry in the menu bar is the menu's own action, which a form can neither name
    // nor give a hint.
    const struct
    {
        QMenu *menu;
        QString hint;
    } entries[] = {
        {mn_File, QStringLiteral("File management operations")},
        {mn_View, QStringLiteral("Zoom, play and show the cels")},
        {mn_Help, QStringLiteral("Need Help?")},
    };
    for (const auto &entry : entries) {
        QAction *action = entry.menu->menuAction();
        action->setObjectName(entry.menu->objectName());
        action->setToolTip(entry.hint);
        action->setStatusTip(entry.hint);
    }
}

// A pop-up menu has no place in a form; the form holds its items and they are put together here.
void Tm_main::createPopupMenus()
{
    auto popup = [this](const char *name, int helpContext, const QList<QAction *> &items,
                        QAction *defaultItem) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QLatin1String(name));
        menu->setProperty(HelpContextProperty, helpContext);
        menu->addActions(items);
        menu->setDefaultAction(defaultItem);
        // Menu hints are shown as tool tips: the window has no status line to show them in.
        menu->setToolTipsVisible(true);
        return menu;
    };
    celMenu = popup("celMenu", 660, {mn_InsCel, mn_AddCel, mn_DelCel}, mn_InsCel);
    mipMenu = popup("mipMenu", 670, {mn_SelFile, mn_Autogen, N3, mn_AddMip, mn_DelMip}, mn_SelFile);
}

void Tm_main::connectHandlers()
{
    connect(tb_Cel, &TrackBar::Change, this, Command([this] { tb_CelChange(); }));
    connect(tb_Mip, &TrackBar::Change, this, Command([this] { tb_MipChange(); }));
    connect(bn_Preview, &QPushButton::clicked, this, Command([this] { bn_PreviewClick(); }));
    connect(bn_Pal, &QToolButton::clicked, this, Command([this] { bn_PalClick(); }));
    connect(bn_QuarryPal, &QToolButton::clicked, this, Command([this] { bn_QuarryPalClick(); }));
    connect(cb_PalShow, &QCheckBox::clicked, this, Command([this] { cb_PalShowClick(); }));
    connect(bn_transp, &QToolButton::clicked, this, Command([this] { bn_transpClick(); }));
    connect(cb_Light, &QCheckBox::clicked, this, Command([this] { cb_LightClick(); }));
    connect(tb_Light, &TrackBar::Change, this, Command([this] { tb_LightChange(); }));
    // Return commits the field as leaving it does.
    connect(ed_Pal, &QLineEdit::returnPressed, this, Command([this] { ed_PalExit(ed_Pal); }));
    ed_Pal->installEventFilter(this);

    connect(bn_Cel_Menu, &QToolButton::clicked, this, Command([this] { bn_Cel_MenuClick(); }));
    connect(bn_Mip_Menu, &QToolButton::clicked, this, Command([this] { bn_Mip_MenuClick(); }));
    const struct
    {
        QAction *item;
        void (Tm_main::*handler)();
    } items[] = {
        {mn_InsCel, &Tm_main::mn_InsCelClick},
        {mn_AddCel, &Tm_main::mn_AddCelClick},
        {mn_DelCel, &Tm_main::mn_DelCelClick},
        {mn_AddMip, &Tm_main::mn_AddMipClick},
        {mn_DelMip, &Tm_main::mn_DelMipClick},
        {mn_Autogen, &Tm_main::mn_AutogenClick},
        {mn_SaveMat, &Tm_main::mn_SaveMatClick},
        {mn_SaveCWS, &Tm_main::mn_SaveCWSClick},
        {mn_OpenQuarry, &Tm_main::mn_OpenQuarryClick},
        {mn_OpenArchive, &Tm_main::mn_OpenArchiveClick},
        {Exit1, &Tm_main::Exit1Click},
        {mn_Contents, &Tm_main::mn_ContentsClick},
        {mn_New, &Tm_main::mn_NewClick},
        {Open1, &Tm_main::Open1Click},
        {mn_SelFile, &Tm_main::mn_SelFileClick},
        {mn_Options, &Tm_main::mn_OptionsClick},
        {mn_about, &Tm_main::mn_aboutClick},
        {mn_Batch, &Tm_main::mn_BatchClick},
    };
    for (const auto &item : items)
        connect(item.item, &QAction::triggered, this,
                Command([this, handler = item.handler] { (this->*handler)(); }));
    connect(bn_Color, &QToolButton::clicked, this, Command([this] { bn_ColorClick(); }));
    connect(im_Preview, &CelPicture::doubleClicked, this,
            Command([this] { im_PreviewDblClick(); }));
    connect(bn_SaveMat, &QPushButton::clicked, this, Command([this] { bn_SaveMatClick(); }));
    connect(bn_SaveCWS, &QPushButton::clicked, this, Command([this] { bn_SaveCWSClick(); }));

    // Page Up and Page Down step through the cels from anywhere in the window, as a move of the
    // slider by hand does.
    const struct
    {
        QKeySequence key;
        QAbstractSlider::SliderAction step;
    } celKeys[] = {{QKeySequence(Qt::Key_PageUp), QAbstractSlider::SliderSingleStepSub},
                   {QKeySequence(Qt::Key_PageDown), QAbstractSlider::SliderSingleStepAdd}};
    for (const auto &celKey : celKeys) {
        auto *shortcut = new QShortcut(celKey.key, this);
        connect(shortcut, &QShortcut::activated, tb_Cel,
                [this, step = celKey.step] { tb_Cel->triggerAction(step); });
    }
}

// ---- Creation and closing --------------------------------------------------------------------

void Tm_main::FormCreate()
{
    {
        EditorBusy busy;

        QPalette hints = QToolTip::palette();
        hints.setColor(QPalette::ToolTipBase, QColor(255, 255, 170));
        hints.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
        QToolTip::setPalette(hints);

        DisplayImage = QImage();
        DroppedFiles.clear();

        ReadSettings(PreviewOn);
        InitTexture(CurrentTexture);

        PaletteFileName = DefaultPalette;
        ed_Pal->setText(PaletteFileName);
        cb_PalShow->setChecked(ShowPalette);

        if (PreviewOn) {
            setOuterWidth(PreviewWindowWidth(true, im_Preview->width()));
            im_Preview->show();
            pn_SizePic->show();
            bn_Preview->setText(QStringLiteral("<< Preview"));
        } else {
            setOuterWidth(PreviewWindowWidth(false, im_Preview->width()));
            im_Preview->hide();
            pn_SizePic->hide();
            bn_Preview->setText(QStringLiteral("Preview >>"));
        }
        ShowPalette = cb_PalShow->isChecked();
        updateLightControls();
    }
    // Dropped files are taken by the shell integration.
    setAcceptDrops(true);
}

void Tm_main::FormClose()
{
    if (!WriteSettings(PreviewOn)) {
        EditorBusy busy;
        showMessage(QStringLiteral("The settings could not be saved."), QStringLiteral("Warning"),
                    MsgIcon::Warning);
    }
    // In plug-in mode the host's window owned this one; a later start sets it again.
    if (QWindow *window = windowHandle())
        window->setTransientParent(nullptr);
    InstanceMutex.close();
}

void Tm_main::closeEvent(QCloseEvent *event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    RunCommand([this] { FormClose(); });
    event->accept();
    emit formClosed();
}
