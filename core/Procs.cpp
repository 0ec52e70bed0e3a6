// The texture core: MAT files, colour maps and rendering, BMP import, cel and mipmap operations,
// and build scripts.

#include "Procs.h"
#include "_strings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

TTexture CurrentTexture;
TMatKind CurrentMatKind = mkColor;
QString PaletteFileName;
TColorMap CurrentColorMap;
bool PluginMode = false;
THost HostObject;

std::uint8_t Automip = 1;
bool AutoTransparent = false;
bool AutoColor = true;
bool ShowPalette = true;
std::uint8_t AutomipAlign = 1;
QString DefaultPalette;

namespace {

// ---- MAT layout ----------------------------------------------------------------------------

constexpr qint64 MatHeaderSize = 76;
constexpr qint64 ColorRecordSize = 24;
constexpr qint64 TextureRecordSize = 40;
constexpr qint64 TextureHeaderSize = 24;
constexpr std::int32_t MatVersion = 50;
constexpr std::int32_t MatTypeColor = 0;
constexpr std::int32_t MatTypeTexture = 2;
constexpr std::uint32_t FloatOne = 0x3F800000;
constexpr std::uint32_t TextureRecordMark = 0xBFF78482;

// The largest side a MAT level 1 may declare. Anything larger is refused before any allocation.
constexpr int MaxMatSide = 4096;

// Level k (from 0) of a W x H cel: each side halved k times, never below one pixel.
int levelSide(int side, int k)
{
    return std::max(1, side >> k);
}

bool isPowerOfTwo(qint64 value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

qint64 levelBytes(int width, int height, int levelCount)
{
    qint64 total = 0;
    for (int k = 0; k < levelCount; ++k)
        total += qint64(levelSide(width, k)) * levelSide(height, k);
    return total;
}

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

// Only regular files are read: a device or a pipe could block or never end.
bool openRegularFile(QFile &file)
{
    return QFileInfo(file.fileName()).isFile() && file.open(QIODevice::ReadOnly);
}

void reportOpenFailed(bool quiet, QString &errorText)
{
    if (quiet)
        errorText = QStringLiteral("Cannot open file");
    else
        showMessage(QStringLiteral("File not found!"), QStringLiteral("Warning"), MsgIcon::Error);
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

// Reports a failed check; true when the check passed.
bool reportCheck(TMatCheck check, bool quiet, QString &errorText)
{
    switch (check) {
    case mcOpenFailed:
        reportOpenFailed(quiet, errorText);
        return false;
    case mcNotMat:
    case mcBadType:
        reportInvalid(quiet, errorText);
        return false;
    default:
        return true;
    }
}

void reportAllocationFailure()
{
    showMessage(QStringLiteral("Could not allocate buffer!"), QStringLiteral("Failure"),
                MsgIcon::Error);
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
// refused or failed read leaves the texture as it was.
bool readMatBody(QIODevice &in, TTexture &texture, bool quiet, QString &errorText)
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
        // Shown in both modes: the text is not a refusal of the file as such.
        showMessage(QStringLiteral("MATs with more than 30 cels are not supported."),
                    QStringLiteral("Warning"), MsgIcon::Error);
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

// A texture whose images do not match its header would make a file that reads back wrong: it is
// refused with a message before the file is touched. True when it may be written.
bool refuseUnwritable(const TTexture &texture, const QString &fileName)
{
    const QString reason = unwritableReason(texture);
    if (reason.isEmpty())
        return true;
    showMessage(QStringLiteral("Cannot write ") + QFileInfo(fileName).fileName()
                    + QStringLiteral(": ") + reason,
                QStringLiteral("Error"), MsgIcon::Error);
    return false;
}

void writeOrThrow(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CoreError(QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(file.fileName()), reason));
    }
}

bool askOverwrite(const QString &fileName)
{
    return showMessage(QStringLiteral("Overwrite ") + QFileInfo(fileName).fileName()
                           + QStringLiteral(" ?"),
                       QStringLiteral("Warning"), MsgIcon::Question, MsgButtons::YesNo)
        == MsgAnswer::Yes;
}

} // namespace

// ---- Texture lifecycle ---------------------------------------------------------------------

QImage NewCelImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    return image;
}

static void resetFields(TTexture &texture)
{
    for (TCel &cel : texture.Cels) {
        cel.Transparent = AutoTransparent;
        cel.Color = 0;
        cel.OwnPalette = false;
    }
    texture.CelCount = 1;
    texture.Kind = CurrentMatKind;
    texture.LevelCount = Automip;
    texture.AutoMipmaps = Automip > 1;
}

void InitTexture(TTexture &texture)
{
    // An empty slot is a null image already, so there is nothing to create.
    resetFields(texture);
}

void ResetTexture(TTexture &texture)
{
    resetFields(texture);
    for (TCel &cel : texture.Cels)
        for (QImage &image : cel.Levels)
            image = QImage();
}

void FreeTexture(TTexture &texture)
{
    for (TCel &cel : texture.Cels)
        for (QImage &image : cel.Levels)
            image = QImage();
}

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
    if (!reportCheck(CheckMat(fileName), quiet, errorText))
        return false;
    QFile file(fileName);
    if (!openRegularFile(file)) {
        reportOpenFailed(quiet, errorText);
        return false;
    }
    return readMatBody(file, texture, quiet, errorText);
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
    if (!reportCheck(CheckHostMat(hostName), quiet, errorText))
        return false;
    const std::int32_t handle = HostObject.HostOpenFile(hostName);
    const std::int32_t size = std::max<std::int32_t>(0, HostObject.HostFileSize(handle));
    if (size > MaxMatFileSize) {
        HostObject.HostCloseFile(handle);
        reportInvalid(quiet, errorText, QStringLiteral("the file is too large"));
        return false;
    }
    QByteArray contents;
    try {
        contents.resize(size);
    } catch (const std::bad_alloc &) {
        HostObject.HostCloseFile(handle);
        reportAllocationFailure();
        return false;
    }
    const std::int32_t delivered = HostObject.HostReadFile(handle, contents.data(), size);
    HostObject.HostCloseFile(handle);
    contents.truncate(delivered);
    QBuffer buffer(&contents);
    buffer.open(QIODevice::ReadOnly);
    return readMatBody(buffer, texture, quiet, errorText);
}

bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap)
{
    if (!noPrompt && QFileInfo::exists(fileName) && !askOverwrite(fileName))
        return false;
    if (texture.Kind != mkColor && texture.Kind != mkTexture)
        return false;
    if (!refuseUnwritable(texture, fileName))
        return false;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CoreError(QStringLiteral("Cannot create %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));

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
                    BuildRemapTable(PaletteOf(image), CurrentColorMap, table);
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
    if (!file.commit())
        throw CoreError(QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    return true;
}

void BuildRemapTable(const TColorMap &source, const TColorMap &target, TRemapTable &table)
{
    // The target's channels apart, so that the distance loop below runs over plain arrays.
    std::array<int, 256> red, green, blue, distance;
    for (int j = 0; j < 256; ++j) {
        red[j] = target[j].Red;
        green[j] = target[j].Green;
        blue[j] = target[j].Blue;
    }
    for (int i = 0; i < 256; ++i) {
        const int r = source[i].Red, g = source[i].Green, b = source[i].Blue;
        int best = 999999999;
        // Entry 0 of the target is never a candidate.
        for (int j = 1; j < 256; ++j) {
            const int dr = r - red[j], dg = g - green[j], db = b - blue[j];
            distance[j] = dr * dr + dg * dg + db * db;
            best = std::min(best, distance[j]);
        }
        // Among the nearest entries the colour keeps its own index if it can, else takes the
        // lowest one.
        int chosen = i;
        if (i == 0 || distance[i] != best) {
            chosen = 1;
            while (distance[chosen] != best)
                ++chosen;
        }
        table[i] = std::uint8_t(chosen);
    }
    table[0] = 0;
}

void HostMatDirectory(QString &directory)
{
    directory = HostObject.isNull() ? QString() : HostObject.HostDirectory(1);
    const QString matDirectory = directory + QStringLiteral("mat");
    if (!directory.isEmpty() && QFileInfo(matDirectory).isDir())
        directory = matDirectory + QDir::separator();
}

// ---- Colour maps and rendering -------------------------------------------------------------

namespace {

constexpr qint64 CmpHeaderSize = 64;
constexpr qint64 CmpMapSize = 768;

bool isHostName(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('>'));
}

bool hasCmpMagic(const char *header, qint64 length)
{
    return length >= 4 && std::memcmp(header, "CMP ", 4) == 0;
}

// Entries whose three bytes are all present are taken; the rest of the map is black.
void fillColorMap(const char *bytes, qint64 length, TColorMap &map)
{
    map.fill(TRgb {});
    const qint64 entries = std::min<qint64>(256, length / 3);
    for (qint64 i = 0; i < entries; ++i)
        map[i] = TRgb {std::uint8_t(bytes[3 * i]), std::uint8_t(bytes[3 * i + 1]),
                       std::uint8_t(bytes[3 * i + 2])};
}

QString fileNamePart(const QString &name)
{
    const qsizetype cut
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

} // namespace

bool IsColorMap(const QString &fileName)
{
    char header[CmpHeaderSize];
    if (isHostName(fileName)) {
        if (!PluginMode || HostObject.isNull())
            return false;
        const std::int32_t handle = HostObject.HostOpenFile(fileName.mid(1));
        const std::int32_t length = HostObject.HostReadFile(handle, header, CmpHeaderSize);
        HostObject.HostCloseFile(handle);
        return hasCmpMagic(header, length);
    }
    QFile file(fileName);
    if (!openRegularFile(file))
        return false;
    return hasCmpMagic(header, file.read(header, CmpHeaderSize));
}

bool ReadColorMap(const QString &fileName, TColorMap &map)
{
    if (!IsColorMap(fileName))
        return false;
    char header[CmpHeaderSize];
    char bytes[CmpMapSize];
    qint64 length = 0;
    if (isHostName(fileName)) {
        const std::int32_t handle = HostObject.HostOpenFile(fileNamePart(fileName.mid(1)));
        HostObject.HostReadFile(handle, header, CmpHeaderSize);
        length = HostObject.HostReadFile(handle, bytes, CmpMapSize);
        HostObject.HostCloseFile(handle);
    } else {
        QFile file(fileName);
        if (!openRegularFile(file))
            return false;
        // A file that ends inside the header is a map of black, as it is through the host.
        if (file.read(header, CmpHeaderSize) == CmpHeaderSize)
            length = std::max<qint64>(0, file.read(bytes, CmpMapSize));
    }
    fillColorMap(bytes, length, map);
    return true;
}

QList<QRgb> ColorTable(const TColorMap &map)
{
    QList<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(map[i].Red, map[i].Green, map[i].Blue);
    return table;
}

TColorMap PaletteOf(const QImage &image)
{
    TColorMap map {};
    const int count = std::min(256, image.colorCount());
    for (int i = 0; i < count; ++i) {
        const QRgb rgb = image.color(i);
        map[i]
            = TRgb {std::uint8_t(qRed(rgb)), std::uint8_t(qGreen(rgb)), std::uint8_t(qBlue(rgb))};
    }
    return map;
}

void RenderCel(std::uint8_t fill, const QImage *source, QImage &display)
{
    if (!ShowPalette && source) {
        display = *source;
        return;
    }
    ReadColorMap(PaletteFileName, CurrentColorMap);
    const QList<QRgb> palette
        = ShowPalette ? ColorTable(CurrentColorMap) : QList<QRgb>(256, qRgb(0, 0, 0));
    if (source && source->isNull()) {
        display = QImage();
        return;
    }
    QImage rendered;
    if (source) {
        rendered = source->convertToFormat(QImage::Format_Indexed8);
        rendered.setColorTable(palette);
        if (rendered.isNull()) {
            reportAllocationFailure();
            return;
        }
    } else {
        rendered = QImage(64, 64, QImage::Format_Indexed8);
        if (rendered.isNull()) {
            reportAllocationFailure();
            return;
        }
        rendered.setColorTable(palette);
        rendered.fill(fill);
    }
    display = std::move(rendered);
}

void SaveImageFile(const QImage &image, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CoreError(QStringLiteral("Cannot create %1: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    const bool png = fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
    QImageWriter writer(&file, png ? "png" : "bmp");
    if (!writer.write(image) || !file.commit()) {
        const QString reason = writer.error() != QImageWriter::UnknownError ? writer.errorString()
                                                                            : file.errorString();
        file.cancelWriting();
        throw CoreError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(fileName), reason));
    }
}

// ==== BMP import and the cel and mipmap operations ==========================================

namespace {

constexpr qint64 BmpHeadersSize = 54; // 14-byte file header + 40-byte information header
constexpr int MaxBmpSide = 1024;

bool isBmpSide(std::int32_t side)
{
    return side >= 1 && side <= MaxBmpSide && (side & (side - 1)) == 0;
}

struct BmpRefusal
{
    const char *box;
    MsgIcon icon;
    const char *quiet;
};

bool refuseBmp(const BmpRefusal &refusal, bool quiet, QString &errorText)
{
    if (quiet)
        errorText = QString::fromLatin1(refusal.quiet);
    else
        showMessage(QString::fromLatin1(refusal.box), QStringLiteral("Error"), refusal.icon);
    return false;
}

// Copies cel `from` into cel `to`: flags, colour and levels 1..LevelCount (size, pixels, palette).
void copyCel(TTexture &texture, int from, int to)
{
    const TCel &source = texture.cel(from);
    TCel &target = texture.cel(to);
    target.OwnPalette = source.OwnPalette;
    target.Transparent = source.Transparent;
    target.Color = source.Color;
    for (int l = 1; l <= std::min<int>(texture.LevelCount, MaxLevels); ++l)
        target.level(l) = source.level(l);
}

void refuseMoreCels()
{
    showMessage(QStringLiteral("MAT textures with more than 30 cels are not supported!"),
                QStringLiteral("Warning"), MsgIcon::Error);
}

} // namespace

// ---- BMP import ----------------------------------------------------------------------------

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText)
{
    QFile file(fileName);
    char header[BmpHeadersSize];
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return refuseBmp({"Error while opening file", MsgIcon::Warning, "Error opening file"},
                         quiet, errorText);
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    if (file.read(header, BmpHeadersSize) != BmpHeadersSize)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    const auto planes = qFromLittleEndian<std::uint16_t>(header + 26);
    const auto bitsPerPixel = qFromLittleEndian<std::uint16_t>(header + 28);
    if (planes != 1 || bitsPerPixel != 8)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    if (!isBmpSide(qFromLittleEndian<std::int32_t>(header + 18)))
        return refuseBmp({"The BMP width must be a power of 2", MsgIcon::Information,
                          "Width must be a power of 2"},
                         quiet, errorText);
    if (!isBmpSide(qFromLittleEndian<std::int32_t>(header + 22)))
        return refuseBmp({"The BMP height must be a power of 2", MsgIcon::Information,
                          "Height must be a power of 2"},
                         quiet, errorText);
    if (qFromLittleEndian<std::int32_t>(header + 30) != 0)
        return refuseBmp(
            {"Compressed BMPs are not supported", MsgIcon::Warning, "Compressed BMP not supported"},
            quiet, errorText);
    return true;
}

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

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText)
{
    if (!CheckBmp(fileName, quiet, errorText))
        return false;
    QImage &slot = texture.cel(cel).level(level);
    slot = QImage();
    QImage image;
    QString reason;
    if (!LoadBmpImage(fileName, image, reason))
        throw CoreError(reason);
    slot = std::move(image);
    texture.cel(cel).Color = AutoColor && level == 1 ? std::uint8_t(PixelIndexAt(slot, 0, 0)) : 0;
    texture.cel(cel).OwnPalette = true;
    return true;
}

int PixelIndexAt(const QImage &image, int x, int y)
{
    if (image.isNull())
        return 0;
    if (x < 0 || x >= image.width())
        x = 0;
    if (y < 0 || y >= image.height())
        y = 0;
    return image.constScanLine(y)[x];
}

// ---- Cel and mipmap operations -------------------------------------------------------------

void AppendCel(TTexture &texture)
{
    if (texture.CelCount >= MaxCels) {
        refuseMoreCels();
        return;
    }
    ++texture.CelCount;
    copyCel(texture, texture.CelCount - 1, texture.CelCount);
}

void InsertCel(TTexture &texture, int cel)
{
    if (texture.CelCount >= MaxCels) {
        refuseMoreCels();
        return;
    }
    ++texture.CelCount;
    // Cel p stays as it was, so the inserted cel is a copy of it.
    for (int k = texture.CelCount - 1; k >= std::max(cel, 1); --k)
        copyCel(texture, k, k + 1);
}

void DeleteCel(TTexture &texture, int cel)
{
    if (texture.CelCount <= 1) {
        showMessage(QStringLiteral("You must keep at least 1 cel!"), QStringLiteral("Warning"),
                    MsgIcon::Error);
        return;
    }
    for (int k = std::max(cel, 1) + 1; k <= texture.CelCount; ++k)
        copyCel(texture, k, k - 1);
    for (QImage &image : texture.cel(texture.CelCount).Levels)
        image = QImage();
    --texture.CelCount;
}

void GenerateMipmap(const QImage &ancestor, QImage &target)
{
    if (ancestor.isNull()) {
        target = QImage();
        return;
    }
    const int width = std::max(1, ancestor.width() / 2);
    const int height = std::max(1, ancestor.height() / 2);
    QImage result(width, height, QImage::Format_Indexed8);
    if (result.isNull())
        throw CoreError(
            QStringLiteral("Not enough memory for a %1 x %2 mipmap level.").arg(width).arg(height));
    result.setColorTable(ancestor.colorTable());
    // Where the ancestor is one pixel wide or high there is no odd pixel: that side takes its
    // only pixel whatever the alignment.
    const int alignX = ancestor.width() > 1 ? AutomipAlign : 0;
    const int alignY = ancestor.height() > 1 ? AutomipAlign : 0;
    for (int y = 0; y < height; ++y) {
        const uchar *from = ancestor.constScanLine(std::min(2 * y + alignY, ancestor.height() - 1));
        uchar *to = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            to[x] = from[std::min(2 * x + alignX, ancestor.width() - 1)];
    }
    target = std::move(result);
}

// ==== Build scripts (format notes in docs/formats/cws.md) ===================================

namespace {

const QString HeaderWord = QStringLiteral("CLWT");
const QString TransparentMark = QStringLiteral("T:");

QString joinPath(const QString &directory, const QString &name)
{
    if (directory.endsWith(QLatin1Char('/')))
        return directory + name;
    return directory + QLatin1Char('/') + name;
}

// "<dir>/<base>-<cel>", the common stem of every BMP name of a script.
QString bmpStem(const QString &scriptFileName, int cel)
{
    const QFileInfo info(scriptFileName);
    return joinPath(info.path(), info.completeBaseName() + QLatin1Char('-') + QString::number(cel));
}

// Scripts made on Windows name files with "\"; both separators work on every platform.
QString withSlashes(QString name)
{
    return name.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A bare name lies beside the script; a name with a directory part is used as written, so a
// relative one is taken from the current directory.
QString fieldFile(const QString &scriptDirectory, const QString &field)
{
    if (field.contains(QLatin1Char('/')) || field.contains(QLatin1Char('\\')))
        return withSlashes(field);
    return joinPath(scriptDirectory, field);
}

bool canOpen(const QString &fileName)
{
    QFile file(fileName);
    return openRegularFile(file);
}

int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A colour line as an integer: blanks, an optional sign, "$" for hexadecimal, then digits up to
// the first character that is none. Arithmetic wraps in 32 bits; only the low 8 bits are kept,
// and those do not depend on the wrap.
std::uint8_t colorOfLine(const QString &line)
{
    qsizetype i = 0;
    const qsizetype size = line.size();
    while (i < size && line.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < size && (line.at(i) == QLatin1Char('+') || line.at(i) == QLatin1Char('-'))) {
        negative = line.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < size && line.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < size; ++i) {
        const int digit = digitValue(line.at(i), base);
        if (digit < 0)
            break;
        value = value * std::uint32_t(base) + std::uint32_t(digit);
    }
    if (negative)
        value = 0u - value;
    return std::uint8_t(value & 0xFF);
}

// Reads a script line by line; CR LF and LF both end a line, and the last line ending does not
// start another line.
class ScriptLines
{
public:
    explicit ScriptLines(QFile &file)
        : m_file(file)
    { }

    bool next(QString &line)
    {
        QByteArray bytes = m_file.readLine();
        // Every line but the last ends in LF, so an empty read is the end of the file (or a read
        // error, which ends it just the same).
        if (bytes.isEmpty())
            return false;
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        line = QString::fromLocal8Bit(bytes);
        ++m_number;
        return true;
    }

    int number() const { return m_number; }

private:
    QFile &m_file;
    int m_number = 0;
};

struct ScriptSource
{
    QString directory; // where bare file names are looked for
    QString name; // the script's file name without directory, for messages
    bool quiet = false;
};

// One cel line of a texture section into `cel`. False ends the reading: a file that cannot be
// opened ends it silently, anything else with a message unless quiet.
bool readTextureCel(TTexture &texture, int cel, const QString &line, int lineNumber,
                    const ScriptSource &source)
{
    TCel &target = texture.cel(cel);
    QString rest = line;
    target.Transparent = rest.startsWith(TransparentMark);
    if (target.Transparent)
        rest.remove(0, TransparentMark.size());

    std::array<QString, 5> fields;
    const int count = SplitFields(rest, fields);
    if (count > MaxLevels) {
        if (!source.quiet)
            showMessage(QStringLiteral("Line %1 of %2 names %3 files; a cel has at most 4 "
                                       "mipmap levels.")
                            .arg(lineNumber)
                            .arg(source.name)
                            .arg(count),
                        QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }
    texture.LevelCount = std::uint8_t(count);

    for (int k = 0; k < count; ++k) {
        const QString bmp = fieldFile(source.directory, fields[std::size_t(k)]);
        if (!canOpen(bmp))
            return false;
        // The MAT writer needs 8-bit images with a 256-entry palette; anything else is refused
        // here, where the user can still tell which file it was.
        QImage image;
        QString reason;
        if (!LoadBmpImage(bmp, image, reason)) {
            if (!source.quiet)
                showMessage(reason, QStringLiteral("Error"), MsgIcon::Error);
            return false;
        }
        target.level(k + 1) = std::move(image);
    }
    target.OwnPalette = true;
    return true;
}

} // namespace

void CelBmpName(const QString &scriptFileName, const QString &extension, int cel, QString &result)
{
    result = bmpStem(scriptFileName, cel) + extension;
}

void LevelBmpName(const QString &scriptFileName, const QString &extension, int cel, int level,
                  QString &result)
{
    result = bmpStem(scriptFileName, cel) + QLatin1Char('-') + QChar(char16_t(u'A' + level))
        + extension;
}

bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt)
{
    if (!noPrompt && QFileInfo::exists(fileName) && !askOverwrite(fileName))
        return false;
    if (!refuseUnwritable(texture, fileName))
        return false;

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        showMessage(QStringLiteral("File access error!"), QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }

    QStringList lines {HeaderWord,
                       QStringLiteral("FILENAME: ") + QFileInfo(fileName).completeBaseName()
                           + QStringLiteral(".mat"),
                       QString()};
    if (texture.Kind == mkColor) {
        lines << QStringLiteral("COLORS: ") + QString::number(texture.CelCount);
        for (int c = 1; c <= texture.CelCount; ++c)
            lines << QString::number(texture.cel(c).Color);
    } else if (texture.Kind == mkTexture) {
        lines << QStringLiteral("TEXTURES: ") + QString::number(texture.CelCount);
        try {
            for (int c = 1; c <= texture.CelCount; ++c) {
                const TCel &cel = texture.cel(c);
                QString line = cel.Transparent ? TransparentMark : QString();
                for (int l = 1; l <= texture.LevelCount; ++l) {
                    QString bmp;
                    if (texture.LevelCount == 1)
                        CelBmpName(fileName, QStringLiteral(".bmp"), c - 1, bmp);
                    else
                        LevelBmpName(fileName, QStringLiteral(".bmp"), c - 1, l - 1, bmp);
                    // Rendering gives the BMP the colour map when ShowPalette is on.
                    QImage rendered;
                    RenderCel(0, &cel.level(l), rendered);
                    SaveImageFile(rendered, bmp);
                    line += QFileInfo(bmp).fileName();
                    if (l < texture.LevelCount)
                        line += QLatin1Char('|');
                }
                lines << line;
            }
        } catch (...) {
            file.cancelWriting();
            throw;
        }
    }

    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toLocal8Bit() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw CoreError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(fileName), reason));
    }
    return true;
}

bool ReadScript(TTexture &texture, const QString &fileName, bool quiet, QString &matFileName)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (!quiet)
            showMessage(QStringLiteral("File not found"), QStringLiteral("Error"), MsgIcon::Error);
        return false;
    }
    ScriptLines lines(file);
    QString line;
    lines.next(line);
    // Quiet, the first line is taken as the header whatever it holds.
    if (!quiet && StripBlanks(line) != HeaderWord) {
        showMessage(QStringLiteral("Not a valid CWS file!"), QStringLiteral("Error"),
                    MsgIcon::Error);
        return false;
    }

    ResetTexture(texture);
    const QFileInfo info(fileName);
    const ScriptSource source {info.path(), info.fileName(), quiet};
    enum class Section { None, Colors, Textures } section = Section::None;
    int cel = 1;
    QString key;
    QString value;
    while (lines.next(line)) {
        if (section == Section::None) {
            SplitKeyValue(line, key, value);
            if (key == QLatin1String("FILENAME"))
                matFileName = withSlashes(value);
        } else {
            // Every line after the section line is a cel line, an empty one too.
            if (cel > MaxCels) {
                if (!quiet)
                    showMessage(QStringLiteral("MAT textures with more than 30 cels are not "
                                               "supported!"),
                                QStringLiteral("Warning"), MsgIcon::Error);
                return false;
            }
            if (section == Section::Textures) {
                if (!readTextureCel(texture, cel, line, lines.number(), source))
                    return false;
            } else {
                texture.cel(cel).Color = colorOfLine(line);
            }
            ++cel;
        }
        if (key == QLatin1String("COLORS")) {
            section = Section::Colors;
            texture.Kind = mkColor;
            cel = 1;
            key.clear();
        } else if (key == QLatin1String("TEXTURES")) {
            section = Section::Textures;
            texture.Kind = mkTexture;
            cel = 1;
            key.clear();
        }
    }
    texture.CelCount = std::uint16_t(cel - 1);
    texture.AutoMipmaps = false;
    return true;
}
