// The batch window's MATs from an archive: chosen through Add Files, listed under the archive's
// name, converted into the destination under their own names.

#include "BatchWindowFixture.h"

#include "core/Procs.h"
#include "dialogs/ArchiveDialog.h"
#include "dialogs/DialogRunner.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"

#include <QDir>
#include <QFileDialog>
#include <QTreeWidget>

class BatchArchive : public BatchWindowTest
{
};

TEST_F(BatchArchive, MatsChosenInAnArchiveAreListedAndConverted)
{
    // Three entries are MATs in different folders. The CMP entry is not a MAT, so the archive
    // dialog lists three items.
    const QByteArray bytes = gobArchive({{"mat\\wall.mat", textureMat({{}}, 8, 8, 1)},
                                         {"misc\\cmp\\x.cmp", cmpBytes(rampColorMap())},
                                         {"3do\\mat\\door.mat", colorMat({4})},
                                         {"mat\\third.mat", colorMat({5})}});
    const QString archive = writeFile(QStringLiteral("res2.goo"), bytes);
    // The conversion takes its colour map from this global.
    PaletteFileName = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(rampColorMap()));
    Tm_batch &w = window();
    w.show();
    QStringList titles;
    // Two dialogs come in order: the file dialog, answered by typing the archive's path, then the
    // archive dialog, which gets the selection.
    setDialogRunner([&](QDialog &dialog) {
        titles << dialog.windowTitle();
        if (auto *files = qobject_cast<QFileDialog *>(&dialog))
            return typeNames(*files, {archive});
        // The first two of the archive's three MATs, chosen together.
        auto &inArchive = static_cast<TArchiveDialog &>(dialog);
        EXPECT_EQ(inArchive.li_Files->topLevelItemCount(), 3);
        inArchive.li_Files->topLevelItem(1)->setSelected(true);
        return int(QDialog::Accepted);
    });
    w.bn_SelFiles->click();
    EXPECT_EQ(titles, QStringList({"Select files to convert...", "Add from Archive..."}));
    // Each item shows the archive's name, a separator and the entry's path. FileNames keep the
    // archive's full path joined to the entry by a colon.
    EXPECT_EQ(listed(),
              QStringList({"res2.goo \u203A mat\\wall.mat", "res2.goo \u203A 3do\\mat\\door.mat"}));
    EXPECT_EQ(w.FileNames,
              QStringList({archive + QStringLiteral(":mat\\wall.mat"),
                           archive + QStringLiteral(":3do\\mat\\door.mat")}));
    // The destination starts as the archive's folder.
    EXPECT_EQ(w.ed_Dest->text(), QDir::toNativeSeparators(path(QString())));
    EXPECT_TRUE(w.bn_Convert->isEnabled());

    const QString dest = path(QStringLiteral("out"));
    QDir().mkpath(dest);
    w.ed_Dest->setText(dest);
    w.bn_Convert->click();
    const QStringList memo = status().mm_Status->toPlainText().split('\n');
    EXPECT_EQ(memo.value(0), QStringLiteral("Reading res2.goo \u203A mat\\wall.mat..."));
    EXPECT_EQ(status().pnl_Status->text(), QStringLiteral("Done!"));
    // Each MAT becomes a .cws named after the entry's bare name, with no folder part.
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/wall.cws")));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/door.cws")));
    // The conversion reads the archive and leaves its bytes unchanged.
    EXPECT_EQ(readFile(QStringLiteral("res2.goo")), bytes);
    EXPECT_TRUE(messages.empty());
}
