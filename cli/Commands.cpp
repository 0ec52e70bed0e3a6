#include "Commands.h"

#include "batch/BatchRun.h"
#include "core/Procs.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void printOut(const QString &text)
{
    std::fputs(qPrintable(text), stdout);
}

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int usageError(const QString &message)
{
    printError(QStringLiteral("celwright-cli: ") + message);
    printError(QStringLiteral("Try 'celwright-cli --help' for more information."));
    return ExitUsage;
}

// Parses a subcommand's own arguments; false (after reporting) on a usage error.
bool parseCommand(QCommandLineParser &parser, const QString &command, const QStringList &arguments)
{
    parser.addHelpOption();
    if (!parser.parse(QStringList {QStringLiteral("celwright-cli ") + command} + arguments)) {
        usageError(parser.errorText());
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printOut(parser.helpText());
        std::exit(ExitOk);
    }
    return true;
}

// Reads a MAT quietly into the texture; on failure prints the reader's error and returns false.
bool readTexture(TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    QString error;
    if (ReadMat(texture, fileName, true, error))
        return true;
    // Some refusals are messages of their own (already printed) and leave the text empty.
    if (!error.isEmpty())
        printError(QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + error);
    return false;
}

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

int runInfo(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows what a MAT file holds."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The MAT file."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object instead of a summary."));
    parser.addOption(json);
    if (!parseCommand(parser, QStringLiteral("info"), arguments))
        return ExitUsage;
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("info takes exactly one MAT file."));
    const QString fileName = parser.positionalArguments().first();

    TTexture texture;
    if (!readTexture(texture, fileName))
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
        printOut(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                 + QLatin1Char('\n'));
    } else {
        printOut(summary(texture, fileName));
    }
    return ExitOk;
}

// Reads a whole number option; false (after reporting) when it is not one.
bool numberOption(const QCommandLineParser &parser, const QCommandLineOption &option, int &value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    if (!ok)
        usageError(QStringLiteral("--%1 needs a whole number, not \"%2\".")
                       .arg(option.names().constLast(), parser.value(option)));
    return ok;
}

int runRender(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders one cel level of a MAT file through a colour map into an 8-bit "
                       "BMP, or a PNG when OUT ends in .png."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The MAT file."));
    const QCommandLineOption palette(
        QStringLiteral("palette"),
        QStringLiteral("The colour map (default: the default palette, dflt.cmp)."),
        QStringLiteral("FILE.cmp"));
    const QCommandLineOption celOption(
        QStringLiteral("cel"), QStringLiteral("The cel, from 1 (default 1)."), QStringLiteral("N"));
    const QCommandLineOption levelOption(QStringLiteral("level"),
                                         QStringLiteral("The mipmap level, from 1 (default 1)."),
                                         QStringLiteral("M"));
    const QCommandLineOption ownPalette(
        QStringLiteral("own-palette"),
        QStringLiteral("Use the cel's own palette instead of the colour map "
                       "(black for cels read from a MAT)."));
    const QCommandLineOption output(QStringList {QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("The image to write."), QStringLiteral("OUT"));
    parser.addOptions({palette, celOption, levelOption, ownPalette, output});
    if (!parseCommand(parser, QStringLiteral("render"), arguments))
        return ExitUsage;
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("render takes exactly one MAT file."));
    if (!parser.isSet(output))
        return usageError(QStringLiteral("render needs -o OUT."));
    int celNumber = 1;
    int levelNumber = 1;
    if (!numberOption(parser, celOption, celNumber)
        || !numberOption(parser, levelOption, levelNumber))
        return ExitUsage;

    const QString fileName = parser.positionalArguments().first();
    TTexture texture;
    if (!readTexture(texture, fileName))
        return ExitFailure;
    if (celNumber < 1 || celNumber > texture.CelCount) {
        printError(QStringLiteral("%1 has no cel %2 (it has %3).")
                       .arg(QFileInfo(fileName).fileName())
                       .arg(celNumber)
                       .arg(texture.CelCount));
        return ExitFailure;
    }
    const int levelLimit = texture.Kind == mkTexture ? texture.LevelCount : 1;
    if (levelNumber < 1 || levelNumber > levelLimit) {
        printError(QStringLiteral("%1 has no mipmap level %2 (it has %3).")
                       .arg(QFileInfo(fileName).fileName())
                       .arg(levelNumber)
                       .arg(levelLimit));
        return ExitFailure;
    }

    bool previewOn = false;
    LoadSettings(previewOn); // for the default palette
    ShowPalette = !parser.isSet(ownPalette);
    PaletteFileName = parser.isSet(palette) ? parser.value(palette) : DefaultPalette;
    if (ShowPalette && !ReadColorMap(PaletteFileName, CurrentColorMap)) {
        printError(QStringLiteral("%1 is not a colour map.")
                       .arg(QDir::toNativeSeparators(PaletteFileName)));
        return ExitFailure;
    }

    const TCel &cel = texture.cel(celNumber);
    QImage rendered;
    RenderCel(cel.Color, texture.Kind == mkTexture ? &cel.level(levelNumber) : nullptr, rendered);
    if (rendered.isNull()) {
        printError(QStringLiteral("Cannot render cel %1.").arg(celNumber));
        return ExitFailure;
    }
    try {
        SaveImageFile(rendered, parser.value(output));
    } catch (const CoreError &error) {
        printError(error.message());
        return ExitFailure;
    }
    return ExitOk;
}

// The run's status lines go to standard output as they come; the panel and gauge are for windows.
class StandardOutputSink : public TBatchSink
{
public:
    void clearLines() override { }
    void addLine(const QString &line) override
    {
        printOut(line + QLatin1Char('\n'));
        std::fflush(stdout);
    }
    void setPanelText(const QString &) override { }
    void setProgress(int) override { }
};

// Reads a pair of switches (--x / --no-x) into a setting; false (after reporting) when both.
bool switchPair(const QCommandLineParser &parser, const QCommandLineOption &on,
                const QCommandLineOption &off, bool &setting)
{
    if (parser.isSet(on) && parser.isSet(off)) {
        usageError(QStringLiteral("--%1 and --%2 exclude each other.")
                       .arg(on.names().constFirst(), off.names().constFirst()));
        return false;
    }
    if (parser.isSet(on) || parser.isSet(off))
        setting = parser.isSet(on);
    return true;
}

int runConvert(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts files in one run: a MAT into a build script (.cws) with its BMP files, a BMP "
        "into a one-cel MAT, a build script into the MAT it names. Prints a status line for "
        "every step, then \"Done!\"."));
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("The files to convert."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption dest(
        QStringLiteral("dest"),
        QStringLiteral("The destination directory (default: that of the first file)."),
        QStringLiteral("DIR"));
    const QCommandLineOption palette(
        QStringLiteral("palette"),
        QStringLiteral("The colour map for remapping and BMPs (default: the default palette)."),
        QStringLiteral("FILE.cmp"));
    const QCommandLineOption remap(QStringLiteral("remap"),
                                   QStringLiteral("Remap BMP colours to the colour map."));
    const QCommandLineOption showErrors(
        QStringLiteral("show-errors"),
        QStringLiteral("Report errors as messages and ask before overwriting (answered No "
                       "when standard input is not a terminal)."));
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
    parser.addOptions({dest, palette, remap, showErrors, automip, transparent, opaque, align,
                       autocolor, noAutocolor});
    if (!parseCommand(parser, QStringLiteral("convert"), arguments))
        return ExitUsage;
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError(QStringLiteral("convert needs at least one file."));

    // The stored settings, overridden for this run only: nothing is written back.
    bool previewOn = false;
    LoadSettings(previewOn);
    int levels = Automip;
    if (!numberOption(parser, automip, levels))
        return ExitUsage;
    if (levels < 1 || levels > MaxLevels)
        return usageError(QStringLiteral("--automip must be 1 to 4."));
    Automip = std::uint8_t(levels);
    bool transparentCels = AutoTransparent;
    bool colourFromPixel = AutoColor;
    if (!switchPair(parser, transparent, opaque, transparentCels)
        || !switchPair(parser, autocolor, noAutocolor, colourFromPixel))
        return ExitUsage;
    AutoTransparent = transparentCels;
    AutoColor = colourFromPixel;
    if (parser.isSet(align)) {
        const QString value = parser.value(align).toLower();
        if (value != QLatin1String("even") && value != QLatin1String("odd"))
            return usageError(QStringLiteral("--align must be even or odd."));
        AutomipAlign = value == QLatin1String("odd") ? 1 : 0;
    }
    PaletteFileName = parser.isSet(palette) ? parser.value(palette) : DefaultPalette;
    if (!IsColorMap(PaletteFileName)) {
        printError(QStringLiteral("%1 is not a colour map.")
                       .arg(QDir::toNativeSeparators(PaletteFileName)));
        return ExitFailure;
    }

    TBatchInputs inputs = BatchInputsInUse();
    for (const QString &file : files) {
        const QFileInfo info(file);
        inputs.FileNames << info.absoluteFilePath();
        inputs.Items << info.fileName();
    }
    inputs.Destination = parser.isSet(dest)
        ? parser.value(dest)
        : QFileInfo(inputs.FileNames.constFirst()).absolutePath();
    inputs.Quiet = !parser.isSet(showErrors);
    inputs.Remap = parser.isSet(remap);

    // With errors shown, an overwrite question is put to the person at the terminal, if any.
    MessageFunction previous;
    if (!inputs.Quiet) {
        previous = setMessageFunction(
            [](const QString &text, const QString &caption, MsgIcon, MsgButtons buttons) {
                if (buttons != MsgButtons::YesNo) {
                    printError(caption + QStringLiteral(": ") + text);
                    return MsgAnswer::Ok;
                }
                return StandardInputIsTerminal() ? AskYesNoOnTerminal(text) : MsgAnswer::No;
            });
    }
    TBatchRun run;
    StandardOutputSink sink;
    const TBatchResult result = run.run(inputs, sink);
    if (!inputs.Quiet)
        setMessageFunction(previous);

    if (!result.Completed) {
        printError(result.Failure);
        return ExitFailure;
    }
    printOut(QStringLiteral("Done!\n"));
    return result.Failed == 0 && result.Skipped == 0 ? ExitOk : ExitFailure;
}

} // namespace

int runCli(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Celwright's command-line tool for Jedi Knight MAT textures.\n\n"
        "Commands:\n"
        "  info [--json] FILE.mat       Show what a MAT file holds.\n"
        "  render FILE.mat -o OUT       Render a cel level to an 8-bit BMP or a PNG.\n"
        "  convert FILE...              Convert MATs to scripts, BMPs and scripts to MATs.\n\n"
        "'celwright-cli COMMAND --help' describes a command's options."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("info, render or convert"));
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("version"))) {
        printOut(QStringLiteral("celwright-cli %1\n").arg(QCoreApplication::applicationVersion()));
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("help")) || positional.isEmpty()) {
        printOut(parser.helpText());
        return positional.isEmpty() && !parser.isSet(QStringLiteral("help")) ? ExitUsage : ExitOk;
    }

    const QString command = positional.first();
    const QStringList rest = positional.mid(1);
    if (command == QLatin1String("info"))
        return runInfo(rest);
    if (command == QLatin1String("render"))
        return runRender(rest);
    if (command == QLatin1String("convert"))
        return runConvert(rest);
    return usageError(QStringLiteral("unknown command \"%1\".").arg(command));
}
