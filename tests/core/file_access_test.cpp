// What every reader and writer shares: the reasons a file does not open, the kinds of file a
// writer may replace, and writes that fail or are killed halfway.

#include "core/OutputFile.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// FIFOs, device nodes and the file-size limit are made with the system's own calls.
#ifdef Q_OS_LINUX

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Holds the process's file-size limit at `bytes` while it lives. A write past the limit kills
// the process (SIGXFSZ), or, with `kill` off, fails with "File too large" as a full disk fails
// with "No space left on device".
class FileSizeLimit
{
public:
    FileSizeLimit(rlim_t bytes, bool kill)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
};

// A case's name as a file name.
QString fileNameOf(const char *caseName)
{
    QString name = QString::fromLatin1(caseName);
    for (QChar &c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return name;
}

// A texture of one cel per size, each a single level of pattern pixels.
TTexture textureOf(const std::vector<int> &sides, int seed)
{
    TTexture texture;
    InitTexture(texture);
    texture.Kind = mkTexture;
    texture.CelCount = std::uint16_t(sides.size());
    texture.LevelCount = 1;
    for (std::size_t i = 0; i < sides.size(); ++i) {
        QImage image = NewCelImage(sides[i], sides[i]);
        for (int y = 0; y < sides[i]; ++y)
            for (int x = 0; x < sides[i]; ++x)
                image.setPixel(x, y, patternPixel(x, y, seed + int(i)));
        texture.Cels[i].level(1) = image;
    }
    return texture;
}

} // namespace

class FileAccess : public CoreTest
{
protected:
    // What stands at a name before a writer is pointed at it.
    enum class Target { Fifo, DeviceLink, Device, Folder, FolderLink, BrokenLink, LinkLoop };

    // The device a link points at. A writer that replaced it would replace the device itself, so
    // the system's /dev/null is taken only where this process could never replace it; a process
    // that may write to /dev (root) links to a null device of its own in the test's folder.
    static QString linkedDevice(const QString &name)
    {
        if (!QFileInfo(QStringLiteral("/dev")).isWritable())
            return QStringLiteral("/dev/null");
        const QString own = name + QStringLiteral(".null");
        if (mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            return {};
        return own;
    }

    // Only device nodes may need privileges the test does not have.
    static bool mayBeRefused(Target target)
    {
        return target == Target::Device || target == Target::DeviceLink;
    }

    // Makes `target` at `name`; false when the system does not permit it here.
    bool make(Target target, const QString &name)
    {
        const QByteArray native = QFile::encodeName(name);
        switch (target) {
        case Target::Fifo:
            return mkfifo(native.constData(), 0600) == 0;
        case Target::DeviceLink: {
            const QString device = linkedDevice(name);
            return !device.isEmpty() && QFile::link(device, name);
        }
        case Target::Device:
            return mknod(native.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        case Target::Folder:
            return QDir().mkdir(name);
        case Target::FolderLink:
            return QDir().mkdir(name + QStringLiteral(".d"))
                && QFile::link(name + QStringLiteral(".d"), name);
        case Target::BrokenLink:
            return QFile::link(name + QStringLiteral(".gone"), name);
        case Target::LinkLoop:
            return QFile::link(name + QStringLiteral(".b"), name)
                && QFile::link(name, name + QStringLiteral(".b"));
        }
        return false;
    }

    struct TargetCase
    {
        const char *name;
        Target target;
        const char *reason;
    };
    static constexpr TargetCase targets[] = {
        {"FIFO", Target::Fifo, "not a regular file"},
        {"link to a device", Target::DeviceLink, "not a regular file"},
        {"device node", Target::Device, "not a regular file"},
        {"folder", Target::Folder, "is a folder"},
        {"link to a folder", Target::FolderLink, "is a folder"},
        {"broken link", Target::BrokenLink, "a symbolic link to a missing file"},
        {"link loop", Target::LinkLoop, "too many levels of symbolic links"},
    };

    // True when `name` is still the kind of thing make() put there.
    static bool unchanged(Target target, const QString &name)
    {
        const QFileInfo info(name);
        switch (target) {
        case Target::Fifo:
        case Target::Device:
            return info.exists() && !info.isFile() && !info.isSymLink();
        case Target::DeviceLink:
            return info.isSymLink() && !QFileInfo(info.symLinkTarget()).isFile();
        case Target::Folder:
            return info.isDir() && !info.isSymLink();
        case Target::FolderLink:
        case Target::BrokenLink:
        case Target::LinkLoop:
            return info.isSymLink();
        }
        return false;
    }
};

TEST_F(FileAccess, WritersReplaceOnlyRegularFiles)
{
    TTexture colorTexture;
    InitTexture(colorTexture);
    const TTexture wall = textureOf({2, 2}, 0);
    const QImage image = wall.cel(1).level(1);
    int made = 0;
    for (const TargetCase &c : targets) {
        SCOPED_TRACE(c.name);
        const QString dir = path(fileNameOf(c.name));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString mat = dir + QStringLiteral("/t.mat");
        const QString bmp = dir + QStringLiteral("/t.bmp");
        const QString script = dir + QStringLiteral("/s.cws");
        const QString scriptBmp = dir + QStringLiteral("/w-1.bmp");
        if (!make(c.target, mat)) {
            ASSERT_TRUE(mayBeRefused(c.target));
            continue;
        }
        ++made;
        ASSERT_TRUE(make(c.target, bmp));
        ASSERT_TRUE(make(c.target, script));
        ASSERT_TRUE(make(c.target, scriptBmp));
        const QString reason = QString::fromLatin1(c.reason);
        const auto expectRefused = [&](const auto &write, const QString &target) {
            try {
                write();
                ADD_FAILURE() << "no refusal for " << qPrintable(target);
            } catch (const CoreError &error) {
                EXPECT_EQ(error.message(), CannotCreateText(target, reason));
            }
            EXPECT_TRUE(unchanged(c.target, target)) << qPrintable(target);
        };

        // No question is asked about what cannot be replaced anyway.
        messages.clear();
        expectRefused([&] { WriteMat(colorTexture, mat, false, false); }, mat);
        expectRefused([&] { SaveImageFile(image, bmp); }, bmp);
        EXPECT_TRUE(messages.empty());

        // A script that cannot be created is reported, as the Part has it, with the reason.
        EXPECT_FALSE(WriteScript(colorTexture, script, true, nullptr));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("File access error!\n") + CannotCreateText(script, reason));
        EXPECT_TRUE(unchanged(c.target, script));

        // A BMP of a script is thrown; nothing else of the export is left behind.
        const QString wallScript = dir + QStringLiteral("/w.cws");
        expectRefused([&] { WriteScript(wall, wallScript, true, nullptr); }, scriptBmp);
        EXPECT_FALSE(QFileInfo::exists(wallScript));
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/w-0.bmp")));
    }
    EXPECT_GE(made, 5);
}

TEST_F(FileAccess, ReadersSayWhyAFileDoesNotOpen)
{
    struct Case
    {
        const char *name;
        Target target; // Folder with `missing`: nothing at all
        bool missing;
        const char *reason;
    } cases[] = {
        {"missing", Target::Folder, true, nullptr},
        {"folder", Target::Folder, false, "is a folder"},
        {"FIFO", Target::Fifo, false, "not a regular file"},
        {"link to a device", Target::DeviceLink, false, "not a regular file"},
        {"broken link", Target::BrokenLink, false, "a symbolic link to a missing file"},
        {"link loop", Target::LinkLoop, false, "too many levels of symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(fileNameOf(c.name));
        if (!c.missing && !make(c.target, name)) {
            ASSERT_TRUE(mayBeRefused(c.target));
            continue;
        }
        // A missing file keeps the texts callers know; any other reason follows them.
        const QString suffix
            = c.reason ? QStringLiteral(": ") + QLatin1String(c.reason) : QString();
        TTexture texture;
        InitTexture(texture);
        QString error;
        messages.clear();
        EXPECT_FALSE(reported(ReadMat(texture, name), true, error));
        EXPECT_EQ(error, QStringLiteral("Cannot open file") + suffix);
        EXPECT_FALSE(reported(CheckBmp(name), true, error));
        EXPECT_EQ(error, QStringLiteral("Error opening file") + suffix);
        QString matName;
        EXPECT_FALSE(reported(ReadScript(texture, name, true, matName), true, error));
        EXPECT_EQ(error, QStringLiteral("Cannot open file") + suffix);
        EXPECT_TRUE(messages.empty());

        // The boxes name the file when the reason is more than its absence.
        EXPECT_FALSE(reported(ReadMat(texture, name), false, error));
        EXPECT_FALSE(reported(ReadScript(texture, name, false, matName), false, error));
        ASSERT_EQ(messages.size(), 2u);
        if (c.reason) {
            const QString named = QStringLiteral("Cannot open %1: %2")
                                      .arg(QDir::toNativeSeparators(name), QLatin1String(c.reason));
            EXPECT_EQ(messages[0].text, named);
            EXPECT_EQ(messages[1].text, named);
        } else {
            EXPECT_EQ(messages[0].text, QStringLiteral("File not found!"));
            EXPECT_EQ(messages[1].text, QStringLiteral("File not found"));
        }
    }
}

TEST_F(FileAccess, AFailedWriteGivesTheSystemsReasonAndKeepsTheOldFile)
{
    const QString mat = writeFile(QStringLiteral("keep.mat"), "old");
    const QString bmp = writeFile(QStringLiteral("keep.bmp"), "old");
    const TTexture big = textureOf({128}, 0); // 16 KB of pixels
    {
        const FileSizeLimit limit(4096, false);
        try {
            WriteMat(big, mat, true, false);
            ADD_FAILURE() << "the write succeeded";
        } catch (const CoreError &error) {
            EXPECT_EQ(error.message(), CannotWriteText(mat, QStringLiteral("File too large")));
        }
        try {
            SaveImageFile(big.cel(1).level(1), bmp);
            ADD_FAILURE() << "the write succeeded";
        } catch (const CoreError &error) {
            EXPECT_EQ(error.message(), CannotWriteText(bmp, QStringLiteral("File too large")));
        }
    }
    EXPECT_EQ(readFile(mat), QByteArray("old"));
    EXPECT_EQ(readFile(bmp), QByteArray("old"));

    // A name the system refuses (a script may give one of 999 characters) says why. Whether Qt
    // meets it on creating the temporary file or on giving it its name depends on the system.
    const QString tooLong = path(QString(995, QLatin1Char('a')) + QStringLiteral(".mat"));
    TTexture color;
    InitTexture(color);
    try {
        WriteMat(color, tooLong, true, false);
        ADD_FAILURE() << "the write succeeded";
    } catch (const CoreError &error) {
        EXPECT_TRUE(error.message().endsWith(tooLong + QStringLiteral(": File name too long")))
            << qPrintable(error.message());
    }
}

TEST_F(FileAccess, AFailedOrKilledExportLeavesTheOldScriptWithItsOldBmps)
{
    const QString script = path(QStringLiteral("wall.cws"));
    ASSERT_TRUE(WriteScript(textureOf({2, 2}, 0), script, true, nullptr));
    QMap<QString, QByteArray> before;
    for (const QString &name : QDir(path(QString())).entryList(QDir::Files))
        before[name] = readFile(name);
    ASSERT_EQ(before.size(), 3);
    const auto expectOldSet = [&] {
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(readFile(it.key()), it.value()) << qPrintable(it.key());
    };

    // The second cel's BMP (5174 bytes) is more than the process may write; the first (1086)
    // and the script are not. Before that write fails or kills, the first BMP is complete.
    const TTexture larger = textureOf({2, 64}, 7);
    {
        const FileSizeLimit limit(4096, false);
        EXPECT_THROW(WriteScript(larger, script, true, nullptr), CoreError);
    }
    expectOldSet();

    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            const FileSizeLimit limit(4096, true);
            WriteScript(larger, script, true, nullptr);
            std::_Exit(0);
        },
        testing::KilledBySignal(SIGXFSZ), "");
    expectOldSet();

    // Without a limit the new set replaces the old one whole.
    ASSERT_TRUE(WriteScript(larger, script, true, nullptr));
    EXPECT_EQ(QImage(path(QStringLiteral("wall-1.bmp"))).size(), QSize(64, 64));
}

// Names of bytes that are no UTF-8 (Latin-1 here), which Qt's file classes would look for under
// another name: looked at, replaced and written through links with their own bytes.
TEST_F(FileAccess, NamesThatAreNoUtf8KeepTheirBytes)
{
    const auto native = [this](const char *name) {
        return NativeFileName(path(FileNameFromNative(name)));
    };
    const QString file = writeFile(FileNameFromNative("f\xe9.mat"), "old");
    ASSERT_EQ(::chmod(native("f\xe9.mat").constData(), 0640), 0);
    ASSERT_EQ(::mkdir(native("d\xe9").constData(), 0755), 0);
    ASSERT_EQ(::symlink("nowhere", native("gone\xe9").constData()), 0);
    ASSERT_EQ(::symlink("f\xe9.mat", native("link\xe9.mat").constData()), 0);
    const struct
    {
        const char *name;
        bool exists;
        bool regular;
        const char *refusal;
    } cases[] = {
        {"f\xe9.mat", true, true, ""},
        {"link\xe9.mat", true, true, ""},
        {"d\xe9", true, false, "is a folder"},
        {"gone\xe9", true, false, "a symbolic link to a missing file"},
        {"none\xe9", false, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = path(FileNameFromNative(c.name));
        EXPECT_EQ(FileExists(name), c.exists);
        EXPECT_EQ(IsRegularFile(name), c.regular);
        EXPECT_EQ(ReplaceRefusal(name), QLatin1String(c.refusal));
    }

    // A write through the link replaces the file it leads to, which keeps its modes.
    const TTexture wall = textureOf({2, 2}, 0);
    ASSERT_TRUE(WriteMat(wall, path(FileNameFromNative("link\xe9.mat")), true, false));
    struct stat status;
    ASSERT_EQ(::lstat(native("link\xe9.mat").constData(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(native("f\xe9.mat").constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(readFile(file), QByteArray("old"));
    TTexture read;
    InitTexture(read);
    QString error;
    EXPECT_TRUE(reported(ReadMat(read, file), true, error)) << qPrintable(error);

    // A new name is made, and no temporary file stays beside it.
    ASSERT_TRUE(WriteMat(wall, path(FileNameFromNative("new\xe9.mat")), true, false));
    EXPECT_EQ(readFile(path(FileNameFromNative("new\xe9.mat"))), readFile(file));
    const QStringList expected {FileNameFromNative("d\xe9"), FileNameFromNative("f\xe9.mat"),
                                FileNameFromNative("gone\xe9"), FileNameFromNative("link\xe9.mat"),
                                FileNameFromNative("new\xe9.mat"), QStringLiteral("runtime")};
    EXPECT_EQ(folderEntries(path(QString())), expected);
}

#endif // Q_OS_LINUX
