// celwright-cli render: cels of a MAT through a colour map into BMP or PNG images, one cel, every
// cel, or every cel side by side on one sheet; a PNG can go to standard output.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/FileNames.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace Cli {

namespace {

// PngToOutput is chosen only by the name "-"; it always writes a PNG.
enum class ImageType { Bmp, Png, PngToOutput };

// The type the output's name asks for; false when it asks for none that is written.
bool imageType(const QString &output, ImageType &type)
{
    // Checked before the suffix, so "-" always means standard output and never a file of that
    // name.
    if (output == QLatin1String("-")) {
        type = ImageType::PngToOutput;
        return true;
    }
    // The suffix is lower-cased, so "WALL.BMP" is accepted; "out.jpg" or a name without any
    // extension returns false.
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix == QLatin1String("bmp"))
        type = ImageType::Bmp;
    else if (suffix == QLatin1String("png"))
        type = ImageType::Png;
    else
        return false;
    return true;
}

// The cels side by side, tops aligned, in one image: 8-bit with their colour table when they all
// share one (the colour map, or the all-black table of a MAT's own palettes), else 32-bit.
QImage sheetOf(const QList<QImage> &cels)
{
    // Widths add up and the tallest cel sets the height, e.g. 64x64 beside 32x128 gives 96x128.
    int width = 0;
    int height = 0;
    bool sameTable = true;
    for (const QImage &cel : cels) {
        width += cel.width();
        height = std::max(height, cel.height());
        // 8-bit output needs every cel to be Indexed8 with exactly the first cel's colour table;
        // one difference makes the sheet 32-bit.
        sameTable = sameTable && cel.format() == QImage::Format_Indexed8
            && cel.colorTable() == cels.first().colorTable();
    }
    QImage sheet(width, height, sameTable ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    // A null sheet (too large to allocate) is returned as it is, and renderFile reports it.
    if (sheet.isNull())
        return sheet;
    if (sameTable) {
        sheet.setColorTable(cels.first().colorTable());
        // Index 0 or black fills the area below cels shorter than the tallest, since those rows
        // are never copied.
        sheet.fill(0);
    } else {
        sheet.fill(Qt::black);
    }
    int left = 0;
    for (const QImage &cel : cels) {
        // Converting to RGB32 lets cels with different tables share one sheet, with colours kept
        // and indices dropped.
        const QImage source = sameTable ? cel : cel.convertToFormat(QImage::Format_RGB32);
        const int bytesPerPixel = sameTable ? 1 : 4;
        for (int y = 0; y < source.height(); ++y)
            std::memcpy(sheet.scanLine(y) + qsizetype(left) * bytesPerPixel,
                        source.constScanLine(y), qsizetype(source.width()) * bytesPerPixel);
        left += cel.width();
    }
    return sheet;
}

// An 8-bit BMP or PNG as the one-cel texture that converting it would give, so that an image can
// be seen through a colour map before it becomes a MAT. On failure prints "FILE: reason".
bool readImageTexture(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    // A one-cel, one-level texture is set up before LoadCelBmp fills it, matching what converting
    // that image would produce.
    texture.Kind = mkTexture;
    texture.CelCount = 1;
    texture.LevelCount = 1;
    return readReporting(output, fileName, LoadCelBmp(texture, fileName, 1, 1, false),
                         QStringLiteral("not an image that can be read"));
}

struct RenderOptions
{
    QString file;
    QString out;
    ImageType type = ImageType::Bmp;
    bool sheet = false;
    bool everyCel = false; // --all-cels or --sheet
    // Counted from 1, as in --cel.
    int cel = 1;
    // Counted from 1, and applied to every cel rendered.
    int level = 1;
    std::optional<int> light; // the light level, with --light
    bool ownPalette = false;
    QString palette; // as given, else the stored default
    qint64 maxPixels = 0; // what --sheet and --all-cels may make
};

Parsed<RenderOptions> parseRender(Output &output, const QStringList &arguments)
{
    const CommandSyntax syntax {
        "render",
        "Renders cels of a MAT file through a colour map into an 8-bit BMP or PNG image at the "
        "level's own size; the type follows OUT's extension (.bmp or .png), and -o - writes a "
        "PNG to standard output. A colour MAT's cel renders as a 64 x 64 swatch. An 8-bit BMP "
        "or PNG renders as the one-cel texture it converts to, its indices through the colour "
        "map.\n\n"
        "Examples:\n"
        "  celwright-cli render wall.mat -o wall.bmp\n"
        "  celwright-cli render wall.mat --palette 01narsh.cmp --cel 3 --level 2 -o cel3.png\n"
        "  celwright-cli render wall.mat --palette 01narsh.cmp --light 20 -o dim.png\n"
        "  celwright-cli render anim.mat --all-cels -o frames/anim.png  (anim-0.png, ...)\n"
        "  celwright-cli render anim.mat --sheet -o - | display -",
        {{"FILE", "The MAT file (or an 8-bit BMP or PNG)."}},
        {1, 1,
         [](qsizetype given) {
             return QStringLiteral("render takes exactly one MAT file, not %1.").arg(given);
         }},
        {paletteOption("The colour map (default: the default palette, dflt.cmp)."),
         {"cel", "The cel, from 1 (default 1).", "N"},
         {"level", "The mipmap level, from 1 (default 1), of every cel rendered.", "M"},
         {"own-palette",
          "Use the cel's own palette instead of the colour map (black for cels "
          "read from a MAT)."},
         {"all-cels",
          "Render every cel, each into OUT's name with -0, -1, ... before the "
          "extension."},
         {"sheet", "Render every cel side by side into the one image OUT."},
         {"output", "The image to write: a .bmp or .png file, or - for a PNG on standard output.",
          "OUT", "o"},
         {"light",
          "Show the cels at light level N of the colour map, from 0 (darkest) to 63 "
          "(full light); the colour map must hold its light tables.",
          "N"},
         limitOption("The most pixels, in MB of 2^20 pixels, that --sheet or --all-cels may "
                     "make (default 32): a MAT whose cels would hold more is refused before "
                     "they are rendered.")}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    // -o is required although it is given as an option.
    if (!line.isSet("output"))
        return line.usageError(QStringLiteral("render needs -o OUT."));
    RenderOptions options;
    options.file = line.files().constFirst();
    options.out = line.value("output");
    // The type is judged from OUT before any other check, so a bad extension is a usage error even
    // when other options are wrong as well.
    if (!imageType(options.out, options.type))
        return line.usageError(
            QStringLiteral("render cannot write \"%1\": the image type follows the extension, "
                           "which must be .bmp or .png (or -o - for a PNG on standard output).")
                .arg(options.out));
    options.sheet = line.isSet("sheet");
    // --sheet also renders every cel; only its joining into one image sets it apart from
    // --all-cels.
    options.everyCel = options.sheet || line.isSet("all-cels");
    // --cel cannot be combined with --sheet or with --all-cels, because those take every cel.
    if (!line.excludeEachOther("cel", "sheet") || !line.excludeEachOther("cel", "all-cels"))
        return CommandEnd {ExitUsage};
    // --all-cels writes many files and so cannot go to "-"; --sheet to "-" remains allowed.
    if (options.everyCel && !options.sheet && options.type == ImageType::PngToOutput)
        return line.usageError(
            QStringLiteral("--all-cels writes one file per cel, so it needs a file name for "
                           "-o; --sheet puts them into one image."));
    // cel and level keep their default 1 when not given; their ranges are checked only once the
    // file is read.
    if (!line.number("cel", options.cel) || !line.number("level", options.level)
        || !line.pixelLimit(options.maxPixels))
        return CommandEnd {ExitUsage};
    options.ownPalette = line.isSet("own-palette");
    if (line.isSet("light")) {
        int lightLevel = 0;
        if (!line.number("light", lightLevel))
            return CommandEnd {ExitUsage};
        // Levels run from 0 to LightLevels - 1; the help names 63 as full light.
        if (lightLevel < 0 || lightLevel >= LightLevels)
            return line.usageError(QStringLiteral("--light takes a level from 0 to %1, not %2.")
                                       .arg(LightLevels - 1)
                                       .arg(lightLevel));
        if (options.ownPalette)
            return line.usageError(
                QStringLiteral("--light shows the colour map's light levels, so it cannot be "
                               "combined with --own-palette."));
        options.light = lightLevel;
    }
    // The palette as given, or else the stored default, taken even with --own-palette, where it is
    // not read.
    options.palette = line.palette();
    return options;
}

// The pixels that rendering every cel of the MAT at `level` makes (a colour cel's swatch is
// 64 x 64), from its headers alone.
qint64 everyCelPixels(const TMatHeaders &headers, int level)
{
    // 64-bit, because the products can exceed int: 200 cels of 4096x4096 make 3,355,443,200
    // pixels.
    qint64 pixels = 0;
    for (int c = 1; c <= headers.CelCount; ++c) {
        const QSize size
            = headers.Kind == mkTexture ? headers.cel(c).levelSize(level) : QSize(64, 64);
        pixels += qint64(size.width()) * size.height();
    }
    return pixels;
}

// Whether every cel of the MAT may be rendered within the limit, judged from its headers before
// any pixel is read: cels that all show one large texture make far more than the file holds.
// False after printing why not.
bool withinLimit(Output &output, const RenderOptions &options)
{
    TMatHeaders headers;
    if (!readHeaders(output, headers, options.file))
        return false;
    // A level below 1 is counted as level 1 here; renderFile reports the bad level afterwards.
    const qint64 pixels = everyCelPixels(headers, std::max(1, options.level));
    if (pixels <= options.maxPixels)
        return true;
    const auto megabytes = [](qint64 count) {
        // Rounds up to whole MB of 2^20 pixels: 1 pixel gives 1, and 2^20 + 1 gives 2.
        return (count + (1 << 20) - 1) >> 20;
    };
    output.error(failureLine(options.file,
                             QStringLiteral("its %1 cels would make %2 MB of pixels, more than "
                                            "the limit of %3 MB; --limit-mb raises the limit")
                                 .arg(headers.CelCount)
                                 .arg(megabytes(pixels))
                                 .arg(megabytes(options.maxPixels))));
    return false;
}

// Reads the file and writes its rendered cels.
int renderFile(Output &output, const RenderOptions &options)
{
    const QString &fileName = options.file;
    const int celNumber = options.cel;
    const int levelNumber = options.level;
    TTexture texture;
    const bool image = IsImageKind(KindOf(fileName));
    // Only MAT files are checked against the limit, from their headers alone, before readTexture
    // reads the whole file. An image always renders as a single cel.
    if (options.everyCel && !image && !withinLimit(output, options))
        return ExitFailure;
    if (!(image ? readImageTexture(output, texture, fileName)
                : readTexture(output, texture, fileName)))
        return ExitFailure;
    // Also checked with --sheet or --all-cels, where --cel cannot be given and stays 1.
    if (celNumber < 1 || celNumber > texture.CelCount) {
        output.error(QStringLiteral("%1: there is no cel %2 (it has %3).")
                         .arg(shown(fileName))
                         .arg(celNumber)
                         .arg(texture.CelCount));
        return ExitFailure;
    }
    // A colour MAT has only level 1.
    const int levelLimit = texture.Kind == mkTexture ? texture.LevelCount : 1;
    if (levelNumber < 1 || levelNumber > levelLimit) {
        output.error(QStringLiteral("%1: there is no mipmap level %2 (it has %3).")
                         .arg(shown(fileName))
                         .arg(levelNumber)
                         .arg(levelLimit));
        return ExitFailure;
    }

    const bool showPalette = !options.ownPalette;
    const QString &paletteFileName = options.palette;
    TColorMap colorMap {};
    // With --own-palette no colour map is read; it stays zero-filled and is passed as null below.
    if (showPalette && !ReadColorMap(paletteFileName, colorMap)) {
        output.error(QStringLiteral("%1: not a colour map.").arg(shown(paletteFileName)));
        return ExitFailure;
    }
    // --light cannot be combined with --own-palette, so the colour map was read before its light
    // tables are. Lighting replaces the map for every cel.
    if (options.light) {
        TLightTables tables;
        QString reason;
        if (!ReadLightTables(paletteFileName, tables, reason)) {
            output.error(
                QStringLiteral("%1: %2; --light needs them.").arg(shown(paletteFileName), reason));
            return ExitFailure;
        }
        colorMap = LitColorMap(colorMap, tables, *options.light);
    }

    const int first = options.everyCel ? 1 : celNumber;
    const int last = options.everyCel ? texture.CelCount : celNumber;
    QList<QImage> rendered;
    for (int c = first; c <= last; ++c) {
        const TCel &cel = texture.cel(c);
        QImage image;
        // Textures pass the chosen level, colour cels pass none and render as their 64 x 64
        // swatch.
        RenderCel(cel.Color, texture.Kind == mkTexture ? &cel.level(levelNumber) : nullptr, image,
                  showPalette ? &colorMap : nullptr);
        if (image.isNull()) {
            output.error(
                QStringLiteral("%1: cel %2 cannot be rendered.").arg(shown(fileName)).arg(c));
            return ExitFailure;
        }
        rendered << image;
    }
    if (options.sheet) {
        const QImage joined = sheetOf(rendered);
        if (joined.isNull()) {
            output.error(QStringLiteral("%1: the sheet of %2 cels is too large to make.")
                             .arg(shown(fileName))
                             .arg(rendered.size()));
            return ExitFailure;
        }
        // From here on a sheet is handled like a single rendered cel.
        rendered = {joined};
    }

    // --all-cels to "-" was refused during parsing, so only one image reaches this branch.
    if (options.type == ImageType::PngToOutput) {
        // The bytes a file of the same image would hold.
        QString problem;
        const QByteArray bytes = PngFileBytes(rendered.first(), problem);
        // An empty result is how PngFileBytes reports failure, with the reason in problem.
        if (bytes.isEmpty()) {
            output.error(QStringLiteral("Cannot make the PNG: %1").arg(problem));
            return ExitFailure;
        }
        if (!output.writeBytes(bytes)) {
            output.error(QStringLiteral("Cannot write the PNG to standard output."));
            return ExitFailure;
        }
        return ExitOk;
    }
    try {
        if (options.everyCel && !options.sheet) {
            // The extension keeps the case given in OUT.
            const QString extension = QLatin1Char('.') + QFileInfo(options.out).suffix();
            for (int c = 0; c < rendered.size(); ++c) {
                QString name;
                // Files are numbered from 0 while cels count from 1, so cel 1 goes to "anim-0.png"
                // for "-o anim.png".
                CelBmpName(options.out, extension, c, name);
                SaveImageFile(rendered[c], name);
            }
        } else {
            SaveImageFile(rendered.first(), options.out);
        }
    } catch (const CoreError &error) {
        // The first failure stops the saving; cels already saved stay on disk.
        output.error(error.message());
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

int runRender(Output &output, const QStringList &arguments)
{
    return runParsed(output, parseRender(output, arguments), renderFile);
}

} // namespace Cli
