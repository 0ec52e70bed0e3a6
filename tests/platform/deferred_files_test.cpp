// The batch runs' output files: the core's writers behave through them as through QSaveFile
// (the target, its permissions, a link to it, the errors), a dropped file leaves nothing, and
// the final flush reports success.

#include "core/FileNames.h"
#include "core/Message.h"
#include "core/Procs.h"
#include "platform/DeferredFiles.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QImage smallImage(int seed)
{
    QImage image(4, 2, QImage::Format_Indexed8);
    QList<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, 255 - i, seed);
    image.setColorTable(colors);
    image.fill(uint(seed));
    return image;
}

// What stands at the target's name before the save.
enum class Place {
    NewFile,
    ExistingFile,
    LinkToFile,
    MissingFolder,
    Folder,
    LinkToFolder,
    Fifo,
    BrokenLink,
    LinkLoop
};

struct Outcome
{
    QString error;
    QByteArray bytes;
    QFileDevice::Permissions permissions;
    bool link = false;
    QStringList entries;
};

} // namespace

class DeferredFiles : public CoreTest
{
protected:
    // Sets `setup` up in a folder of its own, saves an image to t.bmp there, and says what came of
    // it, with the folder's name taken out of the error.
    Outcome save(Place setup, const QString &folderName, TOutputFiles *files)
    {
        const QString folder = path(folderName);
        QDir().mkpath(folder);
        QString target = folder + QStringLiteral("/t.bmp");
        if (setup == Place::ExistingFile || setup == Place::LinkToFile) {
            const QString real = folder + QStringLiteral("/real.bmp");
            writeFile(folderName + QStringLiteral("/real.bmp"), "old");
            QFile::setPermissions(
                real, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
            if (setup == Place::ExistingFile)
                target = real;
            else
                QFile::link(real, target);
        } else if (setup == Place::MissingFolder) {
            target = folder + QStringLiteral("/gone/t.bmp");
        } else if (setup == Place::Folder) {
            QDir().mkdir(target);
        } else if (setup == Place::LinkToFolder) {
            QDir().mkdir(folder + QStringLiteral("/d"));
            QFile::link(folder + QStringLiteral("/d"), target);
        } else if (setup == Place::Fifo) {
#ifndef Q_OS_WIN
            mkfifo(QFile::encodeName(target).constData(), 0600);
#endif
        } else if (setup == Place::BrokenLink) {
            QFile::link(folder + QStringLiteral("/gone"), target);
        } else if (setup == Place::LinkLoop) {
            QFile::link(target + QStringLiteral(".b"), target);
            QFile::link(target, target + QStringLiteral(".b"));
        }
        Outcome outcome;
        try {
            TRunContext context;
            context.Output = files;
            SaveImageFile(smallImage(int(setup)), target, context);
        } catch (const CoreError &error) {
            outcome.error = error.message().replace(folder, QStringLiteral("<folder>"));
        }
        // Only a regular file is read: a pipe would block.
        QFile written(target);
        if (QFileInfo(target).isFile() && written.open(QIODevice::ReadOnly))
            outcome.bytes = written.readAll();
        outcome.permissions = QFileInfo(target).permissions();
        outcome.link = QFileInfo(target).isSymLink();
        outcome.entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot);
        return outcome;
    }
};

TEST_F(DeferredFiles, WritersBehaveAsThroughQSaveFile)
{
    const struct
    {
        const char *name;
        Place setup;
        const char *refusal; // why it is not written, past "Cannot create <name>"
    } cases[] = {
        {"a new file", Place::NewFile, nullptr},
        {"an existing file with its permissions", Place::ExistingFile, nullptr},
        {"a link to a file", Place::LinkToFile, nullptr},
        {"a missing folder", Place::MissingFolder, "No such file or directory"},
        // What is no regular file is left alone, whatever the files' own open sees.
        {"a folder", Place::Folder, "is a folder"},
        {"a link to a folder", Place::LinkToFolder, "is a folder"},
#ifndef Q_OS_WIN
        {"a pipe", Place::Fifo, "not a regular file"},
#endif
        {"a broken link", Place::BrokenLink, "a symbolic link to a missing file"},
        {"a link loop", Place::LinkLoop, "too many levels of symbolic links"},
    };
    TDeferredFlushFiles files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::number(int(c.setup));
        const Outcome saved = save(c.setup, QStringLiteral("saved") + name, nullptr);
        const Outcome deferred = save(c.setup, QStringLiteral("deferred") + name, &files);
        EXPECT_EQ(deferred.error, saved.error);
        EXPECT_EQ(deferred.bytes, saved.bytes);
        EXPECT_EQ(deferred.permissions, saved.permissions);
        EXPECT_EQ(deferred.link, saved.link);
        EXPECT_EQ(deferred.entries, saved.entries);
        if (c.refusal) {
            EXPECT_TRUE(saved.error.startsWith("Cannot create")) << qPrintable(saved.error);
            EXPECT_TRUE(saved.error.contains(QLatin1String(c.refusal))) << qPrintable(saved.error);
        } else {
            EXPECT_TRUE(saved.error.isEmpty()) << qPrintable(saved.error);
        }
        EXPECT_EQ(!c.refusal, saved.bytes.startsWith("BM"));
    }
    QString reason;
    EXPECT_TRUE(files.finish(reason)) << qPrintable(reason);
}

TEST_F(DeferredFiles, ADroppedFileLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("drop"))));
    const QString target = writeFile(QStringLiteral("drop/t.mat"), "old");
    TDeferredFlushFiles files;
    {
        const std::unique_ptr<TOutputFile> file = files.create(target);
        QString reason;
        ASSERT_TRUE(file->open(reason)) << qPrintable(reason);
        ASSERT_TRUE(file->write("new bytes", 9, reason)) << qPrintable(reason);
        ASSERT_TRUE(file->flush(reason)) << qPrintable(reason);
    }
    EXPECT_EQ(readFile(QStringLiteral("drop/t.mat")), QByteArray("old"));
    EXPECT_EQ(QDir(path(QStringLiteral("drop")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList {QStringLiteral("t.mat")});
}

#ifndef Q_OS_WIN
TEST_F(DeferredFiles, AFailedWriteGivesTheSystemsReasonAndKeepsTheOldFile)
{
    // One MAT fits the files' own buffer and fails as it is written out at the commit; the other
    // is larger and fails as it is written. A write past the process's file-size limit fails as
    // a full disk does.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("full"))));
    TDeferredFlushFiles files;
    for (const int side : {128, 512}) {
        SCOPED_TRACE(side);
        const QString target = writeFile(QStringLiteral("full/t.mat"), "old");
        TTexture texture;
        InitTexture(texture);
        texture.Kind = mkTexture;
        texture.CelCount = 1;
        texture.LevelCount = 1;
        texture.cel(1).level(1) = NewCelImage(side, side);
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        try {
            TRunContext context;
            context.Output = &files;
            WriteMat(texture, target, true, false, CurrentColorMap, context);
        } catch (const CoreError &failure) {
            error = failure.message();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
        EXPECT_EQ(error, CannotWriteText(target, QStringLiteral("File too large")));
        EXPECT_EQ(readFile(QStringLiteral("full/t.mat")), QByteArray("old"));
        EXPECT_EQ(QDir(path(QStringLiteral("full")))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                 | QDir::NoDotAndDotDot),
                  QStringList {QStringLiteral("t.mat")});
    }
}
#endif

#ifndef Q_OS_WIN
TEST_F(DeferredFiles, AReplacedFileKeepsItsPermissionsButNoSetuidSetgidOrSticky)
{
    // Through the run's files, QSaveFile, and the writer of a name that is no UTF-8.
    TDeferredFlushFiles files;
    const struct
    {
        const char *name;
        QString target;
        TOutputFiles *output;
    } cases[] = {
        {"a batch run's file", path("run.bmp"), &files},
        {"a single save", path("save.bmp"), nullptr},
        {"a name that is no UTF-8", FileNameFromNative(QFile::encodeName(path("x")) + "\xff.bmp"),
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray native = NativeFileName(c.target);
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::chmod(native.constData(), 07775), 0);
        TRunContext context;
        context.Output = c.output;
        SaveImageFile(smallImage(1), c.target, context);
        struct stat written = {};
        ASSERT_EQ(::stat(native.constData(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, 0775u);
        EXPECT_GT(written.st_size, 0);
    }
}

TEST_F(DeferredFiles, ARunRemovesNoFileButItsOwn)
{
    // Files that look like the hidden temporary files of a killed run: the user's own, one of
    // the exact pattern, another user's (as root), in a folder reached through a link, and
    // beside a target the run refuses. A pattern proves nothing, so every one stays.
    const QStringList lookAlikes {".report.tmp-20240115", ".a.mat.tmp-0123abcd",
                                  ".b b.bmp.tmp-ffffffff"};
    const struct
    {
        const char *name;
        const char *folder; // where the files lie
        const char *target; // what the run writes
        bool refused;
    } cases[] = {
        {"in the folder written to", "plain", "plain/t.mat", false},
        {"through a link to the folder", "real", "link/t.mat", false},
        {"beside a refused target", "refused", "refused/t.mat", true},
    };
    ASSERT_EQ(::symlink("real", QFile::encodeName(path("link")).constData()), 0);
    TDeferredFlushFiles files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QString::fromLatin1(c.folder);
        ASSERT_TRUE(QDir().mkpath(path(folder)));
        for (const QString &name : lookAlikes)
            writeFile(folder + QLatin1Char('/') + name, "the user's");
        const QByteArray others = QFile::encodeName(path(folder + '/' + lookAlikes[1]));
        if (::geteuid() == 0) { // another user's file, in a folder root writes to
            ASSERT_EQ(::chown(others.constData(), 65534, 65534), 0);
        }
        if (c.refused) {
            ASSERT_TRUE(QDir().mkpath(path(QString::fromLatin1(c.target))));
        }

        const std::unique_ptr<TOutputFile> file = files.create(path(QString::fromLatin1(c.target)));
        QString reason;
        const bool written
            = file->open(reason) && file->write("new", 3, reason) && file->commit(reason);
        EXPECT_EQ(written, !c.refused) << qPrintable(reason);
        for (const QString &name : lookAlikes)
            EXPECT_EQ(readFile(folder + QLatin1Char('/') + name), QByteArray("the user's"))
                << qPrintable(name);
        EXPECT_EQ(
            QDir(path(folder))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .size(),
            lookAlikes.size() + 1);
    }
}
#endif

#ifndef Q_OS_WIN
TEST_F(DeferredFiles, ALinkOutOfItsFolderIsRefusedUnlessTheRunFollowsLinks)
{
    // dest/out.mat leads out of dest, dest/in.mat to a file in a folder below it.
    ASSERT_TRUE(QDir().mkpath(path("dest/sub")));
    writeFile("precious", "precious");
    writeFile("dest/sub/in.mat", "old");
    ASSERT_EQ(::symlink("../precious", QFile::encodeName(path("dest/out.mat")).constData()), 0);
    ASSERT_EQ(::symlink("sub/in.mat", QFile::encodeName(path("dest/in.mat")).constData()), 0);
    const auto write = [](TDeferredFlushFiles &files, const QString &target, QString &reason) {
        const std::unique_ptr<TOutputFile> file = files.create(target);
        return file->open(reason) && file->write("new", 3, reason) && file->commit(reason);
    };

    TDeferredFlushFiles files;
    EXPECT_EQ(files.refusal(path("dest/out.mat")),
              "out.mat is a symbolic link to a file outside the destination");
    EXPECT_EQ(files.refusal(path("dest/in.mat")), QString());
    EXPECT_EQ(files.refusal(path("dest/new.mat")), QString());
    QString reason;
    EXPECT_FALSE(write(files, path("dest/out.mat"), reason));
    EXPECT_EQ(reason, "a symbolic link to a file outside the destination");
    EXPECT_EQ(readFile("precious"), QByteArray("precious"));
    EXPECT_TRUE(write(files, path("dest/in.mat"), reason)) << qPrintable(reason);
    EXPECT_EQ(readFile("dest/sub/in.mat"), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(path("dest/in.mat")).isSymLink());

    TDeferredFlushFiles following;
    following.setFollowLinks(true);
    EXPECT_EQ(following.refusal(path("dest/out.mat")), QString());
    EXPECT_TRUE(write(following, path("dest/out.mat"), reason)) << qPrintable(reason);
    EXPECT_EQ(readFile("precious"), QByteArray("new"));
    EXPECT_TRUE(QFileInfo(path("dest/out.mat")).isSymLink());
}

TEST_F(DeferredFiles, LinksPlantedAfterTheCheckLeadNowhereElse)
{
    ASSERT_TRUE(QDir().mkpath(path("dest/sub")));
    ASSERT_TRUE(QDir().mkpath(path("outside")));
    writeFile("outside/in.mat", "precious");
    writeFile("outside/t.mat", "precious");
    writeFile("dest/sub/in.mat", "old");
    ASSERT_EQ(::symlink("sub/in.mat", QFile::encodeName(path("dest/in.mat")).constData()), 0);
    TDeferredFlushFiles files;
    QString reason;

    // The folder the checked link leads to is swapped for a link out of the destination: the
    // file goes where the check found it.
    const std::unique_ptr<TOutputFile> linked = files.create(path("dest/in.mat"));
    ASSERT_TRUE(linked->open(reason) && linked->write("new", 3, reason)) << qPrintable(reason);
    ASSERT_TRUE(QDir().rename(path("dest/sub"), path("dest/held")));
    ASSERT_EQ(::symlink("../outside", QFile::encodeName(path("dest/sub")).constData()), 0);
    ASSERT_TRUE(linked->commit(reason)) << qPrintable(reason);
    EXPECT_EQ(readFile("dest/held/in.mat"), QByteArray("new"));
    EXPECT_EQ(readFile("outside/in.mat"), QByteArray("precious"));

    // A link put at a checked name while the file is written is replaced, not followed.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file" : "a new name");
        const QString target = path("dest/t.mat");
        QFile::remove(target);
        if (existed)
            writeFile("dest/t.mat", "old");
        const std::unique_ptr<TOutputFile> file = files.create(target);
        ASSERT_TRUE(file->open(reason) && file->write("new", 3, reason)) << qPrintable(reason);
        QFile::remove(target);
        ASSERT_EQ(::symlink("../outside/t.mat", QFile::encodeName(target).constData()), 0);
        ASSERT_TRUE(file->commit(reason)) << qPrintable(reason);
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(readFile("dest/t.mat"), QByteArray("new"));
        EXPECT_EQ(readFile("outside/t.mat"), QByteArray("precious"));
    }
}
#endif
