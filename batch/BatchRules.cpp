#include "BatchRules.h"

#include "core/FileNames.h"
#include "core/GobArchive.h"

#include <QDir>

#include <cmath>

namespace {

bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
#else
    return c == QLatin1Char('/');
#endif
}

bool isDriveColon(QChar c)
{
#ifdef Q_OS_WIN
    return c == QLatin1Char(':');
#else
    Q_UNUSED(c);
    return false;
#endif
}

// "C:" or "\\server\share" on Windows; a path elsewhere has no drive.
QString drivePart(const QString &dir)
{
#ifdef Q_OS_WIN
    if (dir.size() >= 2 && dir.at(1) == QLatin1Char(':'))
        return dir.left(2);
    if (dir.size() >= 2 && isSeparator(dir.at(0)) && isSeparator(dir.at(1))) {
        // The share ends at the separator after the server's.
        qsizetype separators = 0;
        for (qsizetype i = 2; i < dir.size(); ++i) {
            if (isSeparator(dir.at(i)) && ++separators == 2)
                return dir.left(i);
        }
        return dir;
    }
#else
    Q_UNUSED(dir);
#endif
    return QString();
}

constexpr qsizetype ShortDirLength = 20;
constexpr qsizetype ShortDirTail = 19;

} // namespace

QString BatchDirectoryPart(const QString &fileName)
{
    qsizetype last = fileName.size() - 1;
    while (last >= 0 && !isSeparator(fileName.at(last)) && !isDriveColon(fileName.at(last)))
        --last;
    if (last < 0)
        return QString();
    // A separator after a drive colon or another separator stays: a root keeps its own.
    if (last > 0 && isSeparator(fileName.at(last)) && !isSeparator(fileName.at(last - 1))
        && !isDriveColon(fileName.at(last - 1)))
        return fileName.left(last);
    return fileName.left(last + 1);
}

QString ShortDirName(const QString &dir)
{
    const QString native = QDir::toNativeSeparators(dir);
    const QString separator = QDir::separator();
    QString shown = native.size() < ShortDirLength
        ? native
        : drivePart(native) + separator + QStringLiteral("..") + native.right(ShortDirTail);
    if (!shown.endsWith(separator))
        shown += separator;
    return shown;
}

TBatchPick PickBatchFiles(const QStringList &names)
{
    TBatchPick pick;
    for (const QString &name : names) {
        if (!IsConvertibleKind(KindOf(name)))
            continue;
        pick.FileNames << name;
        // A file of an archive is listed as the archive's name and its own.
        const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(name);
        pick.Items << (entry ? ArchiveEntryCaption(*entry) : BareFileName(name));
    }
    if (!pick.isEmpty()) {
        const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(names.first());
        pick.Directory = BatchDirectoryPart(entry ? entry->Archive : names.first());
    }
    return pick;
}

TStatusLayout StatusLayout(const QRect &batchFrame, int statusOuterWidth)
{
    TStatusLayout layout;
    layout.Place = QPoint(batchFrame.left() + batchFrame.width(), batchFrame.top());
    // nearbyint rounds half to even in the default rounding mode: 301 gives 150.
    layout.GaugeLeft = int(std::nearbyint(statusOuterWidth / 2.0));
    layout.GaugeWidth = layout.GaugeLeft - 10;
    return layout;
}
