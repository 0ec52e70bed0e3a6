#include "FileKeys.h"

#include "platform/FolderLinks.h"

#include <QDir>
#include <QFileInfo>

namespace Cli {

// A folder's links are found either by looking at each name asked for, or by one listing of the
// folder. A look costs about as much as listing four entries, and an entry takes 20 to 32 bytes
// of a folder's size on the usual file systems: a folder is looked into name by name up to its
// size / 128 names, and listed once past that, so a list that names few files of a large folder
// does not pay for the rest of it, and no folder costs much more than its listing.
// Where a folder's size says nothing (0), it is listed at once.
constexpr qint64 FolderBytesPerLook = 128;

struct FileKeys::Folder
{
    QString path; // absolute and clean; "" for the top of the tree
    QString real;
    qint64 looksLeft = 0;
    bool listed = false;
    QHash<QString, QString> links; // once listed: a link's name, and the file it leads to
};

FileKeys::FileKeys() = default;
FileKeys::~FileKeys() = default;

QString FileKeys::key(const QString &fileName)
{
    const qsizetype given = fileName.lastIndexOf(QLatin1Char('/'));
    const QStringView bareName = QStringView(fileName).mid(given + 1);
    // "." and ".." change the folder itself: only a plain name may take a known folder's.
    const bool plain = given >= 0 && !bareName.isEmpty() && bareName != u"." && bareName != u"..";
    Folder *folder = plain ? m_spellings.value(fileName.left(given)) : nullptr;
    QString name;
    if (folder) {
        name = bareName.toString();
    } else {
        const QString absolute = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
        const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
        folder = &folderOf(absolute.left(slash));
        name = absolute.mid(slash + 1);
        if (plain)
            m_spellings.insert(fileName.left(given), folder);
    }
    QString key = keyIn(*folder, name);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    key = key.toCaseFolded(); // the usual file systems there ignore letter case
#endif
    return key;
}

FileKeys::Folder &FileKeys::folderOf(const QString &path)
{
    auto found = m_folders.find(path);
    if (found != m_folders.end())
        return *found->second;
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    const QFileInfo info(path.isEmpty() ? QStringLiteral("/") : path);
    folder->real = info.canonicalFilePath();
    if (folder->real.isEmpty())
        folder->real = path;
    folder->looksLeft = info.isDir() ? info.size() / FolderBytesPerLook : 0;
    return *m_folders.emplace(path, std::move(folder)).first->second;
}

QString FileKeys::keyIn(Folder &folder, const QString &name)
{
    // A file at the top of the tree has the empty folder "".
    const QString opened = folder.path.isEmpty() ? QStringLiteral("/") : folder.path;
    if (!folder.listed && folder.looksLeft > 0) {
        --folder.looksLeft;
        if (!m_look || m_look->folder() != opened)
            m_look = std::make_unique<TFolderLook>(opened);
        if (m_look->isSymbolicLink(name)) {
            const QString target
                = QFileInfo(folder.path + QLatin1Char('/') + name).canonicalFilePath();
            if (!target.isEmpty())
                return target;
        }
        return folder.real + QLatin1Char('/') + name;
    }
    if (!folder.listed) {
        folder.listed = true;
        for (const QString &link : SymbolicLinkNames(opened)) {
            const QFileInfo info(folder.path + QLatin1Char('/') + link);
            if (!info.canonicalFilePath().isEmpty())
                folder.links.insert(link, info.canonicalFilePath());
        }
    }
    const QString linked = folder.links.value(name);
    return linked.isEmpty() ? folder.real + QLatin1Char('/') + name : linked;
}

} // namespace Cli
