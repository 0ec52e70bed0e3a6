// Output files without a flush each, on Linux and other POSIX systems: an unnamed file in the
// target's folder (O_TMPFILE) linked in under the target's name when complete, or, where the
// file system makes no unnamed files, a hidden temporary file beside the target made with
// O_EXCL; a target that exists is replaced by a rename from a hidden name. One sync of each file
// system at the end.

#include "DeferredFiles.h"
#include "DeferredFiles_p.h"

#include "core/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return qt_error_string(error);
}

// A name's own bytes, UTF-8 or not (NativeFileName).
QByteArray native(const QString &fileName)
{
    return NativeFileName(fileName);
}

// The file a name stands for, with symbolic links followed as QSaveFile follows them, so that a
// link keeps leading to the file that is replaced.
QString resolvedTarget(const QString &fileName)
{
    QFileInfo info(fileName);
    int depth = 128;
    while (--depth > 0 && info.isSymLink())
        info.setFile(info.symLinkTarget());
    return depth > 0 ? info.filePath() : fileName;
}

// A hidden name beside the target that no other file has yet.
QString hiddenName(const QString &folder, const QString &target)
{
    // Leaves room under the usual 255-byte limit of a name.
    const QString base = QFileInfo(target).fileName().left(100);
    return folder + QStringLiteral("/.") + base + QStringLiteral(".tmp-")
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// A name and the folder it is looked up in: a handle on the folder and the bare name, or
// AT_FDCWD and the full name.
struct Place
{
    int folder = AT_FDCWD;
    QByteArray name;
};

Place placeOf(int folderHandle, const QString &fileName)
{
    if (folderHandle < 0)
        return {AT_FDCWD, native(fileName)};
    return {folderHandle, native(QFileInfo(fileName).fileName())};
}

// The system follows at most this many links in a row; more is taken for a loop.
constexpr int MaxLinkDepth = 40;

// Why a target that is a symbolic link leading out of its folder is not written through.
const QString OutsideReason = QStringLiteral("a symbolic link to a file outside the destination");

// A handle to look names up through: no permission to read the folder is needed.
int openFolder(int at, const char *name)
{
#ifdef O_PATH
    return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the folder open as `folder` is `top` or lies below it, told by walking up its parents
// to the root, so that no spelling of a path can lead the check astray.
bool liesWithin(int folder, const struct stat &top)
{
    int current = openFolder(folder, ".");
    bool found = false;
    // Deeper than any real tree is not taken as within.
    for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
        struct stat here = {};
        struct stat above = {};
        const int parent = openFolder(current, "..");
        found = ::fstat(current, &here) == 0 && sameFile(here, top);
        const bool atRoot = parent < 0 || ::fstat(parent, &above) != 0 || sameFile(above, here);
        ::close(current);
        current = parent;
        if (found || atRoot)
            break;
    }
    if (current >= 0)
        ::close(current);
    return found;
}

// A file that a chain of symbolic links names: a handle on its folder (the holder closes it) and
// its name there.
struct LinkedFile
{
    int folder = -1;
    QByteArray name;
};

enum class LinkEnd { Within, Outside, Failed };

// Follows the symbolic link `name` in `folderPath` link by link, each looked up through a handle
// on the folder the one before named, to the file the chain ends at, and tells whether that
// file's folder is `folderPath` or lies below it. Within: `file` holds the handle the file is to
// be written through, so that what was checked is what is written. Failed: `reason` says why.
LinkEnd followWithin(const QString &folderPath, const QByteArray &name, LinkedFile &file,
                     QString &reason)
{
    int folder = openFolder(AT_FDCWD, native(folderPath).constData());
    struct stat top = {};
    if (folder < 0 || ::fstat(folder, &top) != 0) {
        reason = systemReason(errno);
        if (folder >= 0)
            ::close(folder);
        return LinkEnd::Failed;
    }
    QByteArray leaf = name;
    reason = QStringLiteral("too many levels of symbolic links");
    for (int depth = 0; folder >= 0 && depth <= MaxLinkDepth; ++depth) {
        struct stat status = {};
        if (::fstatat(folder, leaf.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISLNK(status.st_mode)) {
            if (!liesWithin(folder, top)) {
                ::close(folder);
                return LinkEnd::Outside;
            }
            file = {folder, leaf};
            reason.clear();
            return LinkEnd::Within;
        }
        QByteArray to(qsizetype(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
        const ssize_t size
            = ::readlinkat(folder, leaf.constData(), to.data(), std::size_t(to.size()));
        if (size <= 0 || size >= to.size()) { // the link changed meanwhile
            reason = QStringLiteral("the symbolic link changed while it was read");
            break;
        }
        to.truncate(size);
        const qsizetype slash = to.lastIndexOf('/');
        leaf = to.mid(slash + 1);
        const QByteArray path = slash < 0 ? QByteArray(".")
            : slash == 0                  ? QByteArray("/")
                                          : to.left(slash);
        const int next = openFolder(to.startsWith('/') ? AT_FDCWD : folder, path.constData());
        const int error = errno;
        ::close(folder);
        folder = next;
        if (folder < 0) {
            reason = systemReason(error);
        } else if (leaf.isEmpty() || leaf == "." || leaf == "..") {
            reason = QStringLiteral("is a folder");
            break;
        }
    }
    if (folder >= 0)
        ::close(folder);
    return LinkEnd::Failed;
}

// True when the system or the file system makes no unnamed files, so a named one is made instead.
bool unnamedRefused(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

#ifdef AT_EMPTY_PATH
// Set once linking a descriptor directly was refused where the way through /proc worked.
std::atomic<bool> directLinkRefused {false};
#endif

// Gives the unnamed file open as `fd` the name `target`; 0, or the system's error. Linking the
// descriptor itself spares the look-up of /proc/self/fd/N; it needs a privilege or a recent
// kernel, so /proc stays the way when it is refused.
int linkUnnamed(int fd, const Place &target)
{
#ifdef AT_EMPTY_PATH
    const bool direct = !directLinkRefused.load(std::memory_order_relaxed);
    if (direct && ::linkat(fd, "", target.folder, target.name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    if (direct && errno != ENOENT)
        return errno;
#endif
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), target.folder, target.name.constData(),
                 AT_SYMLINK_FOLLOW)
        != 0)
        return errno;
#ifdef AT_EMPTY_PATH
    if (direct)
        directLinkRefused.store(true, std::memory_order_relaxed);
#endif
    return 0;
}

// Writes `size` bytes to the descriptor; 0, or the system's error.
int writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

// Bytes a file gathers before it writes them: a small file goes out in one call.
constexpr qsizetype BufferSize = 64 * 1024;

class DeferredFile : public TOutputFile
{
public:
    DeferredFile(TDeferredFlushFiles &owner, const QString &fileName)
        : m_owner(owner)
        , m_name(fileName)
    { }
    ~DeferredFile() override
    {
        if (!m_committed)
            cancelWriting();
        if (m_linkedFolder >= 0)
            ::close(m_linkedFolder);
    }

    QString fileName() const override { return m_name; }

    bool write(const char *data, qint64 size, QString &reason) override
    {
        if (m_fd < 0) {
            reason = QStringLiteral("the file is not open");
            return false;
        }
        if (m_buffer.size() + size <= BufferSize) {
            // Room for the whole buffer at once, so that gathering never moves what it holds.
            if (m_buffer.capacity() < BufferSize)
                m_buffer.reserve(BufferSize);
            m_buffer.append(data, qsizetype(size));
            return true;
        }
        if (!flush(reason))
            return false;
        if (size < BufferSize) {
            m_buffer.append(data, qsizetype(size));
            return true;
        }
        return succeeded(writeAll(m_fd, data, size), reason);
    }

    bool flush(QString &reason) override
    {
        if (m_buffer.isEmpty())
            return true;
        const int error = writeAll(m_fd, m_buffer.constData(), m_buffer.size());
        m_buffer.resize(0); // keeps its room for the next bytes
        return succeeded(error, reason);
    }

    bool open(QString &reason) override
    {
        // One look at the name tells a free name and a regular file apart; anything else takes
        // the core's rule, which follows links and says why what stands there may not be
        // replaced.
        m_final = m_name;
        m_folder = QFileInfo(m_final).absolutePath();
        m_folderHandle = m_owner.folderHandle(m_folder);
        m_place = placeOf(m_folderHandle, m_final);
        struct stat existing = {};
        bool replacing
            = ::fstatat(m_place.folder, m_place.name.constData(), &existing, AT_SYMLINK_NOFOLLOW)
            == 0;
        if (replacing && !S_ISREG(existing.st_mode)) {
            reason = ReplaceRefusal(m_name);
            if (!reason.isEmpty() || !followLink(reason))
                return false;
            replacing = ::fstatat(m_place.folder, m_place.name.constData(), &existing,
                                  AT_SYMLINK_NOFOLLOW)
                == 0;
        }
        replacing = replacing && S_ISREG(existing.st_mode);
        // A file its user may not write is not replaced either, as QSaveFile refuses it: being
        // allowed to rename in its folder is not enough.
        if (replacing
            && ::faccessat(m_place.folder, m_place.name.constData(), W_OK, AT_EACCESS) != 0
            && errno == EACCES) {
            reason = systemReason(EACCES);
            return false;
        }
#ifdef O_TMPFILE
        // An unnamed file leaves nothing behind when the run is killed.
        m_fd = ::openat(m_folderHandle >= 0 ? m_folderHandle : AT_FDCWD,
                        m_folderHandle >= 0 ? "." : native(m_folder).constData(),
                        O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd < 0 && !unnamedRefused(errno)) {
            reason = systemReason(errno);
            return false;
        }
        m_unnamed = m_fd >= 0;
#endif
        if (m_fd < 0 && !openHidden(reason))
            return false;
        // The new file keeps the permissions of the one it replaces, as QSaveFile's does, but
        // not its setuid, setgid or sticky bit: the new bytes must never run with the old
        // file's owner's privileges.
        if (replacing)
            ::fchmod(m_fd, existing.st_mode & 0777);
        return true;
    }

    bool commit(QString &reason) override
    {
        if (m_fd < 0) {
            reason = QStringLiteral("the file is not open");
            return false;
        }
        if (!flush(reason)) {
            cancelWriting();
            return false;
        }
        if (m_unnamed) {
            // A free name is taken at once; a link never replaces a file, so one that exists is
            // replaced through a hidden name.
            int error = linkUnnamed(m_fd, m_place);
            if (error == 0)
                return committed();
            for (int tries = 0; error == EEXIST && tries < 100; ++tries) {
                m_tempName = hiddenName(m_folder, m_final);
                error = linkUnnamed(m_fd, placeOf(m_folderHandle, m_tempName));
                if (error != 0)
                    m_tempName.clear();
            }
            if (error != 0) {
                reason = systemReason(error);
                cancelWriting();
                return false;
            }
        }
        const Place temporary = placeOf(m_folderHandle, m_tempName);
        if (::renameat(temporary.folder, temporary.name.constData(), m_place.folder,
                       m_place.name.constData())
            != 0) {
            reason = systemReason(errno);
            cancelWriting();
            return false;
        }
        return committed();
    }

    void cancelWriting() override
    {
        m_buffer.clear();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (!m_tempName.isEmpty()) {
            const Place temporary = placeOf(m_folderHandle, m_tempName);
            ::unlinkat(temporary.folder, temporary.name.constData(), 0);
        }
        m_tempName.clear();
    }

private:
    // Takes the file a symbolic link at the name leads to as the target. A run that follows
    // links goes where the link leads, as QSaveFile does; otherwise only to a file in the link's
    // own folder or below it, which is then written through the handle the check looked it up
    // by, so that no link planted on the way after the check can send the file elsewhere.
    bool followLink(QString &reason)
    {
        m_final = resolvedTarget(m_name);
        if (m_owner.followsLinks()) {
            m_folder = QFileInfo(m_final).absolutePath();
            m_folderHandle = m_owner.folderHandle(m_folder);
            m_place = placeOf(m_folderHandle, m_final);
            return true;
        }
        LinkedFile linked;
        switch (followWithin(m_folder, native(QFileInfo(m_name).fileName()), linked, reason)) {
        case LinkEnd::Within:
            break;
        case LinkEnd::Outside:
            reason = OutsideReason;
            return false;
        case LinkEnd::Failed:
            return false;
        }
        m_folder = QFileInfo(m_final).absolutePath();
        m_linkedFolder = linked.folder;
        m_folderHandle = linked.folder;
        m_place = {linked.folder, linked.name};
        return true;
    }

    bool committed()
    {
        ::close(m_fd);
        m_fd = -1;
        m_tempName.clear();
        m_committed = true;
        m_owner.committed(m_final, m_folder);
        return true;
    }

    bool succeeded(int error, QString &reason)
    {
        if (error == 0)
            return true;
        reason = systemReason(error);
        return false;
    }

    bool openHidden(QString &reason)
    {
        for (int tries = 0; tries < 100; ++tries) {
            m_tempName = hiddenName(m_folder, m_final);
            const Place temporary = placeOf(m_folderHandle, m_tempName);
            m_fd = ::openat(temporary.folder, temporary.name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        reason = systemReason(errno);
        m_tempName.clear();
        return false;
    }

    TDeferredFlushFiles &m_owner;
    QString m_name;
    QString m_final; // the name with links followed
    QString m_folder;
    Place m_place; // m_final, through the folder's handle where there is one
    QString m_tempName; // the hidden name the file has until it takes the target's
    int m_fd = -1;
    int m_folderHandle = -1; // on m_folder: the owner's, or m_linkedFolder
    int m_linkedFolder = -1; // the folder a link leads to, checked and held by this file
    bool m_committed = false;
    bool m_unnamed = false; // made without a name (O_TMPFILE)
    QByteArray m_buffer; // written, not yet passed to the system
};

} // namespace

TDeferredFlushFiles::~TDeferredFlushFiles()
{
    for (const int handle : std::as_const(m_folderHandles))
        ::close(handle);
}

QString TDeferredFlushFiles::refusal(const QString &fileName)
{
    if (m_followLinks)
        return {};
    const QFileInfo info(fileName);
    const QByteArray name = native(info.fileName());
    struct stat status = {};
    if (::lstat(native(fileName).constData(), &status) != 0 || !S_ISLNK(status.st_mode))
        return {};
    LinkedFile linked;
    QString reason;
    const LinkEnd end = followWithin(info.absolutePath(), name, linked, reason);
    if (end == LinkEnd::Within)
        ::close(linked.folder);
    // A link that leads nowhere is the writer's to refuse, in its own words.
    return end == LinkEnd::Outside
        ? ShownFileName(info.fileName()) + QStringLiteral(" is ") + OutsideReason
        : QString();
}

int TDeferredFlushFiles::folderHandle(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_folderHandles.constFind(folder); found != m_folderHandles.constEnd())
        return *found;
    const int handle = openFolder(AT_FDCWD, native(folder).constData());
    if (handle >= 0)
        m_folderHandles.insert(folder, handle);
    return handle;
}

std::unique_ptr<TOutputFile> DeferredFilesInternal::makeDeferredFile(TDeferredFlushFiles &owner,
                                                                     const QString &fileName)
{
    return std::make_unique<DeferredFile>(owner, fileName);
}

bool TDeferredFlushFiles::finish(QString &reason)
{
    const std::lock_guard lock(m_mutex);
    bool ok = true;
    const auto failed = [&](const QString &name, int error) {
        if (ok)
            reason = QStringLiteral("%1: %2").arg(name, systemReason(error));
        ok = false;
    };
#ifdef Q_OS_LINUX
    // One sync of each file system: far quicker on ext4 than a flush of each file, each of which
    // waits for a journal commit of its own.
    QSet<dev_t> synced;
    for (const QString &folder : std::as_const(m_folders)) {
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat info = {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            failed(folder, errno);
        } else if (!synced.contains(info.st_dev)) {
            synced.insert(info.st_dev);
            if (::syncfs(fd) != 0)
                failed(folder, errno);
        }
        if (fd >= 0)
            ::close(fd);
    }
#else
    for (const QString &name : std::as_const(m_files)) {
        const int fd = ::open(native(name).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            failed(name, errno);
        if (fd >= 0)
            ::close(fd);
    }
    for (const QString &folder : std::as_const(m_folders)) {
        const int fd = ::open(native(folder).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            failed(folder, errno);
        if (fd >= 0)
            ::close(fd);
    }
    m_files.clear();
#endif
    m_folders.clear();
    return ok;
}
