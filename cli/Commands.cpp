// celwright-cli: the command line, the streams, help and version. Each command lives in a file
// of its own (InfoCommand, RenderCommand, ConvertCommand with ConvertJobs, CheckCommand,
// ThumbnailCommand, GobCommand);
// FailureReasons words what went wrong with a file.

#include "Commands.h"
#include "Commands_p.h"

#include "core/FileNames.h"

#include "core/Version.h"
#include "platform/SettingsStore.h"
#include "platform/Terminal.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileDevice>
#include <QTextStream>

#include <span>

namespace Cli {

// Printing flushes after each call only when the output stream writes to a QFileDevice whose
// handle HandleIsTerminal reports as a terminal. Other devices keep QTextStream's buffering until
// an error line, writeBytes or the destructor flushes them.
Output::Output(QTextStream &out, QTextStream &err)
    : m_out(out)
    , m_err(err)
{
    const auto *file = qobject_cast<QFileDevice *>(out.device());
    m_flushEachPrint = file && HandleIsTerminal(file->handle());
}

// Only the output stream needs flushing here, because error() flushes the error stream after every
// line it writes.
Output::~Output()
{
    m_out.flush();
}

void Output::print(const QString &text)
{
    m_out << text;
    if (m_flushEachPrint)
        m_out.flush();
}

void Output::error(const QString &line)
{
    // Both streams may lead to one file: what the output holds goes first. A failure is one
    // line whatever the names in it hold, and nothing in it reaches the terminal as a command.
    m_out.flush();
    m_err << DisplayFileName(line) << '\n';
    m_err.flush();
}

// The flush comes first so that text already printed lands before the raw bytes. The bytes then go
// straight to the device, past the stream's text encoding. Fails when there is no device, the
// device is not writable, the write is short, or a file device's flush fails.
bool Output::writeBytes(const QByteArray &bytes)
{
    m_out.flush();
    QIODevice *device = m_out.device();
    if (!device || !device->isWritable())
        return false;
    if (device->write(bytes) != bytes.size())
        return false;
    if (auto *file = qobject_cast<QFileDevice *>(device))
        return file->flush();
    return true;
}

// The hint names the command set by setCommand: with m_command "gob list" it reads "Try
// 'celwright-cli gob list --help'". Returning ExitUsage lets callers write "return
// output.usageError(...)".
int Output::usageError(const QString &message)
{
    error(QStringLiteral("celwright-cli: ") + message);
    const QString help = m_command.isEmpty()
        ? QStringLiteral("celwright-cli --help")
        : QStringLiteral("celwright-cli %1 --help").arg(m_command);
    error(QStringLiteral("Try '%1' for more information.").arg(help));
    return ExitUsage;
}

MessageCollector::MessageCollector(bool askOnTerminal)
    : m_askOnTerminal(askOnTerminal)
{ }

// The function keeps a pointer to this collector, so the collector must outlive every use of the
// sink. The icon is ignored.
MessageFunction MessageCollector::sink()
{
    return [this](const QString &text, const QString &caption, MsgIcon, MsgButtons buttons) {
        return take(text, caption, buttons);
    };
}

// Only YesNo counts as a question. It is put to the terminal only when m_askOnTerminal is set;
// otherwise answeredYes stays false and the answer is No. Every message is recorded in messages in
// arrival order, and other messages are answered Ok.
MsgAnswer MessageCollector::take(const QString &text, const QString &caption, MsgButtons buttons)
{
    CapturedMessage message {text, caption, buttons == MsgButtons::YesNo, false};
    if (message.question && m_askOnTerminal)
        message.answeredYes = AskYesNoOnTerminal(text) == MsgAnswer::Yes;
    messages.push_back(message);
    if (!message.question)
        return MsgAnswer::Ok;
    return message.answeredYes ? MsgAnswer::Yes : MsgAnswer::No;
}

// topLevel changes only the --help-all text. The lower-case -v is a hidden second spelling of -V.
CommonOptions::CommonOptions(bool topLevel)
    : help(QStringList {QStringLiteral("h"), QStringLiteral("help")},
           QStringLiteral("Shows this help."))
    , helpAll(QStringLiteral("help-all"),
              topLevel ? QStringLiteral("Shows this help and that of every command.")
                       : QStringLiteral("Shows this help."))
    , version(QStringList {QStringLiteral("V"), QStringLiteral("version")},
              QStringLiteral("Shows the version."))
    , versionLower(QStringLiteral("v"))
{
    versionLower.setFlags(QCommandLineOption::HiddenFromHelp);
}

// Example: Qt's text "Usage: /path/celwright-cli [options] FILE" with command "check" becomes
// "Usage: celwright-cli check [options] FILE". If " [options]" is missing or appears only after
// the first line, Qt's text is returned unchanged.
QString commandHelp(const QCommandLineParser &parser, const QString &command)
{
    // Qt's usage line names the program by its path and knows nothing of commands.
    QString text = parser.helpText();
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString options = QStringLiteral(" [options]");
    const qsizetype optionsAt = text.indexOf(options);
    if (lineEnd < 0 || optionsAt < 0 || optionsAt > lineEnd)
        return text;
    const QString program = command.isEmpty() ? QStringLiteral("celwright-cli")
                                              : QStringLiteral("celwright-cli ") + command;
    return QStringLiteral("Usage: ") + program + text.mid(optionsAt);
}

// Greedy wrapping at 79 columns. Splitting with SkipEmptyParts collapses runs of spaces in a
// wrapped paragraph. A single word longer than 79 characters stays whole on a line of its own, so
// lines can exceed Width only in that case.
QString wrapped(const QString &text)
{
    constexpr int Width = 79;
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        // Indented lines (examples) stay as they are.
        if (paragraph.startsWith(QLatin1Char(' ')) || paragraph.size() <= Width) {
            lines << paragraph;
            continue;
        }
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > Width) {
                lines << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString versionText()
{
    return QStringLiteral("celwright-cli %1\n").arg(QLatin1String(CelwrightVersion));
}

OptionSyntax paletteOption(const char *help)
{
    return {"palette", help, "FILE.cmp"};
}

OptionSyntax jsonOption(const char *help)
{
    return {"json", help};
}

OptionSyntax limitOption(const char *help)
{
    return {"limit-mb", help, "N"};
}

// Returns nullopt when the command should go on to run. Returns a CommandEnd when parsing already
// finished it: help, version or a usage error, which has already been printed.
std::optional<CommandEnd> CommandLine::parse(const CommandSyntax &syntax,
                                             const QStringList &arguments)
{
    const QString command = QLatin1String(syntax.name);
    m_parser.setApplicationDescription(wrapped(QString::fromUtf8(syntax.description)));
    for (const FileSyntax &file : syntax.files)
        m_parser.addPositionalArgument(QLatin1String(file.name), QString::fromUtf8(file.help),
                                       file.syntax ? QLatin1String(file.syntax) : QString());
    for (const OptionSyntax &option : syntax.options) {
        QStringList names {QLatin1String(option.name)};
        if (option.letter)
            names.prepend(QLatin1String(option.letter));
        m_parser.addOption(QCommandLineOption(names, QString::fromUtf8(option.help),
                                              option.value ? QLatin1String(option.value)
                                                           : QString()));
    }
    const CommonOptions common(false);
    m_parser.addOptions({common.help, common.helpAll, common.version, common.versionLower});
    // QCommandLineParser takes the first element as the program name and skips it; that name does
    // not reach the help, which commandHelp rewrites.
    if (!m_parser.parse(QStringList {QStringLiteral("celwright-cli ") + command} + arguments))
        return usageError(m_parser.errorText());
    if (m_parser.isSet(common.help) || m_parser.isSet(common.helpAll)) {
        m_output.print(commandHelp(m_parser, command));
        return CommandEnd {ExitOk};
    }
    if (m_parser.isSet(common.version) || m_parser.isSet(common.versionLower)) {
        m_output.print(versionText());
        return CommandEnd {ExitOk};
    }
    // A most below 0 means no upper bound: check's {1, -1} accepts one file or more, and for 0
    // files it prints the command's own mistake text.
    const qsizetype given = files().size();
    if (given < syntax.count.least || (syntax.count.most >= 0 && given > syntax.count.most))
        return usageError(syntax.count.mistake(given));
    return std::nullopt;
}

bool CommandLine::isSet(const char *name) const
{
    return m_parser.isSet(QLatin1String(name));
}

QString CommandLine::value(const char *name) const
{
    return m_parser.value(QLatin1String(name));
}

// Without --palette, the name comes from the stored settings' DefaultPalette each time this is
// called.
QString CommandLine::palette() const
{
    if (isSet("palette"))
        return value("palette");
    bool previewOn = false;
    return StoredSettings(previewOn).DefaultPalette;
}

// Megabytes become pixels by shifting by 20: the value 16 gives 16 × 1,048,576 = 16,777,216
// pixels. The cast to qint64 comes before the shift so large values do not overflow int. When the
// option is unset, DefaultLimitMb applies.
bool CommandLine::pixelLimit(qint64 &pixels)
{
    int megabytes = DefaultLimitMb;
    if (!number("limit-mb", megabytes))
        return false;
    if (megabytes < 1) {
        usageError(QStringLiteral("--limit-mb must be 1 or more, not %1.").arg(megabytes));
        return false;
    }
    pixels = qint64(megabytes) << 20;
    return true;
}

// An unset option leaves value as it was and succeeds. toInt fails on anything that is not a whole
// number within int's range; then the usage error is printed and false is returned.
bool CommandLine::number(const char *name, int &value)
{
    if (!isSet(name))
        return true;
    bool ok = false;
    const int number = this->value(name).toInt(&ok);
    if (ok) {
        value = number;
        return true;
    }
    usageError(QStringLiteral("--%1 needs a whole number, not \"%2\".")
                   .arg(QLatin1String(name), this->value(name)));
    return false;
}

// Fails only when both options are given; either one alone, or neither, passes.
bool CommandLine::excludeEachOther(const char *first, const char *second)
{
    if (!isSet(first) || !isSet(second))
        return true;
    usageError(QStringLiteral("--%1 and --%2 exclude each other.")
                   .arg(QLatin1String(first), QLatin1String(second)));
    return false;
}

CommandEnd CommandLine::usageError(const QString &message)
{
    return CommandEnd {m_output.usageError(message)};
}

QString shown(const QString &fileName)
{
    return ShownFileName(fileName);
}

// Example: with reason "NAME is too short", where NAME is the file's native or shown name, the
// result is "SHOWN: is too short". Only the first form that matches is stripped, and a reason that
// names no file keeps all its text after the colon.
QString failureLine(const QString &fileName, const QString &reason)
{
    // The core names a file as it is, or as it is shown.
    QString rest = reason;
    for (const QString &name : {QDir::toNativeSeparators(fileName), shown(fileName)}) {
        const QString named = name + QLatin1Char(' ');
        if (rest.startsWith(named)) {
            rest = rest.mid(named.size());
            break;
        }
    }
    return shown(fileName) + QStringLiteral(": ") + rest;
}

// Used for the top level (empty prefix) and for commands that have commands of their own. Options
// are parsed here only up to the command name; the rest go to the chosen command.
int runCommands(Output &output, const QString &prefix, const QString &description,
                const QString &commandsHelp, std::span<const Command> commands,
                const QStringList &arguments)
{
    const QString program = prefix.isEmpty() ? QStringLiteral("celwright-cli")
                                             : QStringLiteral("celwright-cli ") + prefix;
    const auto qualified = [&](const QString &name) {
        return prefix.isEmpty() ? name : prefix + QLatin1Char(' ') + name;
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const CommonOptions common(true);
    parser.addOptions({common.help, common.helpAll, common.version, common.versionLower});
    parser.addPositionalArgument(QStringLiteral("COMMAND"), commandsHelp,
                                 QStringLiteral("COMMAND [ARGS...]"));
    // Without this mode, an option such as --json after the command name would be parsed here and
    // rejected as unknown.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!parser.parse(QStringList {program} + arguments))
        return output.usageError(parser.errorText());
    if (parser.isSet(common.version) || parser.isSet(common.versionLower)) {
        output.print(versionText());
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    // --help-all prints this level's help and then runs each command with --help-all. setCommand
    // is called before each command so that its help and any error name it.
    if (parser.isSet(common.helpAll)) {
        output.print(commandHelp(parser, prefix));
        for (const Command &command : commands) {
            output.print(QStringLiteral("\n"));
            output.setCommand(qualified(QLatin1String(command.name)));
            // A command with commands of its own (gob) adds theirs.
            command.run(output, {QStringLiteral("--help-all")});
        }
        return ExitOk;
    }
    // No command and no --help still prints the help, but exits with the usage code.
    if (parser.isSet(common.help) || positional.isEmpty()) {
        output.print(commandHelp(parser, prefix));
        return parser.isSet(common.help) ? ExitOk : ExitUsage;
    }

    const QString name = positional.first();
    // Names are matched exactly and in order. setCommand comes first so that a usage error inside
    // the command suggests that command's --help.
    for (const Command &command : commands) {
        if (name == QLatin1String(command.name)) {
            output.setCommand(qualified(name));
            return command.run(output, positional.mid(1));
        }
    }
    return output.usageError(
        QStringLiteral("unknown %1command \"%2\".")
            .arg(prefix.isEmpty() ? QString() : prefix + QLatin1Char(' '), name));
}

namespace {

// This order is the order in which --help-all prints the commands' help.
const Command commands[] = {
    {"info", runInfo},
    {"render", runRender},
    {"convert", runConvert},
    {"check", runCheck},
    {"thumbnail", runThumbnail},
    {"gob", runGob},
};

const char *const overview = "Celwright's command-line tool for Jedi Knight MAT textures.\n\n"
                             "Commands:\n"
                             "  info FILE.mat              Show what a MAT file holds.\n"
                             "  render FILE.mat -o OUT     Render cels to a BMP or PNG image.\n"
                             "  convert FILE...            Convert MATs to build scripts, BMPs "
                             "and scripts to MATs.\n"
                             "  check FILE|DIR...          Find invalid and suspicious MATs.\n"
                             "  thumbnail -s SIZE IN OUT   Write cel 1 as a PNG thumbnail.\n"
                             "  gob list|extract|pack ...  List, extract and pack the game's "
                             "archives.\n\n"
                             "Exit codes: 0 success, 1 a file could not be read, converted or "
                             "written\n"
                             "(for check: a file is invalid), 2 a usage error.\n\n"
                             "'celwright-cli COMMAND --help' describes a command's options.";

} // namespace

} // namespace Cli

using namespace Cli;

// arguments[0], the program path, is dropped before dispatch. The Restore guard puts the previous
// message function back on every way out of this function, including an exception.
int runCli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Output output(out, err);
    // Messages of the core that no command collects are printed in the form its default prints
    // them; questions are answered No. Commands collect what their runs and readers say on other
    // threads, so this is called on the calling thread only.
    MessageFunction previous = setMessageFunction(
        [&output](const QString &text, const QString &caption, MsgIcon, MsgButtons buttons) {
            output.error(caption + QStringLiteral(": ") + text);
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
        });
    struct Restore
    {
        MessageFunction &previous;
        ~Restore() { setMessageFunction(std::move(previous)); }
    } restore {previous};

    return runCommands(output, QString(), QLatin1String(overview),
                       QStringLiteral("info, render, convert, check, thumbnail or gob, followed "
                                      "by its own options and files."),
                       commands, arguments.mid(1));
}
