#include "FolderHost.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <deque>
#include <limits>

namespace {

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

// The library copies at most this many characters of a host string, so a longer answer would
// reach it cut short and name another file.
constexpr qsizetype MaxAnswerLength = 255;

} // namespace

FolderHost::FolderHost(const QString &dataDir, double version)
    : m_root(QDir::cleanPath(QFileInfo(dataDir).absoluteFilePath()))
    , m_version(version)
{
    const QFileInfo root(m_root);
    if (root.isDir())
        m_canonicalRoot = root.canonicalFilePath();
}

FolderHost::~FolderHost() = default;

QString FolderHost::directory() const
{
    QString dir = QDir::toNativeSeparators(m_root);
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    return dir;
}

QString FolderHost::nameFilterFor(std::int32_t kind)
{
    switch (kind) {
    case HostFileKind::ColorMap:
        return QStringLiteral("Colour maps (*.cmp)");
    case HostFileKind::Texture:
        return QStringLiteral("Textures (*.mat)");
    default:
        return QStringLiteral("All files (*)");
    }
}

bool FolderHost::inside(const QString &canonicalPath) const
{
    if (m_canonicalRoot.isEmpty())
        return false;
    const QString prefix = m_canonicalRoot.endsWith(QLatin1Char('/'))
        ? m_canonicalRoot
        : m_canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix, PathCase) && canonicalPath.size() > prefix.size();
}

QString FolderHost::regularFileInside(const QString &path) const
{
    // QFileInfo follows symlinks: isFile() is about the target, and the canonical path is where
    // the bytes really come from, so a link that leads out of the folder is caught here.
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && inside(canonical) ? canonical : QString();
}

QString FolderHost::findByName(const QString &fileName) const
{
    // Breadth first in name order, as the game finds its resources by file name alone.
    // Linked folders are not entered: they may lead anywhere, and into loops.
    std::deque<QString> folders {m_root};
    QSet<QString> seen;
    while (!folders.empty()) {
        const QDir dir(folders.front());
        folders.pop_front();
        const QString canonicalDir = QFileInfo(dir.path()).canonicalFilePath();
        if (canonicalDir.isEmpty() || seen.contains(canonicalDir))
            continue;
        seen.insert(canonicalDir);

        const QString found = regularFileInside(dir.filePath(fileName));
        if (!found.isEmpty())
            return found;
        const QStringList subfolders
            = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        for (const QString &sub : subfolders)
            folders.push_back(dir.filePath(sub));
    }
    return {};
}

QString FolderHost::resolve(const QString &name) const
{
    QString relative = name;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || m_canonicalRoot.isEmpty())
        return {};
    // Absolute names, UNC names and drive names all point away from the folder.
    if (relative.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(relative))
        return {};
    if (relative.size() >= 2 && relative.at(1) == QLatin1Char(':') && relative.at(0).isLetter())
        return {};
    // Refused even when it would come back inside: the host hands out no such names.
    if (relative.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return {};

    if (!relative.contains(QLatin1Char('/')))
        return findByName(relative);
    return regularFileInside(m_root + QLatin1Char('/') + relative);
}

QString FolderHost::relativeAnswer(const QString &chosen) const
{
    if (chosen.isEmpty())
        return {};
    const QString absolute = QDir::cleanPath(QDir(m_root).absoluteFilePath(chosen));
    const QString canonical = regularFileInside(absolute);
    if (canonical.isEmpty())
        return {};
    // The chooser may answer through the folder's own path or through its resolved one; the
    // answer must be a name that opens exactly the chosen file again.
    const QString candidates[] = {QDir(m_root).relativeFilePath(absolute),
                                  QDir(m_canonicalRoot).relativeFilePath(canonical)};
    for (const QString &candidate : candidates) {
        if (resolve(candidate) == canonical)
            return candidate;
    }
    return {};
}

QString FolderHost::hostPickFile(std::int32_t kind, const QString &suggested)
{
    if (!m_pick)
        return {};
    PickRequest request;
    request.kind = kind;
    request.folder = m_root;
    request.nameFilter = nameFilterFor(kind);
    if (!suggested.isEmpty()) {
        const QString found = resolve(suggested);
        if (!found.isEmpty()) {
            request.selectedFile = found;
            request.folder = QFileInfo(found).absolutePath();
        }
    }
    const QString answer = relativeAnswer(m_pick(request));
    return answer.toLocal8Bit().size() > MaxAnswerLength ? QString() : answer;
}

std::int32_t FolderHost::hostOpenFile(const QString &name)
{
    const QString path = resolve(name);
    if (path.isEmpty())
        return -1;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return -1;
    // Sizes travel as 32-bit counts; a larger file could not be read whole, so it is refused.
    if (file->size() > std::numeric_limits<std::int32_t>::max())
        return -1;

    // Handles stay positive; after wrapping round, one still open is skipped.
    const auto next = [](std::int32_t h) {
        return h == std::numeric_limits<std::int32_t>::max() ? 1 : h + 1;
    };
    std::int32_t handle = m_nextHandle;
    while (m_open.count(handle) != 0)
        handle = next(handle);
    m_nextHandle = next(handle);
    m_open.emplace(handle, std::move(file));
    return handle;
}

std::int32_t FolderHost::hostReadFile(std::int32_t handle, void *buffer, std::int32_t count)
{
    if (!buffer || count <= 0)
        return 0;
    const auto it = m_open.find(handle);
    if (it == m_open.end())
        return 0;
    const qint64 n = it->second->read(static_cast<char *>(buffer), count);
    return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

std::int32_t FolderHost::hostFileSize(std::int32_t handle)
{
    const auto it = m_open.find(handle);
    return it == m_open.end() ? 0 : static_cast<std::int32_t>(it->second->size());
}
