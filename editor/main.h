#pragma once

#include "platform/NamedLock.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>

class CelPicture;
class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolButton;
class TrackBar;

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

// Help context numbers are kept on controls, menus and windows under this property name.
inline constexpr char HelpContextProperty[] = "helpContext";

// The main window: shows CurrentTexture one cel and one mipmap level at a time through the
// colour map named in its palette field. The current cel and level are the positions of the
// two sliders, the current file name the caption of pnl_TX_file; the window keeps no copy.
class Tm_main : public QMainWindow
{
    Q_OBJECT

public:
    explicit Tm_main(QWidget *parent = nullptr);
    ~Tm_main() override;

    // Loads a MAT, script or BMP into CurrentTexture and lays out the window. False only for a
    // missing disk file or an extension other than .mat, .cws and .bmp.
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

    // Controls, named as everywhere in the editor.
    CelPicture *im_Preview = nullptr;
    QFrame *pn_TX = nullptr;
    QLabel *lb_MAT_Type = nullptr;
    QLabel *pnl_TX_file = nullptr;
    QGroupBox *gp_Cel = nullptr;
    QToolButton *bn_transp = nullptr;
    QToolButton *bn_Color = nullptr;
    QToolButton *bn_Cel_Menu = nullptr;
    QLabel *lb_HasPal = nullptr;
    TrackBar *tb_Cel = nullptr;
    QGroupBox *gp_TX_Mip = nullptr;
    QToolButton *bn_Mip_Menu = nullptr;
    TrackBar *tb_Mip = nullptr;
    QPushButton *bn_SaveMat = nullptr;
    QPushButton *bn_SaveCWS = nullptr;
    QPushButton *bn_Preview = nullptr;
    QFrame *pn_Pal = nullptr;
    QLabel *Label1 = nullptr;
    QToolButton *bn_Pal = nullptr;
    QToolButton *bn_QuarryPal = nullptr;
    QLineEdit *ed_Pal = nullptr;
    QCheckBox *cb_PalRemap = nullptr;
    QCheckBox *cb_PalShow = nullptr;
    QLabel *pn_SizePic = nullptr;

    // Menus.
    QMenuBar *MainMenu1 = nullptr;
    QMenu *mn_File = nullptr;
    QAction *mn_New = nullptr;
    QAction *Open1 = nullptr;
    QAction *mn_OpenQuarry = nullptr;
    QAction *N4 = nullptr;
    QAction *mn_SaveMat = nullptr;
    QAction *mn_SaveCWS = nullptr;
    QAction *N1 = nullptr;
    QAction *mn_Batch = nullptr;
    QAction *N2 = nullptr;
    QAction *Exit1 = nullptr;
    QAction *mn_Options = nullptr;
    QMenu *mn_Help = nullptr;
    QAction *mn_Contents = nullptr;
    QAction *mn_about = nullptr;
    QMenu *celMenu = nullptr;
    QAction *mn_InsCel = nullptr;
    QAction *mn_AddCel = nullptr;
    QAction *mn_DelCel = nullptr;
    QMenu *mipMenu = nullptr;
    QAction *mn_SelFile = nullptr;
    QAction *mn_Autogen = nullptr;
    QAction *N3 = nullptr;
    QAction *mn_AddMip = nullptr;
    QAction *mn_DelMip = nullptr;

    QFileDialog *palOpenDialog = nullptr;

    // Fields beyond the controls.
    std::int32_t DdeConversations = 0; // open conversations on the shell's System topic
    bool DdeExitRequested = false; // an Exit macro arrived on that topic
    QStringList DroppedFiles; // the names of the last drop of several files
    bool PreviewOn = false; // the preview pane is shown (a setting)

signals:
    // The window has closed and its settings are written: the start routine ends its modal
    // run and releases the single-instance lock.
    void formClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction (main.cpp).
    void createControls();
    void createMenus();
    void connectHandlers();

    // Window size and font (main_layout.cpp).
    // Chooses the largest font, up to the application's, at which every caption fits its
    // control at the layout's fixed sizes.
    void fitFont();
    // Sets the window's outer width (frame included, where there is one); the height follows
    // the preview picture.
    void setOuterWidth(int width);
    void applyWindowSize();

    // Display (main_display.cpp).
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

    // Loading (main_load.cpp).
    // After a read: the panel takes the name, the layout follows the kind.
    void showLoaded(const QString &nameForPanel);
    void refreshCaptions();

    // Palette field (main_palette.cpp).
    // Takes a name as the palette when it is a colour map, else warns and falls back to the
    // default palette.
    void commitPalette(const QString &name);
    void fallBackToDefaultPalette();

    int m_outerWidth = 0;
    bool m_inPalExit = false;
};
