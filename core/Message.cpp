#include "Message.h"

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

// Per thread because the readers that report through it run on a batch run's workers at once.
thread_local TReaderMessagesScope *readerScope = nullptr;

} // namespace

TReaderMessagesScope::TReaderMessagesScope(MessageFunction sink)
    : m_sink(std::move(sink))
    , m_outer(readerScope)
{
    readerScope = this;
}

TReaderMessagesScope::~TReaderMessagesScope()
{
    readerScope = m_outer;
}

MessageFunction setMessageFunction(MessageFunction function)
{
    MessageFunction previous = installed();
    installed() = function ? std::move(function) : MessageFunction(printToStandardError);
    return previous;
}

MsgAnswer showMessage(const QString &text, const QString &caption, MsgIcon icon, MsgButtons buttons)
{
    if (readerScope && readerScope->m_sink)
        return readerScope->m_sink(text, caption, icon, buttons);
    return installed()(text, caption, icon, buttons);
}

QString CannotCreateText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot create %1: %2").arg(QDir::toNativeSeparators(fileName), reason);
}

QString CannotWriteText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(fileName), reason);
}
