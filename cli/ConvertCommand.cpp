// celwright-cli convert: the batch conversion run for the command line. Status lines go to the
// output, every failure to the error stream as "FILE: reason"; one file's failure never ends the
// run; files convert on several threads with the output of a run on one.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/_strings.h"
#include "platform/DeferredFiles.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <climits>

namespace Cli {

namespace {

// Reads a pair of switches (--x / --no-x) into a setting; false (after reporting) when both.
bool switchPair(Output &output, const QCommandLineParser &parser, const QCommandLineOption &on,
                const QCommandLineOption &off, bool &setting)
{
    if (parser.isSet(on) && parser.isSet(off)) {
        output.usageError(QStringLiteral("--%1 and --%2 exclude each other.")
                              .arg(on.names().constFirst(), off.names().constFirst()));
        return false;
    }
    if (parser.isSet(on) || parser.isSet(off))
        setting = parser.isSet(on);
    return true;
}

// Makes the destination folder with its parents; false, after reporting, when it cannot be.
bool makeDestination(Output &output, const QString &destination)
{
    const QFileInfo info(destination);
    if (info.isDir())
        return true;
    if (info.exists()) {
        output.error(shown(destination)
                     + QStringLiteral(": not a folder, so nothing can be "
                                      "written into it."));
        return false;
    }
    if (!QDir().mkpath(destination)) {
        output.error(shown(destination) + QStringLiteral(": the folder cannot be created."));
        return false;
    }
    return true;
}

// The option that converts an image the checks refused, when one does. The size hint follows the
// status text, which names the nearest valid size.
QString importHint(const TFileError &error, bool shown, const TImportOptions &import)
{
    using Code = TFileErrorCode;
    if (error.Code == Code::ImageNotIndexed && !import.Quantize
        && IsTrueColorImageFile(error.FileName))
        return QStringLiteral("; --quantize maps it onto the colour map");
    const bool sized = error.Width >= 1 && error.Height >= 1 && error.Width <= INT_MAX
        && error.Height <= INT_MAX;
    if ((error.Code == Code::ImageWidth || error.Code == Code::ImageHeight) && !shown
        && !import.Resize && sized)
        return QStringLiteral("; --resize scales it to that");
    return {};
}

// Reads a choice among words into `value`; false (after reporting) for any other word.
template<typename T>
bool choiceOption(Output &output, const QCommandLineParser &parser,
                  const QCommandLineOption &option,
                  std::initializer_list<std::pair<const char *, T>> choices, T &value)
{
    if (!parser.isSet(option))
        return true;
    const QString given = parser.value(option).toLower();
    QStringList words;
    for (const auto &[word, choice] : choices) {
        if (given == QLatin1String(word)) {
            value = choice;
            return true;
        }
        words << QLatin1String(word);
    }
    output.usageError(
        QStringLiteral("--%1 must be %2, not \"%3\".")
            .arg(option.names().constFirst(), words.join(QLatin1Char('|')), parser.value(option)));
    return false;
}

// What is said of one file that was not converted, for "FILE: reason".
QString reasonFor(const QString &fileName, const ConvertJob &job, const TImportOptions &import,
                  bool shown)
{
    const TBatchFileResult &result = job.result;
    switch (result.Status) {
    case TBatchFileStatus::Converted:
        return {};
    case TBatchFileStatus::Skipped:
        return QStringLiteral(
            "skipped: not a MAT, BMP, PNG or build script (.mat, .bmp, .png, .cws)");
    case TBatchFileStatus::Kept:
        return QStringLiteral("skipped: %1 exists (--no-clobber)").arg(result.Target);
    case TBatchFileStatus::ReadFailed:
    case TBatchFileStatus::Ended: {
        if (!result.Failure.isEmpty())
            return result.Failure;
        const QString reason = readFailureReason(result.Error, shown);
        if (!reason.isEmpty())
            return reason + importHint(result.Error, shown, import);
        // A script's image that does not open has no box to show.
        return UpperExtension(fileName) == QLatin1String(".CWS")
            ? QStringLiteral("the script, or an image it names, cannot be read")
            : QStringLiteral("cannot be read");
    }
    case TBatchFileStatus::WriteFailed: {
        if (!result.Failure.isEmpty())
            return result.Failure;
        if (declinedQuestion(job.messages))
            return QStringLiteral("%1 exists and was not replaced (--force replaces it)")
                .arg(result.Target);
        const QString reason = messagesReason(job.messages);
        if (!reason.isEmpty())
            return reason;
        return QStringLiteral("%1 could not be written").arg(result.Target);
    }
    }
    return {};
}

QString statusName(TBatchFileStatus status)
{
    switch (status) {
    case TBatchFileStatus::Converted:
        return QStringLiteral("converted");
    case TBatchFileStatus::Skipped:
    case TBatchFileStatus::Kept:
        return QStringLiteral("skipped");
    default:
        return QStringLiteral("failed");
    }
}

} // namespace

int runConvert(Output &output, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(wrapped(QStringLiteral(
        "Converts files: a MAT into a build script (.cws) with its BMP files, a BMP or PNG into "
        "a one-cel MAT, a build script into the MAT it names. Prints a status line for every "
        "step and \"Done!\" when every file was converted; each failure goes to standard error "
        "as \"FILE: reason\", followed by a summary line. One file's failure never stops the "
        "others. Exit code: 0 all converted, 1 a file failed or was of no known kind, 2 a usage "
        "error.\n\n"
        "A script's MAT goes into --dest under the bare name the script gives; without --dest, "
        "or with --script-paths, a name with a folder is written where it points (relative to "
        "the current folder) and a bare name into the destination.\n\n"
        "Examples:\n"
        "  celwright-cli convert --dest out *.mat *.bmp *.cws\n"
        "  celwright-cli convert --no-clobber --automip 4 --dest mats textures/*.bmp\n"
        "  celwright-cli convert --json -j 2 --dest out *.bmp > report.jsonl\n"
        "  celwright-cli convert --quantize --resize --palette 01narsh.cmp --dest mats art.png\n"
        "  celwright-cli convert --image-format png --dest scripts wall.mat")));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The files to convert."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption dest(
        QStringLiteral("dest"),
        QStringLiteral("The destination folder, made when missing (default: that of the first "
                       "file)."),
        QStringLiteral("DIR"));
    const QCommandLineOption scriptPaths(
        QStringLiteral("script-paths"),
        QStringLiteral("Write a script's MAT where the script's FILENAME points, even with "
                       "--dest."));
    const QCommandLineOption palette(
        QStringLiteral("palette"),
        QStringLiteral("The colour map for remapping and script BMPs (default: the default "
                       "palette)."),
        QStringLiteral("FILE.cmp"));
    const QCommandLineOption remap(QStringLiteral("remap"),
                                   QStringLiteral("Remap BMP colours to the colour map."));
    const QCommandLineOption showErrors(
        QStringLiteral("show-errors"),
        QStringLiteral("Report the readers' messages and ask before replacing a file (on a "
                       "terminal, one file at a time; without one the answer is No)."));
    const QCommandLineOption noClobber(
        QStringLiteral("no-clobber"),
        QStringLiteral("Leave existing targets alone; their files count as skipped."));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("Replace existing targets without asking, also with --show-errors."));
    const QCommandLineOption jobs(
        QStringList {QStringLiteral("j"), QStringLiteral("jobs")},
        QStringLiteral("Convert N files at a time (default: the number of processor cores; 1 "
                       "converts them one after another). The output is the same for every N."),
        QStringLiteral("N"));
    const QCommandLineOption quiet(QStringList {QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print no status lines; failures and the "
                                                  "summary still go to standard error."));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("Print one JSON object per file (source, outputs, status, reason) on "
                       "standard output, one per line, instead of the status lines."));
    const QCommandLineOption automip(
        QStringLiteral("automip"), QStringLiteral("Mipmap levels of MATs made from BMPs, 1 to 4."),
        QStringLiteral("N"));
    const QCommandLineOption transparent(QStringLiteral("transparent"),
                                         QStringLiteral("MATs made from BMPs are transparent."));
    const QCommandLineOption opaque(QStringLiteral("no-transparent"),
                                    QStringLiteral("MATs made from BMPs are not transparent."));
    const QCommandLineOption align(
        QStringLiteral("align"), QStringLiteral("Which pixels generated levels take: even or odd."),
        QStringLiteral("even|odd"));
    const QCommandLineOption autocolor(
        QStringLiteral("autocolor"),
        QStringLiteral("A BMP's top-left pixel gives the cel its colour number."));
    const QCommandLineOption noAutocolor(
        QStringLiteral("no-autocolor"), QStringLiteral("Cels made from BMPs get colour number 0."));
    const QCommandLineOption quantize(
        QStringLiteral("quantize"),
        QStringLiteral("Map true-colour BMP and PNG images (and those of fewer than 8 bits) onto "
                       "the colour map instead of refusing them; pixels with alpha below one half "
                       "become index 0 and make the cel transparent."));
    const QCommandLineOption dither(
        QStringLiteral("dither"),
        QStringLiteral("How --quantize spreads the error: fs (Floyd-Steinberg), ordered or none "
                       "(default)."),
        QStringLiteral("fs|ordered|none"));
    const QCommandLineOption colorDistance(
        QStringLiteral("color-distance"),
        QStringLiteral("How --quantize finds the nearest colour: perceptual (close to CIEDE2000, "
                       "default) or rgb (plain sRGB distance, exactly reproducible)."),
        QStringLiteral("perceptual|rgb"));
    const QCommandLineOption resize(
        QStringLiteral("resize"),
        QStringLiteral("Scale images whose sides are not powers of 2 from 1 to 1024 to the "
                       "nearest that are (nearest pixel for 8-bit images, a smooth filter before "
                       "--quantize); sides up to 4096 are taken."));
    const QCommandLineOption keepIndexed(
        QStringLiteral("keep-indexed"),
        QStringLiteral("Also write each image that --quantize mapped or --resize scaled, as the "
                       "8-bit cel it became, beside its MAT: NAME-indexed.bmp or .png, the "
                       "input's type."));
    const QCommandLineOption imageFormat(
        QStringLiteral("image-format"),
        QStringLiteral("The images of scripts made from MATs: bmp (default) or png."),
        QStringLiteral("bmp|png"));
    parser.addOptions({dest, scriptPaths, palette, remap, showErrors, noClobber, force, jobs, quiet,
                       json, automip, transparent, opaque, align, autocolor, noAutocolor});
    parser.addOptions({quantize, dither, colorDistance, resize, keepIndexed, imageFormat});
    const QCommandLineOption mipFilter(
        QStringLiteral("mip-filter"),
        QStringLiteral("How generated levels are made: pick (one pixel of each 2 x 2 block, as "
                       "--align says) or box (the block's average colour, matched to the colour "
                       "map)."),
        QStringLiteral("pick|box"));
    parser.addOption(mipFilter);
    if (const auto done = parseCommand(output, parser, QStringLiteral("convert"), arguments))
        return *done;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return output.usageError(QStringLiteral("convert needs at least one file."));

    // The stored settings, overridden for this run only: nothing is written back.
    bool previewOn = false;
    TSettings settings = StoredSettings(previewOn);
    int levels = settings.Automip;
    if (!numberOption(output, parser, automip, levels))
        return ExitUsage;
    if (levels < 1 || levels > MaxLevels)
        return output.usageError(QStringLiteral("--automip must be 1 to 4, not %1.").arg(levels));
    settings.Automip = std::uint8_t(levels);
    if (!switchPair(output, parser, transparent, opaque, settings.AutoTransparent)
        || !switchPair(output, parser, autocolor, noAutocolor, settings.AutoColor))
        return ExitUsage;
    if (parser.isSet(force) && parser.isSet(noClobber))
        return output.usageError(QStringLiteral("--force and --no-clobber exclude each other."));
    if (parser.isSet(dest) && !BatchDestinationGiven(parser.value(dest)))
        return output.usageError(QStringLiteral("--dest needs a folder."));
    if (parser.isSet(align)) {
        const QString value = parser.value(align).toLower();
        if (value != QLatin1String("even") && value != QLatin1String("odd"))
            return output.usageError(QStringLiteral("--align must be even or odd, not \"%1\".")
                                         .arg(parser.value(align)));
        settings.AutomipAlign = value == QLatin1String("odd") ? 1 : 0;
    }
    if (parser.isSet(mipFilter)) {
        const QString value = parser.value(mipFilter).toLower();
        if (value != QLatin1String("pick") && value != QLatin1String("box"))
            return output.usageError(QStringLiteral("--mip-filter must be pick or box, not \"%1\".")
                                         .arg(parser.value(mipFilter)));
        settings.AutomipFilter = value == QLatin1String("box") ? mfBox : mfPick;
    }
    TImportOptions import;
    import.Quantize = parser.isSet(quantize);
    import.Resize = parser.isSet(resize);
    if (!import.Quantize && (parser.isSet(dither) || parser.isSet(colorDistance)))
        return output.usageError(QStringLiteral("--%1 applies to --quantize only.")
                                     .arg(parser.isSet(dither) ? QStringLiteral("dither")
                                                               : QStringLiteral("color-distance")));
    TImageFormat scriptImages = TImageFormat::Bmp;
    if (!choiceOption<TDither>(output, parser, dither,
                               {{"fs", TDither::FloydSteinberg},
                                {"ordered", TDither::Ordered},
                                {"none", TDither::None}},
                               import.Quantizing.Dither)
        || !choiceOption<TColorDistance>(
            output, parser, colorDistance,
            {{"perceptual", TColorDistance::Perceptual}, {"rgb", TColorDistance::Rgb}},
            import.Quantizing.Distance)
        || !choiceOption<TImageFormat>(output, parser, imageFormat,
                                       {{"bmp", TImageFormat::Bmp}, {"png", TImageFormat::Png}},
                                       scriptImages))
        return ExitUsage;
    int workers = std::max(1, QThread::idealThreadCount());
    if (!numberOption(output, parser, jobs, workers))
        return ExitUsage;
    if (workers < 1)
        return output.usageError(QStringLiteral("-j must be 1 or more, not %1.").arg(workers));
    const QString paletteFileName
        = parser.isSet(palette) ? parser.value(palette) : settings.DefaultPalette;
    TColorMap colorMap {};
    {
        // The colour map's file is read once, for the check and the run.
        TRunContext oneRead;
        oneRead.ColorMaps.emplace();
        if (!IsColorMap(paletteFileName, oneRead)) {
            output.error(shown(paletteFileName) + QStringLiteral(": not a colour map."));
            return ExitFailure;
        }
        ReadColorMap(paletteFileName, colorMap, oneRead);
    }

    TBatchInputs inputs;
    inputs.Settings = settings;
    inputs.PaletteFileName = paletteFileName;
    // The current folder is asked for once, not for each relative name; cleaned as QFileInfo's
    // absolute names are.
    const QDir current = QDir::current();
    for (const QString &file : files) {
        inputs.FileNames << QDir::cleanPath(current.absoluteFilePath(file));
        inputs.Items << QFileInfo(file).fileName();
    }
    // Absolute, so that every "Writing" line shows the full path that is written.
    const QString destination = parser.isSet(dest)
        ? QDir::cleanPath(QFileInfo(parser.value(dest)).absoluteFilePath())
        : QFileInfo(inputs.FileNames.constFirst()).absolutePath();
    if (parser.isSet(dest) && !makeDestination(output, destination))
        return ExitFailure;
    inputs.Destination = shown(destination);
    inputs.Quiet = !parser.isSet(showErrors);
    inputs.Remap = parser.isSet(remap);
    inputs.ContinueAfterFailure = true;
    inputs.ScriptMatInDestination = parser.isSet(dest) && !parser.isSet(scriptPaths);
    inputs.AbsoluteScriptPaths = true;
    inputs.NoClobber = parser.isSet(noClobber);
    inputs.NeverAsk = parser.isSet(force);
    inputs.Import = import;
    inputs.KeepIndexed = parser.isSet(keepIndexed);
    inputs.ScriptImages = scriptImages;
    // The files reach the disk together at the end, not one flush at a time.
    TDeferredFlushFiles outputFiles;
    inputs.Output = &outputFiles;

    const bool jsonLines = parser.isSet(json);
    const bool statusLines = !jsonLines && !parser.isSet(quiet);
    ConvertJobsOptions options;
    // Questions are put to a person one at a time, in list order.
    options.askOnTerminal = !inputs.Quiet && !inputs.NeverAsk && StandardInputIsTerminal();
    options.workers = options.askOnTerminal ? 1 : workers;
    // A question comes after the lines before it.
    if (options.askOnTerminal)
        output.setFlushEachPrint();
    // A terminal shows each file's lines as it is done; elsewhere they go in runs.
    options.reportBatch = output.printsAtOnce() ? 1 : 64;
    if (options.workers == 1 && statusLines)
        options.streamLine = [&output](const QString &line) {
            output.print(DisplayFileName(line) + '\n');
        };

    int converted = 0;
    int failed = 0;
    int skipped = 0;
    bool unknownKind = false;
    runConvertJobs(inputs, colorMap, options, [&](int index, ConvertJob &job) {
        if (statusLines && !job.lines.isEmpty()) {
            QStringList lines;
            for (const QString &line : std::as_const(job.lines))
                lines << DisplayFileName(line);
            output.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        }
        const TBatchFileStatus status = job.result.Status;
        if (status == TBatchFileStatus::Converted)
            ++converted;
        else if (status == TBatchFileStatus::Skipped || status == TBatchFileStatus::Kept)
            ++skipped;
        else
            ++failed;
        unknownKind = unknownKind || status == TBatchFileStatus::Skipped;

        for (const QString &warning : std::as_const(job.result.Warnings))
            output.error(failureLine(files[index], QStringLiteral("warning: ") + warning));
        QString reason = reasonFor(files[index], job, import, !inputs.Quiet);
        if (!reason.isEmpty())
            output.error(failureLine(files[index], reason));
        else if (const QString said = messagesReason(job.messages); !said.isEmpty())
            output.error(failureLine(files[index], said));
        if (jsonLines) {
            QJsonArray outputs;
            for (const QString &name : std::as_const(job.result.Outputs))
                outputs.append(name);
            QJsonObject object {
                {QStringLiteral("source"), QDir::toNativeSeparators(files[index])},
                {QStringLiteral("status"), statusName(status)},
                {QStringLiteral("outputs"), outputs},
                {QStringLiteral("reason"), reason.isEmpty() ? QJsonValue() : QJsonValue(reason)}};
            if (!job.result.Warnings.isEmpty())
                object.insert(QStringLiteral("warnings"),
                              QJsonArray::fromStringList(job.result.Warnings));
            output.print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                         + QLatin1Char('\n'));
        }
    });

    bool ok = failed == 0 && !unknownKind;
    if (QString reason; !outputFiles.finish(reason)) {
        output.error(BatchFlushFailureText(reason));
        ok = false;
    }
    if (ok && statusLines)
        output.print(QStringLiteral("Done!\n"));
    if (failed > 0 || skipped > 0)
        output.error(QStringLiteral("%1 converted, %2 failed, %3 skipped")
                         .arg(converted)
                         .arg(failed)
                         .arg(skipped));
    return ok ? ExitOk : ExitFailure;
}

} // namespace Cli
