// celwright-cli convert: the batch conversion run for the command line. Status lines go to the
// output, every failure to the error stream as "FILE: reason"; one file's failure never ends the
// run; files convert on several threads with the output of a run on one.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "platform/DeferredFiles.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <climits>

namespace Cli {

namespace {

// Makes the destination folder with its parents; false, after reporting, when it cannot be.
bool makeDestination(Output &output, const QString &destination)
{
    // An existing folder is used as it is; QFileInfo follows symbolic links, so a link to a folder
    // passes here too.
    const QFileInfo info(destination);
    if (info.isDir())
        return true;
    // Something that exists but is no folder, such as a file, gets a reason of its own instead of
    // the general one below, which mkpath would otherwise give.
    if (info.exists()) {
        output.error(shown(destination)
                     + QStringLiteral(": not a folder, so nothing can be "
                                      "written into it."));
        return false;
    }
    // mkpath makes every missing parent as well, so "out/a/b" can be given when only "out" or
    // nothing exists.
    if (!QDir().mkpath(destination)) {
        output.error(shown(destination) + QStringLiteral(": the folder cannot be created."));
        return false;
    }
    return true;
}

// The option that converts an image the checks refused, when one does, or that raises the limit
// a MAT went past. The size hint follows the status text, which names the nearest valid size.
QString importHint(const TFileError &error, bool shown, const TImportOptions &import)
{
    using Code = TFileErrorCode;
    // The --quantize hint is offered only when quantizing was not already asked for and the file
    // is one IsTrueColorImageFile takes as true colour; other unindexed images get no hint.
    if (error.Code == Code::ImageNotIndexed && !import.Quantize
        && IsTrueColorImageFile(error.FileName))
        return QStringLiteral("; --quantize maps it onto the colour map");
    // A declared side of 0, or one past INT_MAX, gives no --resize hint, since the hint's "that"
    // points at a size the status text names.
    const bool sized = error.Width >= 1 && error.Height >= 1 && error.Width <= INT_MAX
        && error.Height <= INT_MAX;
    // Only without --show-errors: the hint follows the status text, and with --show-errors the
    // reason is the box's text.
    if ((error.Code == Code::ImageWidth || error.Code == Code::ImageHeight) && !shown
        && !import.Resize && sized)
        return QStringLiteral("; --resize scales it to that");
    // A script's images past --limit-mb, but not past what any script may hold.
    const bool scriptLimit = error.Code == Code::ScriptRefused && error.Count > 0
        && error.Count < MaxScriptImagePixels;
    // scriptLimit takes only counts from 1 up to MaxScriptImagePixels exclusive; a refusal at or
    // past that ceiling, or with a Count of 0, gets no --limit-mb hint, as raising the limit could
    // not help.
    if ((error.Code == Code::ScriptImagesTooLarge || scriptLimit) && !shown)
        return QStringLiteral("; --limit-mb raises the limit");
    // No hint: the caller's reason stands alone.
    return {};
}

// What is said of one file that was not converted, for "FILE: reason".
QString reasonFor(const QString &fileName, const ConvertJob &job, const TImportOptions &import,
                  bool shown)
{
    const TBatchFileResult &result = job.result;
    // Converted gives an empty reason, which makes the caller fall back to the core's messages, if
    // any.
    switch (result.Status) {
    case TBatchFileStatus::Converted:
        return {};
    case TBatchFileStatus::Skipped:
        // Skipped is used for a file of no known kind, as this text and the run's exit code treat
        // it.
        return QStringLiteral(
            "skipped: not a MAT, BMP, PNG or build script (.mat, .bmp, .png, .cws)");
    case TBatchFileStatus::Kept:
        // Kept is a target that existed under --no-clobber; it counts as skipped but does not fail
        // the run.
        return QStringLiteral("skipped: %1 exists (--no-clobber)").arg(result.Target);
    case TBatchFileStatus::ReadFailed:
    case TBatchFileStatus::Ended: {
        // A Failure text set by the batch takes precedence over the error's code and fields.
        if (!result.Failure.isEmpty())
            return result.Failure;
        // Empty when the result carries no error; the generic texts below then apply.
        const QString reason = readFailureReason(result.Error, shown);
        // "... at most 2 MB; --limit-mb raises the limit."
        const QString hint = importHint(result.Error, shown, import);
        // A reason that ends in a full stop gets the hint before that stop, so the sentence closes
        // once.
        if (!hint.isEmpty() && reason.endsWith(QLatin1Char('.')))
            return reason.chopped(1) + hint + QLatin1Char('.');
        // A reason with no closing full stop gets the hint, possibly empty, appended at its end.
        if (!reason.isEmpty())
            return reason + hint;
        // A script's image that does not open has no box to show.
        return KindOf(fileName) == TFileKind::Script
            ? QStringLiteral("the script, or an image it names, cannot be read")
            : QStringLiteral("cannot be read");
    }
    // Write failures take, in turn, the batch's own text, a declined overwrite, the core's
    // messages, and finally a plain line naming the target.
    case TBatchFileStatus::WriteFailed: {
        if (!result.Failure.isEmpty())
            return result.Failure;
        // A No answer comes from the terminal, or from the collector when no terminal is asked, so
        // the reason names --force.
        if (declinedQuestion(job.messages))
            return QStringLiteral("%1 exists and was not replaced (--force replaces it)")
                .arg(result.Target);
        // The texts of the core's non-question messages, joined.
        const QString reason = messagesReason(job.messages);
        if (!reason.isEmpty())
            return reason;
        // Last resort when nothing else explains the failure: only the target is named.
        return QStringLiteral("%1 could not be written").arg(result.Target);
    }
    }
    // A status not handled above gives no reason, as Converted does.
    return {};
}

// The JSON status word: Skipped and Kept both read "skipped", and every status other than those
// and Converted reads "failed".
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

// What a convert run is asked to do.
struct ConvertOptions
{
    QStringList files;
    TSettings settings; // the stored ones, overridden for this run only: nothing is written back
    QString palette; // as given, else the stored default
    std::optional<QString> dest; // as given
    // Set by --script-paths; batchInputs only uses it together with --dest.
    bool scriptPaths = false;
    bool remap = false;
    bool showErrors = false;
    bool noClobber = false;
    bool force = false;
    bool followLinks = false;
    bool quiet = false;
    bool json = false;
    bool keepIndexed = false;
    TImportOptions import;
    TImageFormat scriptImages = TImageFormat::Bmp;
    // Filled by pixelLimit: with no --limit-mb, DefaultLimitMb of 32 gives 32 × 2^20 = 33,554,432
    // pixels.
    qint64 maxScriptPixels = 0;
    // Starts at the processor count, at least 1; -j replaces it, and a terminal that is asked
    // questions forces 1 in runConvert.
    int workers = 1;
};

// The command line of convert, its options in the order of its help.
CommandSyntax convertSyntax()
{
    // The FileCount asks for one file or more with no upper bound, so its message is only used
    // when no file is given and ignores the count.
    return {
        "convert",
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
        "  celwright-cli convert --image-format png --dest scripts wall.mat",
        {{"FILE", "The files to convert.", "FILE..."}},
        {1, -1, [](qsizetype) { return QStringLiteral("convert needs at least one file."); }},
        {{"dest", "The destination folder, made when missing (default: that of the first file).",
          "DIR"},
         {"script-paths", "Write a script's MAT where the script's FILENAME points, even with "
                          "--dest."},
         paletteOption("The colour map for remapping and script BMPs (default: the default "
                       "palette)."),
         {"remap", "Remap BMP colours to the colour map."},
         {"show-errors", "Report the readers' messages and ask before replacing a file (on a "
                         "terminal, one file at a time; without one the answer is No)."},
         {"no-clobber", "Leave existing targets alone; their files count as skipped."},
         {"force", "Replace existing targets without asking, also with --show-errors."},
         {"follow-links", "Write through a target that is a symbolic link to a file outside its "
                          "folder. Without it such a target is refused (\"NAME is a symbolic "
                          "link to a file outside the destination\"), so that a link that came "
                          "with the files cannot make the run replace a file elsewhere; a link "
                          "to a file in the folder or below it is always followed."},
         {"jobs", "Convert N files at a time (default: the number of processor cores; 1 converts "
                  "them one after another). The output is the same for every N.",
          "N", "j"},
         {"quiet", "Print no status lines; failures and the summary still go to standard error.",
          nullptr, "q"},
         jsonOption("Print one JSON object per file (source, outputs, status, reason) on standard "
                    "output, one per line, instead of the status lines."),
         {"automip", "Mipmap levels of MATs made from BMPs, 1 to 4.", "N"},
         {"transparent", "MATs made from BMPs are transparent."},
         {"no-transparent", "MATs made from BMPs are not transparent."},
         {"align", "Which pixels generated levels take: even or odd.", "even|odd"},
         {"autocolor", "A BMP's top-left pixel gives the cel its colour number."},
         {"no-autocolor", "Cels made from BMPs get colour number 0."},
         {"quantize", "Map true-colour BMP and PNG images (and those of fewer than 8 bits) onto "
                      "the colour map instead of refusing them; pixels with alpha below one half "
                      "become index 0 and make the cel transparent."},
         {"dither", "How --quantize spreads the error: fs (Floyd-Steinberg), ordered or none "
                    "(default).",
          "fs|ordered|none"},
         {"color-distance", "How --quantize finds the nearest colour: perceptual (close to "
                            "CIEDE2000, default) or rgb (plain sRGB distance, exactly "
                            "reproducible).",
          "perceptual|rgb"},
         {"resize", "Scale images whose sides are not powers of 2 from 1 to 1024 to the nearest "
                    "that are (nearest pixel for 8-bit images, a smooth filter before "
                    "--quantize); sides up to 4096 are taken."},
         {"keep-indexed", "Also write each image that --quantize mapped or --resize scaled, as "
                          "the 8-bit cel it became, beside its MAT: NAME-indexed.bmp or .png, the "
                          "input's type."},
         {"image-format", "The images of scripts made from MATs: bmp (default) or png.",
          "bmp|png"},
         limitOption("The most pixels, in MB of 2^20 pixels, that the images of a script may "
                     "hold together, made from a MAT or read for one (default 32; a script's at "
                     "most 1024): a MAT or script past it is refused before its pixels are read."),
         {"mip-filter", "How generated levels are made: pick (one pixel of each 2 x 2 block, as "
                        "--align says) or box (the block's average colour, matched to the colour "
                        "map).",
          "pick|box"}}};
}

// Reads a pair of switches (--x / --no-x) into a setting, left as it is when neither is given.
bool switchPair(CommandLine &line, const char *on, const char *off, bool &setting)
{
    // Both switches together is a usage error, reported by excludeEachOther; e.g. --transparent
    // --no-transparent ends with exit 2.
    if (!line.excludeEachOther(on, off))
        return false;
    // With one switch given the setting becomes whether it was the "on" one: --no-autocolor alone
    // sets false; neither leaves the stored value.
    if (line.isSet(on) || line.isSet(off))
        setting = line.isSet(on);
    return true;
}

Parsed<ConvertOptions> parseConvert(Output &output, const QStringList &arguments)
{
    // Each check below reports its own usage error and ends the parse, so later options go
    // unchecked after the first mistake.
    CommandLine line(output);
    // parse ends the command for a usage error, the help or the version; the CommandEnd turns into
    // a Parsed through its implicit constructor.
    if (const auto end = line.parse(convertSyntax(), arguments))
        return *end;

    ConvertOptions options;
    options.files = line.files();
    bool previewOn = false;
    // The run starts from the stored settings and overrides them in memory only, since
    // options.settings is a copy nothing saves.
    TSettings &settings = options.settings = StoredSettings(previewOn);
    // levels starts at the stored Automip, so without --automip the stored count is kept; the
    // check below applies either way.
    int levels = settings.Automip;
    if (!line.number("automip", levels))
        return CommandEnd {ExitUsage};
    if (levels < 1 || levels > MaxLevels)
        return line.usageError(QStringLiteral("--automip must be 1 to 4, not %1.").arg(levels));
    // The range check above keeps levels small enough that the narrowing to uint8_t keeps its
    // value.
    settings.Automip = std::uint8_t(levels);
    // Short-circuit order: the first refused pair stops the rest, its error already printed.
    if (!switchPair(line, "transparent", "no-transparent", settings.AutoTransparent)
        || !switchPair(line, "autocolor", "no-autocolor", settings.AutoColor)
        || !line.excludeEachOther("force", "no-clobber"))
        return CommandEnd {ExitUsage};
    // --dest given with a value that BatchDestinationGiven does not take as a folder is refused
    // before anything is made.
    if (line.isSet("dest") && !BatchDestinationGiven(line.value("dest")))
        return line.usageError(QStringLiteral("--dest needs a folder."));
    // The explicit allowed text makes the error read "--align must be even or odd, not "x".", not
    // the joined words.
    if (!line.choice<std::uint8_t>("align", {{"even", 0}, {"odd", 1}}, settings.AutomipAlign,
                                   "even or odd")
        || !line.choice<std::uint8_t>("mip-filter", {{"pick", mfPick}, {"box", mfBox}},
                                      settings.AutomipFilter, "pick or box"))
        return CommandEnd {ExitUsage};
    // A reference, so the settings below land in options.import itself.
    TImportOptions &import = options.import;
    import.Quantize = line.isSet("quantize");
    import.Resize = line.isSet("resize");
    // --dither and --color-distance mean nothing without --quantize; when both are given, the
    // message names --dither.
    if (!import.Quantize && (line.isSet("dither") || line.isSet("color-distance")))
        return line.usageError(QStringLiteral("--%1 applies to --quantize only.")
                                   .arg(line.isSet("dither") ? QStringLiteral("dither")
                                                             : QStringLiteral("color-distance")));
    // Matching ignores case and the error lists the words joined by "|": --dither FS picks
    // FloydSteinberg, while --dither x gives "--dither must be fs|ordered|none, not "x".".
    if (!line.choice<TDither>("dither",
                              {{"fs", TDither::FloydSteinberg},
                               {"ordered", TDither::Ordered},
                               {"none", TDither::None}},
                              import.Quantizing.Dither)
        || !line.choice<TColorDistance>(
            "color-distance",
            {{"perceptual", TColorDistance::Perceptual}, {"rgb", TColorDistance::Rgb}},
            import.Quantizing.Distance)
        || !line.choice<TImageFormat>(
            "image-format", {{"bmp", TImageFormat::Bmp}, {"png", TImageFormat::Png}},
            options.scriptImages))
        return CommandEnd {ExitUsage};
    // Refuses a --limit-mb below 1 with a usage error.
    if (!line.pixelLimit(options.maxScriptPixels))
        return CommandEnd {ExitUsage};
    // The default is replaced by -j when given; std::max keeps it at 1 or more when
    // idealThreadCount reports less.
    options.workers = std::max(1, QThread::idealThreadCount());
    if (!line.number("jobs", options.workers))
        return CommandEnd {ExitUsage};
    // -j 0 or a negative count is refused here; the message uses the short name that the examples
    // use.
    if (options.workers < 1)
        return line.usageError(
            QStringLiteral("-j must be 1 or more, not %1.").arg(options.workers));

    options.palette = line.palette();
    if (line.isSet("dest"))
        options.dest = line.value("dest");
    options.scriptPaths = line.isSet("script-paths");
    options.remap = line.isSet("remap");
    options.showErrors = line.isSet("show-errors");
    options.noClobber = line.isSet("no-clobber");
    options.force = line.isSet("force");
    options.followLinks = line.isSet("follow-links");
    options.quiet = line.isSet("quiet");
    options.json = line.isSet("json");
    options.keepIndexed = line.isSet("keep-indexed");
    // Converts to a Parsed holding the options through its implicit constructor.
    return options;
}

// The run's inputs: the listed files as absolute names with the names they are shown by, the
// destination and the options. False, after reporting, when --dest cannot be made.
bool batchInputs(Output &output, const ConvertOptions &options, TBatchInputs &inputs)
{
    // A copy of the run's settings; nothing here writes them back to the store.
    inputs.Settings = options.settings;
    inputs.PaletteFileName = options.palette;
    // The current folder is asked for once, not for each relative name; cleaned as QFileInfo's
    // absolute names are.
    const QDir current = QDir::current();
    for (const QString &file : options.files) {
        // Made absolute against the one current folder and cleaned, so from /w "a/../b.mat"
        // becomes "/w/b.mat"; Items keeps only the bare name, "b.mat".
        inputs.FileNames << QDir::cleanPath(current.absoluteFilePath(file));
        inputs.Items << QFileInfo(file).fileName();
    }
    // Absolute, so that every "Writing" line shows the full path that is written.
    const QString destination = options.dest
        ? QDir::cleanPath(QFileInfo(*options.dest).absoluteFilePath())
        : QFileInfo(inputs.FileNames.constFirst()).absolutePath();
    // Only --dest is created; without it the first file's folder is taken as it is. constFirst
    // above relies on the parse having required at least one file.
    if (options.dest && !makeDestination(output, destination))
        return false;
    // The destination is stored in its shown form, with native separators and control characters
    // escaped, as the status lines print it.
    inputs.Destination = shown(destination);
    // The readers stay quiet unless --show-errors is given; that switch is also what allows
    // questions in runConvert.
    inputs.Quiet = !options.showErrors;
    inputs.Remap = options.remap;
    // One file's failure never ends the run; each file is reported and counted on its own.
    inputs.ContinueAfterFailure = true;
    // A script's MAT goes into the destination under its bare name only with --dest and without
    // --script-paths, as the help describes.
    inputs.ScriptMatInDestination = options.dest && !options.scriptPaths;
    inputs.AbsoluteScriptPaths = true;
    inputs.NoClobber = options.noClobber;
    // --force makes the batch replace targets without asking, which also keeps runConvert from
    // using the terminal.
    inputs.NeverAsk = options.force;
    inputs.Import = options.import;
    inputs.KeepIndexed = options.keepIndexed;
    inputs.ScriptImages = options.scriptImages;
    inputs.MaxScriptPixels = options.maxScriptPixels;
    return true;
}

// What a run prints of each file as it is done (its status lines, warnings, "FILE: reason", its
// JSON object) and, at the end, of the whole run.
class ConvertReport
{
public:
    // Status lines are printed only when neither --json nor --quiet is given; failures and the
    // summary go to the error stream regardless.
    ConvertReport(Output &output, const ConvertOptions &options)
        : m_output(output)
        , m_options(options)
        , m_statusLines(!options.json && !options.quiet)
    { }

    bool statusLines() const { return m_statusLines; }

    // Called once per file in list order; index selects the name as the user typed it, not the
    // absolute one.
    void file(int index, const ConvertJob &job)
    {
        const QString &fileName = m_options.files[index];
        // A file's lines go out in one print so they stay together; they are empty when streamLine
        // already printed them as they came.
        if (m_statusLines && !job.lines.isEmpty()) {
            QStringList lines;
            for (const QString &line : std::as_const(job.lines))
                lines << DisplayFileName(line);
            m_output.print(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        }
        // Every file lands in exactly one of the three counters, which the summary line reports.
        const TBatchFileStatus status = job.result.Status;
        if (status == TBatchFileStatus::Converted)
            ++m_converted;
        else if (status == TBatchFileStatus::Skipped || status == TBatchFileStatus::Kept)
            ++m_skipped;
        else
            ++m_failed;
        // A file of no known kind fails the run even though it counts as skipped: one converted
        // file and one .txt give exit 1.
        m_unknownKind = m_unknownKind || status == TBatchFileStatus::Skipped;

        // Each warning goes to the error stream as "FILE: warning: text", before the file's
        // reason.
        for (const QString &warning : std::as_const(job.result.Warnings))
            m_output.error(failureLine(fileName, QStringLiteral("warning: ") + warning));
        // With no reason, for example a converted file, the core's messages are still reported as
        // one line if there were any.
        const QString reason = reasonFor(fileName, job, m_options.import, m_options.showErrors);
        if (!reason.isEmpty())
            m_output.error(failureLine(fileName, reason));
        else if (const QString said = messagesReason(job.messages); !said.isEmpty())
            m_output.error(failureLine(fileName, said));
        // The JSON object carries the same reason as the error line; with --json no status lines
        // are printed, so standard output holds only these lines.
        if (m_options.json)
            m_output.print(jsonLine(fileName, job, reason));
    }

    // Prints "Done!" or the summary line; returns the exit code.
    int finish(TDeferredFlushFiles &outputFiles)
    {
        // Success needs no failures and no unknown kinds; the deferred files are then written, and
        // a failure there fails the run even when every file converted.
        bool ok = m_failed == 0 && !m_unknownKind;
        if (QString reason; !outputFiles.finish(reason)) {
            m_output.error(BatchFlushFailureText(reason));
            ok = false;
        }
        // "Done!" only on success and with status lines on, so --quiet and --json never print it.
        if (ok && m_statusLines)
            m_output.print(QStringLiteral("Done!\n"));
        // Printed whenever a file failed or was skipped, also on exit 0: three converted and one
        // kept under --no-clobber print "3 converted, 0 failed, 1 skipped".
        if (m_failed > 0 || m_skipped > 0)
            m_output.error(QStringLiteral("%1 converted, %2 failed, %3 skipped")
                               .arg(m_converted)
                               .arg(m_failed)
                               .arg(m_skipped));
        return ok ? ExitOk : ExitFailure;
    }

private:
    // One compact object per line, a JSON Lines stream: "reason" is null when empty, and
    // "warnings" appears only when there are any.
    static QString jsonLine(const QString &fileName, const ConvertJob &job, const QString &reason)
    {
        QJsonArray outputs;
        for (const QString &name : std::as_const(job.result.Outputs))
            outputs.append(name);
        QJsonObject object {
            {QStringLiteral("source"), QDir::toNativeSeparators(fileName)},
            {QStringLiteral("status"), statusName(job.result.Status)},
            {QStringLiteral("outputs"), outputs},
            {QStringLiteral("reason"), reason.isEmpty() ? QJsonValue() : QJsonValue(reason)}};
        if (!job.result.Warnings.isEmpty())
            object.insert(QStringLiteral("warnings"),
                          QJsonArray::fromStringList(job.result.Warnings));
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
            + QLatin1Char('\n');
    }

    Output &m_output;
    const ConvertOptions &m_options;
    const bool m_statusLines;
    int m_converted = 0;
    int m_failed = 0;
    int m_skipped = 0;
    bool m_unknownKind = false;
};

} // namespace

int runConvert(Output &output, const QStringList &arguments)
{
    const Parsed<ConvertOptions> parsed = parseConvert(output, arguments);
    if (!parsed.options)
        return parsed.exitCode;
    const ConvertOptions &convert = *parsed.options;
    // Zero-initialised; filled below by reading the palette file.
    TColorMap colorMap {};
    {
        // The colour map's file is read once, for the check and the run.
        TRunContext oneRead;
        // ColorMaps is made non-empty before both calls, which share this one context.
        oneRead.ColorMaps.emplace();
        // A palette that is not a colour map ends the run with exit 1 before any file is touched.
        if (!IsColorMap(convert.palette, oneRead)) {
            output.error(shown(convert.palette) + QStringLiteral(": not a colour map."));
            return ExitFailure;
        }
        ReadColorMap(convert.palette, colorMap, oneRead);
    }
    TBatchInputs inputs;
    // Fails only when --dest cannot be made; the reason was already printed.
    if (!batchInputs(output, convert, inputs))
        return ExitFailure;
    // The files reach the disk together at the end, not one flush at a time.
    TDeferredFlushFiles outputFiles;
    // Without --follow-links a target that links outside its folder is refused, as the help
    // describes.
    outputFiles.setFollowLinks(convert.followLinks);
    // The batch writes through outputFiles, which must outlive runConvertJobs; finish then writes
    // everything to disk.
    inputs.Output = &outputFiles;

    ConvertReport report(output, convert);
    ConvertJobsOptions options;
    // Questions are put to a person one at a time, in list order.
    options.askOnTerminal = !inputs.Quiet && !inputs.NeverAsk && StandardInputIsTerminal();
    // Asking forces one worker, so questions come one at a time in list order regardless of -j.
    options.workers = options.askOnTerminal ? 1 : convert.workers;
    // A question comes after the lines before it.
    if (options.askOnTerminal)
        output.setFlushEachPrint();
    // A terminal shows each file's lines as it is done; elsewhere they go in runs.
    options.reportBatch = output.printsAtOnce() ? 1 : 64;
    // With one worker and status lines on, each line is printed as it is made; the job's own lines
    // then stay empty, so nothing is printed twice.
    if (options.workers == 1 && report.statusLines())
        options.streamLine = [&output](const QString &line) {
            output.print(DisplayFileName(line) + '\n');
        };
    // done runs on the calling thread in list order, so the report's counters need no locking.
    runConvertJobs(inputs, colorMap, options,
                   [&report](int index, ConvertJob &job) { report.file(index, job); });
    // Called only after every job is done, so the summary and the exit code cover the whole list.
    return report.finish(outputFiles);
}

} // namespace Cli
