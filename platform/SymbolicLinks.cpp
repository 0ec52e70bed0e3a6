/*
 * Finds symbolic links without following them: on Windows through QFileInfo and a QDirIterator
 * listing, elsewhere through readlink and readdir, with fstatat only for entries whose type the
 * listing leaves unknown. A relative target is joined to the folder part of the link's own name.
 */
#include "SymbolicLinks.h"

#include "core/FileNames.h"

#ifdef Q_OS_WIN
#include <QDirIterator>
#include <QFileInfo>
#else
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

QString SymbolicLinkTarget(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.isSymbolicLink() ? info.symLinkTarget() : QString();
}

QSet<QString> SymbolicLinkNames(const QString &folder)
{
    QSet<QString> links;
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::Hidden
                                     | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileInfo().isSymbolicLink())
            links.insert(entries.fileName());
    }
    return links;
}

#else

QString SymbolicLinkTarget(const QString &fileName)
{
    const QByteArray name = NativeFileName(fileName);
    // readlink fails on anything but a link, so the one call both looks and reads.
    std::vector<char> target(256);
    for (;;) {
        // readlink adds no terminating zero, and a result that fills the buffer may be cut short,
        // so only a shorter one is used; otherwise the buffer grows fourfold (256, 1024, 4096,
        // 16384, 65536) until it reaches 65536 bytes, where the lookup gives up.
        const ssize_t size = ::readlink(name.constData(), target.data(), target.size());
        if (size < 0)
            return {};
        if (std::size_t(size) < target.size()) {
            const QString to = FileNameFromNative(QByteArray(target.data(), qsizetype(size)));
            if (to.startsWith(QLatin1Char('/')))
                return to;
            const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
            // With no slash, lastIndexOf gives -1 and left(0) is empty, so a link named "a" with
            // target "b" yields "b".
            return fileName.left(slash + 1) + to;
        }
        if (target.size() >= (1 << 16))
            return {}; // no path is that long
        target.resize(target.size() * 4);
    }
}

QSet<QString> SymbolicLinkNames(const QString &folder)
{
    QSet<QString> links;
    // An empty folder name lists the current folder.
    DIR *listing = ::opendir(NativeFileName(folder.isEmpty() ? QStringLiteral(".") : folder)
                                 .constData());
    if (!listing)
        return links;
    while (const dirent *entry = ::readdir(listing)) {
        bool link = entry->d_type == DT_LNK;
        // Where the listing gives DT_UNKNOWN, a stat of the entry itself, not what it points to,
        // decides.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            link = ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(status.st_mode);
        }
        if (link)
            links.insert(FileNameFromNative(QByteArray(entry->d_name)));
    }
    ::closedir(listing);
    return links;
}

#endif
