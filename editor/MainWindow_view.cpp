// The View menu and the command shortcuts: the zoom, playback and checkerboard items, the frame
// rates, Open Recent, and the pop-up menus' keys.

#include "MainWindow.h"

#include "Gui.h"

#include <QActionGroup>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

namespace {

// Frame rates the game's animated textures and switches usually run at.
constexpr int FrameRates[] = {2, 4, 5, 8, 10, 12, 15, 20, 25, 30};

} // namespace

// The View menu's commands, and the playback timer; the zoom and checkerboard items are the
// form's, the frame rates and recent files are made here.
void Tm_main::createViewCommands()
{
    m_view = ReadViewSettings();
    mn_Checkerboard->setChecked(m_view.Checkerboard);

    m_playTimer = new QTimer(this);
    m_playTimer->setObjectName(QStringLiteral("playTimer"));
    connect(m_playTimer, &QTimer::timeout, this, Command([this] { nextFrame(); }));
    // A closed window plays no more.
    connect(this, &Tm_main::formClosed, this, [this] {
        if (playing())
            mn_PlayClick();
    });

    // The submenus' entries are their menus' own actions, named after them.
    for (QMenu *submenu : {mn_OpenRecent, mn_FrameRate})
        submenu->menuAction()->setObjectName(submenu->objectName());

    auto *rates = new QActionGroup(this);
    for (const int rate : FrameRates) {
        QAction *item = mn_FrameRate->addAction(QStringLiteral("%1 frames per second").arg(rate));
        item->setCheckable(true);
        item->setData(rate);
        item->setChecked(rate == m_view.FrameRate);
        rates->addAction(item);
        connect(item, &QAction::triggered, this, Command([this, rate] { setFrameRate(rate); }));
    }

    // Ctrl with = zooms in as well: on many keyboards + needs Shift.
    mn_ZoomIn->setShortcuts({mn_ZoomIn->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Equal)});

    const struct
    {
        QAction *item;
        void (Tm_main::*handler)();
    } items[] = {
        {mn_ZoomIn, &Tm_main::mn_ZoomInClick},       {mn_ZoomOut, &Tm_main::mn_ZoomOutClick},
        {mn_ActualSize, &Tm_main::mn_ActualSizeClick}, {mn_Fit, &Tm_main::mn_FitClick},
        {mn_Play, &Tm_main::mn_PlayClick},           {mn_Checkerboard, &Tm_main::mn_CheckerboardClick},
    };
    for (const auto &item : items)
        connect(item.item, &QAction::triggered, this,
                Command([this, handler = item.handler] { (this->*handler)(); }));

    // The pop-up menus' items answer their shortcuts anywhere in the window, as the menus would
    // at that moment: the palette field committed first, the levels' items only for a texture
    // and only when the menu would enable them.
    const struct
    {
        QAction *item;
        bool levelItem;
    } popupItems[] = {{mn_InsCel, false}, {mn_AddCel, false}, {mn_DelCel, false},
                      {mn_SelFile, true}, {mn_Autogen, true}, {mn_AddMip, true},
                      {mn_DelMip, true}};
    for (const auto &popupItem : popupItems) {
        auto *shortcut = new QShortcut(popupItem.item->shortcut(), this);
        shortcut->setObjectName(popupItem.item->objectName() + QStringLiteral("Shortcut"));
        connect(shortcut, &QShortcut::activated, this,
                Command([this, item = popupItem.item, levelItem = popupItem.levelItem] {
                    if (levelItem && !gp_TX_Mip->isVisibleTo(this))
                        return;
                    ed_PalExit();
                    EnableMipMenuItems();
                    if (item->isEnabled())
                        item->trigger();
                }));
    }
    bn_transp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    connect(mn_OpenRecent, &QMenu::aboutToShow, this, [this] { fillRecentMenu(); });
    fillRecentMenu();
}
