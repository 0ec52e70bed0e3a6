// MAT files: the header check, reading from disk and from the host, and writing.
// The format is described in docs/formats/mat.md.

#include "GobArchive_p.h"
#include "MatLayout_p.h"
#include "Procs.h"
#include "Procs_p.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>

using namespace ProcsInternal;

namespace {

constexpr std::int32_t MatVersion = 50;
constexpr std::uint32_t FloatOne = 0x3F800000;
constexpr std::uint32_t TextureRecordMark = 0xBFF78482;

// The first read of a host file; later reads double in size.
constexpr qint64 HostReadChunk = 64 * 1024;

// The largest file a valid MAT can be; a host that reports more is not serving a MAT.
constexpr qint64 MaxMatFileSize = MatHeaderSize + MaxCels * (TextureRecordSize + TextureHeaderSize)
    + MaxCels * (qint64(MaxMatSide) * MaxMatSide * 4 / 3 + MaxLevels);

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

TReadResult openFailed(const QString &fileName)
{
    TFileError error;
    error.Code = TFileErrorCode::MatOpenFailed;
    error.FileName = fileName;
    error.Reason = openFailureReason(fileName);
    return error;
}

// The refusal of a failed header check; an empty error when the check passed.
TFileError checkError(TMatCheck check, const QString &fileName, const char *header,
                      qint64 length)
{
    TFileError error;
    error.FileName = fileName;
    switch (check) {
    case mcOpenFailed:
        return openFailed(fileName).Error;
    case mcNotMat:
        error.Code = TFileErrorCode::MatNotMat;
        error.Found = std::max<qint64>(length, 0);
        break;
    case mcBadType:
        error.Code = TFileErrorCode::MatBadType;
        error.Found = readInt32(header + 8);
        break;
    default:
        break;
    }
    return error;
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
    QByteArray out;
    // Room for the cel records that follow too, so that the small appends never move it.
    out.reserve(qsizetype(MatHeaderSize + TextureRecordSize * texture.CelCount));
    out.append("MAT ", 4);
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

// The remap tables of one save: one per distinct palette, however many levels and cels share
// it. A table depends on nothing but the palette and the colour map; the run's cache keeps the
// last few built across its saves.
class RemapTables
{
public:
    RemapTables(const TColorMap &colorMap, TRemapCache &built)
        : m_colorMap(colorMap)
        , m_built(built)
    { }
    const TRemapTable &of(const TColorMap &palette)
    {
        for (const auto &[source, table] : m_tables) {
            if (source == palette)
                return table;
        }
        m_tables.emplace_back(palette, m_built.table(palette, m_colorMap));
        return m_tables.back().second;
    }

private:
    const TColorMap &m_colorMap;
    TRemapCache &m_built;
    // At most one per level of a texture; a list is quicker than a hash for so few.
    std::deque<std::pair<TColorMap, TRemapTable>> m_tables;
};

// The file's small pieces (headers, records, small levels, remapped rows) are gathered into one
// buffer of at most this size and go out in few writes; a level of at least DirectLevelSize
// bytes that needs no remapping goes out straight from its image.
constexpr qsizetype GatherSize = 256 * 1024;
constexpr qsizetype DirectLevelSize = 256 * 1024;

class GatheredWriter
{
public:
    explicit GatheredWriter(TOutputFile &file)
        : m_file(file)
    { }
    // False when the buffer cannot be allocated.
    bool allocate(qsizetype size)
    {
        try {
            // Left unfilled: only what is gathered is ever read from it.
            m_size = std::max<qsizetype>(1, std::min(size, GatherSize));
            m_buffer = std::make_unique_for_overwrite<char[]>(std::size_t(m_size));
        } catch (const std::bad_alloc &) {
            return false;
        }
        return true;
    }
    void append(const char *bytes, qsizetype count) { put(bytes, count, nullptr); }
    void append(const QByteArray &bytes) { append(bytes.constData(), bytes.size()); }
    // The bytes translated through the table on their way into the buffer.
    void appendRemapped(const std::uint8_t *bytes, qsizetype count, const TRemapTable &table)
    {
        put(reinterpret_cast<const char *>(bytes), count, &table);
    }
    // Writes what is gathered, then `bytes` from where they are.
    void writeDirect(const char *bytes, qsizetype count)
    {
        flush();
        writeOrThrow(m_file, QByteArray::fromRawData(bytes, count));
    }
    void flush()
    {
        if (m_used > 0)
            writeOrThrow(m_file, QByteArray::fromRawData(m_buffer.get(), m_used));
        m_used = 0;
    }

private:
    void put(const char *bytes, qsizetype count, const TRemapTable *table)
    {
        while (count > 0) {
            if (m_used == m_size)
                flush();
            const qsizetype part = std::min(count, m_size - m_used);
            char *out = m_buffer.get() + m_used;
            if (table) {
                const auto *in = reinterpret_cast<const std::uint8_t *>(bytes);
                for (qsizetype i = 0; i < part; ++i)
                    out[i] = char((*table)[in[i]]);
            } else {
                std::memcpy(out, bytes, std::size_t(part));
            }
            m_used += part;
            bytes += part;
            count -= part;
        }
    }

    TOutputFile &m_file;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_size = 0;
    qsizetype m_used = 0;
};

// Writes a level's rows, top row first, each its width in bytes, through the table when there
// is one. A failed write throws.
void writeLevel(GatheredWriter &out, const QImage &image, const TRemapTable *table)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype levelSize = qsizetype(width) * height;
    const char *bits = reinterpret_cast<const char *>(image.constBits());
    if (image.bytesPerLine() != width) {
        for (int y = 0; y < height; ++y) {
            if (table)
                out.appendRemapped(image.constScanLine(y), width, *table);
            else
                out.append(reinterpret_cast<const char *>(image.constScanLine(y)), width);
        }
    } else if (table) {
        out.appendRemapped(image.constBits(), levelSize, *table);
    } else if (levelSize >= DirectLevelSize) {
        out.writeDirect(bits, levelSize);
    } else {
        out.append(bits, levelSize);
    }
}

// The size of the file WriteMat makes of the texture.
qint64 matFileSize(const TTexture &texture)
{
    if (texture.Kind != mkTexture)
        return MatHeaderSize + qint64(texture.CelCount) * ColorRecordSize;
    qint64 size = MatHeaderSize + qint64(texture.CelCount) * TextureRecordSize;
    for (int c = 1; c <= texture.CelCount; ++c) {
        const QImage &top = texture.cel(c).level(1);
        size += TextureHeaderSize + levelBytes(top.width(), top.height(), texture.LevelCount);
    }
    return size;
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

namespace {

// The headers as ReadMatHeaders gives them, from a checked structure.
TMatHeaders headersOf(const MatLayout &layout)
{
    TMatHeaders headers;
    headers.Kind = layout.isTexture ? mkTexture : mkColor;
    headers.CelCount = static_cast<std::uint16_t>(layout.celCount);
    headers.LevelCount = static_cast<std::uint8_t>(sharedLevelCount(layout));
    headers.TextureCount = layout.blockCount;
    for (int i = 0; i < layout.celCount; ++i) {
        const CelLayout &read = layout.cels[std::size_t(i)];
        TMatCelHeader &cel = headers.Cels[std::size_t(i)];
        cel.Color = static_cast<std::uint8_t>(read.color & 0xFF);
        cel.ColorValue = read.color;
        if (!layout.isTexture) {
            cel.Transparent = AutoTransparent; // as ReadMat leaves a colour cel
            continue;
        }
        const BlockLayout &texture = layout.blockOf(i);
        cel.Transparent = resolvedTransparent(texture);
        cel.TransparentValue = texture.transparent;
        cel.Width = texture.width;
        cel.Height = texture.height;
        cel.LevelCount = texture.levelCount;
        cel.Texture = read.block;
    }
    return headers;
}

// Opens a disk MAT once and checks its header as CheckMat does; then reads on from the same
// open file. A MAT inside an archive ("ARCHIVE:ENTRY") is read from its entry's bytes alone.
template<typename Read> TReadResult readMatFile(const QString &fileName, Read read)
{
    const auto readFrom = [&](MatSource &source, const char *header, qint64 length) -> TReadResult {
        TFileError error = checkError(classifyHeader(header, length), fileName, header, length);
        if (error.isError())
            return error;
        error.FileName = fileName;
        if (!read(source, error))
            return error;
        return {};
    };
    if (const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(fileName)) {
        QFile file;
        qint64 start = 0;
        qint64 size = 0;
        if (TFileError error; !openArchiveEntry(*entry, file, start, size, error))
            return error;
        EntrySource source(file, start, size);
        char header[MatHeaderSize];
        return readFrom(source, header, source.readUpTo(0, header, MatHeaderSize));
    }
    QFile file(fileName);
    if (!openMatFile(file))
        return openFailed(fileName);
    FileSource source(file);
    return readFrom(source, source.head(), source.headLength());
}

} // namespace

TReadResult ReadMat(TTexture &texture, const QString &fileName)
{
    return readMatFile(fileName, [&](MatSource &source, TFileError &error) {
        return readMatBody(source, texture, error);
    });
}

TReadResult ReadMatPreview(TTexture &texture, const QString &fileName)
{
    return readMatFile(fileName, [&](MatSource &source, TFileError &error) {
        return readMatBody(source, texture, error, true);
    });
}

TReadResult ReadMatHeaders(TMatHeaders &headers, const QString &fileName)
{
    return readMatFile(fileName, [&](MatSource &source, TFileError &error) {
        MatLayout layout;
        if (!readLayout(source, layout, error))
            return false;
        headers = headersOf(layout);
        return true;
    });
}

TReadResult ReadMatIndexUse(TMatHeaders &headers, std::array<TIndexSet, MaxCels> &used,
                            const QString &fileName)
{
    return readMatFile(fileName, [&](MatSource &source, TFileError &error) {
        MatLayout layout;
        std::array<TIndexSet, MaxCels> blocks;
        if (!readLayout(source, layout, error)
            || (layout.isTexture && !readBlockIndexUse(source, layout, blocks, error)))
            return false;
        headers = headersOf(layout);
        for (int i = 0; i < layout.celCount; ++i) {
            const CelLayout &cel = layout.cels[std::size_t(i)];
            used[std::size_t(i)] = layout.isTexture
                ? blocks[std::size_t(cel.block)]
                : TIndexSet().set(std::size_t(cel.color & 0xFF));
        }
        return true;
    });
}

namespace {

// The host file's header and its check.
TMatCheck checkHostHeader(const QString &hostName, char (&header)[MatHeaderSize],
                          std::int32_t &length)
{
    length = 0;
    if (HostObject.isNull())
        return mcOpenFailed;
    const std::int32_t handle = HostObject.HostOpenFile(hostName);
    length = HostObject.HostReadFile(handle, header, MatHeaderSize);
    HostObject.HostCloseFile(handle);
    return classifyHeader(header, length);
}

} // namespace

TMatCheck CheckHostMat(const QString &hostName)
{
    char header[MatHeaderSize];
    std::int32_t length = 0;
    return checkHostHeader(hostName, header, length);
}

TReadResult ReadHostMat(TTexture &texture, const QString &hostName)
{
    char header[MatHeaderSize];
    std::int32_t length = 0;
    // Host files have no reason to give for a failed open.
    TFileError error = checkError(checkHostHeader(hostName, header, length), QString(), header,
                                  length);
    if (error.isError())
        return error;
    error.FileName = QLatin1Char('>') + hostName;
    const std::int32_t handle = HostObject.HostOpenFile(hostName);
    const std::int32_t size = std::max<std::int32_t>(0, HostObject.HostFileSize(handle));
    if (size > MaxMatFileSize) {
        HostObject.HostCloseFile(handle);
        refuse(error, TFileErrorCode::MatTooLarge);
        return error;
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
            refuse(error, TFileErrorCode::NoMemory);
            return error;
        }
        const std::int32_t delivered
            = HostObject.HostReadFile(handle, contents.data() + start, wanted);
        contents.truncate(start + delivered);
        if (delivered < wanted)
            break;
        chunk *= 2;
    }
    HostObject.HostCloseFile(handle);
    MemorySource source(contents);
    if (!readMatBody(source, texture, error))
        return error;
    return {};
}

bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap)
{
    return WriteMat(texture, fileName, noPrompt, remap, CurrentColorMap);
}

bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap,
              const TColorMap &colorMap, TRunContext &context)
{
    if (!noPrompt && FileExists(fileName) && !askOverwrite(fileName, context))
        return false;
    if (texture.Kind != mkColor && texture.Kind != mkTexture)
        return false;
    if (!refuseUnwritable(texture, fileName, context))
        return false;

    const std::unique_ptr<TOutputFile> output = context.createFile(fileName);
    TOutputFile &file = *output;
    openForWriting(file);

    GatheredWriter out(file);
    if (!out.allocate(qsizetype(matFileSize(texture)))) {
        file.cancelWriting();
        if (!noPrompt)
            context.message(QStringLiteral("Cannot Allocate Buffer"), QStringLiteral("Error"),
                            MsgIcon::Warning);
        return false;
    }
    QByteArray head = matHeader(texture);
    for (int i = 0; i < texture.CelCount; ++i)
        putCelRecord(head, texture, i);
    out.append(head);

    if (texture.Kind == mkTexture) {
        RemapTables tables(colorMap, context.Remaps);
        for (int c = 1; c <= texture.CelCount; ++c) {
            const TCel &cel = texture.cel(c);
            const QImage &top = cel.level(1);
            QByteArray block;
            block.reserve(qsizetype(TextureHeaderSize));
            putInt32(block, std::uint32_t(top.width()));
            putInt32(block, std::uint32_t(top.height()));
            putInt32(block, cel.Transparent ? 1 : 0);
            putInt32(block, 0);
            putInt32(block, 0);
            putInt32(block, texture.LevelCount);
            out.append(block);
            for (int l = 1; l <= texture.LevelCount; ++l) {
                const QImage &image = cel.level(l);
                // Without remapping the table is the identity (entry 0 is 0 either way), so the
                // rows go out as they are.
                const TRemapTable *table
                    = remap && cel.OwnPalette ? &tables.of(PaletteOf(image)) : nullptr;
                writeLevel(out, image, table);
            }
        }
    }
    out.flush();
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
