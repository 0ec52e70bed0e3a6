// The main window's way into the batch window: a drop of several files and Batch Conversion.

#include "EditorFixture.h"

#include "batch/BatchRules.h"
#include "batch/BatchWindow.h"
#include "core/Procs.h"
#include "dialogs/MatOpen.h"
#include "editor/EditorWindows.h"
#include "editor/Gui.h"
#include "support/FileBuilders.h"

#include <QDir>

namespace {

// What the batch window showed when it was opened.
struct Shown
{
    // items are the texts in the list, and fileNames are the full paths behind them.
    QStringList items;
    QStringList fileNames;
    QString dir, dest, pal, fileFolder;
    // idle starts true, so a runner that never records it fails the EXPECT_FALSE on the editor
    // being busy.
    bool convert = false, clear = false, idle = true;
};

} // namespace

class BatchCommand : public EditorTest
{
protected:
    void TearDown() override
    {
        // Clearing the runner keeps this answer from reaching dialogs in later tests.
        setDialogRunner({});
        EditorTest::TearDown();
    }
    // Answers the batch window: records it, then closes it as the user would.
    void answerBatchWindow()
    {
        setDialogRunner([this](QDialog &dialog) {
            // Any other dialog casts to null and is rejected untouched, after the EXPECT has
            // failed the test.
            auto *batch = qobject_cast<Tm_batch *>(&dialog);
            EXPECT_NE(batch, nullptr);
            if (!batch)
                return int(QDialog::Rejected);
            ++opened;
            for (int i = 0; i < batch->li_Files->count(); ++i)
                shown.items << batch->li_Files->item(i)->text();
            shown.fileNames = batch->FileNames;
            shown.dir = batch->lb_Dir->text();
            shown.dest = batch->ed_Dest->text();
            shown.pal = batch->ed_Pal->text();
            shown.fileFolder = batch->MatOpenDialog->directory().absolutePath();
            shown.convert = batch->bn_Convert->isEnabled();
            shown.clear = batch->bn_ClearFiles->isEnabled();
            shown.idle = EditorIdle;
            // The window is closed through its own button, and the runner returns whatever result
            // that click set.
            batch->bn_Close->click();
            return batch->result();
        });
    }

    int opened = 0;
    Shown shown;
};

TEST_F(BatchCommand, DroppedTexturesAndBitmapsOpenTheBatchWindow)
{
    Tm_main &w = window();
    // The folder of the first kept file becomes both the destination and the folder of the file
    // dialog, so it has to exist.
    QDir(path(QString())).mkdir(QStringLiteral("in"));
    const QString mat = path(QStringLiteral("in/a.Mat")), text = path(QStringLiteral("notes.txt")),
                  bmp = path(QStringLiteral("c.bmp"));
    answerBatchWindow();
    // The text file is dropped out, and the rest keep their drop order. The ".Mat" spelling shows
    // the extension is matched regardless of case.
    w.FilesDropped({mat, text, bmp});

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.DroppedFiles, (QStringList {mat, bmp}));
    EXPECT_EQ(shown.items, (QStringList {"a.Mat", "c.bmp"}));
    EXPECT_EQ(shown.fileNames, (QStringList {mat, bmp}));
    const QString folder = path(QStringLiteral("in"));
    EXPECT_EQ(shown.fileFolder, folder);
    EXPECT_EQ(shown.dest, folder);
    // The label shows the folder in ShortDirName's form, not the full path.
    EXPECT_EQ(shown.dir, ShortDirName(folder));
    EXPECT_EQ(shown.pal, PaletteFileName);
    EXPECT_TRUE(shown.convert);
    EXPECT_TRUE(shown.clear);
    // The editor counts as busy while the batch window is open and idle again once it closes.
    EXPECT_FALSE(shown.idle);
    EXPECT_TRUE(EditorIdle);
    // Closing emptied the list for the next time.
    EXPECT_EQ(m_batch->li_Files->count(), 0);

    // Nothing to convert: the batch window stays closed.
    w.FilesDropped({text, text});
    // With only text files there is nothing to convert, so opened stays at 1.
    EXPECT_EQ(opened, 1);
}

TEST_F(BatchCommand, BatchConversionStartsInTheCurrentFolder)
{
    Tm_main &w = window();
    const QString palette = rampCmp();
    // The field's text is not yet in PaletteFileName; opening the batch window commits it, as the
    // next checks show.
    w.ed_Pal->setText(palette); // typed, not yet committed
    answerBatchWindow();
    w.mn_Batch->trigger();

    EXPECT_EQ(opened, 1);
    EXPECT_EQ(PaletteFileName, palette);
    EXPECT_EQ(shown.pal, palette);
    // Nothing was dropped, so the destination and the file folder start in the process's current
    // directory.
    EXPECT_EQ(shown.dest, QDir::currentPath());
    EXPECT_EQ(shown.fileFolder, QDir::currentPath());
    EXPECT_TRUE(shown.items.isEmpty());
    EXPECT_FALSE(shown.idle);
    EXPECT_TRUE(EditorIdle);
    // The batch window keeps a pointer to the editor's palette field, not a copy of its text.
    EXPECT_EQ(m_batch->EditorPal, w.ed_Pal);
}
