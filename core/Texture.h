#pragma once

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>

// The in-memory form of one MAT file and the small types around it.

enum TMatKind : std::uint8_t { mkColor = 0, mkTexture = 1 };

// Classification of a MAT file by its 76-byte header.
enum TMatCheck : std::uint8_t {
    mcTexture = 0,
    mcOpenFailed = 1,
    mcNotMat = 2,
    mcColor = 3,
    mcBadType = 4,
};

constexpr int MaxCels = 30;
constexpr int MaxLevels = 4;
// The largest side of an image or a MAT's level 1 that is read: a larger one is refused before
// anything is computed or allocated from its size.
constexpr int MaxImageSide = 4096;
// The game reads at most this many cel records: a texture may hold more, but the game does not
// show them (and takes the 17th record for a texture header).
constexpr int GameMaxCels = 16;

// The most mipmap levels a texture whose smallest level 1 is W x H can have. The game halves
// each side per level with no floor of one pixel, so past 1 + log2 of the shorter side a level
// would be 0 pixels wide or high; never more than MaxLevels.
constexpr int MaxLevelsFor(int width, int height)
{
    int levels = 1;
    for (int side = std::min(width, height); side > 1 && levels < MaxLevels; side >>= 1)
        ++levels;
    return levels;
}

// One cel: four mipmap level images, each a QImage in Format_Indexed8 with exactly 256 colours
// (a null QImage when empty). Copies share pixel data until written, so two slots never alias.
struct TCel
{
    bool OwnPalette = false;
    bool Transparent = false;
    std::uint8_t Color = 0;
    std::array<QImage, MaxLevels> Levels;

    // Levels are numbered from 1, as everywhere in the interface.
    QImage &level(int number) { return Levels.at(number - 1); }
    const QImage &level(int number) const { return Levels.at(number - 1); }
};

struct TTexture
{
    TMatKind Kind = mkColor;
    std::uint16_t CelCount = 1;
    std::uint8_t LevelCount = 1;
    bool AutoMipmaps = false;
    std::array<TCel, MaxCels> Cels;

    // Cels are numbered from 1 to 30.
    TCel &cel(int number) { return Cels.at(number - 1); }
    const TCel &cel(int number) const { return Cels.at(number - 1); }
};

// One cel of a MAT as its record and texture header give it (ReadMatHeaders); the sizes and
// level count are 0 in a colour MAT.
struct TMatCelHeader
{
    std::uint8_t Color = 0;
    bool Transparent = false;
    int Width = 0; // of level 1
    int Height = 0;
    int LevelCount = 0; // as the texture header declares it
    // The fields as the file holds them, for what a check says of them.
    std::int32_t ColorValue = 0;
    std::int32_t TransparentValue = 0;
    int Texture = 0; // the texture block the cel shows, counted from 0

    // Level `number` (from 1): each side halved, with no floor, as the game counts it.
    QSize levelSize(int number) const
    {
        return {Width >> (number - 1), Height >> (number - 1)};
    }
};

// What a MAT's headers say: the fields of a TTexture that ReadMat would fill, without pixels.
struct TMatHeaders
{
    TMatKind Kind = mkColor;
    std::uint16_t CelCount = 1;
    std::uint8_t LevelCount = 1;
    int TextureCount = 0; // the texture blocks the file holds (0 in a colour MAT)
    std::array<TMatCelHeader, MaxCels> Cels;

    const TMatCelHeader &cel(int number) const { return Cels.at(number - 1); }
};

struct TRgb
{
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TRgb &, const TRgb &) = default;
};

// A colour map as read from a CMP file: 256 entries in index order.
using TColorMap = std::array<TRgb, 256>;

// The light-level tables of a full CMP: table L (0 darkest .. 63 full light) gives for each
// colour index the index shown at that light level.
constexpr int LightLevels = 64;
using TLightTables = std::array<std::array<std::uint8_t, 256>, LightLevels>;

// Entry i is the colour-map index that replaces pixel index i when a cel is remapped.
using TRemapTable = std::array<std::uint8_t, 256>;
