/*
 * Sends every message through one replaceable function, a function-local static whose default
 * prints to standard error. RunReportedCommand runs a command body and turns any exception that
 * escapes it into a text. It shows that text through the installed function, or hands the showing
 * to the caller's aroundReport.
 */
#include "Message.h"

#include "FileNames.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <new>

namespace {

MsgAnswer printToStandardError(const QString &text, const QString &caption, MsgIcon,
                               MsgButtons buttons)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    switch (buttons) {
    case MsgButtons::YesNo:
        return MsgAnswer::No;
    case MsgButtons::SaveDiscardCancel:
        return MsgAnswer::Cancel;
    case MsgButtons::Ok:
        break;
    }
    return MsgAnswer::Ok;
}

MessageFunction &installed()
{
    // A function-local static is set up on first use, so the default is in place even when
    // showMessage runs before any setMessageFunction call.
    static MessageFunction function = printToStandardError;
    return function;
}

} // namespace

MessageFunction setMessageFunction(MessageFunction function)
{
    // The old function is copied out before the slot is overwritten, so the caller gets back what
    // it can reinstall later.
    MessageFunction previous = installed();
    installed() = function ? std::move(function) : MessageFunction(printToStandardError);
    return previous;
}

MsgAnswer showMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons)
{
    return installed()(text, caption, icon, buttons);
}

QString CannotCreateText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot create %1: %2").arg(ShownFileName(fileName), reason);
}

QString CannotWriteText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(ShownFileName(fileName), reason);
}

bool RunReportedCommand(const std::function<void()> &body,
                        const std::function<void(const std::function<void()> &report)> &aroundReport)
{
    QString error;
    // The handlers run from most to least specific. CoreError derives from std::runtime_error, so
    // the std::exception handler must come after it or would take it first.
    try {
        body();
        return true;
    } catch (const CoreError &e) {
        error = e.message();
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("There is not enough memory to complete the command.");
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("The command failed for an unknown reason.");
    }
    const auto report = [&error] {
        try {
            showMessage(error, QStringLiteral("Error"), MsgIcon::Error);
        } catch (...) {
            // Nothing more can be reported.
        }
    };
    if (aroundReport)
        aroundReport(report);
    else
        report();
    return false;
}
