/*
 * Checks the editor's main window through its named child widgets and the shared globals it works
 * on. The checks cover the layout, captions, tooltips and help contexts of every listed control,
 * and the order of each menu's actions. They also cover what a new or loaded texture or colour MAT
 * puts on screen, how the window width follows the cel and the preview pane, and that sliders
 * react only to user moves. The last checks are that each display step reads the colour map once,
 * and that settings are read at creation and written at close. Each test gets the window from the
 * fixture's window() and drives it through public methods such as InitNewTextureMat, LoadTexture
 * and DispTex. It then compares widget state with globals such as CurrentTexture, Automip and
 * PaletteFileName.
 */
#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "editor/MainRules.h"
#include "editor/TrackBar.h"

#include "core/Procs.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include <functional>

namespace {

// Returns the caption a widget shows, whatever its kind: label text, group box title, button text
// (QPushButton, QCheckBox and QToolButton are all QAbstractButton) or line edit contents. Any
// other widget gives an empty string, so a table row with text "" also matches widgets that have
// no caption at all.
QString shownText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return group->title();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    return {};
}

// Turns an entry of the ramp colour map into an opaque QRgb (qRgb sets alpha 255), so it can be
// compared directly with pixels read back from the preview.
QRgb rampColour(int index)
{
    const TRgb c = rampColorMap()[index];
    return qRgb(c.Red, c.Green, c.Blue);
}

} // namespace

// Names the suite after the window under test; all setup and helpers come from EditorTest.
class MainWindow : public EditorTest
{
};

TEST_F(MainWindow, EveryControlHasItsPlaceTextHintAndHelpContext)
{
    // One row of the expected layout: the object name, the parent's object name, the geometry in
    // parent coordinates, the caption, the tooltip and the help context id.
    struct Control
    {
        const char *name;
        const char *parent;
        QRect place; // a width of -1: the control sizes itself to its text
        // A null text skips the caption check; ed_Pal uses this because its text is the current
        // palette path, not a fixed caption.
        const char *text;
        const char *hint;
        // 0 means the control has no help context of its own; toInt() on an unset property also
        // gives 0, so the check still passes when the property is absent.
        int help;
    };
    // Geometry is relative to the named parent. For example, bn_Mip_Menu sits at (160,16) inside
    // gp_TX_Mip, which sits at (16,96) inside gp_Cel.
    const Control controls[] = {
        {"im_Preview",
         "client",
         {248, 32, 273, 297},
         "",
         "This is how the current cel looks with the current palette\nDouble-click to select "
         "contents...",
         0},
        {"pn_TX", "client", {0, 0, 241, 241}, "", "", 0},
        {"lb_MAT_Type",
         "pn_TX",
         {8, 24, 209, 28},
         "Texture",
         "The type of the MAT currently loaded",
         0},
        {"pnl_TX_file",
         "pn_TX",
         {8, 8, 225, 17},
         "Untitled",
         "The filename of the currently loaded MAT",
         260},
        {"gp_Cel", "pn_TX", {8, 48, 225, 185}, "Cel:", "Cel Manager", 290},
        {"bn_transp", "gp_Cel", {136, 16, 25, 25}, "", "Transparency on/off", 0},
        {"bn_Color", "gp_Cel", {176, 16, 25, 25}, "", "Select Color...", 0},
        {"bn_Cel_Menu", "gp_Cel", {176, 56, 25, 25}, "", "Click to activate the Cel Menu", 0},
        {"lb_HasPal", "gp_Cel", {8, 24, -1, -1}, "", "BMPs have own palettes, MATs do not.", 0},
        {"tb_Cel",
         "gp_Cel",
         {16, 56, 153, 21},
         "",
         "Move the slider to change cels.\nClick on to the button to the right to display the "
         "Cel Menu...",
         330},
        {"gp_TX_Mip", "gp_Cel", {16, 96, 193, 49}, "MipMaps:", "MipMap Manager", 360},
        {"bn_Mip_Menu", "gp_TX_Mip", {160, 16, 25, 25}, "", "Click to activate the MipMap Menu", 0},
        {"tb_Mip",
         "gp_TX_Mip",
         {8, 16, 145, 17},
         "",
         "Move the slider to change MipMaps.\nClick on to the button to the right to display "
         "the MipMap Menu...",
         370},
        {"bn_SaveMat",
         "gp_Cel",
         {16, 152, 89, 25},
         "MAT",
         "Click to compile the currently loaded MAT to a MAT file...",
         390},
        {"bn_SaveCWS",
         "gp_Cel",
         {120, 152, 89, 25},
         "CWS/BMP",
         "Click to decompile the currently loaded MAT to a\nCWS makefile and a bunch of BMPs...",
         400},
        {"bn_Preview",
         "client",
         {160, 312, 81, 17},
         "Preview >>",
         "Click to display/hide the Cel Preview pane",
         450},
        {"pn_Pal",
         "client",
         {0, 248, 241, 57},
         "",
         "Here you specify the palette to display cels with...",
         0},
        {"Label1", "pn_Pal", {8, 8, -1, -1}, "Palette:", "", 0},
        {"bn_Pal", "pn_Pal", {184, 6, 25, 25}, "", "Click to select a palette file...", 0},
        {"bn_QuarryPal", "pn_Pal", {211, 6, 25, 25}, "", "Select a Palette from Quarry...", 0},
        {"ed_Pal", "pn_Pal", {48, 8, 129, 21}, nullptr, "Input the palette file here", 410},
        {"cb_PalRemap",
         "pn_Pal",
         {112, 32, 97, 17},
         "Remap Palette",
         "Remap BMPs when writing a MAT to the specified palette?",
         440},
        {"cb_PalShow",
         "pn_Pal",
         {16, 32, 89, 17},
         "Show Palette",
         "Use the specified palette to display cels?",
         430},
        {"pn_SizePic",
         "client",
         {248, 8, 273, 17},
         "Untitled",
         "The Width x Height of the current Cel",
         470},
    };
    Tm_main &w = window();
    for (const Control &c : controls) {
        // Tags every failure in this iteration with the control's name, because the expectations
        // are the same for every row.
        SCOPED_TRACE(c.name);
        auto *widget = w.findChild<QWidget *>(QLatin1String(c.name));
        // An ASSERT here ends the test on a missing control, since the lines below dereference
        // widget.
        ASSERT_NE(widget, nullptr);
        // The parent is matched by object name, so a control that is moved to another container
        // fails here even if its coordinates still match.
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent));
        // Self-sizing controls only have their top-left corner checked. For example, lb_HasPal
        // must start at (8,24) whatever width its caption gives it.
        if (c.place.width() < 0) {
            EXPECT_EQ(widget->pos(), c.place.topLeft());
        } else {
            EXPECT_EQ(widget->geometry(), c.place);
        }
        if (c.text) {
            EXPECT_EQ(shownText(widget), QString::fromLatin1(c.text));
        }
        // Tooltips are compared for every row, so an empty hint asserts that the control has no
        // tooltip at all.
        EXPECT_EQ(widget->toolTip(), QString::fromLatin1(c.hint));
        EXPECT_EQ(widget->property(HelpContextProperty).toInt(), c.help);
    }
    // The window itself carries a help context too, used where no child sets one.
    EXPECT_EQ(w.property(HelpContextProperty).toInt(), 250);

    // Hidden at first: the pane (PreviewOn is off by default) and the host's palette button.
    EXPECT_TRUE(w.im_Preview->isHidden());
    EXPECT_TRUE(w.pn_SizePic->isHidden());
    EXPECT_TRUE(w.bn_QuarryPal->isHidden());
    // Initial states the table cannot express: the remap box unchecked, the mip slider range 1..4,
    // ticks above the cel slider, bn_transp as a toggle, and a flat palette button that takes no
    // keyboard focus.
    EXPECT_FALSE(w.cb_PalRemap->isChecked());
    EXPECT_EQ(w.tb_Mip->minimum(), 1);
    EXPECT_EQ(w.tb_Mip->maximum(), 4);
    EXPECT_EQ(w.tb_Cel->tickPosition(), QSlider::TicksAbove);
    EXPECT_TRUE(w.bn_transp->isCheckable());
    EXPECT_TRUE(w.bn_Pal->autoRaise());
    EXPECT_EQ(w.bn_Pal->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindow, MenusHoldTheirItemsInOrder)
{
    // Separators appear as actions with an empty caption and hint, named N1 to N6, so their
    // positions are checked like those of real items.
    struct Item
    {
        const char *name;
        const char *caption;
        const char *hint;
    };
    // Compares a widget's actions with the list, one by one and in order. The size check is an
    // ASSERT, so a wrong count cannot index past the end; it returns from the lambda only, so the
    // remaining menus are still checked.
    auto expectItems = [](QWidget *menu, std::initializer_list<Item> items) {
        const QList<QAction *> actions = menu->actions();
        ASSERT_EQ(actions.size(), qsizetype(items.size())) << menu->objectName().toStdString();
        qsizetype i = 0;
        for (const Item &item : items) {
            QAction *action = actions[i++];
            SCOPED_TRACE(item.name);
            EXPECT_EQ(action->objectName(), QLatin1String(item.name));
            EXPECT_EQ(action->text(), QString::fromLatin1(item.caption));
            EXPECT_EQ(action->statusTip(), QString::fromLatin1(item.hint));
        }
    };
    Tm_main &w = window();
    // Top-level entries are checked as actions of the menu bar, including the padding spaces in
    // captions such as " &File ".
    expectItems(w.menuBar(),
                {{"mn_File", " &File ", "File management operations"},
                 {"mn_Edit", "&Edit", "Undo and redo changes to the texture"},
                 {"mn_View", "&View", "Zoom, play and show the cels"},
                 {"mn_Options", " &Options ", "Set up Celwright"},
                 {"mn_Help", " &Help ", "Need Help?"}});
    expectItems(w.mn_File,
                {{"mn_New", "&New MAT...", "Create a new MAT in the memory"},
                 {"Open1", "&Open...", "Open an existing MAT or a CWS script"},
                 {"mn_OpenRecent", "Open &Recent", ""},
                 {"mn_OpenArchive", "Open from &Archive...",
                  "Open a MAT inside one of the game's archives (GOB, GOO)"},
                 {"mn_OpenQuarry", "Open from &Quarry...", ""},
                 {"N4", "", ""},
                 {"mn_SaveMat", "&Save MAT...", ""},
                 {"mn_SaveCWS", "Save &CWS...", ""},
                 {"N1", "", ""},
                 {"mn_Batch", "&Batch Conversion...", "Convert multiple MATs or CWS scripts"},
                 {"N2", "", ""},
                 {"Exit1", "E&xit", "Quit Celwright"}});
    // The Edit menu's items are the undo history's own, named after the step they undo.
    expectItems(w.mn_Edit, {{"mn_Undo", "&Undo", ""}, {"mn_Redo", "&Redo", ""}});
    expectItems(w.mn_View,
                {{"mn_ZoomIn", "Zoom &In", "Show the cel larger"},
                 {"mn_ZoomOut", "Zoom &Out", "Show the cel smaller"},
                 {"mn_ActualSize", "&Actual Size", "Show the cel pixel for pixel"},
                 {"mn_Fit", "&Fit to Screen", "Show the cel as large as the screen allows"},
                 {"N5", "", ""},
                 {"mn_Play", "&Play", "Play the cels in turn as an animation"},
                 {"mn_FrameRate", "&Frame Rate", ""},
                 {"N6", "", ""},
                 {"mn_Checkerboard", "Transparency as &Checkerboard",
                  "Show the see-through pixels of transparent cels as a checkerboard"}});
    expectItems(w.mn_Help,
                {{"mn_Contents", "&Contents", "Help on Celwright"},
                 {"mn_about", "&About", "About Celwright"}});
    // The cel and mipmap menus are checked the same way, and their default actions must be their
    // first items.
    expectItems(w.celMenu,
                {{"mn_InsCel", "&Insert Cel", ""},
                 {"mn_AddCel", "&Append Cel", ""},
                 {"mn_DelCel", "&Delete Cel", ""}});
    expectItems(w.mipMenu,
                {{"mn_SelFile", "&Select File...", ""},
                 {"mn_Autogen", "Auto&generate from Ancestor", ""},
                 {"N3", "", ""},
                 {"mn_AddMip", "&Add MipMap", ""},
                 {"mn_DelMip", "&Delete MipMap", ""}});
    EXPECT_EQ(w.celMenu->defaultAction(), w.mn_InsCel);
    EXPECT_EQ(w.mipMenu->defaultAction(), w.mn_SelFile);
    // The Quarry item starts hidden, like bn_QuarryPal above.
    EXPECT_FALSE(w.mn_OpenQuarry->isVisible());
    EXPECT_TRUE(w.Exit1->isEnabled());
    // Each menu has its own help context, separate from the window's.
    EXPECT_EQ(w.mn_File->property(HelpContextProperty).toInt(), 630);
    EXPECT_EQ(w.mn_Options->property(HelpContextProperty).toInt(), 640);
    EXPECT_EQ(w.mn_Help->property(HelpContextProperty).toInt(), 650);
    EXPECT_EQ(w.celMenu->property(HelpContextProperty).toInt(), 660);
    EXPECT_EQ(w.mipMenu->property(HelpContextProperty).toInt(), 670);
}

TEST_F(MainWindow, NewTextureFollowsAutomip)
{
    Tm_main &w = window();
    // The ramp colour map makes the expected screen colours computable with rampColour.
    PaletteFileName = rampCmp();
    // Two cases. Automip 4 with transparency gives a four-level chain; automip 1 without
    // transparency gives one 64x64 level and an opaque picture.
    const struct
    {
        int automip;
        bool transparent;
        const char *mipCaption;
    } cases[] = {{4, true, "MipMap: 1/4"}, {1, false, "MipMap: 1/1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.automip);
        // Automip and AutoTransparent are globals read by InitNewTextureMat, so they must be set
        // before each call.
        Automip = std::uint8_t(c.automip);
        AutoTransparent = c.transparent;
        w.InitNewTextureMat();

        EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/1"));
        EXPECT_EQ(w.gp_TX_Mip->title(), QLatin1String(c.mipCaption));
        EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("64x64"));
        EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("Untitled"));
        EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Texture"));
        EXPECT_EQ(w.lb_HasPal->text(), QStringLiteral("No own palette"));
        EXPECT_EQ(w.bn_transp->isChecked(), c.transparent);
        // The mip slider's maximum tracks the level count: 4 in the first case and 1 in the
        // second.
        EXPECT_EQ(w.tb_Mip->maximum(), c.automip);
        EXPECT_EQ(CurrentMatKind, mkTexture);
        EXPECT_EQ(CurrentTexture.CelCount, 1);
        EXPECT_EQ(CurrentTexture.LevelCount, c.automip);
        EXPECT_EQ(CurrentTexture.AutoMipmaps, c.automip > 1);
        // Each level halves the side of the one before: k=1 is 64, k=2 is 32 (64>>1) and k=4 is 8
        // (64>>3).
        for (int k = 1; k <= c.automip; ++k)
            EXPECT_EQ(CurrentTexture.cel(1).level(k).size(), QSize(64 >> (k - 1), 64 >> (k - 1)));
        // The preview label takes the size of the cel, here 64x64.
        EXPECT_EQ(w.im_Preview->size(), QSize(64, 64));
        // Colour 0 of a transparent cel is see-through on the screen (shown as a checkerboard).
        if (c.transparent)
            EXPECT_EQ(qAlpha(w.im_Preview->picture().pixel(63, 63)), 0);
        else
            EXPECT_EQ(shownAt(63, 63), rampColour(0));
    }
}

TEST_F(MainWindow, NewColorMatShowsTheSwatchOfColourZero)
{
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    // Automip is set to 3 to show that a colour MAT ignores it: LevelCount stays 1 and the mip box
    // is hidden.
    Automip = 3;
    w.InitNewColorMat();
    EXPECT_EQ(CurrentMatKind, mkColor);
    EXPECT_EQ(CurrentTexture.LevelCount, 1);
    EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Color"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/1"));
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/1"));
    EXPECT_TRUE(w.gp_TX_Mip->isHidden());
    // A colour MAT has no pixel size, so the size panel is empty, but the picture is still a 64x64
    // swatch filled with colour 0.
    EXPECT_EQ(w.pn_SizePic->text(), QString());
    EXPECT_EQ(w.im_Preview->picture().size(), QSize(64, 64));
    EXPECT_EQ(shownAt(10, 10), rampColour(0));
}

TEST_F(MainWindow, WindowWidthFollowsTheCelAndThePane)
{
    // Stored before window() builds the window, because PreviewOn is read at creation.
    storeSetting(QStringLiteral("PreviewOn"), 1);
    Tm_main &w = window();
    // Shown first, so that the frame geometry reflects real window decoration and layout.
    w.show();
    w.InitNewTextureMat();
    // The expected widths fit 248 + max(cel width, 64) + 8, where 248 is the preview's x. A 64 cel
    // gives 320, a 16 cel still gives 320, and a 256 cel gives 512.
    EXPECT_EQ(w.frameGeometry().width(), 320);

    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("small.mat"), textureMat({{}}, 16, 16, 1)), true));
    EXPECT_EQ(w.frameGeometry().width(), 320);
    EXPECT_EQ(w.im_Preview->size(), QSize(16, 16));
    // The size panel keeps a floor of 64 pixels even though the picture is only 16 wide, so the
    // "16x16" caption still fits.
    EXPECT_EQ(w.pn_SizePic->width(), 64);
    EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("16x16"));

    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("big.mat"), textureMat({{}}, 256, 128, 1)), true));
    EXPECT_EQ(w.frameGeometry().width(), 512);
    EXPECT_EQ(w.pn_SizePic->width(), 256);
    // The whole window stays in reach of the controls: nothing is cut off below the picture.
    EXPECT_GE(w.centralWidget()->height(), w.im_Preview->geometry().bottom());

    // Hiding the pane shrinks the window to the 248 pixels to the left of the preview, whatever
    // the cel's width.
    w.bn_Preview->click();
    EXPECT_FALSE(w.PreviewOn);
    EXPECT_EQ(w.frameGeometry().width(), 248);
    EXPECT_TRUE(w.im_Preview->isHidden());
    EXPECT_TRUE(w.pn_SizePic->isHidden());
    EXPECT_EQ(w.bn_Preview->text(), QStringLiteral("Preview >>"));

    // Showing the pane again restores the width for the loaded 256-wide cel and flips the button
    // caption.
    w.bn_Preview->click();
    EXPECT_TRUE(w.PreviewOn);
    EXPECT_EQ(w.frameGeometry().width(), 512);
    EXPECT_FALSE(w.im_Preview->isHidden());
    EXPECT_EQ(w.bn_Preview->text(), QStringLiteral("<< Preview"));

    // A tall cel makes a tall window.
    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("tall.mat"), textureMat({{}}, 64, 512, 1)), true));
    EXPECT_EQ(w.frameGeometry().width(), 320);
    // 32 is the preview's top in the layout table, so the client area must reach at least the
    // cel's bottom edge at 32 + 512.
    EXPECT_GE(w.centralWidget()->height(), 32 + 512);
}

TEST_F(MainWindow, SlidersRunTheirHandlersOnlyWhenTheUserMovesThem)
{
    Tm_main &w = window();
    // Loads a texture with three 32x32 cels of three levels each. After loading, cel 1 is shown
    // and its transparency flag checks bn_transp.
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("anim.mat"), textureMat({{0, 1}, {0, 0}, {0, 1}}, 32, 32, 3)),
        true));
    ASSERT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/3"));
    EXPECT_TRUE(w.bn_transp->isChecked());

    // From code: positions and maxima change, no handler runs.
    w.tb_Cel->setValue(3);
    w.tb_Cel->setMaximum(2); // clamps the position
    w.tb_Mip->setValue(2);
    w.tb_Mip->setMaximum(1);
    // QSlider clamped 3 to the new maximum 2, yet both captions still show their loaded values
    // because no handler ran.
    EXPECT_EQ(w.tb_Cel->value(), 2);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/3"));
    // The mip caption keeps the denominator 3, the loaded level count, even though tb_Mip now has
    // a maximum of 1.
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/3"));

    // By hand: the handlers run.
    w.tb_Cel->setMaximum(3);
    w.tb_Cel->setValue(1);
    w.tb_Mip->setMaximum(3);
    // Stepping to cel 2 updates the caption and sets bn_transp from that cel's own flag, which is
    // off.
    userStepRight(w.tb_Cel);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
    EXPECT_FALSE(w.bn_transp->isChecked());
    userStepRight(w.tb_Mip);
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 2/3"));
    // Moving to cel 3 resets the mip slider and its caption to level 1, so each cel change starts
    // at the first level.
    userStepRight(w.tb_Cel);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 3/3"));
    EXPECT_EQ(w.tb_Mip->value(), 1);
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/3"));
    // At the end of the range a key press changes nothing and runs nothing.
    w.gp_Cel->setTitle(QStringLiteral("untouched"));
    userStepRight(w.tb_Cel);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("untouched"));

    // The transparency button writes the flag of the cel shown and nothing else.
    w.bn_transp->click();
    // Cel 3 was transparent after loading, so the click clears only its flag; cel 1 stays set and
    // cel 2 stays unset.
    EXPECT_FALSE(CurrentTexture.cel(3).Transparent);
    EXPECT_TRUE(CurrentTexture.cel(1).Transparent);
    EXPECT_FALSE(CurrentTexture.cel(2).Transparent);
}

TEST_F(MainWindow, ALowerLevelIsShownEnlargedToTheCelsSize)
{
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("wall.mat"), textureMat({{}}, 64, 64, 4)), true));
    // Two user steps move the view from level 1 to level 3 of four.
    userStepRight(w.tb_Mip);
    userStepRight(w.tb_Mip);
    ASSERT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 3/4"));

    // The size panel and preview keep the cel's 64x64 size, while DisplayImage holds the 16x16
    // level itself.
    EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("64x64"));
    EXPECT_EQ(w.im_Preview->size(), QSize(64, 64));
    ASSERT_EQ(w.im_Preview->picture().size(), QSize(64, 64));
    EXPECT_EQ(DisplayImage.size(), QSize(16, 16));
    // Level 3 is 16 x 16 (seed 2 for cel 0, level index 2): each pixel covers a 4 x 4 block.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(shownAt(x, y), rampColour(patternPixel(x / 4, y / 4, 2))) << x << "," << y;
}

TEST_F(MainWindow, AColourMatShowsSwatchesInTheColourLayout)
{
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    // Three colour entries become three cels, and cel k shows a swatch of the k-th value: cel 1 is
    // entry 12 and cel 2 is entry 45.
    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("colors.mat"), colorMat({12, 45, 200})), true));
    EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Color"));
    EXPECT_TRUE(w.gp_TX_Mip->isHidden());
    // The layout for colour MATs hides every control that only applies to textures.
    EXPECT_TRUE(w.bn_transp->isHidden());
    EXPECT_TRUE(w.lb_HasPal->isHidden());
    EXPECT_EQ(w.pn_SizePic->text(), QString());
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("colors.mat"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/3"));
    EXPECT_EQ(w.im_Preview->picture().size(), QSize(64, 64));
    EXPECT_EQ(shownAt(0, 0), rampColour(12));

    userStepRight(w.tb_Cel);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/1"));
    // The swatch fills the whole 64x64 picture, so the opposite corner from the earlier check
    // shows the same entry.
    EXPECT_EQ(shownAt(63, 63), rampColour(45));
    EXPECT_EQ(w.im_Preview->size(), QSize(64, 64));

    // A new texture switches back to the texture layout.
    w.InitNewTextureMat();
    EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Texture"));
    EXPECT_FALSE(w.gp_TX_Mip->isHidden());
    EXPECT_FALSE(w.bn_transp->isHidden());
    EXPECT_FALSE(w.lb_HasPal->isHidden());
}

TEST_F(MainWindow, ADisplayStepReadsTheColourMapOnceAsItIsThen)
{
    // A host colour map, so that every read of it shows as a call to the host.
    FakeHost host;
    // With PluginMode on and HostObject set to the fake host, opens of the colour map are recorded
    // in host.calls, so they can be counted.
    PluginMode = true;
    HostObject = host.host();
    TColorMap night = rampColorMap();
    // The map is stored under both the prefixed path and the bare file name; the counts below look
    // for opens of the bare name.
    host.files[QStringLiteral("misc\\night.cmp")] = cmpBytes(night);
    host.files[QStringLiteral("night.cmp")] = cmpBytes(night);
    Tm_main &w = window();
    PaletteFileName = QStringLiteral(">misc\\night.cmp");
    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("anim.mat"), textureMat({{}, {}}, 8, 8, 2)), true));

    // Going by the earlier level test, the seed is 10 times the zero-based cel plus the zero-based
    // level. Cel 2 at level 1 is 10, cel 2 at level 2 is 11, and the redraw shows that same level,
    // 11.
    const struct
    {
        const char *name;
        std::function<void()> step;
        int seed; // of the level shown at (0, 0)
        std::uint8_t mark; // the colour that entry gets before the step
    } steps[] = {
        {"next cel", [&] { userStepRight(w.tb_Cel); }, 10, 1},
        {"next level", [&] { userStepRight(w.tb_Mip); }, 11, 2},
        {"redraw", [&] { w.DispTex(); }, 11, 3},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.name);
        // Changed between steps: each step shows the map as the host has it at that moment.
        night[patternPixel(0, 0, s.seed)] = TRgb {s.mark, 1, 2};
        host.files[QStringLiteral("night.cmp")] = cmpBytes(night);
        host.calls.clear();
        s.step();
        // Exactly one open per step: none would mean an earlier copy of the map was used, and two
        // would mean a second read.
        EXPECT_EQ(host.calls.count(QStringLiteral("open:night.cmp")), 1);
        EXPECT_EQ(shownAt(0, 0), qRgb(s.mark, 1, 2));
    }
}

TEST_F(MainWindow, SettingsAreReadAtCreationAndWrittenAtClose)
{
    // The three settings are stored before window() creates the window, because they are read at
    // creation.
    storeSetting(QStringLiteral("PreviewOn"), 1);
    storeSetting(QStringLiteral("ShowPalette"), 0);
    storeSetting(QStringLiteral("Automip"), 3);
    Tm_main &w = window();
    EXPECT_TRUE(EditorIdle);
    EXPECT_TRUE(w.PreviewOn);
    EXPECT_FALSE(w.im_Preview->isHidden());
    EXPECT_EQ(w.bn_Preview->text(), QStringLiteral("<< Preview"));
    EXPECT_FALSE(w.cb_PalShow->isChecked());
    EXPECT_FALSE(ShowPalette);
    EXPECT_EQ(Automip, 3);
    EXPECT_FALSE(DefaultPalette.isEmpty());
    // The palette path starts as DefaultPalette, and the edit box shows the same text.
    EXPECT_EQ(PaletteFileName, DefaultPalette);
    EXPECT_EQ(w.ed_Pal->text(), DefaultPalette);

    bool closed = false;
    // Records the formClosed signal, to prove that close() went through the window's close
    // handling.
    QObject::connect(&w, &Tm_main::formClosed, [&] { closed = true; });
    w.show();
    // Toggling both controls gives the values to be written: PreviewOn goes from 1 to 0 and
    // ShowPalette from 0 to 1.
    w.bn_Preview->click();
    w.cb_PalShow->click();
    EXPECT_TRUE(ShowPalette);
    storeSetting(QStringLiteral("PreviewOn"), 7); // only the close writes the window's values
    w.close();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.isVisible());
    // 0 rather than the 7 stored above proves that close wrote the value. Automip, never touched,
    // is written back as 3.
    EXPECT_EQ(storedSetting(QStringLiteral("PreviewOn")).toInt(), 0);
    EXPECT_EQ(storedSetting(QStringLiteral("ShowPalette")).toInt(), 1);
    EXPECT_EQ(storedSetting(QStringLiteral("Automip")).toInt(), 3);
    // Nothing was added to the fixture's message list during the run.
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindow, CaptionsFitTheirControls)
{
    Tm_main &w = window();
    // Shows lb_HasPal's caption for a cel without its own palette, then sets the flag and shows
    // the other caption.
    w.DispOwnPal(1);
    CurrentTexture.cel(1).OwnPalette = true;
    w.DispOwnPal(1); // the longer of the two captions
    // The longer of the preview button's two captions, so the width check below uses the worst
    // case.
    w.bn_Preview->setText(QStringLiteral("<< Preview"));

    for (QCheckBox *box : {w.cb_PalShow, w.cb_PalRemap}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width());
        // The +2 lets a check box be up to two pixels shorter than its size hint.
        EXPECT_LE(box->sizeHint().height(), box->height() + 2);
    }
    // Labels that size themselves must end before the next control.
    EXPECT_LE(w.Label1->geometry().right(), w.ed_Pal->x());
    EXPECT_LE(w.lb_HasPal->geometry().right(), w.bn_transp->x());
    // lb_MAT_Type has a fixed size, so both its hint width and its font height must fit inside it.
    EXPECT_LE(w.lb_MAT_Type->sizeHint().width(), w.lb_MAT_Type->width());
    EXPECT_LE(w.lb_MAT_Type->fontMetrics().height(), w.lb_MAT_Type->height());
    for (QLabel *panel : {w.pnl_TX_file, w.pn_SizePic})
        EXPECT_LE(panel->fontMetrics().height(), panel->contentsRect().height());
    for (QPushButton *button : {w.bn_Preview, w.bn_SaveMat, w.bn_SaveCWS}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // A button with an icon adds the icon's width plus 4 pixels of spacing, and 8 pixels are
        // kept as margin. For example, a 60-pixel caption with no icon needs a width of at least
        // 68.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + icon + 8,
                  button->width());
        EXPECT_LE(button->fontMetrics().height(), button->height());
    }
}
