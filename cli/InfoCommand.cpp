// celwright-cli info: what a MAT file holds, as a summary or one JSON object.

#include "Commands_p.h"

#include "core/Procs.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Cli {

namespace {

QJsonObject celJson(const TTexture &texture, int number)
{
    const TCel &cel = texture.cel(number);
    QJsonArray levels;
    if (texture.Kind == mkTexture) {
        for (int l = 1; l <= texture.LevelCount; ++l)
            levels.append(QJsonObject {{QStringLiteral("width"), cel.level(l).width()},
                                       {QStringLiteral("height"), cel.level(l).height()}});
    }
    return QJsonObject {{QStringLiteral("color"), cel.Color},
                        {QStringLiteral("transparent"), cel.Transparent},
                        {QStringLiteral("levels"), levels}};
}

QString summary(const TTexture &texture, const QString &fileName)
{
    const bool isTexture = texture.Kind == mkTexture;
    QString text = QStringLiteral("%1: %2 MAT, %3 cel(s)")
                       .arg(QFileInfo(fileName).fileName(),
                            isTexture ? QStringLiteral("texture") : QStringLiteral("colour"))
                       .arg(texture.CelCount);
    if (isTexture)
        text += QStringLiteral(", %1 mipmap level(s)").arg(texture.LevelCount);
    text += QLatin1Char('\n');
    for (int c = 1; c <= texture.CelCount; ++c) {
        const TCel &cel = texture.cel(c);
        text += QStringLiteral("  cel %1: colour %2").arg(c).arg(cel.Color);
        if (isTexture) {
            text += cel.Transparent ? QStringLiteral(", transparent") : QStringLiteral(", opaque");
            for (int l = 1; l <= texture.LevelCount; ++l)
                text += QStringLiteral(" %1x%2")
                            .arg(cel.level(l).width())
                            .arg(cel.level(l).height());
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

int runInfo(Output &output, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(wrapped(QStringLiteral(
        "Shows what a MAT file holds: its kind, cels, mipmap levels and their sizes.\n\n"
        "Examples:\n"
        "  celwright-cli info wall.mat\n"
        "  celwright-cli info --json wall.mat")));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The MAT file."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object instead of a summary."));
    parser.addOption(json);
    if (const auto done = parseCommand(output, parser, QStringLiteral("info"), arguments))
        return *done;
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return output.usageError(
            QStringLiteral("info takes exactly one MAT file, not %1.").arg(files.size()));
    const QString fileName = files.first();

    TTexture texture;
    if (!readTexture(output, texture, fileName))
        return ExitFailure;

    if (parser.isSet(json)) {
        QJsonArray cels;
        for (int c = 1; c <= texture.CelCount; ++c)
            cels.append(celJson(texture, c));
        const QJsonObject object {
            {QStringLiteral("kind"),
             texture.Kind == mkTexture ? QStringLiteral("texture") : QStringLiteral("color")},
            {QStringLiteral("celCount"), texture.CelCount},
            {QStringLiteral("levelCount"), texture.LevelCount},
            {QStringLiteral("cels"), cels}};
        output.print(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                     + QLatin1Char('\n'));
    } else {
        output.print(summary(texture, fileName));
    }
    return ExitOk;
}

} // namespace Cli
