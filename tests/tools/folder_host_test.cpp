// The demo host's folder host, driven through its function table exactly as the library calls it.

#include "tools/demo_host/FolderHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template<typename Fn> Fn slot(void *object, int index)
{
    // Reads the table pointer from the object's first word and casts entry `index` to Fn, which
    // must match the slot's real signature.
    auto table = *static_cast<HostAnyFn *const *>(object);
    return reinterpret_cast<Fn>(table[index]);
}

class FolderHostTest : public ::testing::Test
{
protected:
    // only.cmp sits at depth 1 in b and c and at depth 2 in a/x, so the bare-name search order
    // decides which copy is found; secret.cmp lies outside the served folder.
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(outside.isValid());
        write(data.filePath(QStringLiteral("top.cmp")), "TOP");
        write(data.filePath(QStringLiteral("a/b/deep.mat")), "MAT 0123456789");
        write(data.filePath(QStringLiteral("b/only.cmp")), "in b");
        write(data.filePath(QStringLiteral("a/x/only.cmp")), "in a/x");
        write(data.filePath(QStringLiteral("c/only.cmp")), "in c");
        write(outside.filePath(QStringLiteral("secret.cmp")), "SECRET");
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        // The parent folders are made first so nested names can be written, here and mid-test.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::int32_t open(const char *name)
    {
        // Each wrapper passes the object itself as the first argument, as the library does.
        return slot<HostOpenFileFn>(host.object(), HostSlot::OpenFile)(host.object(), name);
    }
    std::int32_t read(std::int32_t handle, void *buffer, std::int32_t count)
    {
        return slot<HostReadFileFn>(host.object(), HostSlot::ReadFile)(host.object(), handle,
                                                                       buffer, count);
    }
    std::int32_t size(std::int32_t handle)
    {
        return slot<HostFileSizeFn>(host.object(), HostSlot::FileSize)(host.object(), handle);
    }
    void close(std::int32_t handle)
    {
        slot<HostCloseFileFn>(host.object(), HostSlot::CloseFile)(host.object(), handle);
    }
    std::string pick(std::int32_t kind, const char *suggested)
    {
        return slot<HostPickFileFn>(host.object(), HostSlot::PickFile)(host.object(), kind,
                                                                       suggested);
    }
    // Opens, reads the whole file in one go as the MAT reader does, and closes.
    QByteArray contents(const char *name)
    {
        const std::int32_t handle = open(name);
        // Open returns -1 on refusal; the marker text cannot be confused with any file's contents.
        if (handle <= 0)
            return "<refused>";
        QByteArray bytes(size(handle), '\0');
        const std::int32_t n = read(handle, bytes.data(), std::int32_t(bytes.size()));
        close(handle);
        // Trimmed to what was actually read, in case read returns fewer bytes than size reported.
        return bytes.left(n);
    }

    QTemporaryDir data;
    QTemporaryDir outside;
    // Declared after data, so data.path() already holds a value when the host is built.
    FolderHost host {data.path(), 92.5};
};

TEST_F(FolderHostTest, AnswersVersionWindowAndDirectory)
{
    void *object = host.object();
    EXPECT_EQ(slot<HostVersionFn>(object, HostSlot::Version)(object), 92.5);
    // Without a version argument the host reports 93.0.
    EXPECT_EQ(FolderHost(data.path()).version(), 93.0);

    // The window handle is 0 until setWindowHandle is called.
    EXPECT_EQ(slot<HostWindowHandleFn>(object, HostSlot::WindowHandle)(object), 0u);
    host.setWindowHandle(0x1234);
    EXPECT_EQ(slot<HostWindowHandleFn>(object, HostSlot::WindowHandle)(object), 0x1234u);

    const QString expected
        = QDir::toNativeSeparators(QFileInfo(data.path()).absoluteFilePath()) + QDir::separator();
    // The directory answer does not depend on its argument: 1, 0 and -7 give the same path.
    for (std::int32_t which : {1, 0, -7}) {
        const char *dir = slot<HostDirectoryFn>(object, HostSlot::Directory)(object, which);
        EXPECT_EQ(QString::fromLocal8Bit(dir), expected) << which;
    }
    // A folder given with a trailing separator does not get a second one.
    FolderHost slashed(data.path() + QLatin1Char('/'));
    EXPECT_EQ(slashed.directory(), expected);
}

TEST_F(FolderHostTest, ReadsFileBelowFolderInSteps)
{
    // Backslashes, "." segments and doubled separators all reach the same file.
    for (const char *name : {"a/b/deep.mat", "a\\b\\deep.mat", "./a//b/deep.mat"}) {
        SCOPED_TRACE(name);
        const std::int32_t handle = open(name);
        ASSERT_GT(handle, 0);
        // 14 bytes: "MAT " is 4 and the ten digits are 10.
        EXPECT_EQ(size(handle), 14);

        char buffer[16] = {};
        ASSERT_EQ(read(handle, buffer, 4), 4);
        EXPECT_EQ(QByteArray(buffer, 4), "MAT ");
        // Each read goes on where the last ended, and stops at the end of the file.
        ASSERT_EQ(read(handle, buffer, 16), 10);
        EXPECT_EQ(QByteArray(buffer, 10), "0123456789");
        EXPECT_EQ(read(handle, buffer, 16), 0);
        // A zero or negative count and a null buffer return 0 before any handle lookup.
        EXPECT_EQ(read(handle, buffer, 0), 0);
        EXPECT_EQ(read(handle, buffer, -5), 0);
        EXPECT_EQ(read(handle, nullptr, 4), 0);

        close(handle);
        // After close the handle is unknown, so read and size both give 0.
        EXPECT_EQ(read(handle, buffer, 4), 0);
        EXPECT_EQ(size(handle), 0);
        close(handle); // a second close is ignored
    }
}

TEST_F(FolderHostTest, KeepsOpenFilesApart)
{
    const std::int32_t first = open("top.cmp");
    const std::int32_t second = open("a/b/deep.mat");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);

    char buffer[4] = {};
    EXPECT_EQ(read(second, buffer, 4), 4);
    // Reading the second file does not move the first; a 4-byte read of the 3-byte file returns 3.
    EXPECT_EQ(read(first, buffer, 4), 3);
    EXPECT_EQ(QByteArray(buffer, 3), "TOP");
    close(first);
    EXPECT_EQ(size(second), 14);
    close(second);
    // Closing an unknown handle does nothing.
    close(12345);
}

TEST_F(FolderHostTest, FindsBareNameTopFirstThenBreadthFirstInNameOrder)
{
    EXPECT_EQ(contents("top.cmp"), "TOP");
    // Found two levels down in a/b, as no shallower folder holds it.
    EXPECT_EQ(contents("deep.mat"), "MAT 0123456789");
    // b/ (depth 1) comes before a/x/ (depth 2); among equals, name order.
    EXPECT_EQ(contents("only.cmp"), "in b");
    // The top folder is checked before any subfolder, so the new file wins over b/only.cmp.
    write(data.filePath(QStringLiteral("only.cmp")), "at top");
    EXPECT_EQ(contents("only.cmp"), "at top");
    // A name with a folder part is never looked for elsewhere.
    EXPECT_EQ(contents("c/deep.mat"), "<refused>");
    // A bare name found nowhere is refused too.
    EXPECT_EQ(contents("missing.cmp"), "<refused>");
}

TEST_F(FolderHostTest, RefusesNamesThatLeaveFolderOrAreNoFile)
{
    // Symlinks, so these steps need a system that allows them.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.cmp")),
                            data.filePath(QStringLiteral("link.cmp"))));
    ASSERT_TRUE(QFile::link(outside.path(), data.filePath(QStringLiteral("linkdir"))));
    // A link that stays inside is fine.
    ASSERT_TRUE(QFile::link(data.filePath(QStringLiteral("top.cmp")),
                            data.filePath(QStringLiteral("a/inner.cmp"))));
    EXPECT_EQ(contents("a/inner.cmp"), "TOP");

    // Relative to the served folder, so it starts with ".." and leaves it.
    const QByteArray outsideName
        = QDir(data.path())
              .relativeFilePath(outside.filePath(QStringLiteral("secret.cmp")))
              .toLocal8Bit();
    const QByteArray absolute = outside.filePath(QStringLiteral("secret.cmp")).toLocal8Bit();
    const std::vector<QByteArray> refused = {
        outsideName, // ../xyz/secret.cmp
        "a/../top.cmp", // through "..", even though it comes back inside
        "a\\..\\..\\x.cmp",
        "..",
        absolute,
        "C:\\secret.cmp",
        "c:top.cmp",
        "\\\\server\\share\\secret.cmp",
        "link.cmp", // symlink to a file outside
        "linkdir/secret.cmp", // through a linked folder outside
        "secret.cmp", // the bare-name search does not enter linked folders
        "a", // a folder
        "a/b",
        ".",
        "",
        "missing.cmp",
        "a/missing.cmp",
    };
    for (const QByteArray &name : refused) {
        SCOPED_TRACE(name.toStdString());
        const std::int32_t handle = open(name.constData());
        // -1 marks refusal; read, size and close on -1 then act as on any unknown handle.
        EXPECT_EQ(handle, -1);
        char buffer[8] = {};
        EXPECT_EQ(read(handle, buffer, 8), 0);
        EXPECT_EQ(size(handle), 0);
        close(handle);
    }
    // A null name is refused like an empty one.
    EXPECT_EQ(open(nullptr), -1);
}

TEST_F(FolderHostTest, PickAnswersNameRelativeToFolder)
{
    std::vector<PickRequest> requests;
    QString answer;
    // The lambda captures `answer` by reference, so each case sets what the chooser returns next.
    host.setPickFunction([&](const PickRequest &request) {
        requests.push_back(request);
        return answer;
    });
    const QString root = QFileInfo(data.path()).absoluteFilePath();

    struct Case
    {
        QString chosen;
        std::string expected;
    };
    // The chosen paths are absolute; an answer is kept only as a relative name that opens the same
    // file again, and the empty path stands for a cancel.
    const Case cases[] = {
        {data.filePath(QStringLiteral("a/b/deep.mat")), "a/b/deep.mat"},
        {data.filePath(QStringLiteral("top.cmp")), "top.cmp"},
        {outside.filePath(QStringLiteral("secret.cmp")), ""},
        {data.filePath(QStringLiteral("a/../../secret.cmp")), ""},
        {data.filePath(QStringLiteral("a")), ""}, // a folder
        {QString(), ""}, // cancelled
    };
    for (const Case &c : cases) {
        answer = c.chosen;
        EXPECT_EQ(pick(HostFileKind::Texture, ""), c.expected) << c.chosen.toStdString();
    }
    // The chooser is asked in every case; refusals come only after it answers.
    ASSERT_EQ(requests.size(), std::size(cases));
    // With no suggestion the chooser opens at the folder's absolute path with nothing preselected.
    EXPECT_EQ(requests.front().folder, root);
    EXPECT_TRUE(requests.front().selectedFile.isEmpty());

    // A chosen symlink to a file outside is refused like the file itself.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.cmp")),
                            data.filePath(QStringLiteral("link.cmp"))));
    answer = data.filePath(QStringLiteral("link.cmp"));
    // The link's target is outside, so the answer is empty even though the link itself sits
    // inside.
    EXPECT_EQ(pick(HostFileKind::ColorMap, ""), "");
}

TEST_F(FolderHostTest, PickPassesKindFilterAndSuggestion)
{
    PickRequest last;
    host.setPickFunction([&](const PickRequest &request) {
        last = request;
        return QString();
    });
    const QString root = QFileInfo(data.path()).absoluteFilePath();

    const struct
    {
        std::int32_t kind;
        const char *filter;
    } kinds[] = {{3, "*.cmp"}, {5, "*.mat"}, {0, "(*)"}, {42, "(*)"}};
    for (const auto &k : kinds) {
        EXPECT_EQ(pick(k.kind, ""), "");
        EXPECT_EQ(last.kind, k.kind);
        EXPECT_TRUE(last.nameFilter.contains(QLatin1String(k.filter)))
            << k.kind << " " << last.nameFilter.toStdString();
    }

    // A suggestion is found the way an open would find it, and the chooser opens beside it.
    pick(HostFileKind::ColorMap, "only.cmp");
    // The bare-name search finds b/only.cmp, which is preselected as a canonical path with its own
    // folder as the start.
    EXPECT_EQ(last.selectedFile,
              QFileInfo(data.filePath(QStringLiteral("b/only.cmp"))).canonicalFilePath());
    EXPECT_EQ(QFileInfo(last.folder).canonicalFilePath(),
              QFileInfo(data.filePath(QStringLiteral("b"))).canonicalFilePath());
    // A suggestion that does not resolve leaves the chooser at the root with nothing selected;
    // "../secret.cmp" fails the ".." rule.
    for (const char *suggestion : {"nothing.cmp", "../secret.cmp", ""}) {
        pick(HostFileKind::ColorMap, suggestion);
        EXPECT_TRUE(last.selectedFile.isEmpty()) << suggestion;
        EXPECT_EQ(last.folder, root);
    }
    // A null suggestion also preselects nothing.
    pick(HostFileKind::ColorMap, nullptr);
    EXPECT_TRUE(last.selectedFile.isEmpty());
}

TEST(FolderHostWithoutChooser, PickAnswersNothing)
{
    QTemporaryDir dir;
    FolderHost host(dir.path());
    void *object = host.object();
    // The slot answers a C string, so it is compared by content; with no chooser set it is empty.
    EXPECT_STREQ(slot<HostPickFileFn>(object, HostSlot::PickFile)(object, 3, "x.cmp"), "");
}

TEST(FolderHostMissingFolder, RefusesEveryOpen)
{
    QTemporaryDir dir;
    // The folder never exists, so there is no canonical root and every name is refused.
    FolderHost host(dir.filePath(QStringLiteral("gone")));
    void *object = host.object();
    EXPECT_EQ(slot<HostOpenFileFn>(object, HostSlot::OpenFile)(object, "x.cmp"), -1);
}

} // namespace
