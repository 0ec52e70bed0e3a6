// What the core's readers and writers share: opening files to read and saying why they do not
// open, the overwrite question, the check that a texture can be written as it is, and writing
// through temporary files that replace only regular files.

#include "Procs.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#if !defined(Q_OS_WIN)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#if !defined(Q_OS_WIN)
// openFailureReason for a name with its own bytes.
QString nativeOpenFailureReason(const QString &fileName)
{
    const QByteArray name = NativeFileName(fileName);
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT && ::lstat(name.constData(), &status) == 0)
            return QStringLiteral("a symbolic link to a missing file");
        return error == ENOENT ? NoSuchFile : qt_error_string(error);
    }
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("is a folder");
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    if (::access(name.constData(), R_OK) != 0)
        return QStringLiteral("permission denied");
    return {};
}
#endif

} // namespace

bool beyondQt(const QString &fileName)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(fileName);
    return false;
#else
    return std::any_of(fileName.cbegin(), fileName.cend(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
#endif
}

QString openFailureReason(const QString &fileName)
{
#if !defined(Q_OS_WIN)
    if (beyondQt(fileName))
        return nativeOpenFailureReason(fileName);
#endif
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (info.isSymLink())
            return brokenLinkReason(fileName);
#if !defined(Q_OS_WIN)
        // Not "no such file" when the system says why it cannot even look (a name too long for
        // it, a folder on the way that may not be entered).
        struct stat status;
        if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 && errno != ENOENT)
            return qt_error_string(errno);
#endif
        return NoSuchFile;
    }
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return {};
}

bool openForReading(QFile &file, QIODevice::OpenMode mode, QString &reason)
{
#if !defined(Q_OS_WIN)
    if (beyondQt(file.fileName())) {
        const int fd = ::open(NativeFileName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            reason = qt_error_string(errno);
            return false;
        }
        if (file.open(fd, mode, QFileDevice::AutoCloseHandle))
            return true;
        ::close(fd);
        reason = failureReason(file);
        return false;
    }
#endif
    if (file.open(mode))
        return true;
    reason = failureReason(file);
    return false;
}

bool openRegularFile(QFile &file, QString &reason)
{
    reason = openFailureReason(file.fileName());
    return reason.isEmpty() && openForReading(file, QIODevice::ReadOnly, reason);
}

bool openRegularFile(QFile &file)
{
    QString reason;
    return openRegularFile(file, reason);
}

BmpOpen readImageFile(const QString &fileName, QByteArray &bytes, QString &reason,
                      qint64 headBytes, qint64 *fileSize)
{
    bytes.clear();
    // One look at the name keeps a device or a pipe from being opened, where a read could block
    // or never end, and gives the size; the reasons are worked out only for a file that does not
    // open.
#if defined(Q_OS_WIN)
    const QFileInfo info(fileName);
    const bool regular = info.isFile();
    const qint64 size = regular ? info.size() : 0;
#else
    // The name's own bytes (NativeFileName), whatever they hold.
    struct stat status;
    const bool regular = ::stat(NativeFileName(fileName).constData(), &status) == 0
                         && S_ISREG(status.st_mode);
    const qint64 size = regular ? qint64(status.st_size) : 0;
#endif
    if (!regular) {
        reason = openFailureReason(fileName);
        if (reason.isEmpty()) // it became a regular file since
            reason = QStringLiteral("the file cannot be opened");
        return BmpOpen::CannotOpen;
    }
    if (size > MaxImageFileSize) {
        reason = QStringLiteral("the file holds %1 MiB; image files of more than %2 MiB are not "
                                "read")
                     .arg((size + (1 << 20) - 1) >> 20)
                     .arg(MaxImageFileSize >> 20);
        return BmpOpen::Refused;
    }
    if (fileSize)
        *fileSize = size;
    const qint64 wanted = headBytes >= 0 ? std::min(size, headBytes) : size;
    try {
        bytes.resize(qsizetype(wanted));
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("the file is too large to hold in memory");
        return BmpOpen::Refused;
    }
    // A C stream without a buffer of its own: one open, one read and one close, where QFile
    // would look at the open file twice more (and a C++ stream builds a locale first).
#ifdef Q_OS_WIN
    // "N": not inherited by programs started meanwhile.
    std::FILE *in = ::_wfopen(reinterpret_cast<const wchar_t *>(fileName.utf16()), L"rbN");
#elif defined(__GLIBC__)
    // "e": close-on-exec, so a program started meanwhile does not inherit the file.
    std::FILE *in = std::fopen(NativeFileName(fileName).constData(), "rbe");
#else
    std::FILE *in = std::fopen(NativeFileName(fileName).constData(), "rb");
#endif
    if (!in) {
        const int error = errno;
        reason = openFailureReason(fileName);
        if (reason.isEmpty())
            reason = error ? qt_error_string(error) : QStringLiteral("the file cannot be opened");
        bytes.clear();
        return BmpOpen::CannotOpen;
    }
    std::setvbuf(in, nullptr, _IONBF, 0);
    // A file that shrank since is taken as far as it goes; one that grew, as far as it was.
    const std::size_t got
        = wanted > 0 ? std::fread(bytes.data(), 1, std::size_t(wanted), in) : 0;
    std::fclose(in);
    bytes.truncate(qsizetype(got));
    return BmpOpen::Ok;
}

} // namespace ProcsInternal

bool FileExists(const QString &fileName)
{
#if !defined(Q_OS_WIN)
    if (ProcsInternal::beyondQt(fileName)) {
        struct stat status;
        return ::lstat(NativeFileName(fileName).constData(), &status) == 0;
    }
#endif
    const QFileInfo info(fileName);
    return info.exists() || info.isSymLink();
}

bool IsRegularFile(const QString &fileName)
{
#if !defined(Q_OS_WIN)
    if (ProcsInternal::beyondQt(fileName)) {
        struct stat status;
        return ::stat(NativeFileName(fileName).constData(), &status) == 0
               && S_ISREG(status.st_mode);
    }
#endif
    return QFileInfo(fileName).isFile();
}

QString ReplaceRefusal(const QString &fileName)
{
    using namespace ProcsInternal;
#if !defined(Q_OS_WIN)
    if (beyondQt(fileName)) {
        const QByteArray name = NativeFileName(fileName);
        struct stat status;
        if (::stat(name.constData(), &status) != 0) {
            if (errno == ELOOP)
                return QStringLiteral("too many levels of symbolic links");
            return ::lstat(name.constData(), &status) == 0
                       ? QStringLiteral("a symbolic link to a missing file")
                       : QString();
        }
        if (S_ISDIR(status.st_mode))
            return QStringLiteral("is a folder");
        return S_ISREG(status.st_mode) ? QString() : QStringLiteral("not a regular file");
    }
#endif
    const QFileInfo info(fileName);
    if (!info.exists())
        return info.isSymLink() ? brokenLinkReason(fileName) : QString();
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    return {};
}

namespace ProcsInternal {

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

bool askOverwrite(const QString &fileName, const TRunContext &context)
{
    // Nothing to ask about what a writer refuses to replace; the writer says why.
    if (!ReplaceRefusal(fileName).isEmpty())
        return true;
    return context.message(QStringLiteral("Overwrite ")
                               + DisplayFileName(QFileInfo(fileName).fileName())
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
        // The game halves each side per level with no floor: no level may be 0 pixels.
        if (texture.LevelCount > MaxLevelsFor(top.width(), top.height()))
            return QStringLiteral("Cel %1 is %2 x %3 pixels, which allow at most %4 mipmap "
                                  "levels; the texture has %5.")
                .arg(c)
                .arg(top.width())
                .arg(top.height())
                .arg(MaxLevelsFor(top.width(), top.height()))
                .arg(texture.LevelCount);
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

bool refuseUnwritable(const TTexture &texture, const QString &fileName, const TRunContext &context)
{
    const QString reason = unwritableReason(texture);
    if (reason.isEmpty())
        return true;
    context.message(CannotWriteText(QFileInfo(fileName).fileName(), reason),
                    QStringLiteral("Error"), MsgIcon::Error);
    return false;
}

void openForWriting(TOutputFile &file)
{
    // The file's open refuses what stands at the name and is no regular file, as one it cannot
    // create.
    QString reason;
    if (!file.open(reason))
        throw CoreError(CannotCreateText(file.fileName(), reason));
}

namespace {

[[noreturn]] void cancelAndThrow(TOutputFile &file, const QString &reason)
{
    file.cancelWriting();
    throw CoreError(CannotWriteText(file.fileName(), reason));
}

} // namespace

void writeOrThrow(TOutputFile &file, const QByteArray &bytes)
{
    if (QString reason; !file.write(bytes.constData(), bytes.size(), reason))
        cancelAndThrow(file, reason);
}

void flushOrThrow(TOutputFile &file)
{
    if (QString reason; !file.flush(reason))
        cancelAndThrow(file, reason);
}

QImage withFixedResolution(QImage image)
{
    image.setDotsPerMeterX(ImageDotsPerMeter);
    image.setDotsPerMeterY(ImageDotsPerMeter);
    return image;
}

void writeImageOrThrow(TOutputFile &file, const QImage &image)
{
    const bool png = file.fileName().endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    if (png && image.format() == QImage::Format_Indexed8 && image.colorCount() > 0) {
        writeOrThrow(file, indexedPngBytes(image));
        flushOrThrow(file);
        return;
    }
    // Encoded in memory, so that only the file's own writes can meet a full disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, png ? "png" : "bmp");
    if (!writer.write(withFixedResolution(image))) {
        const QString reason = writer.errorString();
        cancelAndThrow(file,
                       reason.isEmpty() ? QStringLiteral("the image cannot be encoded") : reason);
    }
    writeOrThrow(file, bytes);
    flushOrThrow(file);
}

void commitOrThrow(TOutputFile &file)
{
    QString reason;
    if (!file.commit(reason))
        cancelAndThrow(file, reason);
}

} // namespace ProcsInternal
