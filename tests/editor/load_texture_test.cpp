/*
 * Tests how Tm_main::LoadTexture opens MATs, CWS scripts, BMPs and plug-in host names, and how a
 * failed load leaves the loaded texture, panel name, sliders and preview exactly as they were. The
 * fixture's showingWall loads a three-cel, 32 x 32, two-level MAT under the ramp colour map and
 * steps to cel 2 by hand, so a load that wrongly reset the view would show as "Cel: 1/3". Several
 * tests write CurrentTexture to before.mat and after.mat and compare the bytes, to prove that no
 * part of the texture changed.
 */
#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "editor/TrackBar.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "dialogs/DialogRunner.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>

class LoadTexture : public EditorTest
{
protected:
    // A window showing a loaded three-cel texture, cel 2 selected by hand.
    Tm_main &showingWall()
    {
        Tm_main &w = window();
        // Cels are shown through the ramp colour map, so a reload would change the preview picture
        // compared below.
        PaletteFileName = rampCmp();
        EXPECT_TRUE(w.LoadTexture(
            writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 32, 32, 2)), true));
        // The slider is stepped as a user would step it, so the view starts on cel 2 and not on
        // the cel a load selects.
        userStepRight(w.tb_Cel);
        EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
        return w;
    }
};

TEST_F(LoadTexture, AMissingFileOrAnotherKindChangesNothing)
{
    writeFile(QStringLiteral("notes.txt"), "some text");
    writeFile(QStringLiteral("noext"), "some text");
    QDir().mkpath(path(QStringLiteral("folder.mat")));
    const QString unsupported = QStringLiteral("This file format is not supported!");
    // This builds the text of an error box: the native form of the name, a newline, then the
    // reason.
    const auto cannotOpen = [](const QString &name, const QString &reason) {
        return QStringLiteral("Cannot open %1.\n%2").arg(QDir::toNativeSeparators(name), reason);
    };
    const struct
    {
        QString name;
        // This value goes to LoadTexture's second argument. For notes.txt it decides whether the
        // unsupported message comes wrapped as "Cannot open" or on its own.
        bool quiet;
        // An empty name is loaded without any box, even with the second argument false.
        QString message; // empty: none
    } cases[] = {
        {QString(), false, QString()},
        {path(QStringLiteral("missing.mat")), false,
         cannotOpen(path(QStringLiteral("missing.mat")), QStringLiteral("The file does not exist."))},
        {path(QStringLiteral("folder.mat")), true,
         cannotOpen(path(QStringLiteral("folder.mat")),
                    QStringLiteral("It is a folder, not a file."))},
        // A host name outside plug-in mode is a name on disk.
        {QStringLiteral(">wall.mat"), true,
         cannotOpen(QStringLiteral(">wall.mat"), QStringLiteral("The file does not exist."))},
        {path(QStringLiteral("notes.txt")), true, cannotOpen(path(QStringLiteral("notes.txt")), unsupported)},
        {path(QStringLiteral("notes.txt")), false, unsupported},
        {path(QStringLiteral("noext")), false, unsupported},
    };
    // The window is set up after the files exist, so every case starts from the same cel 2 of 3.
    Tm_main &w = showingWall();
    const QImage picture = w.im_Preview->picture();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        messages.clear();
        // Each case returns false and leaves the panel, cel title, preview and cel count
        // unchanged. It raises either exactly one Error box with caption "Error" or, where the
        // message is empty, none.
        EXPECT_FALSE(w.LoadTexture(c.name, c.quiet));
        EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
        EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
        EXPECT_EQ(w.im_Preview->picture(), picture);
        EXPECT_EQ(CurrentTexture.CelCount, 3);
        if (!c.message.isEmpty()) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
            EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
}

TEST_F(LoadTexture, AFileThatCannotBeReadLeavesTheTextureAsItWas)
{
    MatBytes records;
    records.header(2, 2); // two texture records promised, none present
    // Each case names a file that cannot be read and the reason that should follow the "Cannot
    // open" line.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"trunc40.mat", textureMat({{}, {}, {}, {}}, 32, 32, 1).left(40),
         "Invalid MAT"},
        {"records.mat", records.bytes, "Invalid MAT: the cel records are incomplete"},
        {"cut.mat", textureMat({{}, {}}, 32, 32, 1).chopped(10),
         "Invalid MAT: the pixels of texture 2 are incomplete"},
        {"empty.cws", "CLWT\r\n\r\nTEXTURES: 0\r\n", "empty.cws holds no cels."},
    };
    Tm_main &w = showingWall();
    const QImage picture = w.im_Preview->picture();
    // The texture is written once before the loop, and after each failed load it is written again
    // so that the bytes can be compared.
    const QString before = path(QStringLiteral("before.mat"));
    ASSERT_TRUE(WriteMat(CurrentTexture, before, true, false));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QString file = writeFile(QLatin1String(c.name), c.bytes);
        EXPECT_FALSE(w.LoadTexture(file, true));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Cannot open %1.\n%2")
                                        .arg(QDir::toNativeSeparators(file), QLatin1String(c.reason)));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
        EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
        // Besides the cel, the level shown stays at 1 of 2.
        EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/2"));
        EXPECT_EQ(w.im_Preview->picture(), picture);
        ASSERT_TRUE(WriteMat(CurrentTexture, path(QStringLiteral("after.mat")), true, false));
        EXPECT_EQ(readFile(QStringLiteral("after.mat")), readFile(QStringLiteral("before.mat")));
    }
}

TEST_F(LoadTexture, AScriptIsNamedAfterTheMatItDeclares)
{
    // The FILENAME line decides the panel's name. Only the file part of a Windows or POSIX path is
    // kept, and the extension shows in lower case.
    const struct
    {
        const char *fileNameLine;
        const char *panel;
    } cases[] = {
        {"FILENAME: C:\\other\\place\\door.mat", "door.mat"},
        {"FILENAME: /elsewhere/lid.MAT", "lid.mat"},
    };
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fileNameLine);
        // The script declares two colours, 12 and 45, so it loads as a colour MAT with two cels;
        // each case overwrites build.cws.
        const QByteArray script
            = QByteArray("CLWT\r\n") + c.fileNameLine + "\r\n\r\nCOLORS: 2\r\n12\r\n45";
        ASSERT_TRUE(w.LoadTexture(writeFile(QStringLiteral("build.cws"), script), true));
        EXPECT_EQ(w.pnl_TX_file->text(), QLatin1String(c.panel));
        EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Color"));
        EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/2"));
    }
}

TEST_F(LoadTexture, ABmpBecomesAOneCelTextureInItsOwnColours)
{
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    // Three levels of a 32 x 16 BMP give 32 x 16, 16 x 8 and 8 x 4; AutoTransparent makes the
    // button checked.
    Automip = 3;
    AutoTransparent = true;
    const QList<QRgb> own = ownPalette();
    ASSERT_TRUE(w.LoadTexture(writeBmp(QStringLiteral("tile.bmp"), 32, 16, own), true));
    // A BMP is shown under its name with the extension changed to .mat.
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("tile.mat"));
    EXPECT_EQ(CurrentTexture.CelCount, 1);
    EXPECT_EQ(CurrentTexture.LevelCount, 3);
    EXPECT_TRUE(CurrentTexture.AutoMipmaps);
    EXPECT_EQ(CurrentTexture.cel(1).level(3).size(), QSize(8, 4));
    EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("32x16"));
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 1/3"));
    EXPECT_EQ(w.lb_HasPal->text(), QStringLiteral("Own palette available"));
    EXPECT_TRUE(w.bn_transp->isChecked());

    // Pixel (5, 2) holds index 11: through the colour map with ShowPalette on ...
    const TRgb mapped = rampColorMap()[11];
    EXPECT_EQ(shownAt(5, 2), qRgb(mapped.Red, mapped.Green, mapped.Blue));
    // ... and in the BMP's own colour with it off.
    w.cb_PalShow->click();
    EXPECT_FALSE(ShowPalette);
    EXPECT_EQ(shownAt(5, 2), own[11]);
    w.cb_PalShow->click();
    EXPECT_EQ(shownAt(5, 2), qRgb(mapped.Red, mapped.Green, mapped.Blue));
}

TEST_F(LoadTexture, LevelsStopWhereASideWouldHalveToZero)
{
    // A 2 x 2 BMP with four levels asked: it gets the two a 2 x 2 texture can have, and says so.
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    Automip = 4;
    ASSERT_TRUE(w.LoadTexture(writeBmp(QStringLiteral("dot.bmp"), 2, 2, ownPalette()), true));
    // A 2 x 2 side halves to 1 and then to 0, so only two levels exist, and level 3 is null.
    EXPECT_EQ(CurrentTexture.LevelCount, 2);
    EXPECT_TRUE(CurrentTexture.cel(1).level(3).isNull());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("2 x 2 pixels allow at most 2 mipmap levels; the "
                                               "texture keeps 2 of the 4 asked."));

    // Add MipMap refuses a level that would be 0 pixels on a side.
    ASSERT_TRUE(w.LoadTexture(writeFile(QStringLiteral("four.mat"), textureMat({{}}, 4, 4, 3)),
                              true));
    // Add MipMap is refused with a second box, and the count stays at 3.
    w.mn_AddMip->trigger();
    EXPECT_EQ(CurrentTexture.LevelCount, 3);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("4 x 4 pixels allow at most 3 mipmap levels: "
                                               "another level would be 0 pixels on a side."));
}

TEST_F(LoadTexture, ARefusedBmpKeepsTheTexture)
{
    Tm_main &w = window();
    PaletteFileName = rampCmp();
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("anim4.mat"), textureMat({{}, {}, {}, {}}, 32, 32, 1)), true));
    ASSERT_TRUE(WriteMat(CurrentTexture, path(QStringLiteral("before.mat")), true, false));
    // The image is 3 x 4, indexed, with the own palette and every pixel at index 0.
    QImage odd(3, 4, QImage::Format_Indexed8); // a width that is no power of 2
    odd.setColorTable(ownPalette());
    odd.fill(0);
    ASSERT_TRUE(odd.save(path(QStringLiteral("odd.bmp")), "BMP"));

    // The load is refused with a message that gives both the size and the nearest valid size. The
    // name, view and texture bytes stay as before.
    EXPECT_FALSE(w.LoadTexture(path(QStringLiteral("odd.bmp")), true));
    ASSERT_EQ(messages.size(), 1u); // the import's own message, quiet or not
    EXPECT_EQ(messages[0].text,
              QStringLiteral("The BMP width must be a power of 2\nit is 3 x 4 pixels; the nearest "
                             "valid size is 4 x 4"));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("anim4.mat"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/4"));
    ASSERT_TRUE(WriteMat(CurrentTexture, path(QStringLiteral("after.mat")), true, false));
    EXPECT_EQ(readFile(QStringLiteral("after.mat")), readFile(QStringLiteral("before.mat")));
}

TEST_F(LoadTexture, HostNamesInPlugInMode)
{
    // The host holds one two-cel MAT under a backslashed path. showingWall still loads from disk,
    // because its name does not start with '>'.
    FakeHost host;
    PluginMode = true;
    HostObject = host.host();
    host.files[QStringLiteral("mat\\door.mat")] = textureMat({{}, {}}, 16, 16, 1);
    Tm_main &w = showingWall();

    // Only MAT files are read from the host; anything else is accepted and ignored.
    host.calls.clear();
    EXPECT_TRUE(w.LoadTexture(QStringLiteral(">mat\\door.bmp"), true));
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));

    // The same prefix on a MAT name reads from the host. The window shows door.mat, two cels, 16 x
    // 16.
    EXPECT_TRUE(w.LoadTexture(QStringLiteral(">mat\\door.mat"), true));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/2"));
    EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("16x16"));
}

#if !defined(Q_OS_WIN)
// A name whose bytes are no UTF-8 (Latin-1 "wäll.mat") is opened and saved with those bytes,
// where Qt's file classes would look for another name.
TEST_F(LoadTexture, ANameThatIsNoUtf8KeepsItsBytesFromOpenToSave)
{
    // The file is created under a name built from native bytes, so the load below has to open it
    // by those bytes.
    const QString wall
        = writeFile(FileNameFromNative("w\xe4ll.mat"), textureMat({{}, {}, {}}, 16, 16, 1));
    Tm_main &w = window();
    // If the load fails, the first message is printed with the failure.
    ASSERT_TRUE(w.LoadTexture(wall, true)) << (messages.empty() ? "" : messages[0].text.toStdString());
    EXPECT_EQ(CurrentTexture.CelCount, 3);

    // Save MAT offers the file's own name, which the user takes.
    QStringList offered;
    // The dialog is accepted with whatever it preselected, so the save goes to the name it
    // offered.
    setDialogRunner([&offered](QDialog &dialog) {
        offered << static_cast<QFileDialog &>(dialog).selectedFiles();
        return int(QDialog::Accepted);
    });
    // One cel is deleted so the saved file, with 2 cels, can be told apart from the original,
    // which has 3.
    w.mn_DelCel->trigger();
    // The overwrite question is answered Yes.
    answer = MsgAnswer::Yes;
    w.bn_SaveMatClick();
    // The runner is cleared right after the save because it holds a reference to the local list.
    setDialogRunner({});
    EXPECT_EQ(offered, QStringList {wall});
    // The file is there, so replacing it is asked.
    ASSERT_EQ(messages.size(), 1u);
    // The box shows the byte that is no UTF-8 as \xe4.
    EXPECT_EQ(messages[0].text, QStringLiteral("Overwrite w\\xe4ll.mat ?"));
    // The messages are cleared and the file is read back under the same name, which now holds 2
    // cels.
    messages.clear();
    TTexture saved;
    InitTexture(saved);
    QString error;
    ASSERT_TRUE(reported(ReadMat(saved, wall), true, error)) << error.toStdString();
    EXPECT_EQ(saved.CelCount, 2);
    // Under exactly those bytes, with no other file beside it (a temporary or a name with
    // U+FFFD).
    EXPECT_EQ(folderEntries(path(QString())).filter(QStringLiteral("ll.mat")),
              QStringList {FileNameFromNative("w\xe4ll.mat")});
}
#endif
