// File > Open from Archive, saving a texture that came from an archive, and a palette from one.

#include "EditorFixture.h"

#include "editor/Gui.h"

#include "core/GobArchive.h"
#include "core/Procs.h"
#include "dialogs/ArchiveDialog.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTreeWidget>

class OpenFromArchive : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        TColorMap other = rampColorMap();
        other[0] = TRgb {1, 2, 3};
        archiveBytes = gobArchive({{"mat\\wall.mat", textureMat({{}, {}}, 16, 8, 1)},
                                   {"mat\\door.mat", colorMat({9})},
                                   {"misc\\cmp\\01narsh.cmp", cmpBytes(other)}});
        archive = writeFile(QStringLiteral("res2.gob"), archiveBytes);
    }
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // Answers a file dialog with `file` and the archive dialog with the file named `entry`,
    // recording the titles; Cancel for a dialog without an answer.
    void answer(const QString &file, const QString &entry)
    {
        setDialogRunner([this, file, entry](QDialog &dialog) {
            titles << dialog.windowTitle();
            if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
                offered << files->selectedFiles().value(0);
                if (file.isEmpty())
                    return int(QDialog::Rejected);
                files->selectFile(file);
                return int(QDialog::Accepted);
            }
            auto &inArchive = static_cast<TArchiveDialog &>(dialog);
            if (entry.isEmpty())
                return int(QDialog::Rejected);
            inArchive.ed_Filter->setText(entry);
            return int(QDialog::Accepted);
        });
    }

    QByteArray archiveBytes;
    QString archive;
    QStringList titles;
    QStringList offered;
};

TEST_F(OpenFromArchive, TheChosenMatIsEditedUnderTheArchivesNameAndSavedBesideIt)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    answer(archive, QStringLiteral("wall"));
    w.mn_OpenArchive->trigger();
    EXPECT_EQ(titles, QStringList({"Open Archive...", "Open from Archive..."}));
    EXPECT_EQ(CurrentTexture.CelCount, 2);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("res2.gob \u203A mat\\wall.mat"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("res2.gob \u203A mat\\wall.mat - Celwright[*]"));
    EXPECT_EQ(w.recentFiles().value(0),
              QDir::toNativeSeparators(archive) + QStringLiteral(":mat\\wall.mat"));
    EXPECT_TRUE(EditorIdle);

    // Save MAT asks where, beside the archive under the file's own name.
    titles.clear();
    const QString saved = path(QStringLiteral("wall.mat"));
    answer(saved, {});
    w.mn_SaveMat->trigger();
    EXPECT_EQ(titles, QStringList {"Save MAT..."});
    EXPECT_EQ(offered.value(1), saved);
    EXPECT_EQ(readFile(QStringLiteral("res2.gob")), archiveBytes);
    TTexture back;
    InitTexture(back);
    ASSERT_TRUE(ReadMat(back, saved));
    EXPECT_EQ(back.CelCount, 2);
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("wall.mat"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Celwright[*]"));

    // From the recent files again; a Cancel in the archive dialog opens nothing.
    ASSERT_EQ(w.recentFiles().size(), 1);
    w.openRecentFile(w.recentFiles().value(0));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("res2.gob \u203A mat\\wall.mat"));
    answer(archive, {});
    w.mn_OpenArchive->trigger();
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("res2.gob \u203A mat\\wall.mat"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(OpenFromArchive, ThePaletteButtonTakesAColourMapFromAnArchive)
{
    Tm_main &w = window();
    w.InitNewTextureMat();
    answer(archive, QStringLiteral("01narsh"));
    w.bn_Pal->click();
    EXPECT_EQ(titles, QStringList({"Open Palette...", "Open Palette from Archive..."}));
    const QString map = archive + QStringLiteral(":misc\\cmp\\01narsh.cmp");
    EXPECT_EQ(PaletteFileName, map);
    EXPECT_EQ(w.ed_Pal->text(), map);
    EXPECT_EQ(shownAt(0, 0), qRgb(1, 2, 3)); // the new texture is index 0, drawn through it
    EXPECT_TRUE(messages.empty());

    // The next pick starts at the archive.
    answer({}, {});
    w.bn_Pal->click();
    EXPECT_EQ(offered.value(1), archive);
    EXPECT_EQ(PaletteFileName, map);
}
