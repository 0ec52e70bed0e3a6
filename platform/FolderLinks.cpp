/*
 * Finds which entries of a folder are symbolic links without following them. It can list the whole
 * folder at once, or test names one by one through a folder handle that the constructor opens and
 * the destructor closes. On Windows both paths go through Qt's file information instead.
 */
#include "FolderLinks.h"

#ifdef Q_OS_WIN
#include <QDirIterator>
#include <QFileInfo>
#else
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QStringList SymbolicLinkNames(const QString &folder)
{
    QStringList names;
#ifdef Q_OS_WIN
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isSymLink())
            names << it.fileName();
    }
#else
    DIR *listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        bool link = false;
#ifdef DT_LNK
        // readdir often reports the entry type itself, so no stat call is needed. Only DT_UNKNOWN,
        // or a system without DT_LNK, costs one fstatat relative to the open listing.
        if (entry->d_type == DT_LNK)
            link = true;
        else if (entry->d_type == DT_UNKNOWN)
#endif
        {
            // The file system does not give types with its names: one look at this one.
            struct stat info = {};
            link = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISLNK(info.st_mode);
        }
        if (link)
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(listing);
#endif
    return names;
}

TFolderLook::TFolderLook(const QString &folder)
    : m_folder(folder)
{
#ifndef Q_OS_WIN
#ifdef O_PATH
    // An O_PATH handle can only serve as the base for fstatat, so a folder that cannot be read can
    // still be looked into. A failed open leaves -1, and every name then reads as no link.
    m_handle = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    m_handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
#endif
}

TFolderLook::~TFolderLook()
{
#ifndef Q_OS_WIN
    if (m_handle >= 0)
        ::close(m_handle);
#endif
}

bool TFolderLook::isSymbolicLink(const QString &name) const
{
#ifdef Q_OS_WIN
    return QFileInfo(m_folder + QLatin1Char('/') + name).isSymLink();
#else
    struct stat info = {};
    return m_handle >= 0
        && ::fstatat(m_handle, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISLNK(info.st_mode);
#endif
}
