// MAT files: the header check, reading from disk and from the host, and writing.
// The format is described in docs/formats/mat.md.

#include "Procs.h"
#include "Procs_p.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

using namespace ProcsInternal;

namespace {

constexpr qint64 MatHeaderSize = 76;
constexpr qint64 ColorRecordSize = 24;
constexpr qint64 TextureRecordSize = 40;
constexpr qint64 TextureHeaderSize = 24;
constexpr std::int32_t MatVersion = 50;
constexpr std::int32_t MatTypeColor = 0;
constexpr std::int32_t MatTypeTexture = 2;
constexpr std::uint32_t FloatOne = 0x3F800000;
constexpr std::uint32_t TextureRecordMark = 0xBFF78482;

qint64 levelBytes(int width, int height, int levelCount)
{
    qint64 total = 0;
    for (int k = 0; k < levelCount; ++k)
        total += qint64(levelSide(width, k)) * levelSide(height, k);
    return total;
}

// The first read of a host file; later reads double in size.
constexpr qint64 HostReadChunk = 64 * 1024;

// The largest file a valid MAT can be; a host that reports more is not serving a MAT.
constexpr qint64 MaxMatFileSize = MatHeaderSize + MaxCels * (TextureRecordSize + TextureHeaderSize)
    + MaxCels * (qint64(MaxMatSide) * MaxMatSide * 4 / 3 + MaxLevels);

std::int32_t readInt32(const char *p)
{
    return qFromLittleEndian<std::int32_t>(p);
}

TMatCheck classifyHeader(const char *header, qint64 length)
{
    if (length < MatHeaderSize || std::memcmp(header, "MAT ", 4) != 0)
        return mcNotMat;
    switch (readInt32(header + 8)) {
    case MatTypeColor:
        return mcColor;
    case MatTypeTexture:
        return mcTexture;
    default:
        return mcBadType;
    }
}

// A missing file keeps the plain texts; any other reason ("is a folder", "permission denied")
// is said.
void reportOpenFailed(const QString &fileName, bool quiet, QString &errorText)
{
    const QString reason = openFailureReason(fileName);
    const bool missing = reason.isEmpty() || reason == NoSuchFile;
    if (quiet)
        errorText = missing ? QStringLiteral("Cannot open file")
                            : QStringLiteral("Cannot open file: ") + reason;
    else if (missing)
        showMessage(QStringLiteral("File not found!"), QStringLiteral("Warning"), MsgIcon::Error);
    else
        showMessage(
            QStringLiteral("Cannot open %1: %2").arg(QDir::toNativeSeparators(fileName), reason),
            QStringLiteral("Warning"), MsgIcon::Error);
}

// A file that is no MAT, or whose structure cannot be read; detail says why, when it is known.
void reportInvalid(bool quiet, QString &errorText, const QString &detail = {})
{
    if (quiet) {
        errorText = QStringLiteral("Invalid MAT");
        if (!detail.isEmpty())
            errorText += QStringLiteral(": ") + detail;
    } else {
        QString text = QStringLiteral("Not a valid MAT file!");
        if (!detail.isEmpty())
            text += QLatin1Char('\n') + detail;
        showMessage(text, QStringLiteral("Warning"), MsgIcon::Error);
    }
}

// Reports a failed check; true when the check passed. Host files have no reason to give.
bool reportCheck(TMatCheck check, const QString &fileName, bool quiet, QString &errorText)
{
    switch (check) {
    case mcOpenFailed:
        reportOpenFailed(fileName, quiet, errorText);
        return false;
    case mcNotMat:
    case mcBadType:
        reportInvalid(quiet, errorText);
        return false;
    default:
        return true;
    }
}

struct StagedCel
{
    std::uint8_t color = 0;
    std::int32_t transparent = 2; // anything but 0 and 1 keeps the reset value
    int levelCount = 0;
    std::array<QImage, MaxLevels> levels;
};

// Reads exactly `size` bytes into `destination`; false when the device has fewer.
bool readExactly(QIODevice &in, char *destination, qint64 size)
{
    return in.read(destination, size) == size;
}

bool readLevel(QIODevice &in, QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.bytesPerLine() == width)
        return readExactly(in, reinterpret_cast<char *>(image.bits()), qint64(width) * height);
    // Image rows are padded to four bytes; the file's rows are not.
    for (int y = 0; y < height; ++y) {
        if (!readExactly(in, reinterpret_cast<char *>(image.scanLine(y)), width))
            return false;
    }
    return true;
}

// Reads everything after the check: header, records and (texture MATs) the texture blocks.
// Nothing is put into the texture until the whole file has been read and found sound, so a
// refused or failed read leaves the texture as it was. With firstLevelOnly, every block is
// checked as usual but only cel 1's level 1 is loaded; the other pixels are skipped.
bool readMatBody(QIODevice &in, TTexture &texture, bool quiet, QString &errorText,
                 bool firstLevelOnly = false)
{
    const qint64 fileSize = in.size();
    char header[MatHeaderSize];
    if (!readExactly(in, header, MatHeaderSize)) {
        reportInvalid(quiet, errorText, QStringLiteral("the header is incomplete"));
        return false;
    }
    const std::int32_t type = readInt32(header + 8);
    const std::int32_t recordCount = readInt32(header + 12);
    if (recordCount > MaxCels) {
        // Shown in both modes: the text is not a refusal of the file as such. Quiet callers get
        // it as their error text too, to say which file it was.
        const QString text = QStringLiteral("MATs with more than 30 cels are not supported.");
        showMessage(text, QStringLiteral("Warning"), MsgIcon::Error);
        if (quiet)
            errorText
                = text.chopped(1) + QStringLiteral(" (this one declares %1).").arg(recordCount);
        return false;
    }
    if (recordCount < 1) {
        reportInvalid(quiet, errorText, QStringLiteral("it declares %1 cels").arg(recordCount));
        return false;
    }
    if (type != MatTypeColor && type != MatTypeTexture) {
        reportInvalid(quiet, errorText);
        return false;
    }

    const bool isTexture = type == MatTypeTexture;
    const qint64 recordSize = isTexture ? TextureRecordSize : ColorRecordSize;
    std::vector<StagedCel> cels(static_cast<std::size_t>(recordCount));
    for (StagedCel &cel : cels) {
        char record[TextureRecordSize];
        if (!readExactly(in, record, recordSize)) {
            reportInvalid(quiet, errorText, QStringLiteral("the cel records are incomplete"));
            return false;
        }
        cel.color = static_cast<std::uint8_t>(readInt32(record + 4) & 0xFF);
    }

    if (isTexture) {
        for (std::size_t i = 0; i < cels.size(); ++i) {
            StagedCel &cel = cels[i];
            const int number = int(i) + 1;
            char block[TextureHeaderSize];
            if (!readExactly(in, block, TextureHeaderSize)) {
                reportInvalid(quiet, errorText,
                              QStringLiteral("the texture of cel %1 is missing").arg(number));
                return false;
            }
            const std::int32_t width = readInt32(block);
            const std::int32_t height = readInt32(block + 4);
            const std::int32_t levelCount = readInt32(block + 20);
            cel.transparent = readInt32(block + 8);
            if (levelCount < 1 || levelCount > MaxLevels) {
                reportInvalid(
                    quiet, errorText,
                    QStringLiteral("cel %1 declares %2 mipmap levels").arg(number).arg(levelCount));
                return false;
            }
            if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > MaxMatSide
                || height > MaxMatSide) {
                reportInvalid(quiet, errorText,
                              QStringLiteral("cel %1 is %2 x %3 pixels, not a power of 2 "
                                             "from 1 to %4")
                                  .arg(number)
                                  .arg(width)
                                  .arg(height)
                                  .arg(MaxMatSide));
                return false;
            }
            // Refuse a short file before allocating anything for it.
            if (fileSize - in.pos() < levelBytes(width, height, levelCount)) {
                reportInvalid(quiet, errorText,
                              QStringLiteral("the pixels of cel %1 are incomplete").arg(number));
                return false;
            }
            cel.levelCount = levelCount;
            for (int k = 0; k < levelCount; ++k) {
                if (firstLevelOnly && (i > 0 || k > 0)) {
                    // The size check above vouches for these bytes.
                    in.skip(qint64(levelSide(width, k)) * levelSide(height, k));
                    continue;
                }
                QImage image = NewCelImage(levelSide(width, k), levelSide(height, k));
                if (image.isNull()) {
                    reportAllocationFailure();
                    return false;
                }
                if (!readLevel(in, image)) {
                    reportInvalid(
                        quiet, errorText,
                        QStringLiteral("the pixels of cel %1 are incomplete").arg(number));
                    return false;
                }
                cel.levels[k] = std::move(image);
            }
        }
    }

    ResetTexture(texture);
    texture.Kind = isTexture ? mkTexture : mkColor;
    texture.CelCount = static_cast<std::uint16_t>(recordCount);
    texture.AutoMipmaps = false;
    texture.LevelCount = 1;
    if (isTexture) {
        // One level count serves the whole texture. Cels that disagree are held to the
        // smallest, so that every level within LevelCount exists in every cel.
        int levelCount = MaxLevels;
        for (const StagedCel &staged : cels)
            levelCount = std::min(levelCount, staged.levelCount);
        texture.LevelCount = static_cast<std::uint8_t>(levelCount);
    }
    for (std::size_t i = 0; i < cels.size(); ++i) {
        StagedCel &staged = cels[i];
        TCel &cel = texture.Cels[i];
        cel.Color = staged.color;
        cel.OwnPalette = false;
        if (staged.transparent == 0 || staged.transparent == 1)
            cel.Transparent = staged.transparent == 1;
        for (int k = 0; k < staged.levelCount; ++k)
            cel.Levels[k] = std::move(staged.levels[k]);
    }
    return true;
}

// ---- MAT writing ---------------------------------------------------------------------------

void putInt32(QByteArray &out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian<std::uint32_t>(value, bytes);
    out.append(bytes, 4);
}

QByteArray matHeader(const TTexture &texture)
{
    const bool isTexture = texture.Kind == mkTexture;
    QByteArray out("MAT ", 4);
    putInt32(out, MatVersion);
    putInt32(out, isTexture ? MatTypeTexture : MatTypeColor);
    putInt32(out, texture.CelCount);
    putInt32(out, isTexture ? texture.CelCount : 0);
    putInt32(out, 0);
    putInt32(out, 8);
    out.append(48, '\0');
    return out;
}

void putCelRecord(QByteArray &out, const TTexture &texture, int index)
{
    const bool isTexture = texture.Kind == mkTexture;
    putInt32(out, isTexture ? 8 : 0);
    putInt32(out, texture.Cels[index].Color);
    for (int i = 0; i < 4; ++i)
        putInt32(out, FloatOne);
    if (isTexture) {
        putInt32(out, 0);
        putInt32(out, TextureRecordMark);
        putInt32(out, 0);
        putInt32(out, std::uint32_t(index));
    }
}

} // namespace

// ---- MAT files -----------------------------------------------------------------------------

TMatCheck CheckMat(const QString &fileName)
{
    QFile file(fileName);
    if (!openRegularFile(file))
        return mcOpenFailed;
    char header[MatHeaderSize];
    const qint64 length = file.read(header, MatHeaderSize);
    return classifyHeader(header, length);
}

bool ReadMat(TTexture &texture, const QString &fileName, bool quiet, QString &errorText)
{
    if (!reportCheck(CheckMat(fileName), fileName, quiet, errorText))
        return false;
    QFile file(fileName);
    if (!openRegularFile(file)) {
        reportOpenFailed(fileName, quiet, errorText);
        return false;
    }
    return readMatBody(file, texture, quiet, errorText);
}

bool ReadMatPreview(TTexture &texture, const QString &fileName, bool quiet, QString &errorText)
{
    if (!reportCheck(CheckMat(fileName), fileName, quiet, errorText))
        return false;
    QFile file(fileName);
    if (!openRegularFile(file)) {
        reportOpenFailed(fileName, quiet, errorText);
        return false;
    }
    return readMatBody(file, texture, quiet, errorText, true);
}

TMatCheck CheckHostMat(const QString &hostName)
{
    if (HostObject.isNull())
        return mcOpenFailed;
    char header[MatHeaderSize];
    const std::int32_t handle = HostObject.HostOpenFile(hostName);
    const std::int32_t length = HostObject.HostReadFile(handle, header, MatHeaderSize);
    HostObject.HostCloseFile(handle);
    return classifyHeader(header, length);
}

bool ReadHostMat(TTexture &texture, const QString &hostName, bool quiet, QString &errorText)
{
    if (!reportCheck(CheckHostMat(hostName), QString(), quiet, errorText))
        return false;
    const std::int32_t handle = HostObject.HostOpenFile(hostName);
    const std::int32_t size = std::max<std::int32_t>(0, HostObject.HostFileSize(handle));
    if (size > MaxMatFileSize) {
        HostObject.HostCloseFile(handle);
        reportInvalid(quiet, errorText, QStringLiteral("the file is too large"));
        return false;
    }
    // The claimed size is only a claim: the buffer grows with what the host delivers, in reads
    // that double from HostReadChunk, so memory follows the bytes that really came. A file
    // smaller than the first read is still taken in one read. A short read is the end.
    QByteArray contents;
    qint64 chunk = HostReadChunk;
    while (contents.size() < size) {
        const qsizetype start = contents.size();
        const auto wanted = std::int32_t(std::min<qint64>(chunk, size - start));
        try {
            contents.resize(start + wanted);
        } catch (const std::bad_alloc &) {
            HostObject.HostCloseFile(handle);
            reportAllocationFailure();
            return false;
        }
        const std::int32_t delivered
            = HostObject.HostReadFile(handle, contents.data() + start, wanted);
        contents.truncate(start + delivered);
        if (delivered < wanted)
            break;
        chunk *= 2;
    }
    HostObject.HostCloseFile(handle);
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    return readMatBody(buffer, texture, quiet, errorText);
}

bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap)
{
    return WriteMat(texture, fileName, noPrompt, remap, CurrentColorMap);
}

bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap,
              const TColorMap &colorMap)
{
    if (!noPrompt && QFileInfo::exists(fileName) && !askOverwrite(fileName))
        return false;
    if (texture.Kind != mkColor && texture.Kind != mkTexture)
        return false;
    if (!refuseUnwritable(texture, fileName))
        return false;

    const std::unique_ptr<TOutputFile> output = CreateOutputFile(fileName);
    TOutputFile &file = *output;
    openForWriting(file);

    QByteArray head = matHeader(texture);
    for (int i = 0; i < texture.CelCount; ++i)
        putCelRecord(head, texture, i);
    writeOrThrow(file, head);

    if (texture.Kind == mkTexture) {
        for (int c = 1; c <= texture.CelCount; ++c) {
            const TCel &cel = texture.cel(c);
            const QImage &top = cel.level(1);
            QByteArray block;
            putInt32(block, std::uint32_t(top.width()));
            putInt32(block, std::uint32_t(top.height()));
            putInt32(block, cel.Transparent ? 1 : 0);
            putInt32(block, 0);
            putInt32(block, 0);
            putInt32(block, texture.LevelCount);
            writeOrThrow(file, block);
            for (int l = 1; l <= texture.LevelCount; ++l) {
                const QImage &image = cel.level(l);
                TRemapTable table;
                if (remap && cel.OwnPalette) {
                    BuildRemapTable(PaletteOf(image), colorMap, table);
                } else {
                    for (int i = 0; i < 256; ++i)
                        table[i] = std::uint8_t(i);
                }
                table[0] = 0;
                const int width = image.width();
                const int height = image.height();
                QByteArray pixels;
                try {
                    pixels.resize(qsizetype(width) * height);
                } catch (const std::bad_alloc &) {
                    file.cancelWriting();
                    if (!noPrompt)
                        showMessage(QStringLiteral("Cannot Allocate Buffer"),
                                    QStringLiteral("Error"), MsgIcon::Warning);
                    return false;
                }
                auto *out = reinterpret_cast<std::uint8_t *>(pixels.data());
                for (int y = 0; y < height; ++y) {
                    const std::uint8_t *row = image.constScanLine(y);
                    for (int x = 0; x < width; ++x)
                        *out++ = table[row[x]];
                }
                writeOrThrow(file, pixels);
            }
        }
    }
    commitOrThrow(file);
    return true;
}

void HostMatDirectory(QString &directory)
{
    directory = HostObject.isNull() ? QString() : HostObject.HostDirectory(1);
    const QString matDirectory = directory + QStringLiteral("mat");
    if (!directory.isEmpty() && QFileInfo(matDirectory).isDir())
        directory = matDirectory + QDir::separator();
}
