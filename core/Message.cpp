#include "Message.h"

#include "_strings.h"

#include <QDir>

#include <cstdio>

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
    static MessageFunction function = printToStandardError;
    return function;
}

} // namespace

MessageFunction setMessageFunction(MessageFunction function)
{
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
