// celwright-cli info: what a MAT file holds, as a summary or one JSON object.

#include "Commands_p.h"

#include "core/Procs.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <vector>

namespace Cli {

namespace {

// What the pixels add to a cel's line with --pixels.
struct PixelFacts
{
    int indicesUsed = 0; // distinct palette indices in the cel's levels
    // Whether palette index 0 is among the indices the cel's levels use.
    bool usesIndex0 = false;
};

// What the indices a cel's levels use say of it.
PixelFacts pixelFacts(const TIndexSet &used)
{
    PixelFacts facts;
    // The number of members set in the index set, i.e. distinct indices; a cel using only 0 and
    // 255 gives 2.
    facts.indicesUsed = int(used.count());
    facts.usesIndex0 = used[0];
    return facts;
}

// facts is null without --pixels, which leaves indicesUsed and usesIndex0 out of the object rather
// than writing them as zero.
QJsonObject celJson(const TMatHeaders &headers, int number, const PixelFacts *facts)
{
    const TMatCelHeader &cel = headers.cel(number);
    QJsonArray levels;
    // Only a texture's cels list their levels, numbered from 1. A colour MAT's cel keeps "levels"
    // as an empty array.
    if (headers.Kind == mkTexture) {
        for (int l = 1; l <= headers.LevelCount; ++l)
            levels.append(QJsonObject {{QStringLiteral("width"), cel.levelSize(l).width()},
                                       {QStringLiteral("height"), cel.levelSize(l).height()}});
    }
    QJsonObject object {{QStringLiteral("color"), cel.Color},
                        {QStringLiteral("transparent"), cel.Transparent},
                        {QStringLiteral("levels"), levels}};
    if (facts) {
        object.insert(QStringLiteral("indicesUsed"), facts->indicesUsed);
        object.insert(QStringLiteral("usesIndex0"), facts->usesIndex0);
    }
    return object;
}

QString summary(const TMatHeaders &headers, const QString &fileName,
                const std::vector<PixelFacts> &facts)
{
    const bool isTexture = headers.Kind == mkTexture;
    // Only the base name is shown, e.g. "wall.mat: texture MAT, 2 cel(s), 4 mipmap level(s)".
    QString text = QStringLiteral("%1: %2 MAT, %3 cel(s)")
                       .arg(QFileInfo(fileName).fileName(),
                            isTexture ? QStringLiteral("texture") : QStringLiteral("colour"))
                       .arg(headers.CelCount);
    if (isTexture)
        text += QStringLiteral(", %1 mipmap level(s)").arg(headers.LevelCount);
    text += QLatin1Char('\n');
    for (int c = 1; c <= headers.CelCount; ++c) {
        const TMatCelHeader &cel = headers.cel(c);
        text += QStringLiteral("  cel %1: colour %2").arg(c).arg(cel.Color);
        if (isTexture) {
            text += cel.Transparent ? QStringLiteral(", transparent") : QStringLiteral(", opaque");
            for (int l = 1; l <= headers.LevelCount; ++l)
                text += QStringLiteral(" %1x%2")
                            .arg(cel.levelSize(l).width())
                            .arg(cel.levelSize(l).height());
        }
        // Empty without --pixels, and also for a colour MAT, whose facts showInfo never fills.
        if (!facts.empty()) {
            // Cels are numbered from 1 while facts is indexed from 0, hence c - 1.
            const PixelFacts &cel = facts[std::size_t(c - 1)];
            text += QStringLiteral(", uses %1 indices").arg(cel.indicesUsed);
            if (cel.usesIndex0)
                text += QStringLiteral(" including 0");
        }
        text += QLatin1Char('\n');
    }
    return text;
}

struct InfoOptions
{
    QString file;
    bool json = false;
    bool pixels = false;
};

Parsed<InfoOptions> parseInfo(Output &output, const QStringList &arguments)
{
    const CommandSyntax syntax {
        "info",
        "Shows what a MAT file holds: its kind, cels, mipmap levels and their sizes. Only the "
        "headers are read, and the file's size is checked against them; --pixels reads every "
        "pixel as well and adds, per cel, how many palette indices its levels use.\n\n"
        "Examples:\n"
        "  celwright-cli info wall.mat\n"
        "  celwright-cli info --json wall.mat\n"
        "  celwright-cli info --pixels wall.mat",
        {{"FILE", "The MAT file."}},
        {1, 1,
         [](qsizetype given) {
             return QStringLiteral("info takes exactly one MAT file, not %1.").arg(given);
         }},
        {jsonOption("Print one JSON object instead of a summary."),
         {"pixels",
          "Read every pixel too, and add per cel the number of palette indices used "
          "and whether index 0 is among them."}}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    return InfoOptions {line.files().constFirst(), line.isSet("json"), line.isSet("pixels")};
}

// What the file holds, printed.
int showInfo(Output &output, const InfoOptions &options)
{
    const QString &fileName = options.file;
    TMatHeaders headers;
    std::vector<PixelFacts> facts;
    if (options.pixels) {
        // The pixels are only counted, a piece at a time, each texture once.
        std::array<TIndexSet, MaxCels> used;
        if (!readIndexUse(output, headers, used, fileName))
            return ExitFailure;
        // A colour MAT leaves facts empty, so neither output form shows pixel facts for it even
        // with --pixels.
        if (headers.Kind == mkTexture) {
            for (int c = 1; c <= headers.CelCount; ++c)
                facts.push_back(pixelFacts(used[std::size_t(c - 1)]));
        }
    } else if (!readHeaders(output, headers, fileName)) {
        return ExitFailure;
    }

    if (options.json) {
        QJsonArray cels;
        for (int c = 1; c <= headers.CelCount; ++c)
            cels.append(celJson(headers, c, facts.empty() ? nullptr : &facts[std::size_t(c - 1)]));
        const QJsonObject object {
            {QStringLiteral("kind"),
             headers.Kind == mkTexture ? QStringLiteral("texture") : QStringLiteral("color")},
            {QStringLiteral("celCount"), headers.CelCount},
            {QStringLiteral("levelCount"), headers.LevelCount},
            {QStringLiteral("cels"), cels}};
        output.print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                     + QLatin1Char('\n'));
    } else {
        output.print(summary(headers, fileName, facts));
    }
    return ExitOk;
}

} // namespace

int runInfo(Output &output, const QStringList &arguments)
{
    return runParsed(output, parseInfo(output, arguments), showInfo);
}

} // namespace Cli
