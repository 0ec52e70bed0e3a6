#pragma once

// What the command files of celwright-cli share. Not part of its interface (Commands.h).

#include "batch/BatchRun.h"
#include "core/Message.h"
#include "core/o_struct.h"

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QCommandLineParser;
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

// While one lives on a thread, the core's messages on that thread are collected into it instead
// of printed, so that they can be reported with the file they belong to, in list order. A
// question is answered on the terminal when `askOnTerminal`, otherwise No.
class MessageCollector
{
public:
    explicit MessageCollector(bool askOnTerminal = false);
    ~MessageCollector();
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    static MessageCollector *current();
    MsgAnswer take(const QString &text, const QString &caption, MsgButtons buttons);

    std::vector<CapturedMessage> messages;

private:
    bool m_askOnTerminal;
    MessageCollector *m_previous;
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

// Adds the common options and parses a command's own arguments. Returns the exit code when the
// command ends here: after a usage error (reported), its help or the version.
std::optional<int> parseCommand(Output &output, QCommandLineParser &parser, const QString &command,
                                const QStringList &arguments);

// Reads a whole-number option into value (left as it is when the option is absent); false,
// after reporting, when it is no whole number.
bool numberOption(Output &output, const QCommandLineParser &parser,
                  const QCommandLineOption &option, int &value);

QString versionText();
// A description broken into lines for the help; indented lines (examples) are kept whole.
QString wrapped(const QString &text);

// ---- Files and reasons ---------------------------------------------------------------------

// A file name as the user should see it: with the platform's separators, and control
// characters and bytes that are no UTF-8 escaped (DisplayFileName).
QString shown(const QString &fileName);
// "FILE: reason", the file named once: a reason of the core that begins with the file's name
// loses it there.
QString failureLine(const QString &fileName, const QString &reason);

// Why a file cannot be opened for reading, as the system sees it: "no such file", "it is a
// folder", "not a regular file" or the open call's own reason; empty when it opens.
QString openProblem(const QString &fileName);

// The reason a read of `fileName` failed: the reader's error text, else the messages it showed,
// each with the value at fault added where the core's text does not name it (the width of a
// BMP, the cel count of a MAT). Empty when neither says anything.
QString readFailureReason(const QString &fileName, const QString &errorText,
                          const std::vector<CapturedMessage> &messages);
// The texts of the messages that were no question, joined.
QString messagesReason(const std::vector<CapturedMessage> &messages);
// True when a question was answered No (an overwrite declined).
bool declinedQuestion(const std::vector<CapturedMessage> &messages);

// Reads a MAT into the texture with messages collected; on failure prints "FILE: reason" and
// returns false.
bool readTexture(Output &output, TTexture &texture, const QString &fileName);
// The same for the headers alone (ReadMatHeaders).
bool readHeaders(Output &output, TMatHeaders &headers, const QString &fileName);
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
    // With several workers, `done` is called for files in runs of this many (fewer at the end):
    // each wake-up of the calling thread costs more than its report. 1 reports each at once.
    int reportBatch = 1;
    // Called on the calling thread with each line as it comes, one worker only; the job's lines
    // are then empty.
    std::function<void(const QString &line)> streamLine;
};

// Converts every listed file and calls `done` on the calling thread for each file in list order,
// as soon as it and all before it are done. Entries that share no file with another entry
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

} // namespace Cli
