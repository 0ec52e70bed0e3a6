#include "Commands.h"

#include "batch/BatchRun.h"
#include "core/Procs.h"
#include "core/Version.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <optional>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The caller's two streams. Both are flushed at once: a run's lines appear as they come, and
// errors keep their place among them.
class Output
{
public:
    Output(QTextStream &out, QTextStream &err)
        : m_out(out)
        , m_err(err)
    { }

    void print(const QString &text)
    {
        m_out << text;
        m_out.flush();
    }
    void error(const QString &line)
    {
        m_err << line << '\n';
        m_err.flush();
    }
    int usageError(const QString &message)
    {
        error(QStringLiteral("celwright-cli: ") + message);
        error(QStringLiteral("Try 'celwright-cli --help' for more information."));
        return ExitUsage;
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
};

// Installs a message function for one command and puts the previous one back on every path.
class MessageScope
{
public:
    explicit MessageScope(MessageFunction function)
        : m_previous(setMessageFunction(std::move(function)))
    { }
    ~MessageScope() { setMessageFunction(std::move(m_previous)); }
    MessageScope(const MessageScope &) = delete;
    MessageScope &operator=(const MessageScope &) = delete;

private:
    MessageFunction m_previous;
};

// A message box as a line on the error stream, in the form the core's default prints.
void printMessage(Output &output, const QString &text, const QString &caption)
{
    output.error(caption + QStringLiteral(": ") + text);
}

// Parses a subcommand's own arguments. Returns the exit code when the command ends here: after
// a usage error (reported) or its help.
std::optional<int> parseCommand(Output &output, QCommandLineParser &parser, const QString &command,
                                const QStringList &arguments)
{
    parser.addHelpOption();
    if (!parser.parse(QStringList {QStringLiteral("celwright-cli ") + command} + arguments))
        return output.usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        output.print(parser.helpText());
        return ExitOk;
    }
    return std::nullopt;
}

// Reads a MAT quietly into the texture; on failure prints the reader's error and returns false.
bool readTexture(Output &output, TTexture &texture, const QString &fileName)
{
    InitTexture(texture);
    QString error;
    if (ReadMat(texture, fileName, true, error))
        return true;
    // Some refusals are messages of their own (already printed) and leave the text empty.
    if (!error.isEmpty())
        output.error(QDir::toNativeSeparators(fileName) + QStringLiteral(": ") + error);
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

int runInfo(Output &output, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows what a MAT file holds."));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The MAT file."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object instead of a summary."));
    parser.addOption(json);
    if (const auto done = parseCommand(output, parser, QStringLiteral("info"), arguments))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return output.usageError(QStringLiteral("info takes exactly one MAT file."));
    const QString fileName = parser.positionalArguments().first();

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

// Reads a whole number option; false (after reporting) when it is not one.
bool numberOption(Output &output, const QCommandLineParser &parser,
                  const QCommandLineOption &option, int &value)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    value = parser.value(option).toInt(&ok);
    if (!ok)
        output.usageError(QStringLiteral("--%1 needs a whole number, not \"%2\".")
                              .arg(option.names().constLast(), parser.value(option)));
    return ok;
}

int runRender(Output &output, const QStringList &arguments)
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
    const QCommandLineOption outputOption(
        QStringList {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("The image to write."), QStringLiteral("OUT"));
    parser.addOptions({palette, celOption, levelOption, ownPalette, outputOption});
    if (const auto done = parseCommand(output, parser, QStringLiteral("render"), arguments))
        return *done;
    if (parser.positionalArguments().size() != 1)
        return output.usageError(QStringLiteral("render takes exactly one MAT file."));
    if (!parser.isSet(outputOption))
        return output.usageError(QStringLiteral("render needs -o OUT."));
    int celNumber = 1;
    int levelNumber = 1;
    if (!numberOption(output, parser, celOption, celNumber)
        || !numberOption(output, parser, levelOption, levelNumber))
        return ExitUsage;

    const QString fileName = parser.positionalArguments().first();
    TTexture texture;
    if (!readTexture(output, texture, fileName))
        return ExitFailure;
    if (celNumber < 1 || celNumber > texture.CelCount) {
        output.error(QStringLiteral("%1 has no cel %2 (it has %3).")
                         .arg(QFileInfo(fileName).fileName())
                         .arg(celNumber)
                         .arg(texture.CelCount));
        return ExitFailure;
    }
    const int levelLimit = texture.Kind == mkTexture ? texture.LevelCount : 1;
    if (levelNumber < 1 || levelNumber > levelLimit) {
        output.error(QStringLiteral("%1 has no mipmap level %2 (it has %3).")
                         .arg(QFileInfo(fileName).fileName())
                         .arg(levelNumber)
                         .arg(levelLimit));
        return ExitFailure;
    }

    bool previewOn = false;
    TSettings settings = StoredSettings(previewOn); // for the default palette
    settings.ShowPalette = !parser.isSet(ownPalette);
    const QString paletteFileName
        = parser.isSet(palette) ? parser.value(palette) : settings.DefaultPalette;
    TColorMap colorMap {};
    if (settings.ShowPalette && !ReadColorMap(paletteFileName, colorMap)) {
        output.error(QStringLiteral("%1 is not a colour map.")
                         .arg(QDir::toNativeSeparators(paletteFileName)));
        return ExitFailure;
    }

    const TCel &cel = texture.cel(celNumber);
    QImage rendered;
    RenderCel(cel.Color, texture.Kind == mkTexture ? &cel.level(levelNumber) : nullptr, rendered,
              settings.ShowPalette ? &colorMap : nullptr);
    if (rendered.isNull()) {
        output.error(QStringLiteral("Cannot render cel %1.").arg(celNumber));
        return ExitFailure;
    }
    try {
        SaveImageFile(rendered, parser.value(outputOption));
    } catch (const CoreError &error) {
        output.error(error.message());
        return ExitFailure;
    }
    return ExitOk;
}

// The run's status lines go to the output as they come; the panel and gauge are for windows.
class OutputSink : public TBatchSink
{
public:
    explicit OutputSink(Output &output)
        : m_output(output)
    { }
    void clearLines() override { }
    void addLine(const QString &line) override { m_output.print(line + QLatin1Char('\n')); }
    void setPanelText(const QString &) override { }
    void setProgress(int) override { }

private:
    Output &m_output;
};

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

int runConvert(Output &output, const QStringList &arguments)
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
        return output.usageError(QStringLiteral("--automip must be 1 to 4."));
    settings.Automip = std::uint8_t(levels);
    if (!switchPair(output, parser, transparent, opaque, settings.AutoTransparent)
        || !switchPair(output, parser, autocolor, noAutocolor, settings.AutoColor))
        return ExitUsage;
    if (parser.isSet(align)) {
        const QString value = parser.value(align).toLower();
        if (value != QLatin1String("even") && value != QLatin1String("odd"))
            return output.usageError(QStringLiteral("--align must be even or odd."));
        settings.AutomipAlign = value == QLatin1String("odd") ? 1 : 0;
    }
    const QString paletteFileName
        = parser.isSet(palette) ? parser.value(palette) : settings.DefaultPalette;
    if (!IsColorMap(paletteFileName)) {
        output.error(QStringLiteral("%1 is not a colour map.")
                         .arg(QDir::toNativeSeparators(paletteFileName)));
        return ExitFailure;
    }

    TBatchInputs inputs;
    inputs.Settings = settings;
    inputs.PaletteFileName = paletteFileName;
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
    std::optional<MessageScope> asking;
    if (!inputs.Quiet) {
        asking.emplace(
            [&output](const QString &text, const QString &caption, MsgIcon, MsgButtons buttons) {
                if (buttons != MsgButtons::YesNo) {
                    printMessage(output, text, caption);
                    return MsgAnswer::Ok;
                }
                return StandardInputIsTerminal() ? AskYesNoOnTerminal(text) : MsgAnswer::No;
            });
    }
    TBatchRun run;
    OutputSink sink(output);
    const TBatchResult result = run.run(inputs, sink);
    asking.reset();

    if (!result.Completed) {
        output.error(result.Failure);
        return ExitFailure;
    }
    output.print(QStringLiteral("Done!\n"));
    return result.Failed == 0 && result.Skipped == 0 ? ExitOk : ExitFailure;
}

} // namespace

int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Output output(out, err);
    // The core's messages go where its default would print them, in its form; questions are
    // answered No.
    const MessageScope messages(
        [&output](const QString &text, const QString &caption, MsgIcon, MsgButtons buttons) {
            printMessage(output, text, caption);
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
        });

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
        return output.usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("version"))) {
        output.print(QStringLiteral("celwright-cli %1\n").arg(QLatin1String(CelwrightVersion)));
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("help")) || positional.isEmpty()) {
        output.print(parser.helpText());
        return positional.isEmpty() && !parser.isSet(QStringLiteral("help")) ? ExitUsage : ExitOk;
    }

    const QString command = positional.first();
    const QStringList rest = positional.mid(1);
    if (command == QLatin1String("info"))
        return runInfo(output, rest);
    if (command == QLatin1String("render"))
        return runRender(output, rest);
    if (command == QLatin1String("convert"))
        return runConvert(output, rest);
    return output.usageError(QStringLiteral("unknown command \"%1\".").arg(command));
}
