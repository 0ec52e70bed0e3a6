#include "BatchRun.h"

#include "core/Procs.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

const QString Succeeded = QStringLiteral("          ...succeeded.");
const QString Failed = QStringLiteral("          ...failed.");

bool hasDirectoryPart(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

QString upperExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return dot > separator ? name.mid(dot).toUpper() : QString();
}

} // namespace

int BatchGaugeStep(int fileCount)
{
    if (fileCount <= 0)
        return 0;
    // nearbyint rounds half to even in the default rounding mode.
    return int(std::nearbyint(100.0 / fileCount));
}

QString ChangeExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator
        = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return (dot > separator ? name.left(dot) : name) + extension;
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
    ReadColorMap(PaletteFileName, CurrentColorMap);
    ResetTexture(BatchTexture);
    sink.clearLines();
    sink.setPanelText(QString());
    sink.setProgress(0);

    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    const int step = BatchGaugeStep(count);
    const QString destination = inputs.Destination + QDir::separator();
    const bool quiet = inputs.Quiet;
    int gauge = 0;

    // Each write reports its own result line; true when it succeeded.
    auto written = [&](bool ok) {
        sink.addLine(ok ? Succeeded : Failed);
        ok ? ++result.Converted : ++result.Failed;
    };

    for (int i = 0; i < count; ++i) {
        const QString &item = inputs.Items[i];
        const QString &fileName = inputs.FileNames[i];
        const bool hostItem = item.startsWith(QLatin1Char('>'));
        const QString displayName = hostItem ? item.mid(1) : item;
        sink.setPanelText(displayName);
        sink.addLine(QStringLiteral("Reading ") + displayName + QStringLiteral("..."));
        QString errorText;
        try {
            if (hostItem && PluginMode) {
                // Only MATs come from the host, and they do not move the gauge.
                if (upperExtension(displayName) != QLatin1String(".MAT")) {
                    ++result.Skipped;
                    continue;
                }
                if (ReadHostMat(BatchTexture, displayName, quiet, errorText)) {
                    sink.addLine(Succeeded);
                    const QString target
                        = destination + ChangeExtension(displayName, QStringLiteral(".cws"));
                    sink.addLine(QStringLiteral("Writing ") + target + QStringLiteral("..."));
                    written(WriteScript(BatchTexture, target, quiet));
                } else {
                    sink.addLine(QStringLiteral("Failed: ") + errorText);
                    ++result.Failed;
                }
                continue;
            }

            const QString extension = upperExtension(fileName);
            if (extension == QLatin1String(".MAT")) {
                if (ReadMat(BatchTexture, fileName, quiet, errorText)) {
                    sink.addLine(Succeeded);
                    const QString target
                        = destination + ChangeExtension(item, QStringLiteral(".cws"));
                    sink.addLine(QStringLiteral("Writing ") + target + QStringLiteral("..."));
                    written(WriteScript(BatchTexture, target, quiet));
                } else {
                    sink.addLine(QStringLiteral("Failed: ") + errorText);
                    ++result.Failed;
                }
            } else if (extension == QLatin1String(".BMP")) {
                BatchTexture.CelCount = 1;
                if (LoadCelBmp(BatchTexture, fileName, 1, 1, quiet, errorText)) {
                    sink.addLine(Succeeded);
                    BatchTexture.Kind = mkTexture;
                    BatchTexture.cel(1).Transparent = AutoTransparent;
                    BatchTexture.LevelCount = Automip;
                    BatchTexture.AutoMipmaps = Automip > 1;
                    for (int level = 2; level <= Automip; ++level)
                        GenerateMipmap(BatchTexture.cel(1).level(level - 1),
                                       BatchTexture.cel(1).level(level));
                    const QString target
                        = destination + ChangeExtension(item, QStringLiteral(".mat"));
                    sink.addLine(QStringLiteral("Writing ") + target + QStringLiteral("..."));
                    written(WriteMat(BatchTexture, target, quiet, inputs.Remap));
                } else {
                    sink.addLine(QStringLiteral("Failed: ") + errorText);
                    ++result.Failed;
                }
            } else if (extension == QLatin1String(".CWS")) {
                QString matName;
                if (ReadScript(BatchTexture, fileName, quiet, matName)) {
                    sink.addLine(Succeeded);
                    if (!hasDirectoryPart(matName))
                        matName = destination + matName;
                    sink.addLine(QStringLiteral("Writing ") + matName + QStringLiteral("..."));
                    written(WriteMat(BatchTexture, matName, quiet, inputs.Remap));
                } else {
                    sink.addLine(QStringLiteral("Failed."));
                    ++result.Failed;
                }
            } else {
                ++result.Skipped;
            }
        } catch (const std::exception &failure) {
            result.Completed = false;
            result.Failure = QString::fromStdString(failure.what());
            return result;
        }
        gauge = std::clamp(gauge + step, 0, 100);
        sink.setProgress(gauge);
    }

    sink.setProgress(100);
    sink.setPanelText(QStringLiteral("Done!"));
    return result;
}
