#pragma once

#include "core/FileErrors.h"
#include "core/HostInterface.h"
#include "core/Message.h"
#include "core/Quantize.h"
#include "core/RunContext.h"
#include "core/Texture.h"

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

// The texture core's operations and the state they share.
//
// Readers and checks show nothing: they return a TReadResult whose TFileError (FileErrors.h) says
// what was wrong with the file and the values at fault. A caller shows it with ShowError (a
// quiet one with NoteQuietError) or words it with StatusText; the command-line tool words its own
// reasons from the fields. Writers take a no-prompt flag that suppresses the overwrite question,
// and a run's context (core/RunContext.h): where the file is written and where the question and
// the writer's messages go. Without one they take the default context, the editor's.
// Failures the core does not handle (a file that cannot be created) are thrown as CoreError.

// ---- Shared state --------------------------------------------------------------------------

extern TTexture CurrentTexture; // the editor's texture
extern TMatKind CurrentMatKind; // copied into Kind by InitTexture and ResetTexture
extern QString PaletteFileName; // the colour map in use; ">name" is a host file
extern TColorMap CurrentColorMap; // the map last read from PaletteFileName
extern bool PluginMode; // started by the host editor
extern THost HostObject; // the host editor's object (plug-in mode only)

// The seven settings of the core with their defaults, declared once. The settings store reads and
// writes them; the variables below hold the values in use.
struct TSettings
{
    std::uint8_t Automip = 1; // 1..4: level count of new and reset textures
    bool AutoTransparent = false; // initial Transparent of every cel
    bool AutoColor = true; // a BMP in level 1 gives the cel its top-left pixel's index
    bool ShowPalette = true; // display cels through CurrentColorMap
    std::uint8_t AutomipAlign = 1; // 0: even, 1: odd source pixels for generated levels
    QString DefaultPalette; // the colour map that replaces one that cannot be loaded; its
                            // default depends on where the program runs (the settings store's)
    std::uint8_t AutomipFilter = 0; // 0: generated levels pick one pixel (AutomipAlign); 1: box
};

extern std::uint8_t Automip;
extern bool AutoTransparent;
extern bool AutoColor;
extern bool ShowPalette;
extern std::uint8_t AutomipAlign;
extern QString DefaultPalette;
extern std::uint8_t AutomipFilter;

// The settings variables as one value, and back.
TSettings CurrentSettings();
void ApplySettings(const TSettings &settings);
// Every variable above to its start value: no texture kind, palette or host, default settings.
void ResetSharedState();

// ---- Texture lifecycle ---------------------------------------------------------------------

// Prepares a texture for use: resets every field of the 30 cels and the texture.
void InitTexture(TTexture &texture);
// Empties a texture before it is filled again: the same fields as InitTexture, all images empty.
void ResetTexture(TTexture &texture);
// Releases every image of a texture; InitTexture must run again before further use.
void FreeTexture(TTexture &texture);

// A new 8-bit cel image of the given size with a 256-entry all-black palette, or a null image
// when it cannot be allocated.
QImage NewCelImage(int width, int height);

// ---- MAT files -----------------------------------------------------------------------------

TMatCheck CheckMat(const QString &fileName);
TReadResult ReadMat(TTexture &texture, const QString &fileName);
// ReadMat for a preview: checks the whole file and refuses what ReadMat refuses, but loads the
// pixels of cel 1's level 1 only; every other level of the texture is left empty. So a large
// texture of many cels previews at the cost of one picture.
TReadResult ReadMatPreview(TTexture &texture, const QString &fileName);
// What ReadMat would read, without the pixels: the headers and records, checked against the
// file's size. Refuses every file whose content ReadMat refuses, with the same errors, but reads
// only a few bytes per cel, so a large texture costs no more than a small one.
TReadResult ReadMatHeaders(TMatHeaders &headers, const QString &fileName);
// The same for a file of the host's game data; hostName is the name without its leading ">".
TMatCheck CheckHostMat(const QString &hostName);
TReadResult ReadHostMat(TTexture &texture, const QString &hostName);
// A set of palette indices.
using TIndexSet = std::bitset<256>;
// What ReadMatHeaders reads, and the palette indices that each cel's levels 1 to LevelCount use
// (a colour cel: its colour). The pixels are read a piece at a time, each texture once however
// many cels show it, so the memory taken does not grow with the file. Refuses what ReadMat
// refuses, with the same errors.
TReadResult ReadMatIndexUse(TMatHeaders &headers, std::array<TIndexSet, MaxCels> &used,
                            const QString &fileName);
// Writes through a temporary file: a declined, refused or failed write leaves an existing file
// as it was. Throws CoreError when the file cannot be created or written; a folder, device, pipe
// or broken link at the name is one it cannot create. With remap, cels with their own palette
// are remapped to CurrentColorMap (or to colorMap in the explicit form).
bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap);
bool WriteMat(const TTexture &texture, const QString &fileName, bool noPrompt, bool remap,
              const TColorMap &colorMap, TRunContext &context = DefaultRunContext());
// Maps every source colour to the nearest colour-map entry among 1..255; index 0 maps to 0.
void BuildRemapTable(const TColorMap &source, const TColorMap &target, TRemapTable &table);
// The folder in which Save MAT starts in plug-in mode: the host's folder, or its "mat" subfolder.
void HostMatDirectory(QString &directory);

// ---- Colour maps and rendering -------------------------------------------------------------

// IsColorMap, ReadColorMap and ReadLightTables read a disk colour map through the context's
// cache when it has one.
bool IsColorMap(const QString &fileName, TRunContext &context = DefaultRunContext());
// Lets the host's chooser pick a colour map, starting at the bare name of `current` (a host name
// loses its ">"): ">" plus the chosen name, or empty without a host or a choice.
QString PickHostColorMap(const QString &current);
// Fills the map and returns true when the file is a colour map; otherwise leaves it unchanged.
bool ReadColorMap(const QString &fileName, TColorMap &map,
                  TRunContext &context = DefaultRunContext());
// Reads the 64 light-level tables that follow the colour bytes of a full CMP (a disk or host
// file, as ReadColorMap). False, with the reason in errorText, for a file that is no colour map
// or too short to hold them; the tables are then left unchanged.
bool ReadLightTables(const QString &fileName, TLightTables &tables, QString &errorText,
                     TRunContext &context = DefaultRunContext());
// The colour map as seen at a light level (clamped to 0..63): entry i is map[table[level][i]],
// so a cel rendered through it shows each index through the table.
TColorMap LitColorMap(const TColorMap &map, const TLightTables &tables, int level);
// Renders a cel level (or, without one, a 64 x 64 block of the fill index) into a displayable
// image through the current colour map, reread from PaletteFileName, or in the level's own
// palette when ShowPalette is off.
void RenderCel(std::uint8_t fill, const QImage *source, QImage &display);
// The same through the given colour map; a null map stands for ShowPalette off (the level's own
// palette, an all-black one for a swatch).
void RenderCel(std::uint8_t fill, const QImage *source, QImage &display, const TColorMap *map);

// The colour map as a QImage colour table.
QList<QRgb> ColorTable(const TColorMap &map);
// A cel image's palette as a colour map (entries beyond its colour count are black).
TColorMap PaletteOf(const QImage &image);

// An image as the bytes of the PNG file SaveImageFile would write; empty, with the reason, when it
// cannot be made. An 8-bit image is always a palette PNG with its whole colour table.
QByteArray PngFileBytes(const QImage &image, QString &problem);
// Writes an image as a PNG when the name ends in ".png", else as a BMP, through a temporary file.
// Throws CoreError when the file cannot be created or written, as WriteMat does.
void SaveImageFile(const QImage &image, const QString &fileName,
                   TRunContext &context = DefaultRunContext());

// ---- BMP and PNG import ----------------------------------------------------------------------

// A file whose name ends in ".png" (any case) is read as a PNG, any other as a BMP. An 8-bit
// palette PNG is taken exactly as an 8-bit BMP: the same checks, texts and palette padding.
bool IsPngName(const QString &fileName);
enum class TImageFormat { Bmp, Png };
QString ImageExtension(TImageFormat format); // ".bmp" or ".png"

// What an import may do with an image that the 256-colour checks refuse. The defaults refuse it,
// as the checks always have.
struct TImportOptions
{
    bool Quantize = false; // a true-colour image (or one of fewer than 8 bits) is mapped onto
                           // the colour map given to the load
    TQuantizeOptions Quantizing;
    bool Resize = false; // sides that are no power of 2 from 1 to 1024 are scaled to the nearest
                         // ones (NearestImageSide): nearest pixel for 8-bit images
};
// What an import did beyond loading the file's pixels.
struct TImportReport
{
    bool Mapped = false; // a true-colour image was mapped onto the colour map
    bool Resized = false;
    bool AnyTransparent = false; // mapped pixels with alpha below one half became index 0
};
// The largest side an image to be resized may have.
constexpr int MaxResizeSide = MaxImageSide;
// The side a cel image nearest to `side` may have: the power of 2 from 1 to 1024 whose ratio to
// it is nearest 1 (a side halfway between two powers in that ratio, which no whole number is,
// would go up). A side above 1024 gives 1024.
int NearestImageSide(int side);

// True when the file's headers describe an uncompressed 8-bit BMP (or an 8-bit palette PNG) whose
// sides are powers of 2 from 1 to 1024, and the file holds the palette and rows those headers
// declare. A side that is none of these is refused with the image's size (ImageWidth,
// ImageHeight).
TReadResult CheckBmp(const QString &fileName);
// The same, also taking what the options let an import convert.
TReadResult CheckBmp(const QString &fileName, const TImportOptions &options);
// True when the file is a whole BMP or PNG in true colour (or of fewer than 8 bits), which only
// quantising turns into a cel image.
bool IsTrueColorImageFile(const QString &fileName);
// The size of the cel image that loading the file with these options gives; invalid when the
// file cannot say.
QSize CelImageSize(const QString &fileName, const TImportOptions &options);
// Checks and loads a BMP into slot (cel, level); cels and levels are numbered from 1. A file that
// passes the check but that the loader refuses is an ImageUnreadable error, and the slot is left
// empty. With autoColor (AutoColor in the short form), level 1 gives the cel its top-left pixel's
// index.
TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level);
TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level,
                       bool autoColor);
// With import options: an image the options convert is resized and mapped onto `colorMap`; a
// mapped cel keeps no palette of its own (its indices are the map's), and one with transparent
// pixels is marked transparent. `report`, when given, says what was done.
TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level,
                       bool autoColor, const TImportOptions &options, const TColorMap &colorMap,
                       TImportReport *report = nullptr);
// The palette index at column x of row y (row 0 on top); an x or y outside the image counts as 0.
int PixelIndexAt(const QImage &image, int x, int y);
// Loads a BMP with the platform's image reader as a cel image: 8-bit indexed, its palette padded
// with black to 256 entries. Anything else, and a file that ends before the palette and rows its
// headers declare, is refused: false, with the reason (naming the file) in `reason`.
bool LoadBmpImage(const QString &fileName, QImage &image, QString &reason);
// Writes a cel image as a BMP or PNG (by the name) through a temporary file, asking before it
// replaces a file unless noPrompt: false when the question was declined. Throws CoreError as
// SaveImageFile does.
bool WriteCelImage(const QImage &image, const QString &fileName, bool noPrompt,
                   TRunContext &context = DefaultRunContext());

// ---- Build scripts -------------------------------------------------------------------------

// A script line longer than this many characters is refused as it is read.
constexpr qint64 MaxScriptLineLength = 64 * 1024;
// The pixels (one byte each) that the distinct images of one script may hold together: more than
// the 30 cels of 4 levels at 4096 x 4096 that a MAT can hold, far less than exhausts memory.
constexpr qint64 MaxScriptImagePixels = qint64(1) << 30;

// Writes the script and one BMP per cel and level beside it. The BMPs carry the colour map when
// ShowPalette is on (colorMap in the explicit form; null for the levels' own palettes). The BMPs
// and the script are written to temporary files that take their names only when all are
// complete, the script last. Throws CoreError when a BMP cannot be written.
bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt);
bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt,
                 const TColorMap *colorMap);
// The same with the images as PNG files when asked.
bool WriteScript(const TTexture &texture, const QString &fileName, bool noPrompt,
                 const TColorMap *colorMap, TImageFormat imageFormat,
                 TRunContext &context = DefaultRunContext());
// The pixels (one byte each) of the images WriteScript makes of a MAT with these headers: each
// cel's levels 1 to LevelCount, one image apiece, also where cels show one texture. Known from
// the headers alone, so that a limit on what an export writes holds before any pixel is read.
qint64 ScriptImagePixels(const TMatHeaders &headers);
// Reads a script and its images into the texture; matFileName receives its FILENAME value when
// the script is read. A script is refused when it has no cels, when its images would hold more
// than MaxScriptImagePixels, when a line is longer than MaxScriptLineLength, or when the MAT it
// names (beside the script when the name is bare) does not end in ".mat", is the script itself or
// one of its images, or is not a regular file. Not quiet, a script whose first line is not its
// header word is refused (ScriptNotScript); quiet, that line is taken as the header.
TReadResult ReadScript(TTexture &texture, const QString &fileName, bool quiet,
                       QString &matFileName);
// The same with a lower limit on what its images may hold together (MaxScriptImagePixels at
// most); a script past it is refused before any image is decoded, the error's Found and Count
// the pixels and the limit.
TReadResult ReadScript(TTexture &texture, const QString &fileName, bool quiet,
                       QString &matFileName, qint64 maxImagePixels);
// Why the MAT of a script must not be written at `target`, for callers that choose its place
// themselves (a destination folder): the same rules as ReadScript's for the name the script
// gives, and an empty target has no name. Empty when it may.
QString ScriptMatTargetProblem(const QString &scriptFileName, const QString &target);
// The names a script gives, read as ReadScript reads them but without touching any image: its
// FILENAME value ("" when it gives none) and each image file of its cels, as the reader looks
// for it, up to where the reader stops. False when the script cannot be opened.
bool ReadScriptFileNames(const QString &fileName, QString &matFileName,
                         QStringList &imageFileNames);
// BMP names beside a script: "<dir>/<base>-<cel>" for one level, "-<cel>-<A..D>" for several;
// cels and levels counted from 0.
void CelBmpName(const QString &scriptFileName, const QString &extension, int cel, QString &result);
void LevelBmpName(const QString &scriptFileName, const QString &extension, int cel, int level,
                  QString &result);

// ---- Cel and mipmap operations -------------------------------------------------------------

void AppendCel(TTexture &texture);
void InsertCel(TTexture &texture, int cel);
void DeleteCel(TTexture &texture, int cel);
// Fills target with the half-size version of ancestor, taking one pixel of each 2 x 2 block
// (the top-left one with align 0, the bottom-right one with 1; AutomipAlign in the short form).
void GenerateMipmap(const QImage &ancestor, QImage &target);
void GenerateMipmap(const QImage &ancestor, QImage &target, int align);
// The level count a texture can have: `wanted` held to MaxLevelsFor of every cel's level 1 that
// is set, so that no level is 0 pixels on a side. The one rule wherever levels are made.
int FittedLevelCount(const TTexture &texture, int wanted);
// Holds the texture's LevelCount to FittedLevelCount and empties the levels past it. Returns
// the text that says so ("2 x 2 pixels allow at most 2 mipmap levels; the texture keeps 2 of
// the 4 asked."), empty when nothing was reduced.
QString FitLevelCount(TTexture &texture);
// The same text for a cel of the given size whose `wanted` levels were held to `kept`.
QString LevelsReducedText(QSize size, int wanted, int kept);
// The warning for a texture of more cels than the game reads; empty for GameMaxCels or fewer.
QString GameCelLimitWarning(const TTexture &texture);

// Rebuilds levels 2..levelCount of a cel from its level 1, each half the one before.
void GenerateLevels(TCel &cel, int levelCount);
void GenerateLevels(TCel &cel, int levelCount, int align);

// How generated levels are made: one pixel of each 2 x 2 block, or the box filter.
enum TMipFilter : std::uint8_t { mfPick = 0, mfBox = 1 };
// The box filter: each target pixel is the average in linear light of the ancestor's 2 x 2 block,
// its indices taken through `map`, mapped back to the nearest entry of `map` among 1..255
// (perceptually). In a transparent cel a block with any pixel of index 0 gives 0.
void GenerateMipmapBox(const QImage &ancestor, QImage &target, const TColorMap &map,
                       bool transparent);
// GenerateLevels by the chosen filter; `map` is used by the box filter only.
void GenerateLevels(TCel &cel, int levelCount, int align, TMipFilter filter, const TColorMap &map);
