/*
 * Writes MAT and CMP files field by field. MatBytes appends little-endian 32-bit values and
 * returns itself so calls chain. textureMat and colorMat write a header, then the records, then,
 * for textures, each cel's header followed by its levels, in file order. patternPixel gives pixel
 * values that tests can work out again.
 */
#include "FileBuilders.h"

#include <algorithm>

MatBytes &MatBytes::int32(std::int64_t value)
{
    // The value is 64-bit so tests can pass negatives or values up to 0xFFFFFFFF; only the low 32
    // bits are written.
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes.append(char((v >> (8 * i)) & 0xFF));
    return *this;
}

MatBytes &MatBytes::set(int offset, std::int64_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    // Nothing is appended here: the four bytes starting at offset must already exist.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((v >> (8 * i)) & 0xFF);
    return *this;
}

MatBytes &MatBytes::raw(const QByteArray &more)
{
    bytes.append(more);
    return *this;
}

MatBytes &MatBytes::header(std::int32_t type, std::int32_t recordCount, std::int32_t textureCount)
{
    bytes.append("MAT ", 4);
    int32(50).int32(type).int32(recordCount);
    int32(textureCount >= 0 ? textureCount : (type == 2 ? recordCount : 0));
    // 4 + 6 * 4 + 48 bytes make up the 76-byte header.
    int32(0).int32(8);
    bytes.append(48, '\0');
    return *this;
}

MatBytes &MatBytes::colorRecord(std::int32_t color)
{
    int32(0).int32(color);
    for (int i = 0; i < 4; ++i)
        int32(0x3F800000);
    return *this;
}

MatBytes &MatBytes::textureRecord(std::int32_t color, std::int32_t celIndex)
{
    int32(8).int32(color);
    for (int i = 0; i < 4; ++i)
        int32(0x3F800000);
    // A texture record is ten 32-bit values, 40 bytes, while a colour record is six, 24 bytes.
    return int32(0).int32(0xBFF78482).int32(0).int32(celIndex);
}

MatBytes &MatBytes::textureHeader(std::int32_t width, std::int32_t height, std::int32_t transparent,
                                  std::int32_t levelCount)
{
    return int32(width).int32(height).int32(transparent).int32(0).int32(0).int32(levelCount);
}

std::uint8_t patternPixel(int x, int y, int seed)
{
    // For example, pixel (1, 2) with seed 3 is 7 + 26 + 87 = 120; the & 0xFF wraps larger sums.
    return std::uint8_t((x * 7 + y * 13 + seed * 29) & 0xFF);
}

QByteArray patternLevel(int width, int height, int seed)
{
    QByteArray level;
    level.reserve(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            level.append(char(patternPixel(x, y, seed)));
    return level;
}

QByteArray textureMat(const std::vector<CelFields> &cels, int width, int height, int levelCount)
{
    MatBytes mat;
    mat.header(2, std::int32_t(cels.size()));
    for (std::size_t i = 0; i < cels.size(); ++i)
        mat.textureRecord(cels[i].color, std::int32_t(i));
    for (std::size_t i = 0; i < cels.size(); ++i) {
        mat.textureHeader(width, height, cels[i].transparent, levelCount);
        for (int k = 0; k < levelCount; ++k)
            mat.raw(patternLevel(width >> k, height >> k, int(10 * i) + k));
    }
    return mat.bytes;
}

QByteArray colorMat(const std::vector<std::int32_t> &colors)
{
    MatBytes mat;
    mat.header(0, std::int32_t(colors.size()));
    for (std::int32_t color : colors)
        mat.colorRecord(color);
    return mat.bytes;
}

QByteArray cmpBytes(const TColorMap &map)
{
    QByteArray bytes("CMP ", 4);
    // The header is 4 + 60 bytes, followed by three bytes per map entry: red, green, blue.
    bytes.append(60, '\0');
    for (const TRgb &entry : map) {
        bytes.append(char(entry.Red));
        bytes.append(char(entry.Green));
        bytes.append(char(entry.Blue));
    }
    return bytes;
}

QByteArray cmpBytes(const TColorMap &map, const TLightTables &tables)
{
    QByteArray bytes = cmpBytes(map);
    for (const auto &table : tables)
        bytes.append(reinterpret_cast<const char *>(table.data()), 256);
    return bytes;
}
