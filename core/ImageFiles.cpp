// Image files through Qt's image I/O: loading a BMP as a cel image, saving a rendered image.

#include "Procs.h"
#include "Procs_p.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

using namespace ProcsInternal;

bool LoadBmpImage(const QString &fileName, QImage &image, QString &reason)
{
    QImageReader reader(fileName, "bmp");
    QImage loaded;
    if (!reader.read(&loaded)) {
        reason = QStringLiteral("%1 cannot be read as a BMP image (%2).")
                     .arg(QDir::toNativeSeparators(fileName), reader.errorString());
        return false;
    }
    if (loaded.format() != QImage::Format_Indexed8 || loaded.colorCount() < 1
        || loaded.colorCount() > 256) {
        reason = QStringLiteral("%1 is not a 256-colour BMP with a palette.")
                     .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    QList<QRgb> palette = loaded.colorTable();
    palette.resize(256, qRgb(0, 0, 0));
    // The reader may keep an alpha channel in the palette; cel palettes are opaque colours.
    for (QRgb &entry : palette)
        entry = qRgb(qRed(entry), qGreen(entry), qBlue(entry));
    loaded.setColorTable(palette);
    image = std::move(loaded);
    return true;
}

void SaveImageFile(const QImage &image, const QString &fileName)
{
    QSaveFile file(fileName);
    openForWriting(file);
    const bool png = fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    QImageWriter writer(&file, png ? "png" : "bmp");
    if (!writer.write(image) || !file.commit()) {
        const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                            : file.errorString();
        file.cancelWriting();
        throw CoreError(CannotWriteText(fileName, reason));
    }
}
