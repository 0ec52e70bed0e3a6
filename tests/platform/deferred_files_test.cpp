// The batch runs' output files: the core's writers behave through them as through QSaveFile
// (the target, its permissions, a link to it, the errors), a dropped file leaves nothing, and
// the final flush reports success.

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
#include <sys/file.h>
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
TEST_F(DeferredFiles, ARunRemovesTheHiddenFilesKilledRunsLeftInItsFolder)
{
    // Left by killed runs: removed. Held by a run still writing, or not of the runs' pattern, or
    // no regular file: kept.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("left/.c.mat.tmp-0000abcd"))));
    const QStringList left {".a.mat.tmp-0123abcd", ".b b.bmp.tmp-ffffffff"};
    const QStringList others {".held.mat.tmp-89abcdef", ".a.mat.tmp-0123ABCD", ".a.mat.tmp-123abcd",
                              "a.mat.tmp-01234567",     ".tmp-01234567",       "t.mat"};
    for (const QString &name : left + others)
        writeFile(QStringLiteral("left/") + name, "x");
    ASSERT_EQ(::symlink("t.mat", QFile::encodeName(path("left/.l.mat.tmp-01234567")).constData()),
              0);
    const int held = ::open(QFile::encodeName(path("left/.held.mat.tmp-89abcdef")).constData(),
                            O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TDeferredFlushFiles files;
    const std::unique_ptr<TOutputFile> file = files.create(path(QStringLiteral("left/t.mat")));
    QString reason;
    ASSERT_TRUE(file->open(reason)) << qPrintable(reason);
    ASSERT_TRUE(file->write("new", 3, reason)) << qPrintable(reason);
    ASSERT_TRUE(file->commit(reason)) << qPrintable(reason);
    ::close(held);

    QStringList kept = others + QStringList {".c.mat.tmp-0000abcd", ".l.mat.tmp-01234567"};
    kept.sort();
    EXPECT_EQ(QDir(path(QStringLiteral("left")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name),
              kept);
    EXPECT_EQ(readFile(QStringLiteral("left/t.mat")), QByteArray("new"));
}
#endif
