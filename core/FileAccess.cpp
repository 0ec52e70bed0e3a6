// What the core's readers and writers share: opening files to read and saying why they do not
// open, the overwrite question, the check that a texture can be written as it is, and writing
// through temporary files that replace only regular files.

#include "Procs.h"
#include "Procs_p.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace ProcsInternal {

namespace {

// The system follows at most this many links in a row; more is taken for a loop.
constexpr int MaxLinkDepth = 40;

// Why a name that exists only as a symbolic link leads nowhere.
QString brokenLinkReason(const QString &fileName)
{
    QFileInfo link(fileName);
    for (int depth = 0; depth < MaxLinkDepth && link.isSymLink(); ++depth)
        link.setFile(link.symLinkTarget());
    return link.isSymLink() ? QStringLiteral("too many levels of symbolic links")
                            : QStringLiteral("a symbolic link to a missing file");
}

} // namespace

QString openFailureReason(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? brokenLinkReason(fileName) : NoSuchFile;
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return {};
}

bool openRegularFile(QFile &file, QString &reason)
{
    reason = openFailureReason(file.fileName());
    if (!reason.isEmpty())
        return false;
    if (file.open(QIODevice::ReadOnly))
        return true;
    reason = failureReason(file);
    return false;
}

bool openRegularFile(QFile &file)
{
    QString reason;
    return openRegularFile(file, reason);
}

QString replaceRefusal(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? brokenLinkReason(fileName) : QString();
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    return {};
}

QString failureReason(QFileDevice &file)
{
    const auto known = [&file] {
        const QString text = file.errorString();
        return file.error() != QFileDevice::NoError && !text.isEmpty()
            && text != QLatin1String("Unknown error");
    };
    // Qt says "Unknown error" when it kept no system error, as after a short write; writing out
    // what is buffered then brings the system's reason out.
    if (!known() && file.isOpen() && file.isWritable())
        file.flush();
    if (known())
        return file.errorString();
    switch (file.error()) {
    case QFileDevice::OpenError:
        return QStringLiteral("the file cannot be opened");
    case QFileDevice::PermissionsError:
        return QStringLiteral("permission denied");
    case QFileDevice::ReadError:
        return QStringLiteral("a read failed");
    case QFileDevice::RenameError:
        return QStringLiteral("the finished file cannot take the name");
    case QFileDevice::ResourceError:
        return QStringLiteral("no space left or out of resources");
    default:
        return QStringLiteral("the write did not complete");
    }
}

void reportAllocationFailure()
{
    showMessage(QStringLiteral("Could not allocate buffer!"), QStringLiteral("Failure"),
                MsgIcon::Error);
}

bool askOverwrite(const QString &fileName)
{
    // Nothing to ask about what a writer refuses to replace; the writer says why.
    if (!replaceRefusal(fileName).isEmpty())
        return true;
    return showMessage(QStringLiteral("Overwrite ") + QFileInfo(fileName).fileName()
                           + QStringLiteral(" ?"),
                       QStringLiteral("Warning"), MsgIcon::Question, MsgButtons::YesNo)
        == MsgAnswer::Yes;
}

namespace {

// Why the texture cannot be written as a MAT that reads back as it is; empty when it can.
QString unwritableReason(const TTexture &texture)
{
    if (texture.CelCount < 1 || texture.CelCount > MaxCels)
        return QStringLiteral("The texture has %1 cels.").arg(texture.CelCount);
    if (texture.Kind != mkTexture)
        return {};
    if (texture.LevelCount < 1 || texture.LevelCount > MaxLevels)
        return QStringLiteral("The texture has %1 mipmap levels.").arg(texture.LevelCount);
    for (int c = 1; c <= texture.CelCount; ++c) {
        const TCel &cel = texture.cel(c);
        const QImage &top = cel.level(1);
        if (top.isNull())
            return QStringLiteral("Cel %1 has no image.").arg(c);
        if (!isPowerOfTwo(top.width()) || !isPowerOfTwo(top.height()) || top.width() > MaxMatSide
            || top.height() > MaxMatSide)
            return QStringLiteral("Cel %1 is %2 x %3 pixels; each side must be a power of 2 "
                                  "from 1 to %4.")
                .arg(c)
                .arg(top.width())
                .arg(top.height())
                .arg(MaxMatSide);
        for (int l = 1; l <= texture.LevelCount; ++l) {
            const QImage &image = cel.level(l);
            const int width = levelSide(top.width(), l - 1);
            const int height = levelSide(top.height(), l - 1);
            if (image.isNull())
                return QStringLiteral("Cel %1 has no image for mipmap level %2.").arg(c).arg(l);
            if (image.format() != QImage::Format_Indexed8)
                return QStringLiteral("Mipmap level %2 of cel %1 is not a 256-colour image.")
                    .arg(c)
                    .arg(l);
            if (image.width() != width || image.height() != height)
                return QStringLiteral("Mipmap level %2 of cel %1 is %3 x %4 pixels; it must be "
                                      "%5 x %6.")
                    .arg(c)
                    .arg(l)
                    .arg(image.width())
                    .arg(image.height())
                    .arg(width)
                    .arg(height);
        }
    }
    return {};
}

} // namespace

bool refuseUnwritable(const TTexture &texture, const QString &fileName)
{
    const QString reason = unwritableReason(texture);
    if (reason.isEmpty())
        return true;
    showMessage(CannotWriteText(QFileInfo(fileName).fileName(), reason), QStringLiteral("Error"),
                MsgIcon::Error);
    return false;
}

void openForWriting(QSaveFile &file)
{
    // The temporary file would be renamed over whatever stands at the name, so a device or a pipe
    // would be replaced by a regular file; refuse them as a file that cannot be created.
    const QString refusal = replaceRefusal(file.fileName());
    if (!refusal.isEmpty())
        throw CoreError(CannotCreateText(file.fileName(), refusal));
    if (!file.open(QIODevice::WriteOnly))
        throw CoreError(CannotCreateText(file.fileName(), failureReason(file)));
}

namespace {

[[noreturn]] void cancelAndThrow(QSaveFile &file, const QString &reason)
{
    file.cancelWriting();
    throw CoreError(CannotWriteText(file.fileName(), reason));
}

} // namespace

void writeOrThrow(QSaveFile &file, const QByteArray &bytes)
{
    // A full disk first shows as a short write without an error; writing the rest brings out
    // the system's reason.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            cancelAndThrow(file, failureReason(file));
        done += qsizetype(written);
    }
}

void writeImageOrThrow(QSaveFile &file, const QImage &image)
{
    const bool png = file.fileName().endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    if (png && image.format() == QImage::Format_Indexed8 && image.colorCount() > 0) {
        writeOrThrow(file, indexedPngBytes(image));
        if (!file.flush())
            cancelAndThrow(file, failureReason(file));
        return;
    }
    QImageWriter writer(&file, png ? "png" : "bmp");
    if (!writer.write(image)) {
        // The writer knows only that its device failed; the device knows why.
        cancelAndThrow(file,
                       writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                    : failureReason(file));
    }
    if (!file.flush())
        cancelAndThrow(file, failureReason(file));
}

void commitOrThrow(QSaveFile &file)
{
    if (!file.flush())
        cancelAndThrow(file, failureReason(file));
    if (!file.commit())
        cancelAndThrow(file, failureReason(file));
}

} // namespace ProcsInternal
