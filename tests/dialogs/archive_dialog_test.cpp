/*
 * Tests TArchiveDialog against a GOB archive built in SetUp. It checks which entries are listed
 * for a kind, which are disabled because the game never finds them, and the preview of the current
 * entry drawn through the colour map written to PaletteFileName. It also covers the text filter
 * and PickFromArchive, with a stubbed dialog runner and then a damaged archive. The map gives each
 * index a different colour, so one preview pixel shows which index it came from.
 */
#include "DialogFixture.h"

#include "dialogs/ArchiveDialog.h"
#include "dialogs/DialogRunner.h"

#include "core/GobArchive.h"
#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

class ArchiveDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Index i becomes (255 - i, i / 3, i). For example, 17 maps to (238, 5, 17).
        for (int i = 0; i < 256; ++i)
            map[i] = TRgb {std::uint8_t(255 - i), std::uint8_t(i / 3), std::uint8_t(i)};
        PaletteFileName = writeFile(QStringLiteral("game.cmp"), cmpBytes(map));
        // The archive holds two "mat\red.mat" with different colours, a capitalised
        // "MAT\Caps.mat", a "mat\cut.mat" that holds only "MAT ", a nested 3do texture and one
        // colour map.
        archive = writeFile(QStringLiteral("res2.gob"),
                            gobArchive({{"mat\\wall.mat", textureMat({{}, {}, {}}, 32, 16, 2)},
                                        {"misc\\cmp\\01narsh.cmp", cmpBytes(rampColorMap())},
                                        {"mat\\red.mat", colorMat({17})},
                                        {"MAT\\Caps.mat", colorMat({3})},
                                        {"mat\\cut.mat", "MAT "},
                                        {"3do\\mat\\wall2.mat", colorMat({4})},
                                        {"mat\\red.mat", colorMat({5})}}));
    }
    void TearDown() override
    {
        // The stub runner is cleared so it cannot reach the next test.
        setDialogRunner({});
        DialogTest::TearDown();
    }
    // Lists the visible items in order, marking disabled ones with " (no)".
    static QStringList shown(const TArchiveDialog &dialog)
    {
        QStringList names;
        for (int i = 0; i < dialog.li_Files->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = dialog.li_Files->topLevelItem(i);
            if (!item->isHidden())
                names << item->text(0) + (item->flags() & Qt::ItemIsEnabled ? "" : " (no)");
        }
        return names;
    }
    QRgb mapped(int index) const { return qRgb(map[index].Red, map[index].Green, map[index].Blue); }

    TColorMap map;
    QString archive;
};

TEST_F(ArchiveDialog, ListsTheTexturesAndPreviewsTheCurrentOne)
{
    TArchiveDialog dialog;
    // With kind Mat the .cmp entry is left out. Of the two red.mat entries only the first is
    // selectable.
    ASSERT_TRUE(dialog.setArchive(archive, TFileKind::Mat));
    // Those the game never finds are listed, but cannot be chosen.
    EXPECT_EQ(shown(dialog),
              QStringList({"mat\\wall.mat", "mat\\red.mat", "MAT\\Caps.mat (no)", "mat\\cut.mat",
                           "3do\\mat\\wall2.mat", "mat\\red.mat (no)"}));
    EXPECT_EQ(dialog.li_Files->topLevelItem(2)->toolTip(0),
              QStringLiteral("The game never finds this file: its name holds capitals or \"/\"."));
    // The first is current, drawn through the current colour map.
    EXPECT_EQ(dialog.selectedFiles(), QStringList {archive + QStringLiteral(":mat\\wall.mat")});
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Texture; Multiple"));
    EXPECT_EQ(dialog.PreviewPicture.size(), QSize(32, 16));
    EXPECT_EQ(dialog.PreviewPicture.pixel(0, 0), mapped(patternPixel(0, 0, 0)));

    dialog.li_Files->setCurrentItem(dialog.li_Files->topLevelItem(1));
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Color"));
    // Item 1 is the first red.mat, whose colour index is 17; the second one holds 5.
    EXPECT_EQ(dialog.PreviewPicture.pixel(0, 0), mapped(17)); // the first of the two red.mat
    dialog.li_Files->setCurrentItem(dialog.li_Files->topLevelItem(3));
    // The truncated cut.mat gives the text "Invalid MAT", no picture and an empty kind label.
    EXPECT_EQ(dialog.PreviewText, QStringLiteral("Invalid MAT"));
    EXPECT_TRUE(dialog.PreviewPicture.isNull());
    EXPECT_TRUE(dialog.PictureLabel->text().isEmpty());

    // The filter: any case, "/" for "\"; the first file left is chosen.
    dialog.ed_Filter->setText(QStringLiteral("MAT/W"));
    EXPECT_EQ(shown(dialog), QStringList({"mat\\wall.mat", "3do\\mat\\wall2.mat"}));
    EXPECT_EQ(dialog.selectedFiles(), QStringList {archive + QStringLiteral(":mat\\wall.mat")});
    dialog.ed_Filter->setText(QStringLiteral("nothing"));
    // When nothing matches, nothing is selected and the Open button is disabled.
    EXPECT_TRUE(dialog.selectedFiles().isEmpty());
    EXPECT_FALSE(dialog.bn_Buttons->button(QDialogButtonBox::Open)->isEnabled());
}

TEST_F(ArchiveDialog, ColourMapsShowTheirColoursAndDamageIsShownInABox)
{
    TArchiveDialog dialog;
    // With kind ColorMap only the .cmp entry is listed.
    ASSERT_TRUE(dialog.setArchive(archive, TFileKind::ColorMap));
    EXPECT_EQ(shown(dialog), QStringList {"misc\\cmp\\01narsh.cmp"});
    EXPECT_EQ(dialog.PictureLabel->text(), QStringLiteral("Color Map"));
    const TColorMap ramp = rampColorMap();
    // Entry 17 is the second square of the second row.
    EXPECT_EQ(dialog.PreviewPicture.pixel(8 + 4, 8 + 4),
              qRgb(ramp[17].Red, ramp[17].Green, ramp[17].Blue));

    // Through PickFromArchive: the choice as "ARCHIVE:NAME", and a damaged archive's box.
    TArchiveDialog *picker = nullptr;
    // The stub checks the title and accepts without showing the dialog.
    setDialogRunner([](QDialog &shownDialog) {
        EXPECT_EQ(shownDialog.windowTitle(), QStringLiteral("Pick"));
        return int(QDialog::Accepted);
    });
    // The call leaves its dialog in picker, which is reused for the next pick and deleted at the
    // end.
    EXPECT_EQ(PickFromArchive(nullptr, picker, QStringLiteral("Pick"), archive, TFileKind::Mat),
              QStringList {archive + QStringLiteral(":mat\\wall.mat")});
    QByteArray damaged = gobArchive({});
    // Offset 4 holds the version, set here to 19; the message quotes it against the 20 that is
    // read.
    setUInt32(damaged, 4, 19);
    EXPECT_TRUE(PickFromArchive(nullptr, picker, QStringLiteral("Pick"),
                                writeFile(QStringLiteral("bad.gob"), damaged), TFileKind::Mat)
                    .isEmpty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Not a valid GOB archive!\nit is version 19; the "
                             "game reads only version 20"));
    // After the failed open the reused dialog lists nothing from the earlier archive.
    EXPECT_TRUE(shown(*picker).isEmpty());
    delete picker;
}
