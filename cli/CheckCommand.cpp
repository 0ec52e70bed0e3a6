// celwright-cli check: reads every MAT it is given or finds in folders, reports the invalid ones
// with their reason and the suspicious ones with what looks wrong, for a mod pack's CI.

#include "Commands_p.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"

#include <QCommandLineParser>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <algorithm>
#include <bitset>

namespace Cli {

namespace {

// The largest side of a texture the game is taken to load: the largest BMP the editor imports.
constexpr int GameMaxSide = 1024;
// How many colour indices a finding lists before it says "...".
constexpr int ListedIndices = 8;

struct CelLayout
{
    int width = 0;
    int height = 0;
    int levels = 0;
};

// Size and level count of every cel of a texture MAT as the file declares them; the reader
// holds the texture to the smallest level count, so this is read from the file itself. Empty
// for a colour MAT or a file that cannot be walked.
QList<CelLayout> celLayouts(const QString &fileName)
{
    constexpr int HeaderSize = 76;
    constexpr int RecordSize = 40;
    constexpr int BlockSize = 24;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(HeaderSize);
    if (header.size() != HeaderSize || qFromLittleEndian<std::int32_t>(header.constData() + 8) != 2)
        return {};
    const std::int32_t count = qFromLittleEndian<std::int32_t>(header.constData() + 12);
    if (count < 1 || count > MaxCels || !file.seek(HeaderSize + qint64(count) * RecordSize))
        return {};
    QList<CelLayout> cels;
    for (int c = 0; c < count; ++c) {
        const QByteArray block = file.read(BlockSize);
        if (block.size() != BlockSize)
            return {};
        CelLayout cel {qFromLittleEndian<std::int32_t>(block.constData()),
                       qFromLittleEndian<std::int32_t>(block.constData() + 4),
                       qFromLittleEndian<std::int32_t>(block.constData() + 20)};
        if (cel.width < 1 || cel.height < 1 || cel.levels < 1 || cel.levels > MaxLevels)
            return {};
        qint64 pixels = 0;
        for (int k = 0; k < cel.levels; ++k)
            pixels += qint64(std::max(1, cel.width >> k)) * std::max(1, cel.height >> k);
        if (!file.seek(file.pos() + pixels))
            return {};
        cels << cel;
    }
    return cels;
}

QString indexList(const std::bitset<256> &indices)
{
    QStringList listed;
    for (int i = 0; i < 256 && listed.size() <= ListedIndices; ++i) {
        if (indices[std::size_t(i)])
            listed << QString::number(i);
    }
    if (listed.size() > ListedIndices) {
        listed.resize(ListedIndices);
        listed << QStringLiteral("...");
    }
    return listed.join(QStringLiteral(", "));
}

// What looks wrong in a MAT that reads: cels whose level counts differ, cels larger than the
// game loads, colour indices that the colour map leaves black (index 0 is drawn transparent).
QStringList suspicions(const QString &fileName, const TTexture &texture, const TColorMap &map,
                       const QString &mapName)
{
    QStringList found;
    const QList<CelLayout> layouts
        = texture.Kind == mkTexture ? celLayouts(fileName) : QList<CelLayout>();
    if (!layouts.isEmpty()) {
        const auto [fewest, most] = std::minmax_element(
            layouts.begin(), layouts.end(),
            [](const CelLayout &a, const CelLayout &b) { return a.levels < b.levels; });
        if (fewest->levels != most->levels) {
            QStringList counts;
            for (int c = 0; c < layouts.size(); ++c)
                counts << QStringLiteral("cel %1: %2").arg(c + 1).arg(layouts[c].levels);
            found << QStringLiteral("its cels have different mipmap level counts (%1); the "
                                    "texture keeps %2")
                         .arg(counts.join(QStringLiteral(", ")))
                         .arg(fewest->levels);
        }
        for (int c = 0; c < layouts.size(); ++c) {
            if (layouts[c].width > GameMaxSide || layouts[c].height > GameMaxSide)
                found << QStringLiteral("cel %1 is %2 x %3 pixels; the game loads at most %4 on "
                                        "a side")
                             .arg(c + 1)
                             .arg(layouts[c].width)
                             .arg(layouts[c].height)
                             .arg(GameMaxSide);
        }
    }

    std::bitset<256> black;
    for (int i = 1; i < 256; ++i)
        black[std::size_t(i)] = map[i].Red == 0 && map[i].Green == 0 && map[i].Blue == 0;
    if (black.none())
        return found;
    for (int c = 1; c <= texture.CelCount; ++c) {
        const TCel &cel = texture.cel(c);
        std::bitset<256> used;
        if (texture.Kind == mkColor) {
            used[cel.Color] = true;
        } else {
            for (int l = 1; l <= texture.LevelCount; ++l) {
                const QImage &image = cel.level(l);
                for (int y = 0; y < image.height(); ++y) {
                    const uchar *row = image.constScanLine(y);
                    for (int x = 0; x < image.width(); ++x)
                        used[row[x]] = true;
                }
            }
        }
        const std::bitset<256> unseen = used & black;
        if (unseen.any())
            found << QStringLiteral("cel %1 uses colour %2 %3, which %4 leaves black")
                         .arg(c)
                         .arg(unseen.count() == 1 ? QStringLiteral("index")
                                                  : QStringLiteral("indices"),
                              indexList(unseen), mapName);
    }
    return found;
}

// The files to check: a file as named, a folder's MATs (".mat" in any case) at any depth, each
// folder's in name order. A name that is neither is kept, to be reported.
QStringList filesToCheck(const QStringList &arguments)
{
    QStringList files;
    for (const QString &argument : arguments) {
        if (!QFileInfo(argument).isDir()) {
            files << argument;
            continue;
        }
        QStringList found;
        QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            if (QFileInfo(name).suffix().compare(QLatin1String("mat"), Qt::CaseInsensitive) == 0)
                found << name;
        }
        std::sort(found.begin(), found.end());
        files << found;
    }
    return files;
}

} // namespace

int runCheck(Output &output, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(wrapped(QStringLiteral(
        "Reads every MAT named, and every .mat file in the folders named (at any depth). Prints "
        "\"FILE: reason\" for each invalid file and \"FILE: warning: what\" for each suspicious "
        "one: cels with different mipmap level counts, cels larger than 1024 pixels on a side "
        "(more than the game loads), colour indices other than 0 that the colour map leaves "
        "black. Valid files print nothing. Exit code: 0 no invalid file, 1 an invalid file, 2 a "
        "usage error.\n\n"
        "Examples:\n"
        "  celwright-cli check mat/\n"
        "  celwright-cli check --palette 01narsh.cmp --json mat/ extra.mat")));
    parser.addPositionalArgument(QStringLiteral("FILE|DIR"),
                                 QStringLiteral("MAT files and folders to check."),
                                 QStringLiteral("FILE|DIR..."));
    const QCommandLineOption palette(
        QStringLiteral("palette"),
        QStringLiteral("The colour map the textures are shown with (default: the default "
                       "palette)."),
        QStringLiteral("FILE.cmp"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per file (file, status: valid, suspicious or "
                       "invalid, problems), one per line."));
    parser.addOptions({palette, json});
    if (const auto done = parseCommand(output, parser, QStringLiteral("check"), arguments))
        return *done;
    if (parser.positionalArguments().isEmpty())
        return output.usageError(QStringLiteral("check needs at least one file or folder."));

    bool previewOn = false;
    const TSettings settings = StoredSettings(previewOn);
    const QString paletteFileName
        = parser.isSet(palette) ? parser.value(palette) : settings.DefaultPalette;
    TColorMap map {};
    if (!ReadColorMap(paletteFileName, map))
        return output.usageError(shown(paletteFileName)
                                 + QStringLiteral(" is not a colour map; name one with "
                                                  "--palette."));
    const QString mapName = QFileInfo(paletteFileName).fileName();

    int checked = 0;
    int invalid = 0;
    int suspicious = 0;
    TTexture texture;
    InitTexture(texture);
    for (const QString &fileName : filesToCheck(parser.positionalArguments())) {
        ++checked;
        QStringList problems;
        bool valid = false;
        if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink()) {
            problems << QStringLiteral("no such file or folder");
        } else {
            QString errorText;
            MessageCollector collector;
            valid = ReadMat(texture, fileName, true, errorText);
            if (!valid) {
                const QString reason = readFailureReason(fileName, errorText, collector.messages);
                problems << (reason.isEmpty() ? QStringLiteral("not a MAT that can be read")
                                              : reason);
            } else {
                problems = suspicions(fileName, texture, map, mapName);
            }
        }
        const QString status = !valid ? QStringLiteral("invalid")
            : problems.isEmpty()      ? QStringLiteral("valid")
                                      : QStringLiteral("suspicious");
        if (!valid)
            ++invalid;
        else if (!problems.isEmpty())
            ++suspicious;

        if (parser.isSet(json)) {
            const QJsonObject object {
                {QStringLiteral("file"), shown(fileName)},
                {QStringLiteral("status"), status},
                {QStringLiteral("problems"), QJsonArray::fromStringList(problems)}};
            output.print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                         + QLatin1Char('\n'));
        } else {
            for (const QString &problem : std::as_const(problems))
                output.print(shown(fileName)
                             + (valid ? QStringLiteral(": warning: ") : QStringLiteral(": "))
                             + problem + QLatin1Char('\n'));
        }
    }
    FreeTexture(texture);

    if (invalid > 0 || suspicious > 0 || checked == 0)
        output.error(QStringLiteral("%1 checked, %2 invalid, %3 suspicious")
                         .arg(checked)
                         .arg(invalid)
                         .arg(suspicious));
    return invalid > 0 ? ExitFailure : ExitOk;
}

} // namespace Cli
