// celwright-cli thumbnail: cel 1 of a MAT as a small PNG for a file manager, which runs it on
// whatever file it is shown, so it reads no more than the picture it makes and writes nothing
// unless the whole file was read.

#include "Commands_p.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"

#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace Cli {

namespace {

// Larger than any thumbnail a desktop asks for ("xx-large" is 1024), small enough that the
// picture always fits in memory.
constexpr int LargestSize = 4096;

// The size of a width x height picture fitted into size x size: a larger one is scaled down
// with its proportions kept (no side below 1); a smaller one grows by the largest whole factor
// that fits, so that its pixels stay sharp squares.
QSize fittedSize(int width, int height, int size)
{
    const int longest = std::max(width, height);
    if (longest > size)
        return {std::max(1, int((qint64(width) * size + longest / 2) / longest)),
                std::max(1, int((qint64(height) * size + longest / 2) / longest))};
    const int factor = size / longest;
    return {width * factor, height * factor};
}

// The cel's picture through the colour map, fitted: 8-bit when its size stays, else 32-bit.
// A transparent cel shows index 0 as transparent, as the game draws it.
QImage thumbnailImage(const TTexture &texture, const TColorMap &colorMap, int size)
{
    const TCel &cel = texture.cel(1);
    QImage picture;
    RenderCel(cel.Color, texture.Kind == mkTexture ? &cel.level(1) : nullptr, picture, &colorMap);
    if (picture.isNull())
        return picture;
    const bool transparent = texture.Kind == mkTexture && cel.Transparent;
    if (transparent)
        picture.setColor(0, qRgba(0, 0, 0, 0));
    const QSize target = fittedSize(picture.width(), picture.height(), size);
    if (target == picture.size())
        return picture;
    if (target.width() > picture.width())
        return picture.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // Averaging with premultiplied alpha, so that transparent pixels lend no colour to the edge.
    return picture
        .convertToFormat(transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32)
        .scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The PNG through a temporary file, so that a failed write leaves whatever was there.
bool writePng(const QImage &image, const QString &fileName, QString &reason)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        reason = writer.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

struct ThumbnailOptions
{
    QString input;
    QString output;
    int size = 128;
    QString palette; // as given, else the stored default
    bool paletteGiven = false;
};

Parsed<ThumbnailOptions> parseThumbnail(Output &output, const QStringList &arguments)
{
    const QByteArray sizeHelp
        = QStringLiteral("The largest side of the picture, 1 to %1 (default 128).")
              .arg(LargestSize)
              .toUtf8();
    const CommandSyntax syntax {
        "thumbnail",
        "Writes cel 1 of a MAT file, through the default colour map, as a PNG picture that fits "
        "into SIZE x SIZE pixels: a larger texture is scaled down, a smaller one grows by a whole "
        "factor. A transparent cel keeps index 0 transparent. A colour MAT shows its colour. "
        "OUTPUT is written only when INPUT was read whole; file managers run this command "
        "through the thumbnailer entry that the package installs.\n\n"
        "Examples:\n"
        "  celwright-cli thumbnail -s 256 wall.mat wall.png\n"
        "  celwright-cli thumbnail -s 128 --palette 01narsh.cmp wall.mat thumb.png",
        {{"INPUT", "The MAT file."}, {"OUTPUT", "The PNG to write."}},
        {2, 2,
         [](qsizetype given) {
             return QStringLiteral("thumbnail takes two files, INPUT and OUTPUT, not %1.")
                 .arg(given);
         }},
        {{"size", sizeHelp.constData(), "SIZE", "s"},
         paletteOption("The colour map (default: the default palette, dflt.cmp).")}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    ThumbnailOptions options;
    options.input = line.files().at(0);
    options.output = line.files().at(1);
    if (!line.number("size", options.size))
        return CommandEnd {ExitUsage};
    if (options.size < 1 || options.size > LargestSize)
        return line.usageError(QStringLiteral("--size takes a size from 1 to %1, not %2.")
                                   .arg(LargestSize)
                                   .arg(options.size));
    options.palette = line.palette();
    options.paletteGiven = line.isSet("palette");
    return options;
}

// Reads the MAT and writes its thumbnail.
int writeThumbnail(Output &output, const ThumbnailOptions &options)
{
    // The whole file is checked; only cel 1's first level is loaded.
    const QString &input = options.input;
    TTexture texture;
    if (!readPreview(output, texture, input))
        return ExitFailure;

    // A file manager runs this with no say in the options: a stored default palette that has
    // gone gives way to the shipped one rather than to no pictures at all.
    QString paletteFileName = options.palette;
    TColorMap colorMap {};
    if (!options.paletteGiven && !ReadColorMap(paletteFileName, colorMap))
        paletteFileName = DefaultPaletteFileName();
    if (!ReadColorMap(paletteFileName, colorMap)) {
        output.error(QStringLiteral("%1: not a colour map.").arg(shown(paletteFileName)));
        return ExitFailure;
    }

    const QImage image = thumbnailImage(texture, colorMap, options.size);
    if (image.isNull()) {
        output.error(QStringLiteral("%1: cel 1 cannot be rendered.").arg(shown(input)));
        return ExitFailure;
    }
    QString reason;
    if (!writePng(image, options.output, reason)) {
        output.error(QStringLiteral("%1: %2").arg(shown(options.output), reason));
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace

int runThumbnail(Output &output, const QStringList &arguments)
{
    return runParsed(output, parseThumbnail(output, arguments), writeThumbnail);
}

} // namespace Cli
