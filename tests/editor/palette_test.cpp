#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "editor/Gui.h"

#include "core/Procs.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QApplication>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>

class PaletteField : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Records the state of EditorIdle with every message box.
        setMessageFunction(
            [this](const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) {
                messages.push_back({text, caption, icon, buttons});
                idleDuringBoxes.push_back(EditorIdle);
                return MsgAnswer::Ok;
            });
    }
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    void expectFallbackWarning()
    {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("The specified palette file could not be loaded. "
                                 "Using default palette instead."));
        EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Warning);
        EXPECT_FALSE(idleDuringBoxes[0]);
        EXPECT_EQ(PaletteFileName, DefaultPalette);
        EXPECT_EQ(window().ed_Pal->text(), DefaultPalette);
        EXPECT_TRUE(EditorIdle);
    }

    // A window showing a new texture, and a second colour map whose entry 0 is unlike the ramp's.
    Tm_main &showingNewTexture()
    {
        Tm_main &w = window();
        w.InitNewTextureMat();
        TColorMap other = rampColorMap();
        other[0] = TRgb {1, 2, 3};
        m_other = writeFile(QStringLiteral("other.cmp"), cmpBytes(other));
        return w;
    }

    std::vector<bool> idleDuringBoxes;
    QString m_other;
};

TEST_F(PaletteField, LeavingTheFieldCommitsAColourMapOrFallsBack)
{
    Tm_main &w = showingNewTexture();
    w.ed_Pal->setText(m_other);
    w.ed_PalExit(w.ed_Pal);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(PaletteFileName, m_other);
    EXPECT_EQ(shownAt(0, 0), qRgb(1, 2, 3)); // redrawn at once
    EXPECT_TRUE(EditorIdle);

    const QImage picture = w.im_Preview->picture();
    w.ed_Pal->setText(writeFile(QStringLiteral("fake.cmp"), "CMPX and more"));
    w.ed_PalExit(w.ed_Pal);
    expectFallbackWarning();
    EXPECT_EQ(w.im_Preview->picture(), picture); // nothing is redrawn by the fallback
}

TEST_F(PaletteField, FocusLeavingForAnotherControlRunsTheExit)
{
    Tm_main &w = showingNewTexture();
    w.ed_Pal->setText(path(QStringLiteral("nothing.cmp")));

    // A message box or another application taking the focus does not commit the field.
    QFocusEvent deactivated(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.ed_Pal, &deactivated);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());

    QFocusEvent tabbedAway(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.ed_Pal, &tabbedAway);
    QCoreApplication::processEvents(); // the warning waits for the focus change to end
    expectFallbackWarning();

    messages.clear();
    w.ed_Pal->setText(m_other);
    QFocusEvent clickedAway(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(w.ed_Pal, &clickedAway);
    EXPECT_EQ(PaletteFileName, m_other);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PaletteField, PaletteButtonOpensTheDialogAtTheFieldsName)
{
    Tm_main &w = showingNewTexture();
    QString chosen;
    QStringList startNames;
    setDialogRunner([&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        EXPECT_EQ(files.windowTitle(), QStringLiteral("Open Palette..."));
        EXPECT_EQ(files.defaultSuffix(), QStringLiteral("cmp"));
        EXPECT_EQ(files.nameFilters(),
                  (QStringList {QStringLiteral("Jedi Knight Color Map (*.cmp)"),
                                QStringLiteral("Jedi Knight Archives (*.gob *.goo)")}));
        startNames << files.selectedFiles().join(QLatin1Char(';'));
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        files.selectFile(chosen);
        return int(QDialog::Accepted);
    });

    // Cancelled, with an empty field: no start name, nothing changes.
    w.ed_Pal->clear();
    const QString before = PaletteFileName;
    w.bn_PalClick();
    EXPECT_EQ(startNames.value(0), QString());
    EXPECT_EQ(PaletteFileName, before);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(EditorIdle);

    // A colour map chosen: it goes into the field and is drawn with.
    w.ed_Pal->setText(QStringLiteral(">") + m_other);
    chosen = m_other;
    w.bn_PalClick();
    EXPECT_EQ(startNames.value(1), m_other); // the host marker is dropped from the start name
    EXPECT_EQ(w.ed_Pal->text(), m_other);
    EXPECT_EQ(PaletteFileName, m_other);
    EXPECT_EQ(shownAt(0, 0), qRgb(1, 2, 3));
    EXPECT_TRUE(messages.empty());

    // A file that is no colour map: the warning and the default.
    chosen = writeFile(QStringLiteral("plain.cmp"), "not a map");
    w.bn_PalClick();
    expectFallbackWarning();
}

TEST_F(PaletteField, HostPaletteButtonAsksTheHost)
{
    FakeHost host;
    PluginMode = true;
    HostObject = host.host();
    host.files[QStringLiteral("misc\\night.cmp")] = cmpBytes(rampColorMap());
    host.files[QStringLiteral("night.cmp")] = cmpBytes(rampColorMap());
    Tm_main &w = showingNewTexture();

    const struct
    {
        const char *field;
        const char *picked;
        const char *expectedCall;
    } cases[] = {
        {"", "", "pick:3:"}, // nothing chosen: nothing changes
        {">misc\\old.cmp", "misc\\night.cmp", "pick:3:old.cmp"}, // bare name of the field
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        w.ed_Pal->setText(QLatin1String(c.field));
        host.pickAnswer = QLatin1String(c.picked);
        host.calls.clear();
        w.bn_QuarryPalClick();
        EXPECT_EQ(host.calls.value(0), QLatin1String(c.expectedCall));
        EXPECT_TRUE(EditorIdle);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.ed_Pal->text(), QStringLiteral(">misc\\night.cmp"));
    EXPECT_EQ(PaletteFileName, QStringLiteral(">misc\\night.cmp"));
    EXPECT_EQ(shownAt(0, 0), qRgb(0, 255, 0)); // ramp entry 0

    host.pickAnswer = QStringLiteral("misc\\readme.txt");
    w.bn_QuarryPalClick();
    expectFallbackWarning();
}

TEST_F(PaletteField, TheLightControlFollowsThePalettesTables)
{
    Tm_main &w = showingNewTexture(); // a cel of index 0
    const TColorMap ramp = rampColorMap();
    auto rgbOf = [](const TRgb &c) {
        return qRgb(c.Red, c.Green, c.Blue);
    };

    // A colour map of colours only: off, disabled, and the tip says why.
    w.ed_Pal->setText(m_other);
    w.ed_PalExit(w.ed_Pal);
    EXPECT_FALSE(w.cb_Light->isEnabled());
    EXPECT_FALSE(w.tb_Light->isEnabled());
    EXPECT_TRUE(w.cb_Light->toolTip().contains(QStringLiteral("no light levels")));

    // Level 7 shows index 0 as 200; every other level as itself.
    TLightTables tables {};
    for (auto &table : tables)
        for (int i = 0; i < 256; ++i)
            table[i] = std::uint8_t(i);
    tables[7][0] = 200;
    w.ed_Pal->setText(writeFile(QStringLiteral("full.cmp"), cmpBytes(ramp, tables)));
    w.ed_PalExit(w.ed_Pal);
    ASSERT_TRUE(w.cb_Light->isEnabled());
    EXPECT_FALSE(w.cb_Light->isChecked()); // off until asked for
    EXPECT_FALSE(w.tb_Light->isEnabled());
    w.tb_Light->setValue(7);
    w.DispTex();
    EXPECT_EQ(shownAt(0, 0), rgbOf(ramp[0]));

    w.cb_Light->click();
    EXPECT_TRUE(w.tb_Light->isEnabled());
    EXPECT_EQ(shownAt(0, 0), rgbOf(ramp[200]));
    w.tb_Light->setValue(8);
    w.tb_LightChange();
    EXPECT_EQ(shownAt(0, 0), rgbOf(ramp[0]));
    w.tb_Light->setValue(7);
    w.tb_LightChange();

    // Without Show Palette there is no colour map to light.
    w.cb_PalShow->click();
    EXPECT_FALSE(w.cb_Light->isEnabled());
    EXPECT_TRUE(w.cb_Light->toolTip().contains(QStringLiteral("Show Palette")));
    w.cb_PalShow->click();
    EXPECT_EQ(shownAt(0, 0), rgbOf(ramp[200]));

    // Back to a map without tables: the cel shows in the map's own colours.
    w.ed_Pal->setText(m_other);
    w.ed_PalExit(w.ed_Pal);
    EXPECT_FALSE(w.cb_Light->isEnabled());
    EXPECT_EQ(shownAt(0, 0), qRgb(1, 2, 3));
    EXPECT_TRUE(messages.empty());
}
