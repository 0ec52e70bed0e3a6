// Undo and redo of every command that changes the texture: the texture comes back byte for byte,
// as a save shows, and the view with it.

#include "EditorFixture.h"

#include "editor/Gui.h"
#include "editor/ColorPicker.h"

#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"

#include <QAction>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include <functional>

class Undo : public EditorTest
{
protected:
    // The runner is cleared before the fixture's own teardown, so an answer set by one test never
    // reaches the next.
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // The texture as Save MAT writes it.
    QByteArray saved(const QString &name)
    {
        const QString file = path(name);
        // Writes CurrentTexture, not anything the window shows, so the bytes compared are exactly
        // what a save produces.
        EXPECT_TRUE(WriteMat(CurrentTexture, file, true, false));
        return readFile(name);
    }

    // Finds the action by its object name; findChild gives null when no action has it.
    QAction *item(const char *name) { return window().findChild<QAction *>(QLatin1String(name)); }
};

TEST_F(Undo, EveryCommandIsUndoneAndRedoneByteForByte)
{
    const QString bmp = writeFile(QStringLiteral("new.bmp"), patternBmp(16, 16, 9));
    // command is also the text the Undo and Redo items must name, as in &Undo Insert Cel.
    const struct
    {
        const char *command;
        std::function<void(Tm_main &)> prepare;
        std::function<void(Tm_main &)> run;
    } commands[] = {
        {"Insert Cel", {}, [](Tm_main &w) { w.mn_InsCel->trigger(); }},
        {"Append Cel", {}, [](Tm_main &w) { w.mn_AddCel->trigger(); }},
        {"Delete Cel", {}, [](Tm_main &w) { w.mn_DelCel->trigger(); }},
        {"Add MipMap", {}, [](Tm_main &w) { w.mn_AddMip->trigger(); }},
        {"Delete MipMap", {}, [](Tm_main &w) { w.mn_DelMip->trigger(); }},
        {"Autogenerate MipMap",
         [](Tm_main &w) { w.tb_Mip->setValue(2); },
         [](Tm_main &w) { w.mn_Autogen->trigger(); }},
        {"Select File",
         [bmp](Tm_main &) {
             setDialogRunner([bmp](QDialog &dialog) {
                 static_cast<QFileDialog &>(dialog).selectFile(bmp);
                 return int(QDialog::Accepted);
             });
         },
         [](Tm_main &w) { w.mn_SelFile->trigger(); }},
        {"Change Color",
         [](Tm_main &) {
             setDialogRunner([](QDialog &dialog) {
                 static_cast<TColPal &>(dialog).ed_index->setText(QStringLiteral("35"));
                 return int(QDialog::Accepted);
             });
         },
         [](Tm_main &w) { w.bn_Color->click(); }},
        {"Transparency", {}, [](Tm_main &w) { w.bn_transp->click(); }},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.command);
        Tm_main &w = window();
        // Each pass starts a fresh window and loads the same file, so no command sees another's
        // changes.
        PaletteFileName = rampCmp();
        // Cel 2 of three, two levels; cel 2 level 2 differs from what would be generated.
        ASSERT_TRUE(w.LoadTexture(
            writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 16, 16, 2)), true));
        // Cel 2 is made current and the change handler is called directly, so the commands act on
        // the middle cel.
        w.tb_Cel->setValue(2);
        w.tb_CelChange();
        // prepare runs before the snapshot, so what it sets up, such as a mip count of 2 or a
        // dialog answer, belongs to the baseline rather than to the command.
        if (c.prepare)
            c.prepare(w);
        const QByteArray before = saved(QStringLiteral("before.mat"));
        const QString caption = w.gp_Cel->title();

        c.run(w);
        const QByteArray after = saved(QStringLiteral("after.mat"));
        // A command that changed nothing would make the undo check pass trivially, so the pass
        // stops here.
        ASSERT_NE(after, before);
        EXPECT_EQ(item("mn_Undo")->text(), QStringLiteral("&Undo %1").arg(c.command));
        EXPECT_TRUE(item("mn_Undo")->isEnabled());
        EXPECT_TRUE(w.isWindowModified());

        item("mn_Undo")->trigger();
        EXPECT_EQ(saved(QStringLiteral("undone.mat")), before);
        // The cel caption checks that the view, not just the data, came back.
        EXPECT_EQ(w.gp_Cel->title(), caption);
        EXPECT_FALSE(w.isWindowModified());
        EXPECT_EQ(item("mn_Redo")->text(), QStringLiteral("&Redo %1").arg(c.command));

        item("mn_Redo")->trigger();
        EXPECT_EQ(saved(QStringLiteral("redone.mat")), after);
        EXPECT_TRUE(w.isWindowModified());
        setDialogRunner({});
        // The window is dropped so that the next pass builds a new one through window().
        m_window.reset();
    }
}

TEST_F(Undo, AColourMatAndARefusedCommandLeaveNoStep)
{
    Tm_main &w = window();
    w.InitNewColorMat();
    setDialogRunner([](QDialog &dialog) {
        static_cast<TColPal &>(dialog).ed_index->setText(QStringLiteral("35"));
        return int(QDialog::Accepted);
    });
    const QByteArray before = saved(QStringLiteral("before.mat"));
    w.bn_Color->click();
    EXPECT_EQ(CurrentTexture.cel(1).Color, 35);
    // Colour, then a cel: two steps, undone below in reverse order.
    w.mn_AddCel->trigger();
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/2"));
    w.undoStack->undo();
    w.undoStack->undo();
    EXPECT_EQ(saved(QStringLiteral("undone.mat")), before);
    // The type label shows that the restored texture is still a colour one.
    EXPECT_EQ(w.lb_MAT_Type->text(), QStringLiteral("Color"));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 1/1"));

    // A command the core refuses changes nothing and leaves nothing to undo.
    w.InitNewTextureMat();
    w.mn_DelMip->trigger(); // one level only
    EXPECT_FALSE(w.undoStack->canUndo());
    w.mn_DelCel->trigger(); // the only cel
    EXPECT_FALSE(w.undoStack->canUndo());
}

TEST_F(Undo, TheKeysOfTheEditMenu)
{
    Tm_main &w = window();
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 16, 16, 1)), true));
    // Deleting a cel leaves two cels and one step on the stack for the keys to walk.
    w.mn_DelCel->trigger();
    // The window must be shown and active so that the key clicks reach its shortcuts.
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Ctrl+Shift+Z and Ctrl+Y both redo: each undo brings back the third cel, and each redo
    // deletes it again.
    const struct
    {
        QKeyCombination key;
        int cels;
    } keys[] = {
        {Qt::CTRL | Qt::Key_Z, 3},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, 2},
        {Qt::CTRL | Qt::Key_Z, 3},
        {Qt::CTRL | Qt::Key_Y, 2},
    };
    for (const auto &k : keys) {
        QTest::keyClick(&w, k.key.key(), k.key.keyboardModifiers());
        EXPECT_EQ(CurrentTexture.CelCount, k.cels) << QKeySequence(k.key).toString().toStdString();
    }
}
