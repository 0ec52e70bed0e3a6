/*
 * Drives the editor's two entry points and checks what the running window showed: EntryStartup for
 * a standalone start, and EntryPlugin for a start under a FakeHost. Each test calls whenRunning
 * before an entry. That queues a zero-delay timer which fires inside the entry's event loop,
 * records the window's state into `seen`, runs an optional action and closes the window, so the
 * entry call returns. The instance lock named InstanceLockName is the state shared across tests.
 * It exists only while an editor runs, and a second holder makes both entries refuse to start.
 */
#include "app/Startup.h"
#include "batch/BatchWindow.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "editor/EditorWindows.h"
#include "editor/MainWindow.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"
#include "tests/editor/EditorFixture.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// What the running editor showed, taken while it ran.
struct Seen
{
    // Only the timer callback sets this, so false after an entry returns means the check never ran
    // inside the editor's loop.
    bool ran = false;
    QString caption;
    QString file;
    int celCount = 0;
    // Size of level 1 of cel 1, the first cel's full-size image; cels and levels are counted from
    // 1.
    QSize celSize;
    // Visibility of mn_OpenQuarry, expected only in plugin mode.
    bool quarryItem = false;
    bool quarryPalette = false;
    // True only when both of the batch window's host buttons are shown.
    bool batchHostButtons = false;
    bool plugin = false;
    // Read with TNamedLock::exists while the window is open, before the close releases the lock.
    bool lockHeld = false;
};

} // namespace

class Entry : public EditorTest
{
protected:
    void TearDown() override
    {
        // EndEntry runs before EditorTest's own teardown.
        EndEntry();
        EditorTest::TearDown();
    }

    // Arranges for the editor, once it runs, to be looked at, acted on, and closed.
    void whenRunning(const std::function<void(Tm_main &)> &act = {})
    {
        // Reset first, so fields from an earlier start in the same test cannot pass for this
        // one's.
        seen = Seen();
        // A zero-delay single shot fires only once an event loop runs, which is inside the entry's
        // own loop. `act` is captured by value because whenRunning returns long before the timer
        // fires.
        QTimer::singleShot(0, [this, act] {
            Tm_main *window = CurrentMainWindow();
            // A failed assertion returns from this lambda before `ran` is set, so the test's check
            // of seen.ran fails as well.
            ASSERT_NE(window, nullptr);
            seen.ran = true;
            seen.caption = window->windowTitle();
            seen.file = window->pnl_TX_file->text();
            seen.celCount = CurrentTexture.CelCount;
            seen.celSize = CurrentTexture.cel(1).level(1).size();
            seen.quarryItem = window->mn_OpenQuarry->isVisible();
            // Shown, with the picture it is given at its first showing.
            seen.quarryPalette
                = !window->bn_QuarryPal->isHidden() && !window->bn_QuarryPal->icon().isNull();
            // The batch window is made at its first use, with the start's host buttons.
            const Tm_batch &batch = BatchWindow(window);
            seen.batchHostButtons
                = !batch.bn_SelQuarry->isHidden() && !batch.bn_QuarryPal->isHidden();
            seen.plugin = PluginMode;
            // lockHeld records whether the named instance lock exists while the editor is running.
            seen.lockHeld = TNamedLock::exists(QString::fromLatin1(InstanceLockName));
            // The action runs on the live window before the close. It can leave answers in place
            // for the dialogs that the close raises.
            if (act)
                act(*window);
            // This close ends the entry's run and lets EntryStartup or EntryPlugin return with
            // what was recorded.
            window->close();
        });
    }

    Seen seen;
};

TEST_F(Entry, StandaloneStartsNewOrOpensTheNamedFile)
{
    // No file name gives a new untitled texture of one 64 x 64 cel, the standalone caption and no
    // host controls.
    whenRunning();
    EXPECT_TRUE(EntryStartup(QString()));
    EXPECT_TRUE(seen.ran);
    // The "[*]" is Qt's placeholder for the window-modified mark, so it stays in the title text.
    EXPECT_EQ(seen.caption, QStringLiteral("Celwright[*]"));
    EXPECT_EQ(seen.file, QStringLiteral("Untitled"));
    EXPECT_EQ(seen.celCount, 1);
    EXPECT_EQ(seen.celSize, QSize(64, 64));
    EXPECT_FALSE(seen.plugin);
    EXPECT_FALSE(seen.quarryItem);
    EXPECT_FALSE(seen.batchHostButtons);
    EXPECT_TRUE(seen.lockHeld);
    // Closing the window released the lock.
    EXPECT_FALSE(TNamedLock::exists(QString::fromLatin1(InstanceLockName)));
    EXPECT_EQ(ApplicationTitle, QStringLiteral("Celwright V2"));
    EXPECT_EQ(VersionText, QStringLiteral("Version 2.00 \u00DF"));

    // A name with blanks is one file name.
    const QString mat = writeFile(QStringLiteral("my wall.mat"), textureMat({{}, {}}, 32, 32, 1));
    whenRunning();
    // The path holds a blank and is passed as one string; the file field shows only its bare name.
    EXPECT_TRUE(EntryStartup(mat));
    EXPECT_EQ(seen.file, QStringLiteral("my wall.mat"));
    EXPECT_EQ(seen.celCount, 2);
    EXPECT_EQ(seen.celSize, QSize(32, 32));
#if !defined(Q_OS_WIN)
    // A name of bytes that are no UTF-8 (Latin-1), as the launcher's command line gives it.
    const QString latin
        = writeFile(FileNameFromNative("w\xe4ll.mat"), textureMat({{}, {}, {}}, 8, 8, 1));
    whenRunning();
    // The name is built from native bytes, so the check is that those bytes survive from start to
    // the file field.
    EXPECT_TRUE(EntryStartup(latin));
    EXPECT_EQ(seen.file, FileNameFromNative("w\xe4ll.mat"));
    EXPECT_EQ(seen.celCount, 3);
#endif

    // A file that cannot be read: one message naming it, then a new texture.
    const struct
    {
        QString file;
        QString reason;
    } unreadable[] = {
        {path(QStringLiteral("gone.mat")), QStringLiteral("The file does not exist.")},
        {writeFile(QStringLiteral("trunc40.mat"), textureMat({{}, {}}, 32, 32, 1).left(40)),
         QStringLiteral("Invalid MAT")},
    };
    // Each unreadable case must give exactly one message, with the path in native separators and
    // the reader's reason, and the editor still starts with the default new texture.
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.file.toStdString());
        // Cleared on each pass, so the size check counts only this case's message.
        messages.clear();
        whenRunning();
        EXPECT_TRUE(EntryStartup(c.file));
        EXPECT_EQ(seen.file, QStringLiteral("Untitled"));
        EXPECT_EQ(seen.celCount, 1);
        EXPECT_EQ(seen.celSize, QSize(64, 64));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Cannot open %1.\n%2")
                                        .arg(QDir::toNativeSeparators(c.file), c.reason));
    }
}

TEST_F(Entry, ASecondStartWhileOneRunsStartsNothing)
{
    // A second holder of the lock stands in for an instance that is already running.
    TNamedLock other;
    ASSERT_TRUE(other.create(QString::fromLatin1(InstanceLockName)));
    FakeHost host;
    // Both entries return false and make no window while another holder has the lock.
    EXPECT_FALSE(EntryStartup(QString()));
    EXPECT_FALSE(EntryPlugin(host.object()));
    EXPECT_EQ(CurrentMainWindow(), nullptr);
    // The plugin entry refuses before it makes a single call on the host.
    EXPECT_TRUE(host.calls.isEmpty());
    // The refused starts neither took nor released the other holder's lock.
    EXPECT_TRUE(other.isHeld());
}

TEST_F(Entry, ACallWhileThisProcesssEditorIsOpenLeavesItRunning)
{
    FakeHost host;
    bool nestedStartup = true;
    bool nestedPlugin = true;
    Tm_main *before = nullptr;
    Tm_main *after = nullptr;
    // The nested calls run from inside the running editor's callback, so this process's own editor
    // already holds the lock.
    whenRunning([&](Tm_main &window) {
        before = &window;
        // Each nested call must return false and leave the same window current.
        nestedStartup = RunEntry([] { return EntryStartup(QString()); });
        nestedPlugin = RunEntry([&host] { return EntryPlugin(host.object()); });
        after = CurrentMainWindow();
        // The refused nested calls left the running editor's lock held.
        EXPECT_TRUE(InstanceMutex.isHeld());
    });
    EXPECT_TRUE(RunEntry([] { return EntryStartup(QString()); }));
    EXPECT_TRUE(seen.ran);
    EXPECT_FALSE(nestedStartup);
    EXPECT_FALSE(nestedPlugin);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(host.calls.isEmpty());
    // After the outer run ends, the lock is gone.
    EXPECT_FALSE(TNamedLock::exists(QString::fromLatin1(InstanceLockName)));
}

TEST_F(Entry, AnOldHostGetsAMessageAndAStandaloneEditor)
{
    FakeHost host;
    // An old host version leads to one error message and a fallback to a standalone window.
    host.version = 92.5;
    whenRunning();
    EXPECT_TRUE(EntryPlugin(host.object()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Wrong Quarry version!"));
    EXPECT_EQ(messages[0].text,
              QStringLiteral("Your version of Quarry seems to be obsolete. You need Quarry 0.93 or "
                             "higher for this plugin to work. Starting Celwright in Standard "
                             "Mode...."));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(seen.caption, QStringLiteral("Celwright[*]"));
    EXPECT_FALSE(seen.plugin);
    EXPECT_FALSE(seen.quarryItem);
    // The entry asks the host for its window first and for its version next.
    EXPECT_EQ(host.calls.mid(0, 2), (QStringList {"window", "version"}));
}

TEST_F(Entry, APluginStartShowsTheHostsControlsAndCanStartAgain)
{
    FakeHost host;
    // The colour map is stored under both names. pickAnswer is what the host's pick call returns.
    host.files[QStringLiteral("cmp/level.cmp")] = cmpBytes(rampColorMap());
    host.files[QStringLiteral("level.cmp")] = cmpBytes(rampColorMap());
    host.pickAnswer = QStringLiteral("cmp/level.cmp");
    QString palette;
    // Clicking bn_QuarryPal has the host pick a colour map. The chosen name lands in ed_Pal behind
    // a '>'.
    whenRunning([&palette](Tm_main &window) {
        window.bn_QuarryPal->click();
        palette = window.ed_Pal->text();
    });
    EXPECT_TRUE(EntryPlugin(host.object()));
    EXPECT_EQ(seen.caption, QStringLiteral("Celwright (Quarry Plugin)[*]"));
    EXPECT_TRUE(seen.plugin);
    EXPECT_TRUE(seen.quarryItem);
    EXPECT_TRUE(seen.quarryPalette);
    EXPECT_TRUE(seen.batchHostButtons);
    EXPECT_EQ(seen.file, QStringLiteral("Untitled"));
    EXPECT_EQ(palette, QStringLiteral(">cmp/level.cmp"));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("pick:3:dflt.cmp")));

    // The window closed; a further start works and makes a new window.
    whenRunning();
    // The second start must not be refused by anything the first one left behind.
    EXPECT_TRUE(EntryPlugin(host.object()));
    EXPECT_TRUE(seen.ran);
    EXPECT_EQ(seen.caption, QStringLiteral("Celwright (Quarry Plugin)[*]"));
}

TEST_F(Entry, APluginWindowAsksBeforeItsChangesAreLost)
{
    FakeHost host;
    bool stayedOpen = false;
    whenRunning([this, &stayedOpen](Tm_main &window) {
        // Adding a cel changes the texture, so closing must ask about saving.
        window.mn_AddCel->trigger();
        // Cancel on the save question keeps the window open.
        answer = MsgAnswer::Cancel;
        window.close();
        stayedOpen = window.isVisible();
        answer = MsgAnswer::Discard; // for the close that ends the run
    });
    EXPECT_TRUE(EntryPlugin(host.object()));
    EXPECT_TRUE(stayedOpen);
    // Two messages: the cancelled question and the one asked at the final close.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Save changes to Untitled?"));
    EXPECT_EQ(messages[0].buttons, MsgButtons::SaveDiscardCancel);

    // The next start begins anew, with nothing to ask.
    messages.clear();
    whenRunning();
    // A single cel and no question show that the discarded change did not carry over into the new
    // window.
    EXPECT_TRUE(EntryPlugin(host.object()));
    EXPECT_EQ(seen.celCount, 1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Entry, AStartWithUnchangedSettingsLeavesTheirFileAlone)
{
    const QString conf = path(QStringLiteral("settings/Lanternfield/Celwright.conf"));
    // Dated back, so that any write shows in the file's time whatever the clock's resolution.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(978307200); // 2001-01-01
    auto backdate = [&] {
        QFile file(conf);
        // The file must be opened for setFileTime to work. Only the modification time is set back.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    auto written = [&] {
        // Any write after backdating moves the time away from `old`.
        return QFileInfo(conf).lastModified() != old;
    };

    whenRunning(); // the first start stores the settings
    ASSERT_TRUE(EntryStartup(QString()));
    ASSERT_TRUE(QFile::exists(conf));

    // Backdated after the first store, so a start that writes nothing leaves the old time in
    // place.
    backdate();
    whenRunning();
    ASSERT_TRUE(EntryStartup(QString()));
    EXPECT_FALSE(written());

    // A setting changed while the editor runs is stored at its close.
    whenRunning([](Tm_main &window) { window.bn_Preview->click(); });
    ASSERT_TRUE(EntryStartup(QString()));
    EXPECT_TRUE(written());
    // The stored PreviewOn reads 1 after the click.
    EXPECT_EQ(storedSetting(QStringLiteral("PreviewOn")).toInt(), 1);
    EXPECT_TRUE(messages.empty());
}
