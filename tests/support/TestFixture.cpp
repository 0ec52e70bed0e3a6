/*
 * Sets up and tears down each CoreTest: it points the XDG config, data and runtime folders and
 * Qt's user settings path into the test's temporary folder, and swaps in a message function that
 * records every box and answers it, restoring the previous function afterwards. The file helpers
 * switch to POSIX calls when a name's native bytes are not its UTF-8 text, and teardown walks the
 * folder to delete those entries first. folderEntries and rampColorMap give sorted listings and a
 * fixed palette.
 */
#include "TestFixture.h"

#include "core/Procs.h"
#include "core/FileNames.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#if !defined(Q_OS_WIN)
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>
#endif

namespace {

#if !defined(Q_OS_WIN)
// A name with bytes that are no UTF-8 (FileNameFromNative), which Qt's file classes cannot reach.
bool noUtf8(const QString &fileName)
{
    // True when the native bytes differ from the UTF-8 encoding of the same text; for an ordinary
    // name the two are identical.
    return NativeFileName(fileName) != fileName.toUtf8();
}

// Removes what such a name holds: the temporary folder's own removal cannot see it.
int removeNoUtf8(const char *name, const struct stat *, int, struct FTW *)
{
    // Bytes that change on a decode to UTF-8 and back are not valid UTF-8; only those entries are
    // removed, and returning 0 keeps nftw walking.
    const QByteArray bytes(name);
    if (QString::fromUtf8(bytes).toUtf8() != bytes)
        ::remove(name);
    return 0;
}
#endif

} // namespace

void CoreTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    // Named locks live in the runtime folder, which must be private to the user.
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // Owner-only access, as the runtime folder's rule needs.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // Qt fixes its settings folders on first use; move them into this test's folder every time.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_dir.filePath(QStringLiteral("config")));
    // The previous function is kept so TearDown can put it back.
    m_previous = setMessageFunction(
        [this](const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons) {
            messages.push_back({text, caption, icon, buttons});
            // A box with only Ok is answered Ok; every question gets the test's `answer`.
            return buttons == MsgButtons::Ok ? MsgAnswer::Ok : answer;
        });
    ResetSharedState();
}

void CoreTest::TearDown()
{
#if !defined(Q_OS_WIN)
    ::nftw(QFile::encodeName(m_dir.path()).constData(), removeNoUtf8, 16, FTW_DEPTH | FTW_PHYS);
#endif
    setMessageFunction(m_previous);
    ResetSharedState();
}

QString CoreTest::writeFile(const QString &name, const QByteArray &bytes) const
{
    const QString fileName = path(name);
#if !defined(Q_OS_WIN)
    if (noUtf8(fileName)) {
        // Created or truncated with mode 0644.
        const int fd = ::open(NativeFileName(fileName).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        return fileName;
    }
#endif
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return fileName;
}

QByteArray CoreTest::readFile(const QString &name) const
{
    // A name starting with '/' is read as given; any other is taken inside the test folder.
    const QString fileName = name.startsWith(QLatin1Char('/')) ? name : path(name);
    QFile file(fileName);
#if !defined(Q_OS_WIN)
    if (noUtf8(fileName)) {
        const int fd = ::open(NativeFileName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        // An open failure gives an empty array; with AutoCloseHandle, QFile closes the descriptor
        // it was given.
        if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return {};
        return file.readAll();
    }
#endif
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList folderEntries(const QString &folder)
{
    QStringList names;
#if defined(Q_OS_WIN)
    names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                   | QDir::NoDotAndDotDot);
#else
    // An unreadable folder yields an empty list; readdir also returns "." and "..", skipped below.
    if (DIR *dir = ::opendir(NativeFileName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << FileNameFromNative(name);
        }
        ::closedir(dir);
    }
#endif
    // Sorted so the result does not hang on the order readdir happens to use.
    names.sort();
    return names;
}

TColorMap rampColorMap()
{
    TColorMap map;
    for (int i = 0; i < 256; ++i)
        map[i] = TRgb {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    return map;
}
