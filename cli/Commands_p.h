#pragma once

// What the command files of celwright-cli share. Not part of its interface (Commands.h).

#include "batch/BatchRun.h"
#include "core/Message.h"
#include "core/Procs.h"
#include "core/Texture.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QTextStream;

namespace Cli {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The caller's two streams. Errors are written at once, after what the output holds, so they
// keep their place among a run's lines. The output is written a line at a time to a terminal,
// so a run's lines appear as they come; to anything else (a file, a pipe) it goes in blocks,
// and all of it by the time the Output ends. Used from the calling thread only.
class Output
{
public:
    Output(QTextStream &out, QTextStream &err);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    void print(const QString &text);
    void error(const QString &line);
    // Bytes to the output's device as they are (an image); false when the output has no device.
    bool writeBytes(const QByteArray &bytes);
    // True when every print is written at once (to a terminal), false when in blocks.
    bool printsAtOnce() const { return m_flushEachPrint; }
    // "celwright-cli: message" and a pointer to the help (the command's, once set); returns
    // ExitUsage.
    int usageError(const QString &message);
    void setCommand(const QString &command) { m_command = command; }
    // Every print is written at once, as to a terminal: for a run that asks questions.
    void setFlushEachPrint() { m_flushEachPrint = true; }

private:
    QString m_command;
    QTextStream &m_out;
    QTextStream &m_err;
    bool m_flushEachPrint = false; // to a terminal, or set for questions
};

// A message box of the core, as a command saw it.
struct CapturedMessage
{
    QString text;
    QString caption;
    bool question = false;
    bool answeredYes = false;
};

// The core's messages of one file, collected so that they can be reported with the file they
// belong to, in list order: sink() is the message sink of the run's context. A question is answered on the terminal when
// `askOnTerminal`, otherwise No.
class MessageCollector
{
public:
    explicit MessageCollector(bool askOnTerminal = false);
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    MsgAnswer take(const QString &text, const QString &caption, MsgButtons buttons);
    // A message function that gives every message to take(); valid while the collector lives.
    MessageFunction sink();

    std::vector<CapturedMessage> messages;

private:
    bool m_askOnTerminal;
};

// ---- Parsing -------------------------------------------------------------------------------

// The options every command takes: help, help-all and version.
struct CommonOptions
{
    explicit CommonOptions(bool topLevel);
    QCommandLineOption help;
    QCommandLineOption helpAll;
    QCommandLineOption version;
    QCommandLineOption versionLower; // -v, as earlier versions took it; not in the help
};

// A command's help with its usage line as the user types it: "celwright-cli COMMAND ...".
QString commandHelp(const QCommandLineParser &parser, const QString &command);

// Where a command ends at its parse: after a usage error (reported), its help or the version.
struct CommandEnd
{
    int exitCode;
};

// What a command's one parse gives: its options, or the end of the command.
template<typename Options>
struct Parsed
{
    Parsed(Options given)
        : options(std::move(given))
    { }
    Parsed(CommandEnd end)
        : exitCode(end.exitCode)
    { }
    std::optional<Options> options; // empty when the command ends at its parse
    int exitCode = ExitOk;
};

// Runs a command: `run` with the options its parse gave, else the parse's exit code.
template<typename Options, typename Run>
int runParsed(Output &output, const Parsed<Options> &parsed, Run run)
{
    return parsed.options ? run(output, *parsed.options) : parsed.exitCode;
}

// A file argument as the help shows it.
struct FileSyntax
{
    const char *name;
    const char *help;
    const char *syntax = nullptr; // "FILE..." for several; the name when none
};

// An option as the help shows it.
struct OptionSyntax
{
    const char *name;
    const char *help;
    const char *value = nullptr; // the name of its value; none for a switch
    const char *letter = nullptr; // a one-letter name, listed first
};
// The options that several commands take, each with the command's own description.
OptionSyntax paletteOption(const char *help);
OptionSyntax jsonOption(const char *help);
// --limit-mb N: the most pixels, in MB of 2^20, that a command's images may hold together.
// Hostile files can declare far more than they hold (cels that all show one texture); a limit
// makes them refused before the work, not after it.
OptionSyntax limitOption(const char *help);
constexpr int DefaultLimitMb = 32;

// How many files a command takes, and its usage error for any other number, made from the
// number given.
struct FileCount
{
    qsizetype least = 1;
    qsizetype most = -1; // -1: no limit
    std::function<QString(qsizetype given)> mistake;
};

// A command's command line: its help's description (wrapped when shown), its files and its
// options in the order the help lists them; the common options follow.
struct CommandSyntax
{
    const char *name;
    const char *description;
    std::vector<FileSyntax> files;
    FileCount count;
    std::vector<OptionSyntax> options;
};

// A command's arguments as its one parse reads them, options by their long names. The readers
// that check a value report a usage error and return false when it is not taken.
class CommandLine
{
public:
    explicit CommandLine(Output &output)
        : m_output(output)
    { }

    // Parses by the syntax and counts the files; returns the end of the command when it ends here.
    std::optional<CommandEnd> parse(const CommandSyntax &syntax, const QStringList &arguments);

    bool isSet(const char *name) const;
    QString value(const char *name) const;
    QStringList files() const { return m_parser.positionalArguments(); }
    // The colour map --palette names, else the stored default palette.
    QString palette() const;

    // A whole number into `value`, left as it is when the option is absent.
    bool number(const char *name, int &value);
    // The pixels --limit-mb allows (DefaultLimitMb when it is absent); a usage error for a
    // value below 1.
    bool pixelLimit(qint64 &pixels);
    // A choice among words (any case) into `value`, left as it is when the option is absent;
    // refused as "--NAME must be ALLOWED, not "VALUE".", ALLOWED the words joined by "|" unless
    // given.
    template<typename T>
    bool choice(const char *name, std::initializer_list<std::pair<const char *, T>> choices,
                T &value, const char *allowed = nullptr);
    // Refuses the two options together: "--A and --B exclude each other.".
    bool excludeEachOther(const char *first, const char *second);
    // Reports a usage error; the command ends with ExitUsage.
    CommandEnd usageError(const QString &message);

private:
    Output &m_output;
    QCommandLineParser m_parser;
};

template<typename T>
bool CommandLine::choice(const char *name,
                         std::initializer_list<std::pair<const char *, T>> choices, T &value,
                         const char *allowed)
{
    if (!isSet(name))
        return true;
    const QString given = this->value(name).toLower();
    QStringList words;
    for (const auto &[word, choice] : choices) {
        if (given == QLatin1String(word)) {
            value = choice;
            return true;
        }
        words << QLatin1String(word);
    }
    usageError(QStringLiteral("--%1 must be %2, not \"%3\".")
                   .arg(QLatin1String(name),
                        allowed ? QString::fromLatin1(allowed) : words.join(QLatin1Char('|')),
                        this->value(name)));
    return false;
}

QString versionText();

// A command of a command line whose first word names one (celwright-cli's, gob's).
struct Command
{
    const char *name;
    int (*run)(Output &, const QStringList &);
};
// Runs such a command line: the common options, then COMMAND [ARGS...] handed to the command of
// that name. `prefix` is empty for celwright-cli's own commands, "gob" for gob's; --help-all
// shows the description and every command's help.
int runCommands(Output &output, const QString &prefix, const QString &description,
                const QString &commandsHelp, std::span<const Command> commands,
                const QStringList &arguments);
// A description broken into lines for the help; indented lines (examples) are kept whole.
QString wrapped(const QString &text);

// ---- Files and reasons ---------------------------------------------------------------------

// A file name as the user should see it: with the platform's separators, and control
// characters and bytes that are no UTF-8 escaped (DisplayFileName).
QString shown(const QString &fileName);
// "FILE: reason", the file named once: a reason of the core that begins with the file's name
// loses it there.
QString failureLine(const QString &fileName, const QString &reason);

// The reason a read failed: the core's text of the error (its box's when `shown`, as a run that
// shows its errors saw it), with the value at fault from the error's fields where that text does
// not name it (the depth of a BMP, the cel count of a MAT). Empty for no error.
QString readFailureReason(const TFileError &error, bool shown);
// The texts of the messages that were no question, joined.
QString messagesReason(const std::vector<CapturedMessage> &messages);
// True when a question was answered No (an overwrite declined).
bool declinedQuestion(const std::vector<CapturedMessage> &messages);

// A reader's result: true when it read; otherwise "FILE: reason" is printed, with `fallback`
// where the error names no reason.
bool readReporting(Output &output, const QString &fileName, const TReadResult &read,
                   const QString &fallback);
// Reads a MAT into the texture; on failure prints "FILE: reason" and returns false.
bool readTexture(Output &output, TTexture &texture, const QString &fileName);
// The same for the headers alone (ReadMatHeaders).
bool readHeaders(Output &output, TMatHeaders &headers, const QString &fileName);
// The same for the headers and the indices each cel uses (ReadMatIndexUse).
bool readIndexUse(Output &output, TMatHeaders &headers, std::array<TIndexSet, MaxCels> &used,
                  const QString &fileName);
// The same for cel 1's first level alone, the whole file checked (ReadMatPreview).
bool readPreview(Output &output, TTexture &texture, const QString &fileName);

// ---- Conversion jobs -----------------------------------------------------------------------

// One listed file's conversion, as reported.
struct ConvertJob
{
    QStringList lines; // its status lines
    TBatchFileResult result;
    std::vector<CapturedMessage> messages; // what the core showed meanwhile
};

struct ConvertJobsOptions
{
    int workers = 1; // 1: one after another on the calling thread
    bool askOnTerminal = false; // overwrite questions go to the terminal (one worker only)
    // With several workers, the calling thread, once it has to wait for a file, is woken when
    // this many files after it are done too (or all are), and then reports every file done in a
    // row: each wake-up costs more than a report. 1 reports each at once.
    int reportBatch = 1;
    // Called on the calling thread with each line as it comes, one worker only; the job's lines
    // are then empty.
    std::function<void(const QString &line)> streamLine;
};

// Converts every listed file and calls `done` on the calling thread for each file in list order,
// as soon as it and all before it are done. Entries that share no file with an earlier entry
// convert on the workers, each with a run and a texture of its own; the rest, and scripts,
// convert in list order on the calling thread once the workers are done, so the result is that
// of converting them one after another.
void runConvertJobs(const TBatchInputs &inputs, const TColorMap &colorMap,
                    const ConvertJobsOptions &options,
                    const std::function<void(int index, ConvertJob &job)> &done);

// ---- Commands ------------------------------------------------------------------------------

int runInfo(Output &output, const QStringList &arguments);
int runRender(Output &output, const QStringList &arguments);
int runConvert(Output &output, const QStringList &arguments);
int runCheck(Output &output, const QStringList &arguments);
int runThumbnail(Output &output, const QStringList &arguments);
// gob list, gob extract and gob pack.
int runGob(Output &output, const QStringList &arguments);

} // namespace Cli
