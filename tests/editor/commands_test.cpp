// The main window's cel, mipmap and save commands, driven as the user drives them.

#include "EditorFixture.h"

#include "editor/Gui.h"
#include "editor/TrackBar.h"

#include "core/Procs.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTest>

class Commands : public EditorTest
{
protected:
    // The dialog runner is cleared before the base teardown so that no later dialog reaches a
    // lambda that captures this fixture.
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // The window showing a texture read from a MAT of `cels` cels, 16 x 16, `levels` levels.
    Tm_main &showingMat(int cels, int levels)
    {
        // EXPECT_TRUE is not fatal, so the window is returned even when the load fails and the
        // calling test goes on with its own checks.
        Tm_main &w = window();
        EXPECT_TRUE(w.LoadTexture(
            writeFile(QStringLiteral("wall.mat"),
                      textureMat(std::vector<CelFields>(std::size_t(cels)), 16, 16, levels)),
            true));
        return w;
    }

    // Answers the next file dialogs with `typed` (Cancel when empty) and records what each
    // offered.
    void answerFileDialogs(const QString &typed)
    {
        // typed is captured by value, so the answer stays fixed until the next call replaces the
        // runner; every dialog in between gets the same answer.
        setDialogRunner([this, typed](QDialog &dialog) {
            auto &files = static_cast<QFileDialog &>(dialog);
            // value(0) yields an empty string when nothing is preselected, so an entry is recorded
            // for every dialog, even a dialog that offers no name.
            offered << QFileInfo(files.selectedFiles().value(0)).fileName();
            offeredFolders << files.directory().absolutePath();
            titles << files.windowTitle();
            // An empty answer rejects the dialog as Cancel would, after the offer has been
            // recorded.
            if (typed.isEmpty())
                return int(QDialog::Rejected);
            // The typed name is put into the dialog before it is accepted, so the command reads it
            // back as the chosen file.
            files.selectFile(typed);
            return int(QDialog::Accepted);
        });
    }

    // These lists collect entries across every dialog in a test. answerFileDialogs never clears
    // them, so the tests compare whole lists or their last entries.
    QStringList offered;
    QStringList offeredFolders;
    QStringList titles;
};

// With Automip at 4, a new texture has its add and delete items disabled. A loaded four-level MAT
// shown at level 2 has all three level items enabled.
TEST_F(Commands, TheLevelMenuFollowsAutoMipmapsAndTheLevelShown)
{
    storeSetting(QStringLiteral("Automip"), 4);
    Tm_main &w = window();
    w.InitNewTextureMat();
    // bn_Mip_MenuClick sets the items' enabled state and opens the menu; it is closed right away
    // so that it stays out of the later steps.
    w.bn_Mip_MenuClick();
    w.mipMenu->close();
    EXPECT_FALSE(w.mn_AddMip->isEnabled());
    EXPECT_FALSE(w.mn_DelMip->isEnabled());
    EXPECT_FALSE(w.mn_Autogen->isEnabled()); // level 1 has no ancestor
    EXPECT_TRUE(w.mn_SelFile->isEnabled());

    // The same window now shows a one-cel, four-level MAT. Level 2 is chosen because it has a
    // level above it that Autogen can work from.
    showingMat(1, 4);
    w.tb_Mip->setValue(2);
    w.bn_Mip_MenuClick();
    w.mipMenu->close();
    EXPECT_TRUE(w.mn_AddMip->isEnabled());
    EXPECT_TRUE(w.mn_DelMip->isEnabled());
    EXPECT_TRUE(w.mn_Autogen->isEnabled());
}

TEST_F(Commands, LevelLimitsAndDeletingTheSmallestLevel)
{
    // Two cels are loaded so the deletions below can be checked in a cel other than the first,
    // here cel 2.
    Tm_main &w = showingMat(2, 4);
    // A texture already at 4 levels refuses another level with a warning box, and its level count
    // stays at 4.
    w.mn_AddMip->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("You can have a maximum of 4 MipMaps!"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(CurrentTexture.LevelCount, 4);

    // Delete while level 2 is shown: level 4 goes and the smallest remaining one is shown.
    w.tb_Mip->setValue(2);
    w.mn_DelMip->trigger();
    EXPECT_EQ(CurrentTexture.LevelCount, 3);
    // Level 4 is gone from cel 2 too, which shows that deletion goes through every cel and not
    // only the one shown.
    EXPECT_TRUE(CurrentTexture.cel(2).level(4).isNull());
    // The slider's range shrinks to 3 and its value is clamped to the new maximum, so level 3 of 3
    // is shown.
    EXPECT_EQ(w.tb_Mip->maximum(), 3);
    EXPECT_EQ(w.tb_Mip->value(), 3);
    EXPECT_EQ(w.gp_TX_Mip->title(), QStringLiteral("MipMap: 3/3"));

    // From 3 levels, two deletions reach 1, and the third is refused with the second message.
    w.mn_DelMip->trigger();
    w.mn_DelMip->trigger();
    w.mn_DelMip->trigger();
    EXPECT_EQ(CurrentTexture.LevelCount, 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("You must have at least one MipMap!"));

    // Adding makes the new level from the one above it, in every cel.
    w.mn_AddMip->trigger();
    EXPECT_EQ(CurrentTexture.LevelCount, 2);
    // The added level has half the 16 x 16 size of level 1 in every cel, so cel 2 gets 8 x 8.
    EXPECT_EQ(CurrentTexture.cel(2).level(2).size(), QSize(8, 8));
    EXPECT_EQ(w.tb_Mip->value(), 2);
}

TEST_F(Commands, CelCommandsKeepTheSlidersInStep)
{
    Tm_main &w = showingMat(3, 1);
    // Cel 2 is marked transparent so the transparency button can be checked after the delete
    // further down.
    CurrentTexture.cel(2).Transparent = true;
    w.tb_Cel->setValue(2);
    // Inserting at cel 2 gives cels 2 and 3 equal level-1 images, and the view stays on cel 2, now
    // out of 4.
    w.mn_InsCel->trigger();
    EXPECT_EQ(CurrentTexture.CelCount, 4);
    EXPECT_EQ(CurrentTexture.cel(2).level(1), CurrentTexture.cel(3).level(1));
    EXPECT_EQ(w.tb_Cel->maximum(), 4);
    EXPECT_EQ(w.tb_Cel->value(), 2);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/4"));

    // Deleting the last cel shown falls back to the new last one, whose state the window shows.
    w.tb_Cel->setValue(4);
    // The button is unchecked first, so it can only be checked afterwards if the window reloads it
    // from the cel it falls back to.
    w.bn_transp->setChecked(false);
    w.mn_DelCel->trigger();
    EXPECT_EQ(w.tb_Cel->value(), 3);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 3/3"));
    EXPECT_TRUE(w.bn_transp->isChecked());

    // The number of appends is large enough for some of them to be refused. The count ends at
    // MaxCels, the view is on the last cel, and the refusal message is the last one raised.
    for (int i = 0; i < 30; ++i)
        w.mn_AddCel->trigger();
    EXPECT_EQ(CurrentTexture.CelCount, MaxCels);
    EXPECT_EQ(w.tb_Cel->value(), MaxCels);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text,
              QStringLiteral("MAT textures with more than 30 cels are not supported!"));
}

TEST_F(Commands, AutogenRebuildsTheShownLevelOnly)
{
    // Three levels are loaded so that level 3 can be seen to stay unchanged while level 2 is
    // rebuilt.
    Tm_main &w = showingMat(2, 3);
    const QImage level3 = CurrentTexture.cel(2).level(3);
    w.tb_Cel->setValue(2);
    w.tb_Mip->setValue(2);
    // Autogen rebuilds only the level shown (cel 2, level 2) from level 1. The test repeats the
    // same GenerateMipmap call to get the expected image.
    w.mn_AutogenClick();
    QImage expected;
    GenerateMipmap(CurrentTexture.cel(2).level(1), expected);
    // Only the first pixel byte and the size are compared with the generated image, while level 3
    // is compared as a whole image.
    EXPECT_EQ(CurrentTexture.cel(2).level(2).constBits()[0], expected.constBits()[0]);
    EXPECT_EQ(CurrentTexture.cel(2).level(2).size(), expected.size());
    EXPECT_EQ(CurrentTexture.cel(2).level(3), level3);
}

TEST_F(Commands, SaveMatOffersThePanelsNameAndAddsTheExtension)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    // A name typed without an extension gets ".mat" added: "door" is saved as door.mat, and the
    // panel shows that name.
    answerFileDialogs(path(QStringLiteral("door")));
    w.bn_SaveMat->click();
    EXPECT_EQ(offered, QStringList {QStringLiteral("Untitled.mat")});
    EXPECT_EQ(titles, QStringList {QStringLiteral("Save MAT...")});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("door.mat"))));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));

    // "door.bmp" is saved as door.bmp.mat, and the dialog first offered door.mat, the name from
    // the previous save.
    answerFileDialogs(path(QStringLiteral("door.bmp")));
    w.mn_SaveMat->trigger();
    EXPECT_EQ(offered.last(), QStringLiteral("door.mat"));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("door.bmp.mat"))));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.bmp.mat"));

    // A declined overwrite writes nothing, yet the panel takes the name.
    const QByteArray before = readFile(QStringLiteral("door.mat"));
    // The overwrite question is answered No.
    answer = MsgAnswer::No;
    answerFileDialogs(path(QStringLiteral("door.mat")));
    w.tb_Cel->setValue(1);
    // A cel is appended so that a write would change the file's bytes; an unchanged door.mat then
    // proves that nothing was written.
    AppendCel(CurrentTexture);
    w.mn_SaveMat->trigger();
    EXPECT_EQ(readFile(QStringLiteral("door.mat")), before);
    EXPECT_EQ(messages.back().text, QStringLiteral("Overwrite door.mat ?"));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    // The declined overwrite still leaves the editor idle.
    EXPECT_TRUE(EditorIdle);

    // Cancel changes nothing.
    answerFileDialogs(QString());
    // The panel is set by hand so that a cancelled dialog can be seen to leave it alone.
    w.pnl_TX_file->setText(QStringLiteral("kept.mat"));
    w.bn_SaveMat->click();
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("kept.mat"));
}

// In plug-in mode, the Save MAT dialog opens in the "mat" folder under the host's directory and
// offers Untitled.mat.
TEST_F(Commands, SaveMatStartsInTheHostsMatFolderInPlugInMode)
{
    FakeHost host;
    // The host directory ends in a slash, and the expected folder is that directory joined with
    // "mat".
    host.directory = path(QStringLiteral("game")) + QLatin1Char('/');
    // The folder is created before the click, and the test expects the dialog to open in it.
    QDir().mkpath(path(QStringLiteral("game/mat")));
    PluginMode = true;
    HostObject = host.host();
    Tm_main &w = window();
    w.InitNewTextureMat();
    answerFileDialogs(QString());
    w.bn_SaveMat->click();
    EXPECT_EQ(offered, QStringList {QStringLiteral("Untitled.mat")});
    EXPECT_EQ(offeredFolders, QStringList {path(QStringLiteral("game/mat"))});
}

// Save CWS offers the MAT's name with a .cws extension. It writes the script and a BMP named
// wall-1-B.bmp beside it, while the panel keeps the MAT's name.
TEST_F(Commands, SaveScriptOffersCwsAndShowsTheMatNameAfterwards)
{
    Tm_main &w = showingMat(2, 2);
    answerFileDialogs(path(QStringLiteral("out/wall")));
    // The target folder is created before the click so the script and its BMP can be written into
    // it.
    QDir().mkpath(path(QStringLiteral("out")));
    w.bn_SaveCWS->click();
    EXPECT_EQ(offered, QStringList {QStringLiteral("wall.cws")});
    EXPECT_EQ(titles, QStringList {QStringLiteral("Save CWS Script...")});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/wall.cws"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("out/wall-1-B.bmp"))));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
}

TEST_F(Commands, PageKeysStepThroughTheCels)
{
    Tm_main &w = showingMat(3, 1);
    // The window is shown and must be active so the key clicks reach it. If activation fails, the
    // test stops rather than checking keys that went nowhere.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // PageDown moves to the next cel and PageUp moves back, and each key updates the slider and
    // the group title.
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.tb_Cel->value(), 2);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/3"));
    EXPECT_EQ(w.mn_New->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(w.mn_SaveMat->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
}
