#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

// The core shows no widgets: every message box it needs goes through one injectable function.
// The editor installs a QMessageBox one, the command-line tool one that prints, tests one that
// records.

enum class MsgIcon { None, Information, Warning, Error, Question };
// SaveDiscardCancel is the question before unsaved changes would be lost.
enum class MsgButtons { Ok, YesNo, SaveDiscardCancel };
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel };

using MessageFunction = std::function<MsgAnswer(const QString &text, const QString &caption,
                                                MsgIcon icon, MsgButtons buttons)>;

// Installs the message function and returns the previous one. An empty function restores the
// default, which prints to standard error, answers No to every Yes/No question and Cancel to the
// save question, so that nothing is lost without a person's answer.
MessageFunction setMessageFunction(MessageFunction function);

// Shows a message through the installed function.
MsgAnswer showMessage(const QString &text, const QString &caption, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok);

// The texts of a file that cannot be created or written: "Cannot create NAME: REASON" and
// "Cannot write NAME: REASON", the name with the platform's separators.
QString CannotCreateText(const QString &fileName, const QString &reason);
QString CannotWriteText(const QString &fileName, const QString &reason);

// A failure the core does not handle itself (a file that cannot be created, say). Callers catch it
// where a command or a run ends and show what() to the user.
class CoreError : public std::runtime_error
{
public:
    explicit CoreError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const { return QString::fromStdString(what()); }
};

// Runs one command of a window. A CoreError or any other exception that escapes the body ends the
// command with a message box captioned "Error" (through the message function), so none ever
// unwinds into Qt's event loop; a report that fails in turn is dropped, as the command has ended
// either way. `aroundReport`, when given, is handed the report to run (the editor holds the
// desktop's requests back meanwhile). Returns false when the body failed.
bool RunReportedCommand(
    const std::function<void()> &body,
    const std::function<void(const std::function<void()> &report)> &aroundReport = {});
