// Unsaved changes: the window's modified mark, and the question every action that would lose
// them asks, answered Save, Discard and Cancel.

#include "EditorFixture.h"

#include "editor/Gui.h"

#include "core/Procs.h"
#include "dialogs/MatOpen.h"
#include "support/FileBuilders.h"

#include <QDir>
#include <QFileDialog>
#include <QUndoStack>

#include <functional>

class UnsavedChanges : public EditorTest
{
protected:
    void TearDown() override
    {
        setDialogRunner({});
        EditorTest::TearDown();
    }

    // A window editing a three-cel wall.mat from which a cel was deleted.
    Tm_main &changedWall()
    {
        Tm_main &w = window();
        wall = writeFile(QStringLiteral("wall.mat"), textureMat({{}, {}, {}}, 16, 16, 1));
        EXPECT_TRUE(w.LoadTexture(wall, true));
        EXPECT_FALSE(w.isWindowModified());
        w.mn_DelCel->trigger();
        EXPECT_EQ(CurrentTexture.CelCount, 2);
        EXPECT_TRUE(w.isWindowModified());
        return w;
    }

    // Every question is answered `reply` (and its state recorded); the dialogs are answered as
    // a user would: the open dialog picks door.mat, the save dialog saves.mat, New accepts.
    void answerWith(MsgAnswer reply)
    {
        setMessageFunction([this, reply](const QString &text, const QString &, MsgIcon,
                                         MsgButtons buttons) {
            asked << text;
            idleWhileAsked = idleWhileAsked && EditorIdle;
            if (whileAsked)
                whileAsked();
            return buttons == MsgButtons::SaveDiscardCancel ? reply : MsgAnswer::Ok;
        });
        door = writeFile(QStringLiteral("door.mat"), textureMat({{}}, 8, 8, 1));
        setDialogRunner([this](QDialog &dialog) {
            shown << dialog.objectName();
            if (auto *files = qobject_cast<QFileDialog *>(&dialog))
                files->selectFile(dialog.objectName() == QLatin1String("SaveDlg")
                                      ? path(QStringLiteral("saved.mat"))
                                      : door);
            return int(QDialog::Accepted);
        });
    }

    QString wall;
    QString door;
    QStringList asked;
    QStringList shown;
    bool idleWhileAsked = true;
    std::function<void()> whileAsked;
};

TEST_F(UnsavedChanges, EveryDiscardingActionAsksFirst)
{
    const struct
    {
        const char *action;
        std::function<void(Tm_main &)> run;
        // What the action leaves when it goes ahead: the panel, or a closed window.
        const char *panelAfter;
    } actions[] = {
        {"close", [](Tm_main &w) { w.close(); }, nullptr},
        {"new", [](Tm_main &w) { w.mn_New->trigger(); }, "Untitled"},
        {"open", [](Tm_main &w) { w.Open1->trigger(); }, "door.mat"},
        {"drop", [this](Tm_main &w) { w.FilesDropped({door}); }, "door.mat"},
        {"request",
         [this](Tm_main &w) {
             w.SystemOpen();
             w.SystemExecuteMacro({QStringLiteral("[FileOpen(\"%1\")]").arg(door)});
             w.SystemClose();
         },
         "door.mat"},
        {"exit request",
         [](Tm_main &w) {
             w.SystemOpen();
             w.SystemExecuteMacro({QStringLiteral("[Exit]")});
             w.SystemClose();
         },
         nullptr},
    };
    for (const auto &action : actions) {
        for (const MsgAnswer reply : {MsgAnswer::Cancel, MsgAnswer::Discard, MsgAnswer::Save}) {
            SCOPED_TRACE(std::string(action.action) + " answered " + std::to_string(int(reply)));
            asked.clear();
            shown.clear();
            idleWhileAsked = true;
            QFile::remove(path(QStringLiteral("saved.mat")));
            Tm_main &w = changedWall();
            w.show();
            bool closed = false;
            QObject::connect(&w, &Tm_main::formClosed, [&] { closed = true; });
            // A request that arrives while the question is up is not served.
            const QString other = writeFile(QStringLiteral("other.mat"), textureMat({{}}, 4, 4, 1));
            whileAsked = [&w, other] {
                w.SystemExecuteMacro({QStringLiteral("[FileOpen(\"%1\")]").arg(other)});
            };
            answerWith(reply);

            action.run(w);
            EXPECT_EQ(asked, QStringList {QStringLiteral("Save changes to wall.mat?")});
            EXPECT_FALSE(idleWhileAsked);
            EXPECT_NE(w.pnl_TX_file->text(), QStringLiteral("other.mat"));

            const bool goesAhead = reply != MsgAnswer::Cancel;
            EXPECT_EQ(shown.contains(QStringLiteral("SaveDlg")), reply == MsgAnswer::Save);
            EXPECT_EQ(QFile::exists(path(QStringLiteral("saved.mat"))), reply == MsgAnswer::Save);
            if (reply == MsgAnswer::Save) {
                // The saved file holds the changed texture.
                TTexture saved;
                QString error;
                ASSERT_TRUE(reported(ReadMat(saved, path(QStringLiteral("saved.mat"))), true, error));
                EXPECT_EQ(saved.CelCount, 2);
            }
            if (!action.panelAfter) {
                EXPECT_EQ(closed, goesAhead);
                EXPECT_EQ(w.isVisible(), !goesAhead);
            } else {
                EXPECT_EQ(w.pnl_TX_file->text(),
                          goesAhead ? QString::fromLatin1(action.panelAfter)
                                    : QStringLiteral("wall.mat"));
            }
            if (!goesAhead) {
                EXPECT_EQ(CurrentTexture.CelCount, 2);
                EXPECT_TRUE(w.isWindowModified());
                EXPECT_FALSE(w.ShellExitRequested);
            }
            EXPECT_TRUE(EditorIdle);
            whileAsked = nullptr;
            m_window.reset();
        }
    }
}

TEST_F(UnsavedChanges, ASaveThatDoesNotHappenKeepsTheTexture)
{
    Tm_main &w = changedWall();
    answerWith(MsgAnswer::Save);
    // The save dialog is cancelled: the texture stays, and so does the window.
    setDialogRunner([](QDialog &) { return int(QDialog::Rejected); });
    w.show();
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(CurrentTexture.CelCount, 2);
    EXPECT_TRUE(w.isWindowModified());
}

TEST_F(UnsavedChanges, TheMarkFollowsLoadsSavesAndUndo)
{
    Tm_main &w = changedWall();
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("[*]")));
    answerWith(MsgAnswer::Cancel);
    w.mn_SaveMat->trigger();
    EXPECT_FALSE(w.isWindowModified());
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("saved.mat"));

    // Undo back past the save is a change again; redo reaches the saved texture.
    w.undoStack->undo();
    EXPECT_TRUE(w.isWindowModified());
    w.undoStack->redo();
    EXPECT_FALSE(w.isWindowModified());

    // A file that was not touched is replaced without a question.
    w.Open1->trigger();
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("door.mat"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(w.undoStack->canUndo());
}
