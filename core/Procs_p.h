#pragma once

// Helpers shared by the files that implement Procs.h. Not part of the core's interface.

#include "core/OutputFile.h"
#include "core/RunContext.h"
#include "core/Texture.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>

class QByteArray;
class QFileDevice;
class QImage;

namespace ProcsInternal {

// The largest side a MAT level 1 may declare. Anything larger is refused before any allocation.
constexpr int MaxMatSide = MaxImageSide;

inline bool isPowerOfTwo(qint64 value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Level k (from 0) of a W x H cel: each side halved k times with no floor, as the game counts
// it. Within MaxLevelsFor no side reaches 0.
inline int levelSide(int side, int k)
{
    return side >> k;
}

inline bool isHostName(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('>'));
}

// True when the name holds bytes that are no UTF-8 (FileNameFromNative): Qt's file classes would
// look for another name, so such a name is looked at and opened with its own bytes. Never on
// Windows, whose names are UTF-16.
bool beyondQt(const QString &fileName);
// An output file for such a name: the same temporary-then-rename as the default one, on the
// name's own bytes.
std::unique_ptr<TOutputFile> nativeOutputFile(const QString &fileName);

// Opens the file to read in `mode`, by the name's own bytes when it is beyondQt; false with the
// system's reason.
bool openForReading(QFile &file, QIODevice::OpenMode mode, QString &reason);
// Only regular files are read: a device or a pipe could block or never end.
bool openRegularFile(QFile &file);
// The same; on failure `reason` says why, as openFailureReason does.
bool openRegularFile(QFile &file, QString &reason);
// Why a file cannot be read: "no such file", "is a folder", "not a regular file", "permission
// denied", a broken or looping symbolic link, or the system's own text. Empty when nothing
// stands in the way.
QString openFailureReason(const QString &fileName);
// The reason that means the file is simply not there.
inline const QString NoSuchFile = QStringLiteral("no such file");

// What openCelImage and readImageFile make of a file. CannotOpen: missing, no regular file, or
// the system refuses it; Refused: it opens but is no image that can be read.
enum class BmpOpen { Ok, CannotOpen, Refused };
// The largest image file that is read; its pixels fit far below it (4096 x 4096 true colour is
// 64 MiB). Read whole, so a larger one is refused rather than taken into memory.
constexpr qint64 MaxImageFileSize = qint64(256) << 20;
// Reads a whole image file with one open and one read, so that its checks and its decoder share
// the same bytes. On failure `reason` says why as openFailureReason does, or that the file is
// larger than MaxImageFileSize (Refused).
// With headBytes of 0 or more, only as many leading bytes are read, and `fileSize` (when given)
// takes the file's whole size.
BmpOpen readImageFile(const QString &fileName, QByteArray &bytes, QString &reason,
                      qint64 headBytes = -1, qint64 *fileSize = nullptr);

// The system's reason for a failed operation on the file, never Qt's "Unknown error".
QString failureReason(QFileDevice &file);

void reportAllocationFailure();

// "Overwrite NAME ?", asked through the context; true when the answer is Yes.
bool askOverwrite(const QString &fileName, const TRunContext &context);
// A texture whose images do not match its header would make a file that reads back wrong: it is
// refused with a message before the file is touched. True when it may be written.
bool refuseUnwritable(const TTexture &texture, const QString &fileName, const TRunContext &context);

// Writing through a temporary file (core/OutputFile.h). Each throws CoreError with the "Cannot
// create" or "Cannot write" text when it fails; a failed write or commit discards the temporary
// file first. A target that the file's open refuses (ReplaceRefusal) is one that
// openForWriting cannot create.
void openForWriting(TOutputFile &file);
void writeOrThrow(TOutputFile &file, const QByteArray &bytes);
// Writes out what the file buffers, so that a full disk shows before the commit.
void flushOrThrow(TOutputFile &file);
// Writes the image as a PNG when the file's name ends in ".png", else as a BMP, and pushes it
// to the temporary file so that a full disk shows here rather than at the commit.
void writeImageOrThrow(TOutputFile &file, const QImage &image);
void commitOrThrow(TOutputFile &file);

// The resolution every image file is written with (100 dots per inch, in the BMP header's
// fields and a PNG's pHYs chunk): an image takes the screen's from where it was made, and the
// same conversion must give the same bytes on every computer, with or without a screen.
inline constexpr int ImageDotsPerMeter = 3937;
QImage withFixedResolution(QImage image);

// An 8-bit level half the size of `ancestor` (each side at least 1) with its colour table and
// zeroed row padding, for the mipmap generators. Throws CoreError when it cannot be allocated.
QImage newMipmapLevel(const QImage &ancestor);

// ---- BMP headers ---------------------------------------------------------------------------

// Why an image of these sides is not read (BMP or PNG): "it is W x H pixels, more than 4096 on
// a side"; empty when neither side is above MaxImageSide.
QString sideProblem(qint64 width, qint64 height);

// The fields of a BMP's 14-byte file header and 40-byte information header that decide where its
// palette and pixels lie.
struct BmpLayout
{
    bool marked = false; // begins with "BM"
    std::uint32_t pixelOffset = 0;
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: the rows are stored top-down
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::int32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    qint64 fileSize = 0;

    qint64 rows() const { return height < 0 ? -qint64(height) : qint64(height); }
    qint64 pixelCount() const { return qint64(std::max(width, 0)) * rows(); }
};
constexpr qint64 BmpHeadersSize = 54;

// Reads the headers from the start of a file's bytes; false when it holds fewer than 54.
bool readBmpLayout(const QByteArray &bytes, BmpLayout &layout);
// Why the pixels of this BMP cannot all be read as an 8-bit uncompressed image: the headers
// describe another kind of BMP, or the file ends before the palette and rows its headers
// declare. Empty when every byte is there.
QString bmpLayoutProblem(const BmpLayout &layout);
// Checks a BMP's headers against its bytes, for an 8-bit uncompressed image. On failure (Refused)
// `reason` is a sentence that names the file.
BmpOpen checkBmpBytes(const QString &fileName, const QByteArray &bytes, BmpLayout &layout,
                      QString &reason);
// A BMP that passed bmpLayoutProblem into a cel image, read as Qt's BMP reader reads it: every
// pixel comes from the file, whose bytes hold them all. False with the reason (which names the
// file) for one that did not pass or cannot be held in memory.
bool decodeBmp(const QString &fileName, const QByteArray &bytes, const BmpLayout &layout,
               QImage &image, QString &reason);
// The fields of a BMP that may hold true colour (1, 4, 16, 24 or 32 bits per pixel, uncompressed
// or with bit fields) checked against the file, so that Qt's reader finds every row it decodes.
// Empty when the file holds them.
QString trueColorBmpProblem(const BmpLayout &layout);

// An 8-bit image as a cel image: its palette padded with black to 256 opaque entries.
QImage asCelImage(QImage image);

// ---- PNG headers ---------------------------------------------------------------------------

struct PngLayout
{
    qint64 width = 0;
    qint64 height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    std::uint8_t interlace = 0;
    qint64 fileSize = 0;

    bool indexed8() const { return colorType == 3 && bitDepth == 8; }
    qint64 pixelCount() const { return width * height; }
    // "a true-colour PNG (8 bits per channel)" and the like, for messages.
    QString kind() const;
};

// Reads the signature and the header chunk; empty when they describe a PNG image, else why not.
QString readPngLayout(const QByteArray &bytes, PngLayout &layout);
// Walks every chunk up to the end chunk and checks its CRC, then inflates the image data, never
// more than one byte past the size the header declares: empty when the file is whole and its
// data is that size, else what is wrong with it. `inflated` takes the bytes inflated.
QString pngChunkProblem(const QByteArray &bytes, const PngLayout &layout,
                        qint64 *inflated = nullptr);
// An 8-bit image as an 8-bit palette PNG with its whole colour table. Qt's writer would make a
// grey PNG of a grey or black table, which loses the indices.
QByteArray indexedPngBytes(const QImage &image);
// checkBmpBytes and decodeBmp for an 8-bit palette PNG.
BmpOpen checkPngBytes(const QString &fileName, const QByteArray &bytes, PngLayout &layout,
                      QString &reason);
bool decodePng(const QString &fileName, const QByteArray &bytes, const PngLayout &layout,
               QImage &image, QString &reason);

// ---- BMP or PNG, by the file's name ----------------------------------------------------------

struct CelImageLayout
{
    bool png = false;
    BmpLayout bmp;
    PngLayout pngLayout;

    qint64 width() const { return png ? pngLayout.width : bmp.width; }
    qint64 rows() const { return png ? pngLayout.height : bmp.rows(); }
    qint64 pixelCount() const { return png ? pngLayout.pixelCount() : bmp.pixelCount(); }
};
// Reads a BMP or PNG (by its name) whole and checks it for an 8-bit palette image: `bytes` hold
// the file for decodeCelImage. On failure `reason` is a sentence that names the file.
BmpOpen openCelImage(const QString &fileName, QByteArray &bytes, CelImageLayout &layout,
                     QString &reason);
// The checks of openCelImage that the headers and the file's size decide, from the headers
// alone: the size of a script's images is known before any is read whole. A PNG's chunks are
// checked when the file is opened to be decoded.
BmpOpen peekCelImage(const QString &fileName, CelImageLayout &layout, QString &reason);
// The checks of openCelImage on bytes already read.
BmpOpen checkCelImage(const QString &fileName, const QByteArray &bytes, CelImageLayout &layout,
                      QString &reason);
bool decodeCelImage(const QString &fileName, const QByteArray &bytes, const CelImageLayout &layout,
                    QImage &image, QString &reason);

} // namespace ProcsInternal
