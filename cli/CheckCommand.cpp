// celwright-cli check: reads every MAT it is given or finds in folders, reports the invalid ones
// with their reason and the suspicious ones with what looks wrong, for a mod pack's CI.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "core/GobArchive.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bitset>

namespace Cli {

namespace {

// The largest side of a texture the game is taken to load: the largest BMP the editor imports.
constexpr int GameMaxSide = 1024;
// How many colour indices a finding lists before it says "...".
constexpr int ListedIndices = 8;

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

// What a MAT that reads holds that the game refuses, crashes on or shows otherwise (errors),
// and what looks wrong in it (warnings): read from its headers as the file holds them.
struct Findings
{
    QStringList errors;
    QStringList warnings;
};

void gameFindings(const TMatHeaders &headers, Findings &found)
{
    if (headers.CelCount > GameMaxCels)
        found.errors << QStringLiteral("it has %1 cels; the game reads only %2 (it takes the "
                                       "record of cel %3 for a texture header)")
                            .arg(headers.CelCount)
                            .arg(GameMaxCels)
                            .arg(GameMaxCels + 1);
    if (headers.Kind == mkColor) {
        for (int c = 1; c <= headers.CelCount; ++c) {
            const std::int32_t color = headers.cel(c).ColorValue;
            if (color < 0 || color > 255)
                found.errors << QStringLiteral("cel %1's colour is %2; the game reads it from a "
                                               "table of 256 (0 to 255), so it reads outside it")
                                    .arg(c)
                                    .arg(color);
        }
        return;
    }

    QStringList shown;
    bool inOrder = true;
    std::bitset<MaxCels> halvedToZero;
    for (int c = 1; c <= headers.CelCount; ++c) {
        const TMatCelHeader &cel = headers.cel(c);
        const int usable = MaxLevelsFor(cel.Width, cel.Height);
        if (cel.LevelCount > usable && !halvedToZero[std::size_t(cel.Texture)]) {
            halvedToZero[std::size_t(cel.Texture)] = true;
            const QSize zero = cel.levelSize(usable + 1);
            found.errors << QStringLiteral("cel %1 is %2 x %3 pixels with %4 mipmap levels; the "
                                           "game reads level %5 as %6 x %7 pixels")
                                .arg(c)
                                .arg(cel.Width)
                                .arg(cel.Height)
                                .arg(cel.LevelCount)
                                .arg(usable + 1)
                                .arg(zero.width())
                                .arg(zero.height());
        }
        if (cel.TransparentValue != 0 && cel.TransparentValue != 1)
            found.warnings << QStringLiteral("cel %1's transparency is %2; the game tests only its "
                                             "lowest bit (%3)")
                                  .arg(c)
                                  .arg(cel.TransparentValue)
                                  .arg((cel.TransparentValue & 1) != 0
                                           ? QStringLiteral("transparent")
                                           : QStringLiteral("opaque"));
        inOrder = inOrder && cel.Texture == c - 1;
        shown << QStringLiteral("cel %1: %2").arg(c).arg(cel.Texture);
    }
    if (!inOrder)
        found.warnings << QStringLiteral("its cels share textures or show them out of order "
                                         "(texture index of %1); the game and Celwright show "
                                         "them so, older tools may not")
                              .arg(shown.join(QStringLiteral(", ")));
}

// What looks wrong in a MAT that reads: cels whose level counts differ, cels larger than the
// game loads, colour indices that the colour map leaves black (index 0 is drawn transparent);
// `used` holds each cel's indices.
QStringList suspicions(const TMatHeaders &headers, const std::array<TIndexSet, MaxCels> &used,
                       const TColorMap &map, const QString &mapName)
{
    QStringList found;
    if (headers.Kind == mkTexture) {
        int fewest = MaxLevels;
        int most = 1;
        QStringList counts;
        for (int c = 1; c <= headers.CelCount; ++c) {
            fewest = std::min(fewest, headers.cel(c).LevelCount);
            most = std::max(most, headers.cel(c).LevelCount);
            counts << QStringLiteral("cel %1: %2").arg(c).arg(headers.cel(c).LevelCount);
        }
        if (fewest != most)
            found << QStringLiteral("its cels have different mipmap level counts (%1); the "
                                    "texture keeps %2")
                         .arg(counts.join(QStringLiteral(", ")))
                         .arg(headers.LevelCount);
        for (int c = 1; c <= headers.CelCount; ++c) {
            const TMatCelHeader &cel = headers.cel(c);
            if (cel.Width > GameMaxSide || cel.Height > GameMaxSide)
                found << QStringLiteral("cel %1 is %2 x %3 pixels; the game loads at most %4 on "
                                        "a side")
                             .arg(c)
                             .arg(cel.Width)
                             .arg(cel.Height)
                             .arg(GameMaxSide);
        }
    }

    std::bitset<256> black;
    for (int i = 1; i < 256; ++i)
        black[std::size_t(i)] = map[i].Red == 0 && map[i].Green == 0 && map[i].Blue == 0;
    if (black.none())
        return found;
    for (int c = 1; c <= headers.CelCount; ++c) {
        const std::bitset<256> unseen = used[std::size_t(c - 1)] & black;
        if (unseen.any())
            found << QStringLiteral("cel %1 uses colour %2 %3, which %4 leaves black")
                         .arg(c)
                         .arg(unseen.count() == 1 ? QStringLiteral("index")
                                                  : QStringLiteral("indices"),
                              indexList(unseen), mapName);
    }
    return found;
}

// One file to check, and what is known of it without reading it: an error or a warning about a
// file of an archive that the game never reads.
struct CheckItem
{
    QString fileName;
    QString error;
    QString warning;
};

// The MATs of an archive, each named "ARCHIVE:NAME" and read as the game finds it; one stored
// under a name the game never asks for is invalid, a second of one name suspicious. A damaged
// archive is one invalid file.
void addArchive(const QString &archiveName, std::vector<CheckItem> &items)
{
    TGobArchive archive;
    if (const TReadResult opened = archive.open(archiveName); !opened) {
        items.push_back({archiveName, readFailureReason(opened.Error, false), {}});
        return;
    }
    for (int i = 0; i < archive.count(); ++i) {
        const QString name = archive.name(i);
        if (KindOf(name) != TFileKind::Mat)
            continue;
        CheckItem item {ArchiveEntryFileName(archiveName, name), {}, {}};
        if (GobLookupName(name) != archive.storedName(i))
            item.error = QStringLiteral("the game never finds it: its stored name holds capitals "
                                        "or \"/\"");
        else if (archive.find(name) != i)
            item.warning = QStringLiteral("a second file of this name, which the game never "
                                          "reads");
        items.push_back(item);
    }
}

// The files to check: a file as named, an archive's MATs, a folder's MATs (".mat" in any case)
// at any depth, each folder's in name order. A name that is neither is kept, to be reported.
std::vector<CheckItem> filesToCheck(const QStringList &arguments)
{
    std::vector<CheckItem> files;
    for (const QString &argument : arguments) {
        const QFileInfo info(argument);
        if (IsArchiveFileName(argument) && info.isFile()) {
            addArchive(argument, files);
            continue;
        }
        if (!info.isDir()) {
            files.push_back({argument, {}, {}});
            continue;
        }
        QStringList found;
        QDirIterator it(argument, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            if (KindOf(name) == TFileKind::Mat)
                found << name;
        }
        std::sort(found.begin(), found.end());
        for (const QString &name : std::as_const(found))
            files.push_back({name, {}, {}});
    }
    return files;
}

struct CheckOptions
{
    QStringList names; // files and folders
    QString palette; // as given, else the stored default
    bool json = false;
};

Parsed<CheckOptions> parseCheck(Output &output, const QStringList &arguments)
{
    const CommandSyntax syntax {
        "check",
        "Reads every MAT named, every MAT in the archives named (.gob, .goo; each named "
        "ARCHIVE:NAME, as the game finds it), and every .mat file in the folders named (at any "
        "depth). Prints \"FILE: reason\" for each invalid file: one that cannot be read, or "
        "that the game refuses, crashes on or shows otherwise (more than 16 cels, a mipmap level "
        "that halves to 0 pixels, a colour above 255, a version other than 50, 16-bit pixels, "
        "a name in an archive that the game never finds), and for a damaged archive. Prints "
        "\"FILE: warning: what\" for each suspicious one: a transparency other than 0 and 1, "
        "cels that share textures or show them out of order, cels with different mipmap level "
        "counts, cels larger than 1024 pixels on a side (more than the game loads), colour "
        "indices other than 0 that the colour map leaves black, a second file of one name in an "
        "archive. Valid files print nothing. Exit code: 0 no invalid file, 1 an invalid file, "
        "2 a usage error.\n\n"
        "Examples:\n"
        "  celwright-cli check mat/\n"
        "  celwright-cli check mymod.gob\n"
        "  celwright-cli check --palette 01narsh.cmp --json mat/ extra.mat",
        {{"FILE|DIR", "MAT files, archives and folders to check.", "FILE|DIR..."}},
        {1, -1,
         [](qsizetype) {
             return QStringLiteral("check needs at least one file or folder.");
         }},
        {paletteOption("The colour map the textures are shown with (default: the default "
                       "palette)."),
         jsonOption("Print one JSON object per file (file, status: valid, suspicious or invalid, "
                    "problems), one per line.")}};
    CommandLine line(output);
    if (const auto end = line.parse(syntax, arguments))
        return *end;
    return CheckOptions {line.files(), line.palette(), line.isSet("json")};
}

// Checks every file and prints what is wrong.
int checkFiles(Output &output, const CheckOptions &options)
{
    const QString &paletteFileName = options.palette;
    TColorMap map {};
    if (!ReadColorMap(paletteFileName, map))
        return output.usageError(shown(paletteFileName)
                                 + QStringLiteral(" is not a colour map; name one with "
                                                  "--palette."));
    const QString mapName = QFileInfo(paletteFileName).fileName();

    int checked = 0;
    int invalid = 0;
    int suspicious = 0;
    for (const CheckItem &item : filesToCheck(options.names)) {
        const QString &fileName = item.fileName;
        ++checked;
        QStringList problems; // errors: the file is invalid
        QStringList warnings;
        bool valid = false;
        if (!item.error.isEmpty()) {
            problems << item.error;
        } else if (!item.warning.isEmpty()) {
            valid = true;
            warnings << item.warning;
        } else if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink()
                   && !SplitArchiveEntryName(fileName)) {
            problems << QStringLiteral("no such file or folder");
        } else {
            // The pixels are only counted, a piece at a time: a large file takes no more
            // memory than a small one.
            TMatHeaders headers;
            std::array<TIndexSet, MaxCels> used;
            const TReadResult read = ReadMatIndexUse(headers, used, fileName);
            valid = bool(read);
            if (!valid) {
                const QString reason = readFailureReason(read.Error, false);
                problems << (reason.isEmpty() ? QStringLiteral("not a MAT that can be read")
                                              : reason);
            } else {
                Findings found;
                gameFindings(headers, found);
                found.warnings << suspicions(headers, used, map, mapName);
                valid = found.errors.isEmpty();
                problems = found.errors;
                warnings = found.warnings;
            }
        }
        const QString status = !valid ? QStringLiteral("invalid")
            : warnings.isEmpty()      ? QStringLiteral("valid")
                                      : QStringLiteral("suspicious");
        if (!valid)
            ++invalid;
        else if (!warnings.isEmpty())
            ++suspicious;

        if (options.json) {
            // "problems" holds both, errors first, as it always has.
            const QJsonObject object {
                {QStringLiteral("file"), shown(fileName)},
                {QStringLiteral("status"), status},
                {QStringLiteral("problems"), QJsonArray::fromStringList(problems + warnings)},
                {QStringLiteral("errors"), QJsonArray::fromStringList(problems)},
                {QStringLiteral("warnings"), QJsonArray::fromStringList(warnings)}};
            output.print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                         + QLatin1Char('\n'));
        } else {
            for (const QString &problem : std::as_const(problems))
                output.print(shown(fileName) + QStringLiteral(": ") + problem + QLatin1Char('\n'));
            for (const QString &warning : std::as_const(warnings))
                output.print(shown(fileName) + QStringLiteral(": warning: ") + warning
                             + QLatin1Char('\n'));
        }
    }

    if (invalid > 0 || suspicious > 0 || checked == 0)
        output.error(QStringLiteral("%1 checked, %2 invalid, %3 suspicious")
                         .arg(checked)
                         .arg(invalid)
                         .arg(suspicious));
    return invalid > 0 ? ExitFailure : ExitOk;
}

} // namespace

int runCheck(Output &output, const QStringList &arguments)
{
    return runParsed(output, parseCheck(output, arguments), checkFiles);
}

} // namespace Cli
