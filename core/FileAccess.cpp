// What the core's readers and writers share: opening files to read, the overwrite question, the
// check that a texture can be written as it is, and writing through temporary files.

#include "Procs.h"
#include "Procs_p.h"

#include <QFileInfo>
#include <QSaveFile>

namespace ProcsInternal {

bool openRegularFile(QFile &file)
{
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

bool canOpen(const QString &fileName)
{
    QFile file(fileName);
    return openRegularFile(file);
}

void reportAllocationFailure()
{
    showMessage(QStringLiteral("Could not allocate buffer!"), QStringLiteral("Failure"),
                MsgIcon::Error);
}

bool askOverwrite(const QString &fileName)
{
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
    if (!file.open(QIODevice::WriteOnly))
        throw CoreError(CannotCreateText(file.fileName(), file.errorString()));
}

void writeOrThrow(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CoreError(CannotWriteText(file.fileName(), reason));
    }
}

void commitOrThrow(QSaveFile &file)
{
    if (!file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CoreError(CannotWriteText(file.fileName(), reason));
    }
}

} // namespace ProcsInternal
