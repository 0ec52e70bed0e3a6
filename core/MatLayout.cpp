// The structure of a MAT file and reading it from a file or from memory: the header and records
// checked against the file's size, and the pixels read in one piece into a block that the level
// images share.

#include "MatLayout_p.h"
#include "Procs.h"
#include "Procs_p.h"


#include <algorithm>
#include <cstring>
#include <vector>

namespace ProcsInternal {

qint64 levelBytes(int width, int height, int levelCount)
{
    qint64 total = 0;
    for (int k = 0; k < levelCount; ++k)
        total += qint64(levelSide(width, k)) * levelSide(height, k);
    return total;
}

bool refuse(TFileError &error, TFileErrorCode code)
{
    error.Code = code;
    return false;
}

// ---- Where a MAT's bytes come from ---------------------------------------------------------

MemorySource::MemorySource(const QByteArray &bytes)
    : m_bytes(bytes)
{
    m_size = bytes.size();
}

qint64 MemorySource::readUpTo(qint64 offset, char *to, qint64 count)
{
    if (!inRange(offset, 0))
        return 0;
    count = std::min(count, m_size - offset);
    std::memcpy(to, m_bytes.constData() + offset, std::size_t(count));
    return count;
}

FileSource::FileSource(QFile &file)
    : m_file(file)
{
    m_size = file.size();
    const qint64 wanted = std::min<qint64>(m_size, qint64(m_head.size()));
    while (m_headLength < wanted) {
        const qint64 got = m_file.read(m_head.data() + m_headLength, wanted - m_headLength);
        if (got <= 0)
            break;
        m_headLength += got;
    }
    m_position = m_headLength;
}

void FileSource::take(const char *bytes, qint64 from, qint64 length, qint64 &offset, char *&to,
                      qint64 &count)
{
    if (count == 0 || offset < from || offset >= from + length)
        return;
    const qint64 part = std::min(count, from + length - offset);
    std::memcpy(to, bytes + (offset - from), std::size_t(part));
    offset += part;
    to += part;
    count -= part;
}

qint64 FileSource::readUpTo(qint64 offset, char *to, qint64 count)
{
    if (!inRange(offset, 0))
        return 0;
    const qint64 wanted = count;
    take(m_head.data(), 0, m_headLength, offset, to, count);
    if (m_ahead)
        take(m_ahead->data(), m_aheadStart, m_aheadEnd - m_aheadStart, offset, to, count);
    if (count == 0)
        return wanted;
    if (m_position != offset) {
        if (!m_file.seek(offset)) {
            m_position = -1;
            return wanted - count;
        }
        m_position = offset;
    }
    while (count > 0) {
        const qint64 got = m_file.read(to, count);
        if (got <= 0) {
            m_position = -1;
            break;
        }
        to += got;
        count -= got;
        m_position += got;
    }
    return wanted - count;
}

// Textures of one size, one per cel, are the rule. Then the first texture header, which the
// first read holds, gives where every texture's pixels lie, and one read brings them all with
// the texture headers between them.
// The structure is still checked from these bytes as from any others: a guess that does not
// hold costs one read, and nothing is read ahead past the end of the file.
void FileSource::prepareFullRead()
{
    if (m_headLength < MatHeaderSize || readInt32(m_head.data() + 8) != MatTypeTexture)
        return;
    const std::int32_t celCount = readInt32(m_head.data() + 12);
    const std::int32_t blockCount = readInt32(m_head.data() + 16);
    if (celCount < 1 || celCount > MaxCels || blockCount < 1 || blockCount > MaxCels)
        return;
    const qint64 firstHeader = MatHeaderSize + celCount * TextureRecordSize;
    if (firstHeader + TextureHeaderSize > m_headLength)
        return;
    const char *header = m_head.data() + firstHeader;
    const std::int32_t width = readInt32(header);
    const std::int32_t height = readInt32(header + 4);
    const std::int32_t levelCount = readInt32(header + 20);
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > MaxMatSide || height > MaxMatSide
        || levelCount < 1 || levelCount > MaxLevels)
        return;
    const qint64 start = firstHeader + TextureHeaderSize;
    const qint64 end = start + blockCount * levelBytes(width, height, levelCount)
        + (blockCount - 1) * TextureHeaderSize;
    if (end > m_size)
        return;
    PixelBlockRef block(PixelBlock::take(end - start));
    if (!block || readUpTo(start, block->data(), end - start) != end - start)
        return;
    m_ahead = std::move(block);
    m_aheadStart = start;
    m_aheadEnd = end;
}

PixelBlockRef FileSource::heldBlock(qint64 offset, qint64 count, qint64 &blockOffset)
{
    if (m_ahead && offset >= m_aheadStart && count <= m_aheadEnd - offset) {
        blockOffset = offset - m_aheadStart;
        return m_ahead;
    }
    // The caller takes a block of its own next: let this one go first, so that a large file never
    // holds memory twice.
    m_ahead = {};
    return {};
}

// Unbuffered: the reader asks for exactly what it needs, and pixels are read straight into their
// block rather than through Qt's buffer. One look at the name says whether it is a regular file
// (only that is opened: a pipe could block the open itself); why another cannot be read is worked
// out by the caller, only then.
bool openMatFile(QFile &file)
{
    QString reason;
    return IsRegularFile(file.fileName())
           && openForReading(file, QIODevice::ReadOnly | QIODevice::Unbuffered, reason);
}

// ---- The structure ---------------------------------------------------------------------------

namespace {

constexpr std::int32_t MatVersion = 50;
constexpr std::int32_t RecordTextureBit = 8;

} // namespace

bool readLayout(MatSource &source, MatLayout &layout, TFileError &error)
{
    char header[MatHeaderSize];
    if (!source.read(0, header, MatHeaderSize)) {
        return refuse(error, TFileErrorCode::MatHeaderIncomplete);
    }
    const std::int32_t type = readInt32(header + 8);
    const std::int32_t recordCount = readInt32(header + 12);
    if (recordCount > MaxCels) {
        error.Count = recordCount;
        return refuse(error, TFileErrorCode::MatTooManyCels);
    }
    if (recordCount < 1) {
        error.Count = recordCount;
        return refuse(error, TFileErrorCode::MatCelCount);
    }
    if (type != MatTypeColor && type != MatTypeTexture) {
        error.Found = type;
        return refuse(error, TFileErrorCode::MatBadType);
    }
    const std::int32_t version = readInt32(header + 4);
    if (version != MatVersion) {
        error.Found = version;
        return refuse(error, TFileErrorCode::MatVersion);
    }
    // The sequel's MATs: a 16-bit flag, and 2-byte pixels.
    const std::int32_t sixteenBit = readInt32(header + 20);
    const std::int32_t bitsPerPixel = readInt32(header + 24);
    if (sixteenBit != 0 || bitsPerPixel == 16) {
        error.Found = sixteenBit;
        error.Other = bitsPerPixel;
        return refuse(error, TFileErrorCode::MatSixteenBit);
    }

    // Each record is a texture or a colour record by its own type, whatever the header's says.
    layout.celCount = recordCount;
    qint64 offset = MatHeaderSize;
    for (int i = 0; i < recordCount; ++i) {
        // The type comes first and says how long the record is.
        char record[TextureRecordSize];
        const bool typeRead = source.read(offset, record, 4);
        const bool isTexture = typeRead && (readInt32(record) & RecordTextureBit) != 0;
        const qint64 recordSize = isTexture ? TextureRecordSize : ColorRecordSize;
        if (!typeRead || !source.read(offset, record, recordSize)) {
            return refuse(error, TFileErrorCode::MatRecordsIncomplete);
        }
        offset += recordSize;
        if (i == 0) {
            layout.isTexture = isTexture;
        } else if (isTexture != layout.isTexture) {
            error.Index = i + 1;
            error.Found = isTexture ? 1 : 0;
            return refuse(error, TFileErrorCode::MatMixedRecords);
        }
        CelLayout &cel = layout.cels[std::size_t(i)];
        cel.color = readInt32(record + 4);
        cel.block = isTexture ? readInt32(record + 36) : 0;
    }
    if (!layout.isTexture)
        return true;

    const std::int32_t blockCount = readInt32(header + 16);
    if (blockCount < 1 || blockCount > MaxCels) {
        error.Count = blockCount;
        return refuse(error, TFileErrorCode::MatTextureCount);
    }
    layout.blockCount = blockCount;
    for (int i = 0; i < recordCount; ++i) {
        const int block = layout.cels[std::size_t(i)].block;
        if (block < 0 || block >= blockCount) {
            error.Index = i + 1;
            error.Found = block;
            error.Count = blockCount;
            return refuse(error, TFileErrorCode::MatTextureIndex);
        }
    }

    for (int i = 0; i < blockCount; ++i) {
        BlockLayout &texture = layout.blocks[std::size_t(i)];
        char block[TextureHeaderSize];
        if (!source.read(offset, block, TextureHeaderSize)) {
            error.Index = i + 1;
            return refuse(error, TFileErrorCode::MatTextureHeaderMissing);
        }
        offset += TextureHeaderSize;
        const std::int32_t width = readInt32(block);
        const std::int32_t height = readInt32(block + 4);
        const std::int32_t levelCount = readInt32(block + 20);
        texture.transparent = readInt32(block + 8);
        if (levelCount < 1 || levelCount > MaxLevels) {
            error.Index = i + 1;
            error.Count = levelCount;
            return refuse(error, TFileErrorCode::MatLevelCount);
        }
        if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || width > MaxMatSide
            || height > MaxMatSide) {
            error.Index = i + 1;
            error.Width = width;
            error.Height = height;
            return refuse(error, TFileErrorCode::MatTextureSize);
        }
        // Refuse a short file before anything is allocated for it.
        const qint64 pixelBytes = levelBytes(width, height, levelCount);
        if (source.size() - offset < pixelBytes) {
            error.Index = i + 1;
            return refuse(error, TFileErrorCode::MatPixelsIncomplete);
        }
        texture.width = width;
        texture.height = height;
        texture.levelCount = levelCount;
        texture.usableLevels = std::min(levelCount, MaxLevelsFor(width, height));
        texture.pixels = offset;
        offset += pixelBytes;
    }
    return true;
}

int sharedLevelCount(const MatLayout &layout)
{
    if (!layout.isTexture)
        return 1;
    int levelCount = MaxLevels;
    for (int i = 0; i < layout.celCount; ++i)
        levelCount = std::min(levelCount, layout.blockOf(i).usableLevels);
    return levelCount;
}

// ---- Pixels ----------------------------------------------------------------------------------

namespace {

using CelImages = std::array<std::array<QImage, MaxLevels>, MaxCels>;

// The all-black palette of a read level, shared by every image made here.
const QList<QRgb> &blackPalette()
{
    static const QList<QRgb> palette(256, qRgb(0, 0, 0));
    return palette;
}

// A level image for pixels that are about to be copied in. Only padded rows (widths below 4) are
// cleared first: the padding must not keep what the heap held, and every other byte is
// overwritten at once.
QImage levelImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable(blackPalette());
    if (image.bytesPerLine() != width)
        std::memset(image.bits(), 0, std::size_t(image.sizeInBytes()));
    return image;
}

// Copies a level's rows from `pixels` into the image. Image rows are padded to four bytes when
// the level is narrower; the file's rows are not.
void copyLevel(const char *pixels, QImage &image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * std::size_t(width),
                    std::size_t(width));
}

// Reads a level's rows from the source straight into the image; false when the source falls
// short.
bool readLevel(MatSource &source, qint64 offset, QImage &image)
{
    const int width = image.width();
    const int height = image.height();
    if (image.bytesPerLine() == width)
        return source.read(offset, reinterpret_cast<char *>(image.bits()), qint64(width) * height);
    // Padded rows are at most 2 bytes wide, so the level is small and comes in one read.
    std::vector<char> rows(std::size_t(width) * std::size_t(height));
    if (!source.read(offset, rows.data(), qint64(rows.size())))
        return false;
    copyLevel(rows.data(), image);
    return true;
}

// The level images of every texture block, over one block of memory that holds all the file's
// pixels. Reports and returns false when the memory cannot be had or the file falls short of it.
bool readAllLevels(MatSource &source, const MatLayout &layout, CelImages &staged,
                   TFileError &error)
{
    const BlockLayout &last = layout.blocks[std::size_t(layout.blockCount - 1)];
    const qint64 start = layout.blocks[0].pixels;
    const qint64 count = last.pixels + levelBytes(last.width, last.height, last.levelCount) - start;
    qint64 blockOffset = 0;
    PixelBlockRef block = source.heldBlock(start, count, blockOffset);
    if (!block) {
        block = PixelBlockRef(PixelBlock::take(count));
        if (!block) {
            return refuse(error, TFileErrorCode::NoMemory);
        }
        const qint64 got = source.readUpTo(start, block->data(), count);
        if (got < count) {
            // The file changed under the reader: name the texture whose pixels stopped.
            int texture = 0;
            while (texture + 1 < layout.blockCount
                   && layout.blocks[std::size_t(texture + 1)].pixels <= start + got)
                ++texture;
            error.Index = texture + 1;
            return refuse(error, TFileErrorCode::MatPixelsIncomplete);
        }
    }
    for (int i = 0; i < layout.blockCount; ++i) {
        const BlockLayout &texture = layout.blocks[std::size_t(i)];
        qint64 at = blockOffset + texture.pixels - start;
        // Levels that would halve to 0 hold no bytes and get no image.
        for (int k = 0; k < texture.usableLevels; ++k) {
            const int width = levelSide(texture.width, k);
            const int height = levelSide(texture.height, k);
            const char *pixels = block->data() + at;
            QImage image;
            if (width % 4 == 0 && reinterpret_cast<quintptr>(pixels) % 4 == 0) {
                image = imageOverBlock(block, at, width, height, blackPalette());
            } else {
                // Rows QImage pads, or a level that a narrow one before it left unaligned: small,
                // and copied into an image of its own.
                image = levelImage(width, height);
                if (!image.isNull())
                    copyLevel(pixels, image);
            }
            if (image.isNull()) {
                return refuse(error, TFileErrorCode::NoMemory);
            }
            staged[std::size_t(i)][std::size_t(k)] = std::move(image);
            at += qint64(width) * height;
        }
    }
    return true;
}

} // namespace

bool readBlockIndexUse(MatSource &source, const MatLayout &layout,
                       std::array<TIndexSet, MaxCels> &used, TFileError &error)
{
    // A piece small enough to stay in the cache while it is counted.
    constexpr qint64 PieceSize = 256 * 1024;
    std::vector<char> piece(static_cast<std::size_t>(PieceSize));
    const int levelCount = sharedLevelCount(layout);
    std::array<bool, MaxCels> shown {};
    for (int i = 0; i < layout.celCount; ++i)
        shown[std::size_t(layout.cels[std::size_t(i)].block)] = true;
    for (int i = 0; i < layout.blockCount; ++i) {
        if (!shown[std::size_t(i)])
            continue;
        const BlockLayout &block = layout.blocks[std::size_t(i)];
        std::array<std::uint8_t, 256> seen {};
        const qint64 end = block.pixels + levelBytes(block.width, block.height, levelCount);
        for (qint64 at = block.pixels; at < end;) {
            const qint64 count = std::min(PieceSize, end - at);
            if (!source.read(at, piece.data(), count)) {
                // The file changed under the reader.
                error.Index = i + 1;
                return refuse(error, TFileErrorCode::MatPixelsIncomplete);
            }
            for (qint64 k = 0; k < count; ++k)
                seen[std::uint8_t(piece[std::size_t(k)])] = 1;
            at += count;
        }
        used[std::size_t(i)].reset();
        for (int index = 0; index < 256; ++index)
            used[std::size_t(i)][std::size_t(index)] = seen[std::size_t(index)] != 0;
    }
    return true;
}

bool readMatBody(MatSource &source, TTexture &texture, TFileError &error, bool firstLevelOnly)
{
    MatLayout layout;
    CelImages staged;
    if (!firstLevelOnly)
        source.prepareFullRead();
    if (!readLayout(source, layout, error))
        return false;
    if (layout.isTexture && !firstLevelOnly && !readAllLevels(source, layout, staged, error))
        return false;
    if (layout.isTexture && firstLevelOnly) {
        const int first = layout.cels[0].block;
        const BlockLayout &texture = layout.blocks[std::size_t(first)];
        QImage image = levelImage(texture.width, texture.height);
        if (image.isNull()) {
            return refuse(error, TFileErrorCode::NoMemory);
        }
        if (!readLevel(source, texture.pixels, image)) {
            error.Index = first + 1;
            return refuse(error, TFileErrorCode::MatPixelsIncomplete);
        }
        staged[std::size_t(first)][0] = std::move(image);
    }

    ResetTexture(texture);
    texture.Kind = layout.isTexture ? mkTexture : mkColor;
    texture.CelCount = static_cast<std::uint16_t>(layout.celCount);
    texture.AutoMipmaps = false;
    texture.LevelCount = static_cast<std::uint8_t>(sharedLevelCount(layout));
    const int levelCount = texture.LevelCount;
    for (int i = 0; i < layout.celCount; ++i) {
        const CelLayout &read = layout.cels[std::size_t(i)];
        TCel &cel = texture.Cels[std::size_t(i)];
        cel.Color = static_cast<std::uint8_t>(read.color & 0xFF);
        cel.OwnPalette = false;
        if (!layout.isTexture)
            continue;
        cel.Transparent = resolvedTransparent(layout.blockOf(i));
        // A block shown by several cels is copied into each (the images share pixels until one
        // is written); levels past the texture's count are not kept.
        const auto &images = staged[std::size_t(read.block)];
        for (int k = 0; k < levelCount; ++k)
            cel.Levels[std::size_t(k)] = images[std::size_t(k)];
    }
    return true;
}

} // namespace ProcsInternal
