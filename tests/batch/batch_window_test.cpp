// The batch window's form, file list, destination and palette commands, and the status window's
// place.

#include "BatchWindowFixture.h"

#include "core/Procs.h"
#include "dialogs/MatOpen.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>

namespace {

// Tests of the batch window outside a run: its form, adding files through the open dialog,
// removing and clearing them, closing, choosing the destination, the palette commands with their
// fallback, host picks, and where the status window sits. expectButtons checks Convert, Clear and
// Delete together, because the tests expect all three to be enabled or disabled as one.
// expectPaletteWarning requires exactly one warning box with the text below, then clears the
// captured messages so the next check counts only new ones.
const QString PaletteWarning = QStringLiteral(
    "The specified palette file could not be loaded. Using default palette instead.");

} // namespace

class BatchWindow : public BatchWindowTest
{
protected:
    void expectButtons(bool enabled)
    {
        EXPECT_EQ(window().bn_Convert->isEnabled(), enabled);
        EXPECT_EQ(window().bn_ClearFiles->isEnabled(), enabled);
        EXPECT_EQ(window().bn_DelFiles->isEnabled(), enabled);
    }
    // Clearing the messages is what lets the caller check the warning again in a loop.
    void expectPaletteWarning()
    {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, PaletteWarning);
        EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Warning);
        messages.clear();
    }
};

TEST_F(BatchWindow, TheFormHoldsWhatCodeAdds)
{
    Tm_batch &w = window();
    EXPECT_EQ(w.size(), QSize(377, 335));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Celwright: Batch Conversion"));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowContextHelpButtonHint);
    // Host controls wait for a plug-in start.
    EXPECT_TRUE(w.bn_SelQuarry->isHidden());
    EXPECT_TRUE(w.bn_QuarryPal->isHidden());
    for (QToolButton *button : {w.bn_SelFiles, w.bn_SelQuarry, w.bn_DelFiles, w.bn_ClearFiles,
                                w.bn_Pal, w.bn_QuarryPal, w.bn_SelDest}) {
        EXPECT_TRUE(button->autoRaise()) << button->objectName().toStdString();
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
    // 24 pixels, or less where a wider family stands in for Arial: never clipped.
    EXPECT_LE(w.lb_MAT_Type->font().pixelSize(), 24);
    EXPECT_GE(w.lb_MAT_Type->font().pixelSize(), 18);
    EXPECT_LE(QFontMetrics(w.lb_MAT_Type->font()).horizontalAdvance(w.lb_MAT_Type->text()),
              w.lb_MAT_Type->width());
    EXPECT_TRUE(w.lb_MAT_Type->font().bold() && w.lb_MAT_Type->font().italic());
    EXPECT_EQ(w.lb_MAT_Type->palette().color(QPalette::WindowText), QColor(100, 100, 100));
    EXPECT_EQ(w.property("helpContext").toInt(), 250);
    EXPECT_EQ(w.bn_Convert->property("helpContext").toInt(), 600);
    EXPECT_EQ(w.matOpenDialog()->windowTitle(), QStringLiteral("Select files to convert..."));
    EXPECT_EQ(w.matOpenDialog()->fileMode(), QFileDialog::ExistingFiles);
    // Every kind the run converts is under the last filter, PNG images too.
    EXPECT_EQ(w.matOpenDialog()->nameFilters().last(),
              QStringLiteral("All convertable files (*.mat *.bmp *.png *.cws)"));
    EXPECT_EQ(status().windowTitle(), QStringLiteral("Status"));
    // The status window has no close button.
    EXPECT_FALSE(status().windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(BatchWindow, AddingFilesTakesTexturesScriptsAndBitmaps)
{
    Tm_batch &w = window();
    w.show();
    expectButtons(false);
    const QString a = path(QStringLiteral("a.mat")), b = path(QStringLiteral("b.txt")),
                  c = path(QStringLiteral("c.bmp"));
    // b.txt is not a kind the window converts, so it is left out of both the list and FileNames.
    // The destination field, the short folder label and the dialog's next folder all move to the
    // folder of the picked files.
    addThroughDialog({a, b, c});
    EXPECT_EQ(dialogTitles, QStringList {QStringLiteral("Select files to convert...")});
    EXPECT_EQ(listed(), (QStringList {"a.mat", "c.bmp"}));
    EXPECT_EQ(w.FileNames, (QStringList {a, c}));
    const QString folder = path(QString());
    EXPECT_EQ(w.ed_Dest->text(), folder);
    EXPECT_EQ(w.lb_Dir->text(), ShortDirName(folder));
    EXPECT_EQ(w.MatOpenDialog->directory().absolutePath(), folder);
    expectButtons(true);

    // The same file again is listed again.
    addThroughDialog({a});
    EXPECT_EQ(listed(), (QStringList {"a.mat", "c.bmp", "a.mat"}));
    EXPECT_EQ(w.FileNames, (QStringList {a, c, a}));

    // A pick with nothing to convert, from elsewhere, and a cancelled one change nothing.
    addThroughDialog({QStringLiteral("/elsewhere/notes.txt")});
    answerDialogs([](QFileDialog &) { return int(QDialog::Rejected); });
    w.bn_SelFiles->click();
    EXPECT_EQ(listed().size(), 3);
    EXPECT_EQ(w.ed_Dest->text(), folder);
    expectButtons(true);
}

TEST_F(BatchWindow, RemovingAndClearingKeepTheNamesBesideTheList)
{
    Tm_batch &w = window();
    w.show();
    w.AddFiles({path("a.mat"), path("b.bmp"), path("c.cws")});
    w.UpdateButtons();

    // Delete with no row selected removes nothing.
    w.li_Files->clearSelection();
    w.bn_DelFiles->click(); // nothing selected: nothing happens
    EXPECT_EQ(w.FileNames.size(), 3);

    // Removing row 1 removes the same index from FileNames, so the names stay aligned with the
    // list rows.
    w.li_Files->setCurrentRow(1);
    w.bn_DelFiles->click();
    EXPECT_EQ(listed(), (QStringList {"a.mat", "c.cws"}));
    EXPECT_EQ(w.FileNames, (QStringList {path("a.mat"), path("c.cws")}));
    expectButtons(true);

    // Deleting row 0 twice empties the list, and the buttons turn off with it.
    for (int i = 0; i < 2; ++i) {
        w.li_Files->setCurrentRow(0);
        w.bn_DelFiles->click();
    }
    EXPECT_TRUE(w.FileNames.isEmpty());
    expectButtons(false);

    w.AddFiles({path("a.mat"), path("b.bmp")});
    w.UpdateButtons();
    w.bn_ClearFiles->click();
    EXPECT_TRUE(w.FileNames.isEmpty());
    EXPECT_EQ(w.li_Files->count(), 0);
    expectButtons(false);
}

TEST_F(BatchWindow, ClosingEmptiesTheListAndKeepsTheOptions)
{
    Tm_batch &w = window();
    w.show();
    w.AddFiles({path("a.mat")});
    w.UpdateButtons();
    w.cb_RemapPal->setChecked(true);
    w.cb_ShowErrors->setChecked(true);
    w.ed_Dest->setText(QStringLiteral("/out"));
    status().show();

    // Close rejects the dialog, empties the list and hides the status window. The check boxes and
    // the destination field keep their values for the next time the window opens.
    w.bn_Close->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(w.li_Files->count(), 0);
    EXPECT_TRUE(w.FileNames.isEmpty());
    EXPECT_FALSE(w.bn_ClearFiles->isEnabled());
    EXPECT_FALSE(w.bn_DelFiles->isEnabled());
    EXPECT_FALSE(status().isVisible());

    w.show();
    expectButtons(false);
    EXPECT_TRUE(w.cb_RemapPal->isChecked());
    EXPECT_TRUE(w.cb_ShowErrors->isChecked());
    EXPECT_EQ(w.ed_Dest->text(), QStringLiteral("/out"));
}

TEST_F(BatchWindow, TheDestinationIsAFolderChosenFromTheField)
{
    Tm_batch &w = window();
    QDir(path(QString())).mkdir(QStringLiteral("out"));
    w.ed_Dest->setText(path(QString()));
    QString offered;
    // The folder dialog opens at the field's folder in directory mode. Accepting it puts the
    // chosen folder into the field. A later cancel leaves the field as it was.
    answerDialogs([&](QFileDialog &dialog) {
        offered = dialog.directory().absolutePath();
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.selectFile(path(QStringLiteral("out")));
        return int(QDialog::Accepted);
    });
    w.bn_SelDest->click();
    EXPECT_EQ(offered, path(QString()));
    EXPECT_EQ(dialogTitles, QStringList {QStringLiteral("Convert to...")});
    EXPECT_EQ(w.ed_Dest->text(), path(QStringLiteral("out")));

    answerDialogs([](QFileDialog &) { return int(QDialog::Rejected); });
    w.bn_SelDest->click();
    EXPECT_EQ(w.ed_Dest->text(), path(QStringLiteral("out")));
}

TEST_F(BatchWindow, PaletteCommandsFallBackToTheDefaultPalette)
{
    Tm_batch &w = window();
    DefaultPalette = writeFile(QStringLiteral("default.cmp"), cmpBytes(rampColorMap()));
    const QString good = writeFile(QStringLiteral("good.cmp"), cmpBytes(rampColorMap()));
    const QString bad = writeFile(QStringLiteral("bad.cmp"), "no colour map");
    editorPal.setText(QStringLiteral("editor.cmp"));

    // The field: a colour map is taken here and in the editor; anything else (empty too) warns.
    w.ed_Pal->setText(good);
    w.ed_PalExit();
    EXPECT_EQ(PaletteFileName, good);
    EXPECT_EQ(editorPal.text(), good);
    for (const QString &typed : {bad, QString()}) {
        w.ed_Pal->setText(typed);
        w.ed_PalExit();
        expectPaletteWarning();
        EXPECT_EQ(PaletteFileName, DefaultPalette);
        EXPECT_EQ(w.ed_Pal->text(), DefaultPalette);
        EXPECT_EQ(editorPal.text(), DefaultPalette);
    }

    // The palette button offers the field's name; an empty field offers no name.
    QStringList offered;
    QString chosen = bad;
    answerDialogs([&](QFileDialog &dialog) {
        offered << QFileInfo(dialog.selectedFiles().value(0)).fileName();
        dialog.selectFile(chosen);
        return int(QDialog::Accepted);
    });
    // A leading '>' marks a host name. The file dialog is offered the name without the mark, and
    // an empty field offers an empty name.
    w.ed_Pal->setText(QStringLiteral(">host.cmp"));
    w.bn_Pal->click();
    expectPaletteWarning();
    EXPECT_EQ(editorPal.text(), DefaultPalette);
    chosen = good;
    w.ed_Pal->clear();
    w.bn_Pal->click();
    EXPECT_EQ(offered, (QStringList {"host.cmp", ""}));
    EXPECT_EQ(dialogTitles.last(), QStringLiteral("Open CMP..."));
    EXPECT_EQ(PaletteFileName, good);
    EXPECT_EQ(editorPal.text(), good);

    // From the host: the editor's field keeps its name, whatever the answer.
    FakeHost host;
    host.files[QStringLiteral("sky.cmp")] = cmpBytes(rampColorMap());
    host.files[QStringLiteral("junk.cmp")] = "junk";
    PluginMode = true;
    HostObject = host.host();
    editorPal.setText(QStringLiteral("editor.cmp"));
    host.pickAnswer = QStringLiteral("junk.cmp");
    w.ed_Pal->setText(QStringLiteral(">dir/old.cmp"));
    w.bn_QuarryPal->click();
    EXPECT_TRUE(host.calls.contains(QStringLiteral("pick:3:old.cmp")));
    expectPaletteWarning();
    EXPECT_EQ(PaletteFileName, DefaultPalette);
    host.pickAnswer = QStringLiteral("sky.cmp");
    w.bn_QuarryPal->click();
    EXPECT_EQ(w.ed_Pal->text(), QStringLiteral(">sky.cmp"));
    EXPECT_EQ(PaletteFileName, QStringLiteral(">sky.cmp"));
    EXPECT_EQ(editorPal.text(), QStringLiteral("editor.cmp"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(BatchWindow, AHostPickIsListedWithItsMark)
{
    Tm_batch &w = window();
    FakeHost host;
    PluginMode = true;
    HostObject = host.host();
    w.ed_Dest->setText(QStringLiteral("/out"));
    w.show();
    // An empty host answer adds nothing. A named answer is listed and stored with the '>' mark,
    // and unlike the file dialog it leaves the destination field alone.
    host.pickAnswer = QString();
    w.bn_SelQuarry->click();
    EXPECT_EQ(w.li_Files->count(), 0);
    host.pickAnswer = QStringLiteral("wall.mat");
    w.bn_SelQuarry->click();
    EXPECT_EQ(host.calls.last(), QStringLiteral("pick:5:"));
    EXPECT_EQ(listed(), QStringList {">wall.mat"});
    EXPECT_EQ(w.FileNames, QStringList {">wall.mat"});
    EXPECT_EQ(w.ed_Dest->text(), QStringLiteral("/out"));
    expectButtons(true);
}

TEST_F(BatchWindow, TheStatusWindowStaysAgainstTheRightEdge)
{
    Tm_batch &w = window();
    TmStatus &s = status();
    // Against the right edge means the status window's left is one pixel past the batch window's
    // frame and the tops are equal.
    auto expectAgainst = [&] {
        EXPECT_EQ(s.pos(), QPoint(w.frameGeometry().right() + 1, w.frameGeometry().top()));
    };
    // Before the window has been shown, a move takes nothing along.
    const QPoint before = s.pos();
    w.move(100, 100);
    EXPECT_EQ(s.pos(), before);

    w.show();
    w.move(50, 60);
    expectAgainst(); // hidden, it follows too
    s.show();
    s.move(300, 400); // dragged away, it snaps back
    expectAgainst();
    w.move(70, 20);
    expectAgainst();

    // Resized, it keeps its size and its place; the gauge follows the outer width.
    const int frame = s.frameGeometry().width() - s.width();
    s.resize(301 - frame, 200);
    expectAgainst();
    EXPECT_EQ(s.gg_Prog->geometry(), QRect(150, 8, 140, 17));
    s.resize(315 - frame, 253);
    EXPECT_EQ(s.gg_Prog->geometry(), QRect(158, 8, 148, 17));
}
