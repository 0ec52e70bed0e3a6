#include "BatchRun.h"

#include "core/Procs.h"
#include "core/_strings.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString Succeeded = QStringLiteral("          ...succeeded.");
const QString Failed = QStringLiteral("          ...failed.");

} // namespace

int BatchGaugeStep(int fileCount)
{
    if (fileCount <= 0)
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return int(std::nearbyint(100.0 / fileCount));
}

TBatchInputs BatchInputsInUse()
{
    TBatchInputs inputs;
    inputs.Settings = CurrentSettings();
    inputs.PaletteFileName = PaletteFileName;
    return inputs;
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
    const TSettings &settings = inputs.Settings;
    // Every remap and every script's BMPs of this run take this map. One that cannot be read
    // leaves it black, as a map of a file that ends early is.
    TColorMap colorMap {};
    ReadColorMap(inputs.PaletteFileName, colorMap);
    ResetTexture(BatchTexture);
    sink.clearLines();
    sink.setPanelText(QString());
    sink.setProgress(0);

    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    const int step = BatchGaugeStep(count);
    const QString destination = inputs.Destination + QDir::separator();
    const bool quiet = inputs.Quiet;
    int gauge = 0;

    // A failed read: its line, and the file counts as failed.
    auto readFailed = [&](const QString &line) {
        sink.addLine(line);
        ++result.Failed;
    };
    // The "Writing" line, the write, and the line with its result.
    auto writeTo = [&](const QString &target, bool toScript) {
        sink.addLine(QStringLiteral("Writing ") + target + QStringLiteral("..."));
        const bool ok = toScript
            ? WriteScript(BatchTexture, target, quiet, settings.ShowPalette ? &colorMap : nullptr)
            : WriteMat(BatchTexture, target, quiet, inputs.Remap, colorMap);
        sink.addLine(ok ? Succeeded : Failed);
        ok ? ++result.Converted : ++result.Failed;
    };

    for (int i = 0; i < count; ++i) {
        const QString &item = inputs.Items[i];
        const QString &fileName = inputs.FileNames[i];
        // A host item is read through the host, in plug-in mode only; its name is the item's.
        const bool fromHost = item.startsWith(QLatin1Char('>')) && PluginMode;
        const QString displayName = item.startsWith(QLatin1Char('>')) ? item.mid(1) : item;
        sink.setPanelText(displayName);
        sink.addLine(QStringLiteral("Reading ") + displayName + QStringLiteral("..."));
        QString errorText;
        try {
            const QString extension = UpperExtension(fromHost ? displayName : fileName);
            if (extension == QLatin1String(".MAT")) {
                const bool read = fromHost
                    ? ReadHostMat(BatchTexture, displayName, quiet, errorText)
                    : ReadMat(BatchTexture, fileName, quiet, errorText);
                if (read) {
                    sink.addLine(Succeeded);
                    const QString &named = fromHost ? displayName : item;
                    writeTo(destination + ChangeExtension(named, QStringLiteral(".cws")), true);
                } else {
                    readFailed(QStringLiteral("Failed: ") + errorText);
                }
            } else if (fromHost) {
                // Only MATs come from the host.
                ++result.Skipped;
            } else if (extension == QLatin1String(".BMP")) {
                BatchTexture.CelCount = 1;
                if (LoadCelBmp(BatchTexture, fileName, 1, 1, quiet, errorText,
                               settings.AutoColor)) {
                    sink.addLine(Succeeded);
                    BatchTexture.Kind = mkTexture;
                    BatchTexture.cel(1).Transparent = settings.AutoTransparent;
                    BatchTexture.LevelCount = settings.Automip;
                    BatchTexture.AutoMipmaps = settings.Automip > 1;
                    GenerateLevels(BatchTexture.cel(1), settings.Automip, settings.AutomipAlign);
                    writeTo(destination + ChangeExtension(item, QStringLiteral(".mat")), false);
                } else {
                    readFailed(QStringLiteral("Failed: ") + errorText);
                }
            } else if (extension == QLatin1String(".CWS")) {
                QString matName;
                if (ReadScript(BatchTexture, fileName, quiet, matName)) {
                    sink.addLine(Succeeded);
                    writeTo(HasDirectoryPart(matName) ? matName : destination + matName, false);
                } else {
                    readFailed(QStringLiteral("Failed."));
                }
            } else {
                ++result.Skipped;
            }
        } catch (const std::exception &failure) {
            result.Completed = false;
            result.Failure = QString::fromStdString(failure.what());
            return result;
        }
        // Host items leave the gauge where it is.
        if (!fromHost) {
            gauge = std::clamp(gauge + step, 0, 100);
            sink.setProgress(gauge);
        }
    }

    sink.setProgress(100);
    sink.setPanelText(QStringLiteral("Done!"));
    return result;
}
