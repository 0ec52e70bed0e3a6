#pragma once

// Builders for test files, written byte by byte from the format notes in docs/formats and not
// through the core, so that the core's readers and writers are checked against an independent
// writer. Hostile files are built the same way, one field at a time.

#include "core/Texture.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

class MatBytes
{
public:
    MatBytes &int32(std::int64_t value);
    MatBytes &raw(const QByteArray &bytes);
    // Overwrites the int32 at `offset` (a header field, a record's texture index...).
    MatBytes &set(int offset, std::int64_t value);
    // The 76-byte header; textureCount defaults to the record count for type 2, else 0.
    MatBytes &header(std::int32_t type, std::int32_t recordCount, std::int32_t textureCount = -1);
    MatBytes &colorRecord(std::int32_t color);
    MatBytes &textureRecord(std::int32_t color, std::int32_t celIndex);
    MatBytes &textureHeader(std::int32_t width, std::int32_t height, std::int32_t transparent,
                            std::int32_t levelCount);

    QByteArray bytes;
};

// Pixel (x, y) of a test level: varied, and different for each seed.
std::uint8_t patternPixel(int x, int y, int seed);
// A level's rows, top row first, width bytes each.
QByteArray patternLevel(int width, int height, int seed);

struct CelFields
{
    std::int32_t color = 0;
    std::int32_t transparent = 0;
};

// A texture MAT of the given cels, each width x height at level 1 with levelCount levels of
// pattern pixels (seed = 10 * cel index + level index). Level k is (width >> k) x (height >> k),
// as the game counts it: a level that halves to 0 holds no bytes.
QByteArray textureMat(const std::vector<CelFields> &cels, int width, int height, int levelCount);
QByteArray colorMat(const std::vector<std::int32_t> &colors);

// A CMP file: "CMP ", 60 header bytes, then the map.
QByteArray cmpBytes(const TColorMap &map);
// A full CMP: the map followed by its 64 light-level tables.
QByteArray cmpBytes(const TColorMap &map, const TLightTables &tables);
