// The shell requests without sockets: frames, the launcher's request and what the editor reads
// from it, and the private folder that holds the socket and the single-instance lock.

#include "core/FileNames.h"
#include "platform/NamedLock.h"
#include "platform/RuntimeFolder.h"
#include "platform/ShellRequests.h"
#include "platform/ShellServer.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

TEST(ShellFrames, WholePartialAndTooLargeFrames)
{
    QByteArray buffer = ShellFrame("first") + ShellFrame("") + ShellFrame("third").left(6);
    QByteArray request;
    ASSERT_EQ(TakeShellFrame(buffer, request), ShellFrameResult::Whole);
    EXPECT_EQ(request, "first");
    ASSERT_EQ(TakeShellFrame(buffer, request), ShellFrameResult::Whole);
    EXPECT_EQ(request, "");
    EXPECT_EQ(TakeShellFrame(buffer, request), ShellFrameResult::Partial);
    EXPECT_EQ(buffer.size(), 6);

    QByteArray large = ShellFrame(QByteArray(MaxShellRequestBytes, 'x'));
    EXPECT_EQ(TakeShellFrame(large, request), ShellFrameResult::Whole);
    large = ShellFrame(QByteArray(MaxShellRequestBytes + 1, 'x')).left(8);
    EXPECT_EQ(TakeShellFrame(large, request), ShellFrameResult::TooLarge);
}

TEST(ShellRequestText, TheLaunchersRequestCarriesEveryNameExactly)
{
    // Quotes, a line break, a CR, "%", the closing sequence and bytes that are no UTF-8.
    const QByteArray names[] = {
        "/home/a/wall.mat",
        "/home/a/say \"hi\".mat",
        "/home/a/two\nlines\r.mat",
        "/home/a/100%.mat",
        "/home/a/x\")]\n[Exit].mat",
        "/home/a/caf\xe9.mat",
        "/home/a/\xff\xfe\xc3.mat",
        "/home/a/caf\xc3\xa9.mat",
    };
    for (const QByteArray &name : names) {
        const QByteArray request = FileOpenRequest(name);
        // One printable line, whatever the name holds.
        for (const char c : request)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << request.constData();
        const TShellRequest parsed = ParseShellRequest(ShellRequestLines(request));
        EXPECT_TRUE(parsed.opens);
        EXPECT_FALSE(parsed.exit) << name.constData();
        EXPECT_EQ(NativeFileName(parsed.file), name);
        // Only names with control characters are refused.
        EXPECT_EQ(parsed.refusal.isEmpty(), !name.contains('\n')) << name.constData();
    }
}

TEST(ShellRequestText, OlderRequestsAndDamagedOnes)
{
    const struct
    {
        QStringList lines;
        bool opens;
        const char *file;
        bool refused;
        bool exit;
    } cases[] = {
        {{"[FileOpen(\"/a b/c.mat\")]"}, true, "/a b/c.mat", false, false},
        {{"[FileOpen(\"/a/c.mat\")][Exit]"}, true, "/a/c.mat", false, true},
        {{" [FileOpen(\"/a/c.mat\")]"}, false, "", false, false},
        {{"[Nothing]", "[FileOpen(\"/a/c.mat\")]", "x[Exit]"}, false, "", false, true},
        {{"[FileOpenBytes(\"/a/%4\")]"}, true, "", true, false}, // a cut escape
        {{"[FileOpenBytes(\"/a/%zz\")]"}, true, "", true, false},
        {{"[FileOpenBytes(\"/a/c.mat"}, true, "", true, false}, // no end
        {{"[FileOpenBytes(\"/a/\xc3\xa9.mat\")]"}, true, "", true, false}, // not escaped
        {{"[FileOpenBytes(\"/a/%C3%A9.mat\")]"}, true, "/a/\xc3\xa9.mat", false, false},
    };
    for (const auto &c : cases) {
        const TShellRequest request = ParseShellRequest(c.lines);
        const QString shown = c.lines.join(QLatin1Char('|'));
        EXPECT_EQ(request.opens, c.opens) << qPrintable(shown);
        EXPECT_EQ(request.file, QString::fromUtf8(c.file)) << qPrintable(shown);
        EXPECT_EQ(!request.refusal.isEmpty(), c.refused) << qPrintable(shown);
        EXPECT_EQ(request.exit, c.exit) << qPrintable(shown);
    }
}

class PrivateFolder : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_cache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path(QStringLiteral("cache"))));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime);
        qputenv("XDG_CACHE_HOME", m_cache);
        CoreTest::TearDown();
    }

    static void setMode(const QString &folder, mode_t mode)
    {
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    }

    QString fallback() const { return path(QStringLiteral("cache/celwright-runtime")); }

    QByteArray m_runtime;
    QByteArray m_cache;
};

TEST_F(PrivateFolder, TheRuntimeFolderOnlyWhenItIsTheUsersAlone)
{
    const QString runtime = QString::fromLocal8Bit(m_runtime);
    EXPECT_EQ(PrivateRuntimeFolder(), runtime);
    EXPECT_EQ(ShellServerName(QStringLiteral("celwright"), QStringLiteral("System")),
              runtime + QStringLiteral("/celwright-System.socket"));

    // A runtime folder that others may write is passed over for a folder made private.
    setMode(runtime, 0777);
    EXPECT_EQ(PrivateRuntimeFolder(), fallback());
    struct stat status;
    ASSERT_EQ(::stat(QFile::encodeName(fallback()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    setMode(runtime, 0700);

    // Without a runtime folder, never a shared name in the temporary folder.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateRuntimeFolder(), fallback());
    TNamedLock lock;
    EXPECT_EQ(lock.tryCreate(QStringLiteral("CelwrightTestLock")), TNamedLock::Result::Taken);
    EXPECT_TRUE(QFile::exists(fallback() + QStringLiteral("/CelwrightTestLock.lock")));
}

TEST_F(PrivateFolder, AFolderOthersMayUseOrThatIsAnothersIsRefused)
{
    qunsetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(fallback());
    // Made first by someone else with room for all: neither the lock nor the socket goes there.
    setMode(fallback(), 0777);
    QString error;
    EXPECT_EQ(PrivateRuntimeFolder(&error), QString());
    EXPECT_TRUE(error.endsWith(QStringLiteral("other users may use it (mode 0777)")))
        << qPrintable(error);
    TNamedLock lock;
    EXPECT_EQ(lock.tryCreate(QStringLiteral("CelwrightTestLock"), &error),
              TNamedLock::Result::Unavailable);
    EXPECT_TRUE(ShellServerName(QStringLiteral("celwright"), QStringLiteral("System")).isEmpty());

    // Owned by another user: tried for real as root, and as the check of any user.
    setMode(fallback(), 0700);
    EXPECT_EQ(PrivateFolderProblem(fallback(), ::geteuid() + 1),
              QStringLiteral("it belongs to another user"));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(fallback()).constData(), 65534, 65534), 0);
        EXPECT_EQ(PrivateRuntimeFolder(), QString());
    }

    // A link is refused even when it leads to a private folder of the user.
    QDir().rmdir(fallback());
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    setMode(path(QStringLiteral("elsewhere")), 0700);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), fallback()));
    EXPECT_EQ(PrivateRuntimeFolder(), QString());
}
