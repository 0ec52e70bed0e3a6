#pragma once

#include "core/Texture.h"
#include "platform/NamedLock.h"
#include "platform/SettingsStore.h"
#include "ui_MainWindow.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>

class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QTimer;
class QWheelEvent;
class TArchiveDialog;
class TMatOpenPictureDialog;
class TShellServer;
class QUndoStack;

// ---- Unit-level state of the editor ----------------------------------------------------------

// True while no editor command and no dialog or message box of a command is running; shell
// open requests are served only while it is set.
extern bool EditorIdle;
// The rendered image that the preview pane shows.
extern QImage DisplayImage;
// The single-instance lock, held while an editor runs; the window releases it when it closes.
extern TNamedLock InstanceMutex;

// Holds EditorIdle false for the life of a command that shows a dialog or message box of its
// own, and sets it back on every way out, exceptions included.
class EditorBusy
{
public:
    EditorBusy() { EditorIdle = false; }
    ~EditorBusy() { EditorIdle = true; }
    EditorBusy(const EditorBusy &) = delete;
    EditorBusy &operator=(const EditorBusy &) = delete;
};

// Help context numbers are kept on controls, menus and windows under this property name (the
// form sets it as a dynamic property of the same name).
inline constexpr char HelpContextProperty[] = "helpContext";

// The main window: shows CurrentTexture one cel and one mipmap level at a time through the
// colour map named in its palette field. The current cel and level are the positions of the
// two sliders, the current file name the caption of pnl_TX_file; the window keeps no copy.
// Its controls, menus and menu items are those of the form MainWindow.ui (Ui::m_main), under the
// names used everywhere in the editor; only the two pop-up menus are made in code.
class Tm_main : public QMainWindow, public Ui::m_main
{
    Q_OBJECT

public:
    explicit Tm_main(QWidget *parent = nullptr);
    ~Tm_main() override;

    // Loads a MAT, script or BMP into CurrentTexture and lays out the window, after asking about
    // unsaved changes. False when the texture was not replaced: a file that is missing, of
    // another kind or cannot be read leaves the texture as it was (quiet, with one message that
    // names the file and the reason; otherwise with the readers' own messages, and a message
    // for a missing file), as does Cancel.
    bool LoadTexture(const QString &fileName, bool quiet);
    // Redraws the current cel and level; changes no size or caption.
    void DispTex();
    // Texture layout after a load: type label, sliders, sizes; draws nothing.
    void DispStuffAround();
    void InitNewTextureMat();
    void InitNewColorMat();

    void DispCelNum(std::uint16_t cel, std::uint16_t count);
    void DispMipNum(std::uint16_t level, std::uint16_t count);
    void DispTransp(std::uint16_t cel);
    void DispOwnPal(std::uint16_t cel);

    // Event handlers; the ones of flat buttons and sliders may also be called directly.
    void FormCreate();
    void FormClose();
    void tb_CelChange();
    void tb_MipChange();
    void bn_PreviewClick();
    void ed_PalExit(QObject *sender = nullptr);
    void bn_PalClick();
    void bn_QuarryPalClick();
    void cb_PalShowClick();
    void bn_transpClick();
    void cb_LightClick();
    void tb_LightChange();
    // The light control follows the palette: enabled when it has light tables and Show Palette
    // is on, otherwise disabled with a hint that says why.
    void updateLightControls();

    // Cel and mipmap commands (MainWindow_celcommands.cpp).
    void bn_Cel_MenuClick();
    void bn_Mip_MenuClick();
    void mn_InsCelClick();
    void mn_AddCelClick();
    void mn_DelCelClick();
    void mn_AddMipClick();
    void mn_DelMipClick();
    void mn_AutogenClick();
    // Enables the level menu's items for the current texture and level, as before it opens.
    void EnableMipMenuItems();

    // Commands that open a dialog (MainWindow_dialogcommands.cpp).
    void mn_NewClick();
    void Open1Click();
    void mn_SelFileClick();
    void bn_ColorClick();
    void mn_OptionsClick();
    void mn_aboutClick();
    void im_PreviewDblClick();

    // Requests from the desktop and the manual (MainWindow_shell.cpp).
    // Answers the desktop's requests under a service name (the running program's, by default);
    // done once when the window is made.
    void startShellServer(const QString &service);
    void SystemOpen();
    void SystemClose();
    // Serves a shell request; false when it asked to open a file that the editor could not (it
    // was busy, the name is refused, or the file is missing or of no known kind).
    bool SystemExecuteMacro(const QStringList &lines);
    // Files dropped on the window: one is opened, several go to the batch window.
    void FilesDropped(const QStringList &files);
    void mn_ContentsClick();

    // Batch Conversion (MainWindow_batch.cpp): the batch window with the editor's palette and
    // the current folder.
    void mn_BatchClick();

    // File commands (MainWindow_filecommands.cpp).
    void bn_SaveMatClick();
    void mn_SaveMatClick();
    void bn_SaveCWSClick();
    void mn_SaveCWSClick();
    void mn_OpenQuarryClick();
    void Exit1Click();
    // File > Open from Archive (MainWindow_archive.cpp): an archive, then a MAT inside it.
    void mn_OpenArchiveClick();

    // View commands: zoom (MainWindow_zoom.cpp), playback (MainWindow_playback.cpp), the
    // checkerboard (MainWindow_display.cpp); File > Open Recent (MainWindow_recent.cpp).
    void mn_ZoomInClick();
    void mn_ZoomOutClick();
    void mn_ActualSizeClick();
    void mn_FitClick();
    // The zoom at which the picture shows now (the chosen one, or less where the screen ends).
    qreal shownZoom() const { return im_Preview->zoom(); }
    void mn_PlayClick();
    bool playing() const;
    // Frames per second of playback; remembered in the settings.
    void setFrameRate(int framesPerSecond);
    int frameRate() const { return m_view.FrameRate; }
    void mn_CheckerboardClick();
    // Opens a file of the Open Recent menu; a file that has gone is taken off the list.
    void openRecentFile(const QString &fileName);
    const QStringList &recentFiles() const { return m_view.RecentFiles; }

    // Pop-up menus of the cel and mipmap buttons, made from the form's items.
    QMenu *celMenu = nullptr;
    QMenu *mipMenu = nullptr;

    QFileDialog *palOpenDialog = nullptr;
    // The save dialog both save commands share, made at its first use.
    QFileDialog *SaveDlg = nullptr;
    // The preview open dialog of Open and Select File, made at its first use.
    TMatOpenPictureDialog *MatOpenDialog = nullptr;
    // Open from Archive's two dialogs, the archive's and the MAT's in it, made at their first use.
    QFileDialog *ArchiveOpenDialog = nullptr;
    TArchiveDialog *ArchiveDialog = nullptr;

    // Undo and unsaved changes (MainWindow_undo.cpp, MainWindow_unsaved.cpp).
    // The texture's changes since it was loaded, made new or saved: its clean state is the
    // texture as last loaded or saved, which the window's title shows.
    QUndoStack *undoStack = nullptr;
    QMenu *mn_Edit = nullptr;
    // When the texture has unsaved changes, asks "Save changes to NAME?": Save runs Save MAT.
    // True when the texture may be replaced (unchanged, discarded or saved). The caller holds
    // EditorBusy, so that no request of the desktop is served while the question is up.
    bool MayReplaceTexture();

    // Fields beyond the controls.
    // The file being edited (a host name in plug-in mode starts with ">"), empty for a new
    // texture: the save dialogs start in its folder.
    QString EditedFile;
    std::int32_t ShellConversations = 0; // open conversations on the shell's System topic
    bool ShellExitRequested = false; // an Exit macro arrived on that topic
    QStringList DroppedFiles; // the names of the last drop of several files
    bool PreviewOn = false; // the preview pane is shown (a setting)

signals:
    // The window has closed and its settings are written: the start routine ends its modal
    // run and releases the single-instance lock.
    void formClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction (MainWindow.cpp): what the form cannot hold, the pop-up menus, the handlers.
    void completeForm();
    void createPopupMenus();
    void connectHandlers();

    // Window size and font (MainWindow_layout.cpp).
    // Chooses the largest font, up to the application's, at which every caption fits its
    // control at the layout's fixed sizes.
    void fitFont();
    // Sets the window's outer width (frame included, where there is one); the height follows
    // the preview picture.
    void setOuterWidth(int width);
    void applyWindowSize();

    // Display (MainWindow_display.cpp).
    int currentCel() const;
    int currentLevel() const;
    // The picture and size panel sized for a picture of w x h; the window follows when the
    // pane is shown.
    void sizePreview(int width, int height);
    // Shows cel c level 1 as it is, or the swatch of colour cel c.
    void showCelDirectly(int cel);
    void showSwatch(int cel);
    // Shows level m of cel c stretched over the size of its level 1.
    void showLevelEnlarged(int cel, int level);
    void colourLayout(bool draw);
    // The light step (MainWindow_light.cpp): a rendered cel through the chosen light level's table.
    bool lightShown() const;
    void applyLight(QImage &rendered) const;

    // Generated levels by the filter of the options (MainWindow_mipmaps.cpp); the box filter works
    // with the palette field's colour map, or a remapped BMP cel's own palette.
    TColorMap mipColorMap(const TCel &cel) const;
    void generateLevel(TCel &cel, int level);
    void generateLevels(TCel &cel, int levelCount);

    // Cel and mipmap commands (MainWindow_celcommands.cpp): the sliders and captions after the
    // texture's cel or level count changed.
    void celCountChanged(int position);
    void levelCountChanged();

    // File commands (MainWindow_filecommands.cpp).
    QFileDialog *saveDialog();
    // Save MAT: true when the texture was written.
    bool saveMat();
    // The folder the save dialogs start in, empty for the dialog's own.
    QString saveFolder() const;
    // The name the save dialogs offer, before its extension: the file name panel's, or the bare
    // name of a file of an archive (MainWindow_archive.cpp).
    QString saveName() const;
    // The window's title: the file of an archive that is edited, which no panel shows whole.
    void showTitle();

    // Undo and unsaved changes (MainWindow_undo.cpp, MainWindow_unsaved.cpp).
    friend class TextureEdit;
    void createEditMenu();
    // A command changed CurrentTexture from `before`, the view then at cel and level: an undo
    // step named `name` when anything differs.
    void recordTextureChange(const QString &name, const TTexture &before, int cel, int level);
    // Shows a texture of the undo history at that cel and level.
    void restoreTexture(const TTexture &texture, int cel, int level);
    // A texture was loaded, made new or saved as `file`: the history starts clean there.
    void textureReplaced(const QString &file);
    void textureSaved(const QString &file);
    // Asks about unsaved changes before the window closes; Cancel also drops an Exit request.
    bool mayClose();

    // Commands that open a dialog (MainWindow_dialogcommands.cpp).
    TMatOpenPictureDialog *matOpenDialog();

    // The batch window (MainWindow_batch.cpp), for Batch Conversion and a drop of several files:
    // shown with these files added to its list, its folders taken from the first one.
    void showBatchWindow(const QStringList &files);

    // Loading (MainWindow_load.cpp).
    // After a read: the panel takes the name, the layout follows the kind.
    void showLoaded(const QString &nameForPanel);
    void refreshCaptions();

    // Palette field (MainWindow_palette.cpp).
    // Takes a name as the palette when it is a colour map, else warns and falls back to the
    // default palette.
    void commitPalette(const QString &name);
    void fallBackToDefaultPalette();

    // View (MainWindow_zoom.cpp, MainWindow_playback.cpp, MainWindow_recent.cpp).
    void createViewCommands();
    // The largest picture, in screen pixels, for which the window stays on the screen.
    QSize pictureRoom() const;
    void zoomTo(qreal zoom, bool fit);
    void nextFrame();
    void rememberRecentFile(const QString &fileName);
    void fillRecentMenu();
    // Index 0 of the current cel shows as a checkerboard.
    bool clearIndexZero(int cel) const;

    int m_outerWidth = 0;
    qreal m_zoom = 1.0; // the zoom chosen, where the screen leaves room
    bool m_zoomFit = false; // the zoom follows the screen's room instead
    QTimer *m_playTimer = nullptr;
    TViewSettings m_view;
    TShellServer *m_shellServer = nullptr;
    bool m_inPalExit = false;
};
