#include "BatchRun.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "core/GobArchive.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString Succeeded = QStringLiteral("          ...succeeded.");
const QString Failed = QStringLiteral("          ...failed.");

// A ">" item is a host file; it is read through the host in plug-in mode only.
bool isHostItem(const TBatchInputs &inputs, int index)
{
    return inputs.Items[index].startsWith(QLatin1Char('>')) && PluginMode;
}

QString displayName(const QString &item)
{
    return item.startsWith(QLatin1Char('>')) ? item.mid(1) : item;
}

// The kind of a listed file, by its name (its display name for a host item).
TFileKind kindOf(const TBatchInputs &inputs, int index)
{
    return KindOf(isHostItem(inputs, index) ? displayName(inputs.Items[index])
                                            : inputs.FileNames[index]);
}

QString destinationPrefix(const TBatchInputs &inputs)
{
    return inputs.Destination + QDir::separator();
}

// A disk MAT whose script's images would hold more pixels than the run allows, refused from its
// headers. A file whose headers do not read passes here: ReadMat then says why.
TReadResult checkScriptPixels(const TBatchInputs &inputs, const QString &fileName)
{
    TMatHeaders headers;
    if (inputs.MaxScriptPixels <= 0 || !ReadMatHeaders(headers, fileName))
        return {};
    const qint64 pixels = ScriptImagePixels(headers);
    if (pixels <= inputs.MaxScriptPixels)
        return {};
    TFileError error;
    error.Code = TFileErrorCode::ScriptImagesTooLarge;
    error.FileName = fileName;
    error.Found = pixels;
    error.Count = inputs.MaxScriptPixels;
    return error;
}

} // namespace

int BatchGaugeStep(int fileCount)
{
    if (fileCount <= 0)
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return int(std::nearbyint(100.0 / fileCount));
}

QString BatchFlushFailureText(const QString &reason)
{
    return QStringLiteral("The converted files may not be safe on disk: %1").arg(reason);
}

bool BatchDestinationGiven(const QString &destination)
{
    return !destination.trimmed().isEmpty();
}

QString BatchNoDestinationText()
{
    return QStringLiteral("No destination directory is given. Enter or select the directory the "
                          "converted files go to.");
}

TBatchInputs BatchInputsInUse()
{
    TBatchInputs inputs;
    inputs.Settings = CurrentSettings();
    inputs.PaletteFileName = PaletteFileName;
    return inputs;
}

QString BatchTarget(const TBatchInputs &inputs, int index)
{
    const TFileKind kind = kindOf(inputs, index);
    const bool fromHost = isHostItem(inputs, index);
    const QString &item = inputs.Items[index];
    // A host file from a folder of the game data, or a file of an archive, is written under its
    // bare name: the host's or the archive's folders are not made in the destination.
    if (kind == TFileKind::Mat) {
        const std::optional<TArchiveEntryName> entry
            = fromHost ? std::nullopt : SplitArchiveEntryName(inputs.FileNames[index]);
        const QString name = fromHost ? BareFileName(displayName(item))
            : entry                   ? BareFileName(entry->Entry)
                                      : item;
        return destinationPrefix(inputs) + ChangeExtension(name, QStringLiteral(".cws"));
    }
    if (IsImageKind(kind) && !fromHost)
        return destinationPrefix(inputs) + ChangeExtension(item, QStringLiteral(".mat"));
    return {};
}

QString IndexedImageTarget(const TBatchInputs &inputs, int index)
{
    const QString &item = inputs.Items[index];
    const QString suffix = QFileInfo(item).suffix();
    return destinationPrefix(inputs) + ChangeExtension(item, QStringLiteral("-indexed.") + suffix);
}

QString BatchScriptTarget(const TBatchInputs &inputs, const QString &matFileName)
{
    if (inputs.ScriptMatInDestination)
        return destinationPrefix(inputs) + BareFileName(matFileName);
    if (!HasDirectoryPart(matFileName))
        return destinationPrefix(inputs) + matFileName;
    if (inputs.AbsoluteScriptPaths)
        return QDir::toNativeSeparators(QFileInfo(matFileName).absoluteFilePath());
    return matFileName;
}

QStringList ScriptOutputs(const TTexture &texture, const QString &scriptFileName,
                          TImageFormat imageFormat)
{
    const QString extension = ImageExtension(imageFormat);
    QStringList outputs {scriptFileName};
    if (texture.Kind != mkTexture)
        return outputs;
    for (int c = 0; c < texture.CelCount; ++c) {
        for (int l = 0; l < texture.LevelCount; ++l) {
            QString bmp;
            if (texture.LevelCount == 1)
                CelBmpName(scriptFileName, extension, c, bmp);
            else
                LevelBmpName(scriptFileName, extension, c, l, bmp);
            outputs << bmp;
        }
    }
    return outputs;
}

TBatchRun::TBatchRun()
{
    InitTexture(BatchTexture);
}

TBatchRun::~TBatchRun()
{
    FreeTexture(BatchTexture);
}

TBatchResult TBatchRun::run(const TBatchInputs &inputs, TBatchSink &sink)
{
    TBatchResult result;
    if (!BatchDestinationGiven(inputs.Destination)) {
        result.Completed = false;
        result.Failure = BatchNoDestinationText();
        return result;
    }
    // Every remap and every script's BMPs of this run take this map. One that cannot be read
    // leaves it black, as a map of a file that ends early is.
    TColorMap colorMap {};
    ReadColorMap(inputs.PaletteFileName, colorMap, Context);
    ResetTexture(BatchTexture);
    sink.clearLines();
    sink.setPanelText(QString());
    sink.setProgress(0);

    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    const int step = BatchGaugeStep(count);
    int gauge = 0;
    for (int i = 0; i < count; ++i) {
        const TBatchFileResult file = convertFile(inputs, i, colorMap, sink);
        switch (file.Status) {
        case TBatchFileStatus::Converted:
            ++result.Converted;
            break;
        case TBatchFileStatus::ReadFailed:
        case TBatchFileStatus::WriteFailed:
            ++result.Failed;
            break;
        case TBatchFileStatus::Skipped:
        case TBatchFileStatus::Kept:
            ++result.Skipped;
            break;
        case TBatchFileStatus::Ended:
            result.Completed = false;
            result.Failure = file.Failure;
            // What was written before the failure still reaches the disk; the run's failure is
            // what it reports.
            if (QString reason; inputs.Output)
                inputs.Output->finish(reason);
            return result;
        }
        // Host items leave the gauge where it is.
        if (!isHostItem(inputs, i)) {
            gauge = std::clamp(gauge + step, 0, 100);
            sink.setProgress(gauge);
        }
    }

    if (QString reason; inputs.Output && !inputs.Output->finish(reason)) {
        result.Completed = false;
        result.Failure = BatchFlushFailureText(reason);
        return result;
    }
    sink.setProgress(100);
    sink.setPanelText(QStringLiteral("Done!"));
    return result;
}

TBatchFileResult TBatchRun::convertFile(const TBatchInputs &inputs, int index,
                                        const TColorMap &colorMap, TBatchSink &sink)
{
    TBatchFileResult result;
    const TSettings &settings = inputs.Settings;
    const QString &item = inputs.Items[index];
    const QString &fileName = inputs.FileNames[index];
    const bool fromHost = isHostItem(inputs, index);
    const QString name = displayName(item);
    const bool quiet = inputs.Quiet;
    const bool noPrompt = inputs.Quiet || inputs.NeverAsk;
    Context.Output = inputs.Output;
    sink.setPanelText(name);
    sink.addLine(QStringLiteral("Reading ") + name + QStringLiteral("..."));

    // A failed read: its line, and the file counts as failed.
    auto readFailed = [&](const QString &line) {
        sink.addLine(line);
        result.Status = TBatchFileStatus::ReadFailed;
    };
    auto warn = [&](const QString &text) {
        if (text.isEmpty())
            return;
        sink.addLine(QStringLiteral("Warning: ") + text);
        result.Warnings << text;
    };
    // The "Writing" line, the write, and the line with its result; `outputs` are the files the
    // write makes, the target first.
    bool writing = false;
    auto writeTo = [&](const QStringList &outputs, bool toScript) {
        const QString &target = outputs.constFirst();
        warn(GameCelLimitWarning(BatchTexture));
        result.Target = target;
        if (inputs.NoClobber) {
            const auto existing = std::find_if(outputs.begin(), outputs.end(), FileExists);
            if (existing != outputs.end()) {
                result.Target = *existing;
                result.Status = TBatchFileStatus::Kept;
                sink.addLine(QStringLiteral("Skipped: ") + *existing + QStringLiteral(" exists."));
                return;
            }
        }
        sink.addLine(QStringLiteral("Writing ") + target + QStringLiteral("..."));
        // A name the run's files will not write (a symbolic link that leads out of the
        // destination) fails the file before any file of its set is made.
        for (const QString &output : outputs) {
            const QString refused = inputs.Output ? inputs.Output->refusal(output) : QString();
            if (!refused.isEmpty()) {
                sink.addLine(QStringLiteral("Failed: ") + refused);
                result.Status = TBatchFileStatus::WriteFailed;
                result.Failure = refused;
                return;
            }
        }
        writing = true;
        bool ok = toScript
            ? WriteScript(BatchTexture, target, noPrompt,
                          settings.ShowPalette ? &colorMap : nullptr, inputs.ScriptImages, Context)
            : WriteMat(BatchTexture, target, noPrompt, inputs.Remap, colorMap, Context);
        sink.addLine(ok ? Succeeded : Failed);
        // The indexed image of an import, when kept, follows its MAT.
        if (ok && !toScript && outputs.size() > 1) {
            sink.addLine(QStringLiteral("Writing ") + outputs[1] + QStringLiteral("..."));
            ok = WriteCelImage(BatchTexture.cel(1).level(1), outputs[1], noPrompt, Context);
            sink.addLine(ok ? Succeeded : Failed);
        }
        writing = false;
        result.Status = ok ? TBatchFileStatus::Converted : TBatchFileStatus::WriteFailed;
        if (ok)
            result.Outputs = outputs;
    };

    TFileError error;
    // A failed read's status line text: quiet, the error's; otherwise the reader's box was shown.
    const auto readError = [&](const TReadResult &read) {
        error = read.Error;
        return ReportError(error, quiet, Context);
    };
    try {
        const TFileKind kind = kindOf(inputs, index);
        if (kind == TFileKind::Mat) {
            TReadResult read = fromHost ? TReadResult() : checkScriptPixels(inputs, fileName);
            if (read)
                read = fromHost ? ReadHostMat(BatchTexture, name) : ReadMat(BatchTexture, fileName);
            if (read) {
                sink.addLine(Succeeded);
                writeTo(
                    ScriptOutputs(BatchTexture, BatchTarget(inputs, index), inputs.ScriptImages),
                    true);
            } else {
                readFailed(QStringLiteral("Failed: ") + readError(read));
            }
        } else if (fromHost) {
            // Only MATs come from the host.
            result.Status = TBatchFileStatus::Skipped;
        } else if (IsImageKind(kind)) {
            BatchTexture.CelCount = 1;
            TImportReport imported;
            const TReadResult read = LoadCelBmp(BatchTexture, fileName, 1, 1, settings.AutoColor,
                                                inputs.Import, colorMap, &imported);
            if (read) {
                sink.addLine(Succeeded);
                BatchTexture.Kind = mkTexture;
                BatchTexture.cel(1).Transparent
                    = settings.AutoTransparent || imported.AnyTransparent;
                BatchTexture.LevelCount = std::uint8_t(FittedLevelCount(BatchTexture, settings.Automip));
                BatchTexture.AutoMipmaps = BatchTexture.LevelCount > 1;
                if (BatchTexture.LevelCount < settings.Automip)
                    warn(LevelsReducedText(BatchTexture.cel(1).level(1).size(), settings.Automip,
                                           BatchTexture.LevelCount));
                // The box filter matches the indices' own colours: the image's palette when
                // it is remapped at writing, else the colour map it is shown with.
                TCel &cel = BatchTexture.cel(1);
                GenerateLevels(cel, BatchTexture.LevelCount, settings.AutomipAlign,
                               TMipFilter(settings.AutomipFilter),
                               inputs.Remap ? PaletteOf(cel.level(1)) : colorMap);
                QStringList outputs {BatchTarget(inputs, index)};
                if (inputs.KeepIndexed && (imported.Mapped || imported.Resized))
                    outputs << IndexedImageTarget(inputs, index);
                writeTo(outputs, false);
            } else {
                readFailed(QStringLiteral("Failed: ") + readError(read));
            }
        } else if (kind == TFileKind::Script) {
            QString matName;
            const TReadResult read
                = ReadScript(BatchTexture, fileName, quiet, matName,
                             inputs.MaxScriptPixels > 0 ? inputs.MaxScriptPixels
                                                        : MaxScriptImagePixels);
            if (read) {
                warn(FitLevelCount(BatchTexture));
                // The script may not choose where its MAT goes beyond what its own name allows:
                // not over itself or its images, not as a folder.
                const QString target = BatchScriptTarget(inputs, matName);
                const QString problem = ScriptMatTargetProblem(fileName, target);
                if (problem.isEmpty()) {
                    sink.addLine(Succeeded);
                    writeTo({target}, false);
                } else {
                    TFileError refused;
                    refused.Code = TFileErrorCode::ScriptRefused;
                    refused.FileName = fileName;
                    refused.Reason = problem;
                    readError(refused);
                    readFailed(QStringLiteral("Failed."));
                }
            } else {
                // A script that cannot be read gives this line alone, whatever the reason.
                readError(read);
                readFailed(QStringLiteral("Failed."));
            }
        } else {
            result.Status = TBatchFileStatus::Skipped;
        }
    } catch (const std::exception &failure) {
        result.Failure = QString::fromStdString(failure.what());
        if (!inputs.ContinueAfterFailure) {
            result.Status = TBatchFileStatus::Ended;
            return result;
        }
        if (writing) {
            sink.addLine(Failed);
            result.Status = TBatchFileStatus::WriteFailed;
        } else {
            readFailed(QStringLiteral("Failed: ") + result.Failure);
        }
    }
    result.Error = error;
    return result;
}
