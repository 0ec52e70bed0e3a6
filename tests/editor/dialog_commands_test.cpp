// The main window's commands that open a dialog, with every dialog answered in code, and a whole
// editing session from a new texture to a saved MAT and script.

#include "EditorFixture.h"

#include "editor/EditorWindows.h"
#include "editor/Gui.h"
#include "editor/TrackBar.h"
#include "editor/ColorPicker.h"
#include "editor/NewMatDialog.h"
#include "editor/OptionsDialog.h"

#include "core/Procs.h"
#include "dialogs/MatOpen.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>

class DialogCommands : public EditorTest
{
protected:
    // The runner is cleared before the base teardown because the lambdas installed here capture
    // this fixture or local variables.
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // Every dialog goes to `answer`, which fills it in and returns its result; the dialogs are
    // recorded by object name.
    void answerDialogs(std::function<int(QDialog &)> answerFor)
    {
        // Each dialog's object name is recorded before answerFor fills it in, so tests can check
        // which dialog came up last.
        setDialogRunner([this, answerFor](QDialog &dialog) {
            shown << dialog.objectName();
            return answerFor(dialog);
        });
    }

    // The preview open dialog picks `file` (Cancel when empty) and records its filters.
    void pickFile(const QString &file)
    {
        // The filters are recorded before any answer, so a cancelled pick still shows how the
        // dialog was set up.
        answerDialogs([this, file](QDialog &dialog) {
            auto &files = static_cast<QFileDialog &>(dialog);
            // The name filters are joined with ';' into one entry for each dialog shown.
            filters << files.nameFilters().join(QLatin1Char(';'));
            if (file.isEmpty())
                return int(QDialog::Rejected);
            files.selectFile(file);
            return int(QDialog::Accepted);
        });
    }

    QStringList shown;
    QStringList filters;
};

TEST_F(DialogCommands, SelectFileKeepsSizesAndRestoresTheDialog)
{
    Tm_main &w = window();
    // The texture is a two-cel, 64 x 64 MAT, so a 32 x 32 BMP does not fit its extents.
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}}, 64, 64, 1)), true));
    w.tb_Cel->setValue(2);
    pickFile(writeFile(QStringLiteral("small.bmp"), patternBmp(32, 32, 1)));
    w.mn_SelFile->trigger();
    ASSERT_EQ(messages.size(), 1u);
    // The size box names the texture's extents. The level is not replaced, and OwnPalette stays
    // false.
    EXPECT_EQ(messages[0].text,
              QStringLiteral("The bitmap must be of the following extents: 64 x 64."));
    EXPECT_EQ(CurrentTexture.cel(2).level(1).size(), QSize(64, 64));
    EXPECT_FALSE(CurrentTexture.cel(2).OwnPalette);
    // The open dialog was set up for BMPs and is back as the Open command expects it.
    EXPECT_EQ(filters, QStringList {QStringLiteral("256 Color Bitmap (*.bmp);PNG Image (*.png)")});
    // These are the Open command's four filters, and the Select File dialog is expected to hold
    // them again after each use.
    const QStringList textures {
        QStringLiteral("Jedi Knight Textures (*.mat)"), QStringLiteral("Celwright Script (*.cws)"),
        QStringLiteral("256 Color Bitmap (*.bmp)"), QStringLiteral("PNG Image (*.png)")};
    EXPECT_EQ(w.MatOpenDialog->nameFilters(), textures);
    EXPECT_TRUE(EditorIdle);

    // A matching BMP replaces the level, and the view goes back to cel 1.
    pickFile(writeFile(QStringLiteral("same.bmp"), patternBmp(64, 64, 2)));
    // The view is put back on cel 2 before the double-click, because the BMP replaces the level of
    // the cel shown.
    w.tb_Cel->setValue(2);
    w.im_PreviewDblClick(); // a texture's preview picks a BMP
    EXPECT_TRUE(CurrentTexture.cel(2).OwnPalette);
    // patternPixel gives the pattern the BMP was built from, so the value at (5, 3) shows the
    // pixels really came from that file.
    EXPECT_EQ(CurrentTexture.cel(2).level(1).pixelIndex(5, 3), patternPixel(5, 3, 2));
    EXPECT_EQ(w.tb_Cel->value(), 1);
    EXPECT_EQ(w.MatOpenDialog->nameFilters(), textures);
}

TEST_F(DialogCommands, SelectFileOffersToMapATrueColourImageOntoTheColourMap)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    const TColorMap map = rampColorMap();
    PaletteFileName = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(map));
    // seven is entry 7 of the ramp colour map as an RGB value, so a true-colour pixel of that
    // colour maps back to index 7.
    const QRgb seven = qRgb(map[7].Red, map[7].Green, map[7].Blue);
    QList<QRgb> pixels(16, seven);
    // In the 4 x 4 image, list index 5 is pixel (1, 1), which is made fully transparent.
    pixels[5] = qRgba(0, 0, 0, 0);
    const QString art = writeFile(QStringLiteral("art.png"), rgbaPng(4, 4, pixels));
    const QImage before = CurrentTexture.cel(1).level(1);

    // No: the refusal of old, and nothing changes.
    answer = MsgAnswer::No;
    // The runner set here stays in place, so the second Select File below picks art.png again.
    pickFile(art);
    w.mn_SelFile->trigger();
    // After a No, two boxes appear: the question, then the old refusal, whose first line is
    // compared.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("art.png is not a 256-colour image.\nMap its colours to the current "
                             "colour map?"));
    EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(messages[1].text.section('\n', 0, 0), QStringLiteral("Not a 256 colors BMP"));
    EXPECT_EQ(CurrentTexture.cel(1).level(1), before);

    // Yes: mapped onto the map in use, the transparent pixel to index 0.
    messages.clear();
    // After a Yes, the question is the only box. Pixel (0, 0) maps to 7, the transparent pixel
    // maps to index 0, the cel becomes transparent, and it keeps no palette of its own.
    answer = MsgAnswer::Yes;
    w.mn_SelFile->trigger();
    ASSERT_EQ(messages.size(), 1u);
    const TCel &cel = CurrentTexture.cel(1);
    ASSERT_EQ(cel.level(1).size(), QSize(4, 4));
    EXPECT_EQ(cel.level(1).pixelIndex(0, 0), 7);
    EXPECT_EQ(cel.level(1).pixelIndex(1, 1), 0);
    EXPECT_TRUE(cel.Transparent);
    EXPECT_FALSE(cel.OwnPalette);
    EXPECT_TRUE(EditorIdle);
}

TEST_F(DialogCommands, ANewSingleCelTextureTakesAnySizeAndRebuildsItsLevels)
{
    storeSetting(QStringLiteral("Automip"), 4);
    Tm_main &w = window();
    w.InitNewTextureMat();
    // A 128 x 128 BMP is accepted into a new single-cel texture.
    pickFile(writeFile(QStringLiteral("big.bmp"), patternBmp(128, 128, 3)));
    w.mn_SelFile->trigger();
    // With Automip at 4, each level halves the side: 128, 64, 32, 16.
    const int sides[] = {128, 64, 32, 16};
    for (int level = 1; level <= 4; ++level)
        EXPECT_EQ(CurrentTexture.cel(1).level(level).size(),
                  QSize(sides[level - 1], sides[level - 1]))
            << level;
    EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("128x128"));
}

TEST_F(DialogCommands, NewAskesForTheKindAndCancelKeepsTheTexture)
{
    Tm_main &w = window();
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 16, 16, 1)), true));
    // Rejecting the New dialog keeps the three-cel texture and its panel name.
    answerDialogs([](QDialog &) { return int(QDialog::Rejected); });
    w.mn_New->trigger();
    EXPECT_EQ(CurrentTexture.CelCount, 3);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));

    // The Color kind is chosen before accepting. The new texture is a colour MAT with one cel of
    // colour 0, and the last dialog shown is NewMatDlg.
    answerDialogs([](QDialog &dialog) {
        static_cast<TNewMatDlg &>(dialog).rb_ColMat->setChecked(true);
        return int(QDialog::Accepted);
    });
    w.mn_New->trigger();
    EXPECT_EQ(CurrentMatKind, mkColor);
    EXPECT_EQ(CurrentTexture.CelCount, 1);
    EXPECT_EQ(CurrentTexture.cel(1).Color, 0);
    EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Color"));
    EXPECT_EQ(shown.last(), NewMatDlg->objectName());
}

TEST_F(DialogCommands, TheColourOfACelComesFromThePicker)
{
    Tm_main &w = window();
    // A colour map is set through the palette field and its exit handler before the colour MAT is
    // made.
    w.ed_Pal->setText(rampCmp());
    w.ed_PalExit();
    w.InitNewColorMat();
    QString offered;
    // offered records the index the picker opened with; the answer then sets it to 35.
    answerDialogs([&offered](QDialog &dialog) {
        auto &picker = static_cast<TColPal &>(dialog);
        offered = picker.ed_index->text();
        picker.ed_index->setText(QStringLiteral("35"));
        return int(QDialog::Accepted);
    });
    w.im_PreviewDblClick(); // a colour MAT's preview picks the colour
    EXPECT_EQ(offered, QStringLiteral("0"));
    EXPECT_EQ(CurrentTexture.cel(1).Color, 35);
    // The picker was given the colour map that is in use.
    EXPECT_EQ(ColPal->PalFileName, PaletteFileName);

    // Typing 7 and then rejecting leaves the colour at 35, so only an accepted picker changes the
    // cel.
    answerDialogs([](QDialog &dialog) {
        static_cast<TColPal &>(dialog).ed_index->setText(QStringLiteral("7"));
        return int(QDialog::Rejected);
    });
    w.bn_Color->click();
    EXPECT_EQ(CurrentTexture.cel(1).Color, 35);
}

TEST_F(DialogCommands, OptionsTakeEffectOnTheCurrentTextureAtOnce)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    answerDialogs([](QDialog &dialog) {
        // Choosing 3 levels sets Automip, turns on automatic mipmaps for the current texture,
        // disables Add MipMap and stores the setting.
        static_cast<Tf_Opt &>(dialog).tb_MipMapNum->setValue(3);
        return int(QDialog::Accepted);
    });
    w.mn_Options->trigger();
    EXPECT_EQ(Automip, 3);
    EXPECT_TRUE(CurrentTexture.AutoMipmaps);
    // The enabled state is computed here directly because the menu is not opened.
    w.EnableMipMenuItems();
    EXPECT_FALSE(w.mn_AddMip->isEnabled());
    EXPECT_EQ(storedSetting(QStringLiteral("Automip")).toInt(), 3);

    answerDialogs([](QDialog &dialog) {
        // A count of 1 turns automatic mipmaps off, so both the add and delete items are enabled.
        static_cast<Tf_Opt &>(dialog).tb_MipMapNum->setValue(1);
        return int(QDialog::Accepted);
    });
    w.mn_Options->trigger();
    EXPECT_FALSE(CurrentTexture.AutoMipmaps);
    w.EnableMipMenuItems();
    EXPECT_TRUE(w.mn_AddMip->isEnabled());
    EXPECT_TRUE(w.mn_DelMip->isEnabled());

    // Cancel changes nothing.
    answerDialogs([](QDialog &dialog) {
        // A value of 4 set in a rejected dialog leaves Automip at 1.
        static_cast<Tf_Opt &>(dialog).tb_MipMapNum->setValue(4);
        return int(QDialog::Rejected);
    });
    w.mn_Options->trigger();
    EXPECT_EQ(Automip, 1);
}

TEST_F(DialogCommands, AWholeSessionSavesAMatAndAScriptThatAgree)
{
    // Automip at 1 keeps the added levels under the test's control; the second level comes only
    // from Add MipMap.
    storeSetting(QStringLiteral("Automip"), 1);
    storeSetting(QStringLiteral("ShowPalette"), 0);
    // A texture cel's colour number is not part of a build script, so it stays 0 here.
    storeSetting(QStringLiteral("AutoColor"), 0);
    Tm_main &w = window();
    w.InitNewTextureMat();

    // Cel 1 and, after appending, cel 2 from two BMPs; then a second level generated.
    pickFile(writeFile(QStringLiteral("first.bmp"), patternBmp(32, 32, 1)));
    w.mn_SelFile->trigger();
    w.mn_AddCel->trigger();
    pickFile(writeFile(QStringLiteral("second.bmp"), patternBmp(32, 32, 2)));
    w.mn_SelFile->trigger();
    w.mn_AddMip->trigger();
    ASSERT_EQ(CurrentTexture.CelCount, 2);
    ASSERT_EQ(CurrentTexture.LevelCount, 2);
    EXPECT_TRUE(messages.empty());

    // One runner serves both saves and tells them apart by default suffix: the MAT dialog gets
    // session.mat, any other gets script/session.cws.
    setDialogRunner([this](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        files.selectFile(path(files.defaultSuffix() == QLatin1String("mat")
                                  ? QStringLiteral("session.mat")
                                  : QStringLiteral("script/session.cws")));
        return int(QDialog::Accepted);
    });
    // The script folder is created before the script is saved into it.
    QDir().mkpath(path(QStringLiteral("script")));
    w.bn_SaveMat->click();
    w.bn_SaveCWS->click();
    const QByteArray saved = readFile(QStringLiteral("session.mat"));
    ASSERT_FALSE(saved.isEmpty());

    TTexture reread;
    InitTexture(reread);
    QString error;
    // The saved MAT is read back into a fresh texture; the error text is printed if the read
    // fails.
    ASSERT_TRUE(reported(ReadMat(reread, path(QStringLiteral("session.mat"))), true, error))
        << qPrintable(error);
    ASSERT_EQ(reread.CelCount, 2);
    ASSERT_EQ(reread.LevelCount, 2);
    // Each cel and level is compared row by row. The rows hold one byte per pixel, and only width
    // bytes are taken, so any padding past a row's pixels is left out.
    for (int c = 1; c <= 2; ++c)
        for (int l = 1; l <= 2; ++l) {
            const QImage &a = reread.cel(c).level(l);
            const QImage &b = CurrentTexture.cel(c).level(l);
            ASSERT_EQ(a.size(), b.size());
            for (int y = 0; y < a.height(); ++y)
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(a.constScanLine(y)), a.width()),
                          QByteArray(reinterpret_cast<const char *>(b.constScanLine(y)), b.width()))
                    << c << " " << l << " " << y;
        }

    // The script compiles back into the same bytes.
    TTexture compiled;
    InitTexture(compiled);
    QString matName;
    // The script is read into another fresh texture, written as compiled.mat and compared byte for
    // byte with the MAT the editor saved.
    ASSERT_TRUE(reported(ReadScript(compiled, path(QStringLiteral("script/session.cws")), true, matName), true));
    ASSERT_TRUE(WriteMat(compiled, path(QStringLiteral("compiled.mat")), true, false));
    EXPECT_EQ(readFile(QStringLiteral("compiled.mat")), saved);
}

TEST_F(DialogCommands, SaveDialogsStartInTheFolderOfTheFileBeingEdited)
{
    Tm_main &w = window();
    QDir().mkpath(path(QStringLiteral("other")));
    // The file lies in a subfolder so the dialogs' starting folder can be told apart from the test
    // folder itself.
    const QString anim = writeFile(QStringLiteral("other/anim4.mat"),
                                   textureMat({{}, {}, {}, {}}, 16, 16, 1));
    pickFile(anim);
    w.Open1->trigger();
    ASSERT_EQ(w.pnl_TX_file->text(), QStringLiteral("anim4.mat"));

    // Each save dialog offers the file's name in its folder.
    QStringList offered;
    // Each entry records the dialog's folder, a '|', and the full path it preselects. Both dialogs
    // are rejected.
    answerDialogs([&offered](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        offered << files.directory().absolutePath() + QLatin1Char('|')
                + files.selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    w.mn_SaveMat->trigger();
    w.mn_SaveCWS->trigger();
    const QString folder = QFileInfo(anim).absolutePath();
    EXPECT_EQ(offered, (QStringList {folder + QLatin1Char('|') + folder + "/anim4.mat",
                                     folder + QLatin1Char('|') + folder + "/anim4.cws"}));

    // A save elsewhere moves the folder of the next save there.
    answerDialogs([this](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(path(QStringLiteral("copy.mat")));
        return int(QDialog::Accepted);
    });
    w.mn_SaveMat->trigger();
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("copy.mat"))));
    offered.clear();
    answerDialogs([&offered](QDialog &dialog) {
        offered << static_cast<QFileDialog &>(dialog).selectedFiles().value(0);
        return int(QDialog::Rejected);
    });
    w.mn_SaveCWS->trigger();
    EXPECT_EQ(offered, QStringList {QFileInfo(path(QStringLiteral("copy.cws"))).absoluteFilePath()});
    // copy.mat did not exist before the save, so no overwrite question came up.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DialogCommands, ADamagedMatFromTheOpenDialogKeepsTheTexture)
{
    Tm_main &w = window();
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}}, 16, 16, 1)), true));
    // Only the first 40 bytes of a valid two-cel MAT are written.
    const QString damaged = writeFile(QStringLiteral("trunc40.mat"),
                                      textureMat({{}, {}}, 16, 16, 1).left(40));
    pickFile(damaged);
    w.Open1->trigger();
    ASSERT_EQ(messages.size(), 1u);
    // Only the start of the message is compared: the file's native path followed by a newline.
    EXPECT_TRUE(messages[0].text.startsWith(
        QStringLiteral("Cannot open %1.\n").arg(QDir::toNativeSeparators(damaged))));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
    EXPECT_EQ(CurrentTexture.CelCount, 2);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/2"));
}

TEST_F(DialogCommands, SelectFileOffersNoNameUnderItsOwnTitle)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    QStringList seen;
    // The dialog's title and the text of its fileNameEdit line edit are recorded, or "?" if there
    // is no such child, and the dialog is rejected.
    const auto titleAndName = [&seen](QDialog &dialog) {
        const auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        seen << dialog.windowTitle() + QLatin1Char('|') + (name ? name->text() : QStringLiteral("?"));
        return int(QDialog::Rejected);
    };
    // At its first use, and after Open has left a name in the dialog.
    answerDialogs(titleAndName);
    w.mn_SelFile->trigger();
    // Open replaces the runner and loads door.mat, and titleAndName is installed again for the
    // second Select File.
    pickFile(writeFile(QStringLiteral("door.mat"), textureMat({{}}, 64, 64, 1)));
    w.Open1->trigger();
    ASSERT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    answerDialogs(titleAndName);
    w.mn_SelFile->trigger();
    // Both uses show the title "Open Texture..." with an empty name field, so the name door.mat
    // left by Open is not offered.
    EXPECT_EQ(seen, (QStringList {QStringLiteral("Open Texture...|"),
                                  QStringLiteral("Open Texture...|")}));
}
