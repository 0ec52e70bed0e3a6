/*
 * Tests the options dialog against the editor's global settings through ExecWith, which runs the
 * dialog modally and plays a scripted lambda inside it. SetUp points the global DefaultPalette at
 * a ramp colour map file and fills the dialog from the settings, so every test starts with a valid
 * palette field. When OK meets a palette field that names no colour map, it shows an error box and
 * leaves the dialog open. The globals and the stored values change only after an accepted run is
 * followed by ConfirmSettings. The View and Set buttons go through setDialogRunner, which the
 * tests set to inspect the picker or file dialog and return a result without showing it.
 */
#include "DialogRun.h"
#include "EditorFixture.h"

#include "editor/Gui.h"
#include "editor/ColorPicker.h"
#include "editor/OptionsDialog.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"
#include "support/FileBuilders.h"

#include <QFileDialog>

namespace {

// The exact text of the error box that OK and View show for a palette field naming no readable
// colour map.
const QString InvalidPalette = QStringLiteral(
    "The specified filename for the default palette is invalid. You must define a valid filename.");

// Compares the seven TSettings fields the tests look at, one by one; it proves a run left the
// settings as they were.
void expectSameSettings(const TSettings &a, const TSettings &b)
{
    EXPECT_EQ(a.Automip, b.Automip);
    EXPECT_EQ(a.AutoTransparent, b.AutoTransparent);
    EXPECT_EQ(a.AutoColor, b.AutoColor);
    EXPECT_EQ(a.ShowPalette, b.ShowPalette);
    EXPECT_EQ(a.AutomipAlign, b.AutomipAlign);
    EXPECT_EQ(a.DefaultPalette, b.DefaultPalette);
    EXPECT_EQ(a.AutomipFilter, b.AutomipFilter);
}

} // namespace

class OptionsDialog : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // This is set before FillFromSettings so the field shows an existing colour map; the
        // marking test compares against this name.
        DefaultPalette = rampCmp();
        dialog.FillFromSettings();
    }
    void TearDown() override
    {
        // Clears any dialog runner a test installed, so it cannot reach into the next test.
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // Checks the single error box from a rejected palette, then clears the list so later checks of
    // messages.empty() start over.
    void expectInvalidPaletteBox()
    {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, InvalidPalette);
        EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        // Marked for typing over.
        EXPECT_EQ(dialog.ed_DefPal->selectedText(), dialog.ed_DefPal->text());
        messages.clear();
    }

    Tf_Opt dialog;
};

TEST_F(OptionsDialog, OkWithAPaletteThatIsNoColourMapKeepsTheDialogOpen)
{
    // Snapshot taken before any run; each bad palette must leave these settings and the stored
    // values as they were.
    const TSettings before = CurrentSettings();
    // Three ways the field can fail: empty, a path to no file, and a file whose bytes are not a
    // colour map.
    const QString cases[] = {QString(), path(QStringLiteral("missing.cmp")),
                             writeFile(QStringLiteral("text.cmp"), "not a colour map")};
    for (const QString &field : cases) {
        SCOPED_TRACE(field.toStdString());
        bool openAfterOk = false;
        const int result = ExecWith(dialog, [&] {
            dialog.ed_DefPal->setText(field);
            // Deselected so that a fully marked field seen in expectInvalidPaletteBox can only
            // come from the failed OK.
            dialog.ed_DefPal->deselect();
            dialog.bn_OK->click();
            // Read right after the click: a rejected palette must leave the dialog shown rather
            // than close it.
            openAfterOk = dialog.isVisible();
            expectInvalidPaletteBox();
            dialog.bn_Cancel->click(); // tests nothing
        });
        // Rejected comes from the Cancel click that ends each run, not from OK.
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(openAfterOk);
        EXPECT_TRUE(messages.empty());
        expectSameSettings(CurrentSettings(), before);
        // Refilled so the next case starts from the settings rather than from the text this case
        // left in the field.
        dialog.FillFromSettings();
    }
}

TEST_F(OptionsDialog, ShowingMarksThePaletteField)
{
    QString marked;
    ExecWith(dialog, [&] {
        // Read inside the run, because the selection is made as the dialog is shown.
        marked = dialog.ed_DefPal->selectedText();
        dialog.reject();
    });
    // DefaultPalette is the ramp map path set in SetUp, so the whole field's text is selected.
    EXPECT_EQ(marked, DefaultPalette);
}

TEST_F(OptionsDialog, CancelAndTheCloseBoxChangeNothing)
{
    const TSettings before = CurrentSettings();
    // otherMap is a valid colour map, so a Cancel or close that committed anything would visibly
    // change the palette.
    const QString otherMap = writeFile(QStringLiteral("other.cmp"), cmpBytes(rampColorMap()));
    // Both ways of closing are run with both an empty and a valid field, four runs in all.
    const std::function<void()> closings[] = {[this] { dialog.bn_Cancel->click(); },
                                              [this] {
                                                  dialog.close();
                                              }};
    for (const auto &close : closings) {
        for (const QString &field : {QString(), otherMap}) {
            const int result = ExecWith(dialog, [&] {
                dialog.ed_DefPal->setText(field);
                dialog.tb_MipMapNum->setValue(4);
                dialog.rb_even->setChecked(true);
                dialog.cb_DefTransp->setChecked(true);
                dialog.cb_TryGetColor->setChecked(false);
                close();
            });
            EXPECT_EQ(result, QDialog::Rejected);
        }
    }
    EXPECT_TRUE(messages.empty());
    expectSameSettings(CurrentSettings(), before);
    // After four closed runs the store still has no Automip entry, so no path wrote to it.
    EXPECT_FALSE(storedSetting(QStringLiteral("Automip")).isValid()); // nothing stored
}

TEST_F(OptionsDialog, OkTakesTheControlsAndAutomipDecidesAutoMipmaps)
{
    // TSettings is built by position; the checks below show how these values fill the controls: 3
    // mipmaps, Even picked, auto transparency off, auto colour on.
    ApplySettings(TSettings {3, false, true, true, 0, DefaultPalette});
    dialog.FillFromSettings();
    EXPECT_EQ(dialog.tb_MipMapNum->value(), 3);
    EXPECT_TRUE(dialog.rb_even->isChecked());
    EXPECT_FALSE(dialog.cb_DefTransp->isChecked());
    EXPECT_TRUE(dialog.cb_TryGetColor->isChecked());

    const QString otherMap = writeFile(QStringLiteral("other.cmp"), cmpBytes(rampColorMap()));
    const struct
    {
        int automip;
        bool autoMipmaps;
    } cases[] = {{1, false}, {2, true}, {4, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.automip);
        CurrentTexture.AutoMipmaps = !c.autoMipmaps;
        const int result = ExecWith(dialog, [&] {
            dialog.ed_DefPal->setText(otherMap);
            dialog.tb_MipMapNum->setValue(c.automip);
            dialog.rb_odd->setChecked(true);
            dialog.cb_DefTransp->setChecked(true);
            dialog.cb_TryGetColor->setChecked(false);
            dialog.bn_OK->click();
        });
        ASSERT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(DefaultPalette, otherMap); // taken as the dialog closes
        // For these accepted runs, ConfirmSettings returns true and moves the control values into
        // the globals and the settings store.
        EXPECT_TRUE(dialog.ConfirmSettings(true));
        EXPECT_EQ(Automip, c.automip);
        EXPECT_EQ(CurrentTexture.AutoMipmaps, c.autoMipmaps);
        EXPECT_EQ(storedSetting(QStringLiteral("Automip")).toInt(), c.automip);
    }
    EXPECT_TRUE(messages.empty());
    // rb_odd, picked on every run, leaves AutomipAlign at 1; Even gives 0, as the box filter test
    // shows.
    EXPECT_EQ(AutomipAlign, 1);
    EXPECT_TRUE(AutoTransparent);
    EXPECT_FALSE(AutoColor);
    EXPECT_TRUE(ShowPalette); // not the dialog's
    EXPECT_EQ(storedSetting(QStringLiteral("DefaultPalette")).toString(), otherMap);
    // PreviewOn is written along with the others and reads back as 1.
    EXPECT_EQ(storedSetting(QStringLiteral("PreviewOn")).toInt(), 1);
}

TEST_F(OptionsDialog, TheBoxFilterIsAThirdChoiceStoredApart)
{
    // Even stays stored as it was while the box filter is chosen, and comes back with Even.
    ApplySettings(TSettings {2, true, false, true, 0, DefaultPalette});
    dialog.FillFromSettings();
    ASSERT_EQ(ExecWith(dialog,
                       [&] {
                           dialog.rb_Box->setChecked(true);
                           dialog.bn_OK->click();
                       }),
              QDialog::Accepted);
    // Choosing Box stores filter 1 and align 0, while the other settings keep the values applied
    // above.
    EXPECT_TRUE(dialog.ConfirmSettings(false));
    EXPECT_EQ(AutomipFilter, mfBox);
    EXPECT_EQ(AutomipAlign, 0);
    EXPECT_EQ(storedSetting(QStringLiteral("AutomipFilter")).toInt(), 1);
    EXPECT_EQ(storedSetting(QStringLiteral("AutomipAlign")).toInt(), 0);
    EXPECT_EQ(storedSetting(QStringLiteral("Automip")).toInt(), 2);
    EXPECT_EQ(storedSetting(QStringLiteral("AutoTransparent")).toInt(), 1);

    bool previewOn = true;
    // Reading back from the store shows that the box filter survives a reload, and refilling the
    // dialog checks the Box button again.
    const TSettings stored = StoredSettings(previewOn);
    EXPECT_EQ(stored.AutomipFilter, mfBox);
    dialog.FillFromSettings();
    EXPECT_TRUE(dialog.rb_Box->isChecked());

    ASSERT_EQ(ExecWith(dialog,
                       [&] {
                           dialog.rb_even->setChecked(true);
                           dialog.bn_OK->click();
                       }),
              QDialog::Accepted);
    EXPECT_TRUE(dialog.ConfirmSettings(false));
    // Picking Even again gives mfPick, stored as 0, with the alignment still 0.
    EXPECT_EQ(AutomipFilter, mfPick);
    EXPECT_EQ(storedSetting(QStringLiteral("AutomipFilter")).toInt(), 0);
    EXPECT_EQ(storedSetting(QStringLiteral("AutomipAlign")).toInt(), 0);
}

TEST_F(OptionsDialog, ViewShowsThePaletteInThePickerWithoutChoosing)
{
    // The picker belongs to the test and is given to the dialog, so the runner can compare the
    // shown dialog's address with it.
    TColPal picker;
    dialog.ColPal = &picker;
    int shown = 0;
    // The runner checks the picker's view-only state: grid disabled, Cancel and the index controls
    // hidden, OK visible.
    setDialogRunner([&](QDialog &shownDialog) {
        ++shown;
        EXPECT_EQ(&shownDialog, &picker);
        EXPECT_EQ(picker.PalFileName, dialog.ed_DefPal->text());
        EXPECT_FALSE(picker.DrawGrid1->isEnabled());
        EXPECT_TRUE(picker.bn_cancel->isHidden());
        EXPECT_TRUE(picker.lb_index->isHidden());
        EXPECT_TRUE(picker.ed_index->isHidden());
        EXPECT_FALSE(picker.bn_okay->isHidden());
        return int(QDialog::Accepted);
    });

    // A file that is no colour map makes View show the same error box as OK and never reach the
    // picker.
    dialog.ed_DefPal->setText(writeFile(QStringLiteral("text.cmp"), "no map"));
    dialog.bn_DefPalView->click();
    expectInvalidPaletteBox();
    EXPECT_EQ(shown, 0);

    dialog.ed_DefPal->setText(rampCmp());
    dialog.bn_DefPalView->click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(messages.empty());
    // Ready to choose again.
    EXPECT_TRUE(picker.DrawGrid1->isEnabled());
    EXPECT_FALSE(picker.bn_cancel->isHidden());
    EXPECT_FALSE(picker.lb_index->isHidden());
    EXPECT_FALSE(picker.ed_index->isHidden());
}

TEST_F(OptionsDialog, SetStartsAtAColourMapAndTakesTheChosenFile)
{
    QString chosen;
    QStringList startNames;
    // Each Set click opens a file dialog through this runner. The runner records the start name
    // and returns Rejected until chosen is set.
    setDialogRunner([&](QDialog &shown) {
        auto &files = static_cast<QFileDialog &>(shown);
        EXPECT_EQ(files.windowTitle(), QStringLiteral("Open Palette..."));
        EXPECT_EQ(files.defaultSuffix(), QStringLiteral("cmp"));
        EXPECT_EQ(files.nameFilters(),
                  (QStringList {QStringLiteral("Jedi Knight Color Map (*.cmp)"),
                                QStringLiteral("Jedi Knight Archives (*.gob *.goo)")}));
        // Joining selectedFiles with ';' gives the start name as one string, empty when the dialog
        // opened without one.
        startNames << files.selectedFiles().join(QLatin1Char(';'));
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        files.selectFile(chosen);
        return int(QDialog::Accepted);
    });

    const QString map = rampCmp();
    dialog.ed_DefPal->setText(map);
    dialog.bn_DefPalSet->click();
    dialog.ed_DefPal->setText(path(QStringLiteral("missing.cmp")));
    dialog.bn_DefPalSet->click();
    ASSERT_EQ(startNames.size(), 2);
    EXPECT_EQ(startNames[0], map);
    EXPECT_EQ(startNames[1], QString()); // no colour map: no start name
    // A cancelled Set leaves the field's text as typed.
    EXPECT_EQ(dialog.ed_DefPal->text(), path(QStringLiteral("missing.cmp"))); // cancelled

    chosen = writeFile(QStringLiteral("chosen.cmp"), cmpBytes(rampColorMap()));
    dialog.bn_DefPalSet->click();
    EXPECT_EQ(dialog.ed_DefPal->text(), chosen);
    EXPECT_TRUE(messages.empty());
}

TEST_F(OptionsDialog, AssociateReportsAFailedRegistrationInAnErrorBox)
{
    int calls = 0;
    bool succeed = true;
    // Register is replaced by a lambda that counts calls and fills the error text only when it
    // fails.
    dialog.Register = [&](QString &error) {
        ++calls;
        if (!succeed)
            error = QStringLiteral("Cannot write /data/mime/packages/celwright.xml: denied");
        return succeed;
    };
    dialog.bn_Reg->click();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(messages.empty()); // success shows nothing

    succeed = false;
    dialog.bn_Reg->click();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(messages.size(), 1u);
    // The error box shows the text Register wrote, unchanged.
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Cannot write /data/mime/packages/celwright.xml: denied"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
}
