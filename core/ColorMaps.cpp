// Colour maps (CMP files, from disk or the host), rendering a cel through one, and remapping a
// palette onto one. The format is described in docs/formats/cmp.md.

#include "Procs.h"
#include "Procs_p.h"
#include "RunContext.h"
#include "FileNames.h"
#include "GobArchive.h"

#include <QFile>

#include <algorithm>
#include <cstring>

using namespace ProcsInternal;

namespace {

constexpr qint64 CmpHeaderSize = 64;
constexpr qint64 CmpMapSize = 768;
constexpr qint64 CmpLightSize = qint64(LightLevels) * 256;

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

// A colour map's leading bytes, as many as the readers use: of a disk file, or of an entry of an
// archive ("ARCHIVE:ENTRY"); nothing when it cannot be read.
std::optional<QByteArray> mapBytes(const QString &fileName)
{
    constexpr qint64 used = CmpHeaderSize + CmpMapSize + CmpLightSize;
    if (const std::optional<TArchiveEntryName> entry = SplitArchiveEntryName(fileName)) {
        QByteArray bytes;
        if (!ReadArchiveEntry(*entry, bytes, used))
            return std::nullopt;
        return bytes;
    }
    QFile file(fileName);
    if (!openRegularFile(file))
        return std::nullopt;
    return file.read(used);
}

// The bytes of a disk colour map as the context's cache holds them, or those of a map in an
// archive, read whole into `entry`; null for a map that is read from its file or the host.
const std::optional<QByteArray> *cachedBytes(const QString &fileName, TRunContext &context,
                                             std::optional<QByteArray> &entry)
{
    if (isHostName(fileName))
        return nullptr;
    if (context.ColorMaps)
        return &context.ColorMaps->bytes(fileName);
    if (!SplitArchiveEntryName(fileName))
        return nullptr;
    entry = mapBytes(fileName);
    return &entry;
}

// The header, colours and light tables as far as `bytes` holds them.
struct TCmpParts
{
    bool magic = false;
    const char *colours = nullptr;
    qint64 colourLength = 0;
    const char *light = nullptr;
    qint64 lightLength = 0;
};

TCmpParts cmpParts(const QByteArray &bytes)
{
    TCmpParts parts;
    const qint64 size = bytes.size();
    parts.magic = hasCmpMagic(bytes.constData(), std::min(size, CmpHeaderSize));
    // A file that ends inside the header is a map of black, as when it is read from disk.
    if (size >= CmpHeaderSize) {
        parts.colours = bytes.constData() + CmpHeaderSize;
        parts.colourLength = std::min(CmpMapSize, size - CmpHeaderSize);
    }
    if (size > CmpHeaderSize + CmpMapSize) {
        parts.light = bytes.constData() + CmpHeaderSize + CmpMapSize;
        parts.lightLength = std::min(CmpLightSize, size - CmpHeaderSize - CmpMapSize);
    }
    return parts;
}

} // namespace

const std::optional<QByteArray> &TColorMapCache::bytes(const QString &fileName)
{
    auto held = m_files.find(fileName);
    if (held == m_files.end())
        held = m_files.insert(fileName, mapBytes(fileName));
    return *held;
}

bool IsColorMap(const QString &fileName, TRunContext &context)
{
    std::optional<QByteArray> entry;
    if (const std::optional<QByteArray> *held = cachedBytes(fileName, context, entry))
        return *held && cmpParts(**held).magic;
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

QString PickHostColorMap(const QString &current)
{
    if (HostObject.isNull())
        return {};
    const QString start = BareFileName(isHostName(current) ? current.mid(1) : current);
    const QString picked = HostObject.HostPickFile(HostFileKind::ColorMap, start);
    return picked.isEmpty() ? QString() : QLatin1Char('>') + picked;
}

bool ReadColorMap(const QString &fileName, TColorMap &map, TRunContext &context)
{
    std::optional<QByteArray> entry;
    if (const std::optional<QByteArray> *held = cachedBytes(fileName, context, entry)) {
        if (!*held)
            return false;
        const TCmpParts parts = cmpParts(**held);
        if (!parts.magic)
            return false;
        fillColorMap(parts.colours, parts.colourLength, map);
        return true;
    }
    char header[CmpHeaderSize];
    char bytes[CmpMapSize];
    qint64 length = 0;
    if (isHostName(fileName)) {
        // The host checks the whole name but reads the bare one: two files, two opens.
        if (!IsColorMap(fileName, context))
            return false;
        const std::int32_t handle = HostObject.HostOpenFile(BareFileName(fileName.mid(1)));
        HostObject.HostReadFile(handle, header, CmpHeaderSize);
        length = HostObject.HostReadFile(handle, bytes, CmpMapSize);
        HostObject.HostCloseFile(handle);
    } else {
        // Checked and read through one open: the map is drawn from at every redraw.
        QFile file(fileName);
        if (!openRegularFile(file))
            return false;
        const qint64 headerLength = file.read(header, CmpHeaderSize);
        if (!hasCmpMagic(header, headerLength))
            return false;
        // A file that ends inside the header is a map of black, as it is through the host.
        if (headerLength == CmpHeaderSize)
            length = std::max<qint64>(0, file.read(bytes, CmpMapSize));
    }
    fillColorMap(bytes, length, map);
    return true;
}

bool ReadLightTables(const QString &fileName, TLightTables &tables, QString &errorText,
                     TRunContext &context)
{
    if (!IsColorMap(fileName, context)) {
        errorText = QStringLiteral("not a colour map");
        return false;
    }
    // The tables are read whole into a zeroed buffer; only a complete set is taken.
    std::array<char, CmpLightSize> bytes {};
    qint64 length = 0;
    std::optional<QByteArray> entry;
    if (const std::optional<QByteArray> *held = cachedBytes(fileName, context, entry)) {
        // IsColorMap above found the file and its header among the bytes held; an archive's
        // entry is read again, and may have gone meanwhile.
        if (!*held) {
            errorText = QStringLiteral("it cannot be read");
            return false;
        }
        const TCmpParts parts = cmpParts(**held);
        length = parts.lightLength;
        if (parts.light)
            std::memcpy(bytes.data(), parts.light, std::size_t(length));
    } else if (isHostName(fileName)) {
        char skipped[CmpHeaderSize + CmpMapSize];
        const std::int32_t handle = HostObject.HostOpenFile(BareFileName(fileName.mid(1)));
        if (HostObject.HostReadFile(handle, skipped, sizeof skipped) == qint64(sizeof skipped))
            length = HostObject.HostReadFile(handle, bytes.data(), CmpLightSize);
        HostObject.HostCloseFile(handle);
    } else {
        QFile file(fileName);
        if (!openRegularFile(file) || !file.seek(CmpHeaderSize + CmpMapSize)) {
            errorText = QStringLiteral("it cannot be read");
            return false;
        }
        length = file.read(bytes.data(), CmpLightSize);
    }
    if (length != CmpLightSize) {
        errorText = QStringLiteral("it has no light tables (a colour map with them holds "
                                   "64 tables of 256 bytes after its colours, %1 bytes in all)")
                        .arg(CmpHeaderSize + CmpMapSize + CmpLightSize);
        return false;
    }
    for (int level = 0; level < LightLevels; ++level)
        std::memcpy(tables[level].data(), bytes.data() + level * 256, 256);
    return true;
}

TColorMap LitColorMap(const TColorMap &map, const TLightTables &tables, int level)
{
    const auto &table = tables[std::clamp(level, 0, LightLevels - 1)];
    TColorMap lit;
    for (int i = 0; i < 256; ++i)
        lit[i] = map[table[i]];
    return lit;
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
    RenderCel(fill, source, display, ShowPalette ? &CurrentColorMap : nullptr);
}

void RenderCel(std::uint8_t fill, const QImage *source, QImage &display, const TColorMap *map)
{
    if (!map && source) {
        display = *source;
        return;
    }
    const QList<QRgb> palette = map ? ColorTable(*map) : QList<QRgb>(256, qRgb(0, 0, 0));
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
