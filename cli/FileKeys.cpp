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

namespace {

QString caseFolded(QString key)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    key = key.toCaseFolded(); // the usual file systems there ignore letter case
#endif
    return key;
}

// The base of an image name of a script ("m" of "m-12.bmp" and "m-0-B.bmp"), or a null view.
QStringView imageBase(QStringView name, const QString &extension)
{
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        return {};
    QStringView stem = name.chopped(extension.size());
    if (stem.size() >= 2 && stem[stem.size() - 2] == u'-') {
        const char16_t level = QChar::toCaseFolded(stem.back().unicode());
        if (level >= u'a' && level <= u'd')
            stem.chop(2);
    }
    qsizetype digits = 0;
    while (digits < stem.size() && stem[stem.size() - 1 - digits] >= u'0'
           && stem[stem.size() - 1 - digits] <= u'9')
        ++digits;
    if (digits == 0 || digits == stem.size() || stem[stem.size() - 1 - digits] != u'-')
        return {};
    return stem.chopped(digits + 1);
}

// A folder's path as the system takes it: a file at the top of the tree has the folder "".
QString systemPath(const QString &folderPath)
{
    return folderPath.isEmpty() ? QStringLiteral("/") : folderPath;
}

// The file that a link in a folder leads to; "" for a link that leads nowhere.
QString linkTarget(const QString &folderPath, const QString &name)
{
    return QFileInfo(folderPath + QLatin1Char('/') + name).canonicalFilePath();
}

// A key no file has: keys are paths, and paths hold no NUL.
QString familyKey(QStringView pathAndBase)
{
    return pathAndBase.toString() + QChar(u'\0');
}

} // namespace

QString FileKeys::key(const QString &fileName)
{
    QString name;
    Folder &folder = locate(fileName, name);
    return caseFolded(keyIn(folder, name));
}

FileKeys::ImageFamily FileKeys::imageFamily(const QString &scriptFileName, const QString &extension)
{
    QString name;
    Folder &folder = locate(scriptFileName, name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? name.left(dot) : name;
    ImageFamily family;
    family.key = familyKey(caseFolded(folder.real + QLatin1Char('/') + base));
    // The links among the family's names are needed, whatever their number: the folder is
    // listed rather than looked into for every name the family can take.
    list(folder);
    for (auto link = folder.links.constBegin(); link != folder.links.constEnd(); ++link) {
        const QStringView linkBase = imageBase(link.key(), extension);
        if (!linkBase.isNull() && linkBase.compare(base, Qt::CaseInsensitive) == 0)
            family.linked << caseFolded(link.value());
    }
    return family;
}

QString FileKeys::familyOf(const QString &key, const QString &extension)
{
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QStringView base = imageBase(QStringView(key).mid(slash + 1), extension);
    if (base.isNull())
        return {};
    return familyKey(QStringView(key).left(slash + 1 + base.size()));
}

FileKeys::Folder &FileKeys::locate(const QString &fileName, QString &name)
{
    const qsizetype given = fileName.lastIndexOf(QLatin1Char('/'));
    const QStringView bareName = QStringView(fileName).mid(given + 1);
    // "." and ".." change the folder itself: only a plain name may take a known folder's.
    const bool plain = given >= 0 && !bareName.isEmpty() && bareName != u"." && bareName != u"..";
    if (Folder *folder = plain ? m_spellings.value(fileName.left(given)) : nullptr) {
        name = bareName.toString();
        return *folder;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    Folder &folder = folderOf(absolute.left(slash));
    name = absolute.mid(slash + 1);
    if (plain)
        m_spellings.insert(fileName.left(given), &folder);
    return folder;
}

FileKeys::Folder &FileKeys::folderOf(const QString &path)
{
    auto found = m_folders.find(path);
    if (found != m_folders.end())
        return *found->second;
    auto folder = std::make_unique<Folder>();
    folder->path = path;
    const QFileInfo info(systemPath(path));
    folder->real = info.canonicalFilePath();
    if (folder->real.isEmpty())
        folder->real = path;
    folder->looksLeft = info.isDir() ? info.size() / FolderBytesPerLook : 0;
    return *m_folders.emplace(path, std::move(folder)).first->second;
}

QString FileKeys::keyIn(Folder &folder, const QString &name)
{
    if (!folder.listed && folder.looksLeft > 0) {
        --folder.looksLeft;
        if (!m_look || m_look->folder() != systemPath(folder.path))
            m_look = std::make_unique<TFolderLook>(systemPath(folder.path));
        if (m_look->isSymbolicLink(name)) {
            const QString target = linkTarget(folder.path, name);
            if (!target.isEmpty())
                return target;
        }
        return folder.real + QLatin1Char('/') + name;
    }
    list(folder);
    const QString linked = folder.links.value(name);
    return linked.isEmpty() ? folder.real + QLatin1Char('/') + name : linked;
}

void FileKeys::list(Folder &folder)
{
    if (folder.listed)
        return;
    folder.listed = true;
    for (const QString &link : SymbolicLinkNames(systemPath(folder.path))) {
        const QString target = linkTarget(folder.path, link);
        if (!target.isEmpty())
            folder.links.insert(link, target);
    }
}

} // namespace Cli
