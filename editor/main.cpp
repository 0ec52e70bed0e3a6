// The main window: the unit's state, construction, creation and closing.

#include "main.h"

#include "CelPicture.h"
#include "Gui.h"
#include "Icons.h"
#include "MainRules.h"
#include "TrackBar.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>

// Read by SystemExecuteMacro, which turns every shell request away while this is false; it starts
// false.
bool EditorIdle = false;
// Shared image that FormCreate resets to a null QImage before the settings and the texture are
// read.
QImage DisplayImage;
// Closed by FormClose as its very last step, after the settings have been written and the
// transient parent dropped.
TNamedLock InstanceMutex;

namespace {

// Hints are written with "\r" for a line break, as the window's texts have always been.
void setHint(QWidget *widget, const QString &hint)
{
    // The replacement works on a copy, so the caller's string keeps its carriage returns; "Move
    // the slider to change cels.\rClick on..." becomes a tool tip of two lines.
    widget->setToolTip(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

// Actions get the text twice, as tool tip and as status tip; the tool tip is what the menus show,
// since createMenus turns their tool tips on.
void setHint(QAction *action, const QString &hint)
{
    const QString text = QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    action->setToolTip(text);
    action->setStatusTip(text);
}

// Stores the number as a dynamic property under HelpContextProperty; the numbers are only passed
// through here, nothing in this file reads them.
void setHelpContext(QObject *object, int context)
{
    object->setProperty(HelpContextProperty, context);
}

// Returns the widget as its own type, so a call can go straight on to that type's members;
// positions are fixed pixels inside the parent, with no layout to move them.
template<typename W> W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// A 25 by 25 button with a 16 by 16 icon; auto-raise draws its frame only while the mouse is over
// it, which gives the flat look.
QToolButton *flatButton(QWidget *parent, const char *name, int left, int top, EditorIcon icon,
                        const QString &hint)
{
    auto *button = place(new QToolButton(parent), name, left, top, 25, 25);
    button->setAutoRaise(true);
    // Like the speed buttons they stand for, flat buttons never take the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(MakeEditorIcon(icon));
    button->setIconSize(QSize(16, 16));
    setHint(button, hint);
    return button;
}

// A lowered panel in the caption colours of the system: selection background and text.
QLabel *captionPanel(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *panel = place(new QLabel(parent), name, left, top, width, height);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAlignment(Qt::AlignCenter);
    // Without auto-fill a QLabel paints no background, and the Window colour set below would not
    // show.
    panel->setAutoFillBackground(true);
    QPalette colours = panel->palette();
    // The panel takes the style's Highlight pair at creation, so its colours are those of a
    // selection in the current style.
    colours.setColor(QPalette::Window, colours.color(QPalette::Highlight));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    panel->setPalette(colours);
    return panel;
}

// A plain container frame with a one-pixel raised edge; the controls placed inside it carry their
// own coordinates.
QFrame *raisedPanel(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *panel = place(new QFrame(parent), name, left, top, width, height);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

// With an empty hint no tool tip is set, and Qt falls back to the caption without its ampersand.
QAction *menuItem(QMenu *menu, const char *name, const QString &caption, const QString &hint = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        setHint(action, hint);
    return action;
}

// Separators are named as well, so every entry of a menu can be found by its object name.
QAction *separator(QMenu *menu, const char *name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

// The order of the steps matters: createMenus and connectHandlers use the widgets createControls
// makes, and the outer width below is taken from im_Preview's width.
Tm_main::Tm_main(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("m_main"));
    setWindowTitle(QStringLiteral("Celwright"));
    setWindowIcon(MakeEditorIcon(EditorIcon::Application));
    // A single fixed border with the system menu and a help button, as the editor always had.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setHelpContext(this, 250);
    createControls();
    createMenus();
    connectHandlers();
    // Runs once every control exists, since lb_MAT_Type's size follows the window's font.
    fitFont();
    // The starting width is the one with the preview pane open; FormCreate narrows it when the
    // settings have the preview off.
    m_outerWidth = PreviewWindowWidth(true, im_Preview->width());
    applyWindowSize();
    // Runs last, once controls, menus and connections all exist, because it fills the controls
    // from the settings.
    RunCommand([this] { FormCreate(); });
}

Tm_main::~Tm_main()
{
    // The field loses the focus while the window is taken apart; that is no leaving it.
    ed_Pal->removeEventFilter(this);
}

// ---- Construction ----------------------------------------------------------------------------

void Tm_main::createControls()
{
    // Every control is placed by absolute coordinates on this central widget, which sits below the
    // menu bar.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    im_Preview = place(new CelPicture(client), "im_Preview", 248, 32, 273, 297);
    setHint(im_Preview,
            QStringLiteral("This is how the current cel looks with the current palette\r"
                           "Double-click to select contents..."));
    // Stays hidden until FormCreate shows it, together with pn_SizePic, when PreviewOn is set.
    im_Preview->hide();

    pn_TX = raisedPanel(client, "pn_TX", 0, 0, 241, 241);

    // Created before the panels around it, so that they cover its edges as they always did.
    // Large, bold and italic; its size follows the window's font (fitFont).
    lb_MAT_Type
        = place(new QLabel(QStringLiteral("Texture"), pn_TX), "lb_MAT_Type", 8, 24, 209, 28);
    lb_MAT_Type->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHint(lb_MAT_Type, QStringLiteral("The type of the MAT currently loaded"));

    // Its text names the texture in the unsaved-changes question of MayReplaceTexture.
    pnl_TX_file = captionPanel(pn_TX, "pnl_TX_file", 8, 8, 225, 17);
    pnl_TX_file->setText(QStringLiteral("Untitled"));
    setHint(pnl_TX_file, QStringLiteral("The filename of the currently loaded MAT"));
    setHelpContext(pnl_TX_file, 260);

    gp_Cel = place(new QGroupBox(QStringLiteral("Cel:"), pn_TX), "gp_Cel", 8, 48, 225, 185);
    setHint(gp_Cel, QStringLiteral("Cel Manager"));
    setHelpContext(gp_Cel, 290);

    bn_transp = flatButton(gp_Cel, "bn_transp", 136, 16, EditorIcon::Transparency,
                           QStringLiteral("Transparency on/off"));
    // Checkable, so its pressed state shows whether transparency is on; createViewCommands gives
    // it Ctrl+T.
    bn_transp->setCheckable(true);
    bn_Color = flatButton(gp_Cel, "bn_Color", 176, 16, EditorIcon::Color,
                          QStringLiteral("Select Color..."));
    bn_Cel_Menu = flatButton(gp_Cel, "bn_Cel_Menu", 176, 56, EditorIcon::Menu,
                             QStringLiteral("Click to activate the Cel Menu"));

    lb_HasPal = new QLabel(gp_Cel);
    lb_HasPal->setObjectName(QStringLiteral("lb_HasPal"));
    // Only positioned: no text is set here.
    lb_HasPal->move(8, 24);
    setHint(lb_HasPal, QStringLiteral("BMPs have own palettes, MATs do not."));

    // The range starts at the track bar's minimum of 1 and is widened by the code that shows a
    // texture, as restoreTexture does for a colour MAT.
    tb_Cel = place(new TrackBar(gp_Cel), "tb_Cel", 16, 56, 153, 21);
    tb_Cel->setMaximum(1);
    setHint(tb_Cel,
            QStringLiteral("Move the slider to change cels.\rClick on to the button to "
                           "the right to display the Cel Menu..."));
    setHelpContext(tb_Cel, 330);

    // Nested in gp_Cel; whether it is visible decides if the mipmap shortcuts made in
    // createViewCommands act at all.
    gp_TX_Mip
        = place(new QGroupBox(QStringLiteral("MipMaps:"), gp_Cel), "gp_TX_Mip", 16, 96, 193, 49);
    setHint(gp_TX_Mip, QStringLiteral("MipMap Manager"));
    setHelpContext(gp_TX_Mip, 360);
    bn_Mip_Menu = flatButton(gp_TX_Mip, "bn_Mip_Menu", 160, 16, EditorIcon::Menu,
                             QStringLiteral("Click to activate the MipMap Menu"));
    tb_Mip = place(new TrackBar(gp_TX_Mip), "tb_Mip", 8, 16, 145, 17);
    // At most four levels, the same bound CopyToSettings puts on the mipmap count of new textures.
    tb_Mip->setMaximum(4);
    setHint(tb_Mip,
            QStringLiteral("Move the slider to change MipMaps.\rClick on to the button to "
                           "the right to display the MipMap Menu..."));
    setHelpContext(tb_Mip, 370);

    bn_SaveMat
        = place(new QPushButton(QStringLiteral("MAT"), gp_Cel), "bn_SaveMat", 16, 152, 89, 25);
    bn_SaveMat->setIcon(MakeEditorIcon(EditorIcon::SaveMat));
    setHint(bn_SaveMat,
            QStringLiteral("Click to compile the currently loaded MAT to a MAT file..."));
    setHelpContext(bn_SaveMat, 390);
    bn_SaveCWS
        = place(new QPushButton(QStringLiteral("CWS/BMP"), gp_Cel), "bn_SaveCWS", 120, 152, 89, 25);
    bn_SaveCWS->setIcon(MakeEditorIcon(EditorIcon::SaveScript));
    setHint(bn_SaveCWS,
            QStringLiteral("Click to decompile the currently loaded MAT to a\r"
                           "CWS makefile and a bunch of BMPs..."));
    setHelpContext(bn_SaveCWS, 400);

    // Its caption points the way the pane will go; FormCreate sets it to "<< Preview" or "Preview
    // >>" to match PreviewOn.
    bn_Preview = place(new QPushButton(QStringLiteral("Preview >>"), client), "bn_Preview", 160,
                       312, 81, 17);
    setHint(bn_Preview, QStringLiteral("Click to display/hide the Cel Preview pane"));
    setHelpContext(bn_Preview, 450);

    pn_Pal = raisedPanel(client, "pn_Pal", 0, 248, 241, 57);
    setHint(pn_Pal, QStringLiteral("Here you specify the palette to display cels with..."));
    Label1 = new QLabel(QStringLiteral("Palette:"), pn_Pal);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    Label1->adjustSize();
    bn_Pal = flatButton(pn_Pal, "bn_Pal", 184, 6, EditorIcon::OpenPalette,
                        QStringLiteral("Click to select a palette file..."));
    bn_QuarryPal = flatButton(pn_Pal, "bn_QuarryPal", 211, 6, EditorIcon::HostPalette,
                              QStringLiteral("Select a Palette from Quarry..."));
    // Hidden, like mn_OpenQuarry in the File menu.
    bn_QuarryPal->hide();
    // The initial text is overwritten by FormCreate with the default palette from the settings.
    ed_Pal = place(new QLineEdit(QStringLiteral("dflt.cmp"), pn_Pal), "ed_Pal", 48, 8, 129, 21);
    setHint(ed_Pal, QStringLiteral("Input the palette file here"));
    setHelpContext(ed_Pal, 410);
    cb_PalRemap = place(new QCheckBox(QStringLiteral("Remap Palette"), pn_Pal), "cb_PalRemap", 112,
                        32, 97, 17);
    setHint(cb_PalRemap, QStringLiteral("Remap BMPs when writing a MAT to the specified palette?"));
    setHelpContext(cb_PalRemap, 440);
    cb_PalShow = place(new QCheckBox(QStringLiteral("Show Palette"), pn_Pal), "cb_PalShow", 16, 32,
                       89, 17);
    // Checked only until FormCreate copies ShowPalette into it.
    cb_PalShow->setChecked(true);
    setHint(cb_PalShow, QStringLiteral("Use the specified palette to display cels?"));
    setHelpContext(cb_PalShow, 430);

    // Hidden with the preview; sizePreview resizes it to follow the picture's width.
    pn_SizePic = captionPanel(client, "pn_SizePic", 248, 8, 273, 17);
    pn_SizePic->setText(QStringLiteral("Untitled"));
    setHint(pn_SizePic, QStringLiteral("The Width x Height of the current Cel"));
    setHelpContext(pn_SizePic, 470);
    pn_SizePic->hide();

    // Commands of later issues are present and wait for their handlers.
    for (QWidget *pending :
         {static_cast<QWidget *>(bn_Color), static_cast<QWidget *>(bn_Cel_Menu),
          static_cast<QWidget *>(bn_Mip_Menu), static_cast<QWidget *>(bn_SaveMat),
          static_cast<QWidget *>(bn_SaveCWS)})
        pending->setEnabled(false);
}

// The bar receives File, a plain Options action and Help, in that order.
void Tm_main::createMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    // The captions carry a space on each side, which widens their entries in the bar.
    mn_File = MainMenu1->addMenu(QStringLiteral(" &File "));
    mn_File->setObjectName(QStringLiteral("mn_File"));
    // The menu's entry action gets the menu's name, so both are found under the same name.
    mn_File->menuAction()->setObjectName(QStringLiteral("mn_File"));
    setHint(mn_File->menuAction(), QStringLiteral("File management operations"));
    setHelpContext(mn_File, 630);
    mn_New = menuItem(mn_File, "mn_New", QStringLiteral("&New MAT..."),
                      QStringLiteral("Create a new MAT in the memory"));
    Open1 = menuItem(mn_File, "Open1", QStringLiteral("&Open..."),
                     QStringLiteral("Open an existing MAT or a CWS script"));
    mn_OpenQuarry = menuItem(mn_File, "mn_OpenQuarry", QStringLiteral("Open from &Quarry..."));
    mn_OpenQuarry->setVisible(false);
    N4 = separator(mn_File, "N4");
    mn_SaveMat = menuItem(mn_File, "mn_SaveMat", QStringLiteral("&Save MAT..."));
    mn_SaveCWS = menuItem(mn_File, "mn_SaveCWS", QStringLiteral("Save &CWS..."));
    N1 = separator(mn_File, "N1");
    mn_Batch = menuItem(mn_File, "mn_Batch", QStringLiteral("&Batch Conversion..."),
                        QStringLiteral("Convert multiple MATs or CWS scripts"));
    N2 = separator(mn_File, "N2");
    Exit1 = menuItem(mn_File, "Exit1", QStringLiteral("E&xit"), QStringLiteral("Quit Celwright"));

    // Options is an action directly on the bar, with no menu under it.
    mn_Options = MainMenu1->addAction(QStringLiteral(" &Options "));
    mn_Options->setObjectName(QStringLiteral("mn_Options"));
    setHint(mn_Options, QStringLiteral("Set up Celwright"));
    setHelpContext(mn_Options, 640);

    mn_Help = MainMenu1->addMenu(QStringLiteral(" &Help "));
    mn_Help->setObjectName(QStringLiteral("mn_Help"));
    mn_Help->menuAction()->setObjectName(QStringLiteral("mn_Help"));
    setHint(mn_Help->menuAction(), QStringLiteral("Need Help?"));
    setHelpContext(mn_Help, 650);
    mn_Contents = menuItem(mn_Help, "mn_Contents", QStringLiteral("&Contents"),
                           QStringLiteral("Help on Celwright"));
    mn_about = menuItem(mn_Help, "mn_about", QStringLiteral("&About"),
                        QStringLiteral("About Celwright"));

    // A pop-up menu owned by the window but placed in no bar; the default action is drawn in bold,
    // and the shortcuts made in createViewCommands reach its items.
    celMenu = new QMenu(this);
    celMenu->setObjectName(QStringLiteral("celMenu"));
    setHelpContext(celMenu, 660);
    mn_InsCel = menuItem(celMenu, "mn_InsCel", QStringLiteral("&Insert Cel"));
    mn_AddCel = menuItem(celMenu, "mn_AddCel", QStringLiteral("&Append Cel"));
    mn_DelCel = menuItem(celMenu, "mn_DelCel", QStringLiteral("&Delete Cel"));
    celMenu->setDefaultAction(mn_InsCel);

    mipMenu = new QMenu(this);
    mipMenu->setObjectName(QStringLiteral("mipMenu"));
    setHelpContext(mipMenu, 670);
    mn_SelFile = menuItem(mipMenu, "mn_SelFile", QStringLiteral("&Select File..."));
    mn_Autogen = menuItem(mipMenu, "mn_Autogen", QStringLiteral("Auto&generate from Ancestor"));
    N3 = separator(mipMenu, "N3");
    mn_AddMip = menuItem(mipMenu, "mn_AddMip", QStringLiteral("&Add MipMap"));
    mn_DelMip = menuItem(mipMenu, "mn_DelMip", QStringLiteral("&Delete MipMap"));
    mipMenu->setDefaultAction(mn_SelFile);

    // Menu hints are shown as tool tips: the window has no status line to show them in.
    for (QMenu *menu : {mn_File, mn_Help, celMenu, mipMenu})
        menu->setToolTipsVisible(true);

    // Of the items made here only Exit1 stays enabled.
    for (QAction *pending :
         {mn_New, Open1, mn_OpenQuarry, mn_SaveMat, mn_SaveCWS, mn_Batch, mn_Options, mn_Contents,
          mn_about, mn_InsCel, mn_AddCel, mn_DelCel, mn_SelFile, mn_Autogen, mn_AddMip, mn_DelMip})
        pending->setEnabled(false);

    palOpenDialog = nullptr; // made afresh for every use, see bn_PalClick
}

void Tm_main::connectHandlers()
{
    // TrackBar raises Change only for moves by hand, so code that sets tb_Cel or tb_Mip calls the
    // handler itself, as restoreTexture does.
    connect(tb_Cel, &TrackBar::Change, this, Command([this] { tb_CelChange(); }));
    connect(tb_Mip, &TrackBar::Change, this, Command([this] { tb_MipChange(); }));
    connect(bn_Preview, &QPushButton::clicked, this, Command([this] { bn_PreviewClick(); }));
    connect(bn_Pal, &QToolButton::clicked, this, Command([this] { bn_PalClick(); }));
    connect(bn_QuarryPal, &QToolButton::clicked, this, Command([this] { bn_QuarryPalClick(); }));
    connect(cb_PalShow, &QCheckBox::clicked, this, Command([this] { cb_PalShowClick(); }));
    connect(bn_transp, &QToolButton::clicked, this, Command([this] { bn_transpClick(); }));
    // Return commits the field as leaving it does.
    connect(ed_Pal, &QLineEdit::returnPressed, this, Command([this] { ed_PalExit(ed_Pal); }));
    // The window watches the field through its own event filter; the destructor removes the filter
    // before the children are destroyed.
    ed_Pal->installEventFilter(this);
    // Exit goes straight to close(), so it ends in closeEvent just as the close box does.
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
}

// ---- Creation and closing --------------------------------------------------------------------

void Tm_main::FormCreate()
{
    {
        EditorBusy busy;

        // The tool-tip palette is application-wide: every hint in the program gets this pale
        // yellow background with black text.
        QPalette hints = QToolTip::palette();
        hints.setColor(QPalette::ToolTipBase, QColor(255, 255, 170));
        hints.setColor(QPalette::ToolTipText, QColor(0, 0, 0));
        QToolTip::setPalette(hints);

        DisplayImage = QImage();
        DroppedFiles.clear();

        // The settings are read before the texture and the palette fields, which take their values
        // from them.
        ReadSettings(PreviewOn);
        InitTexture(CurrentTexture);

        // The palette shown at start is the default palette of the settings, not the text ed_Pal
        // was created with.
        PaletteFileName = DefaultPalette;
        ed_Pal->setText(PaletteFileName);
        cb_PalShow->setChecked(ShowPalette);

        // PreviewOn picks the window's width and whether the preview and its size panel show.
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
    }
    // Dropped files are taken by the shell integration.
    setAcceptDrops(true);
}

void Tm_main::FormClose()
{
    // A failed write only warns; the window closes anyway, since closeEvent accepts the event
    // whatever happens.
    if (!WriteSettings(PreviewOn)) {
        EditorBusy busy;
        showMessage(QStringLiteral("The settings could not be saved."), QStringLiteral("Warning"),
                    MsgIcon::Warning);
    }
    // In plug-in mode the host's window owned this one; a later start sets it again.
    if (QWindow *window = windowHandle())
        window->setTransientParent(nullptr);
    // Comes after the settings are written and the transient parent is dropped.
    InstanceMutex.close();
}

void Tm_main::closeEvent(QCloseEvent *event)
{
    // The close is always accepted; formClosed is emitted afterwards, and the handler in
    // createViewCommands stops playback on it.
    RunCommand([this] { FormClose(); });
    event->accept();
    emit formClosed();
}
