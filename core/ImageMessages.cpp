// What Qt's image I/O logs, kept with the read or write it belongs to.

#include "ImageMessages_p.h"

#include <QtGlobal>

#include <mutex>

namespace ProcsInternal {

namespace {

thread_local ImageMessageScope *currentScope = nullptr;
QtMessageHandler previousHandler = nullptr;

bool fromImageIo(const QMessageLogContext &context, const QString &message)
{
    return (context.category && qstrcmp(context.category, "qt.gui.imageio") == 0)
           || message.startsWith(QLatin1String("libpng"))
           || message.startsWith(QLatin1String("QImageIOHandler"))
           || message.startsWith(QLatin1String("QImageReader"));
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (currentScope && type != QtFatalMsg && fromImageIo(context, message)) {
        currentScope->messages << message.trimmed();
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

ImageMessageScope::ImageMessageScope()
    : m_previous(currentScope)
{
    // Installed once, at the first read; every other message goes where it went before.
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(handler); });
    currentScope = this;
}

ImageMessageScope::~ImageMessageScope()
{
    currentScope = m_previous;
}

QString ImageMessageScope::folded(const QString &reason) const
{
    if (messages.isEmpty())
        return reason;
    return reason + QStringLiteral("; ") + messages.join(QStringLiteral("; "));
}

} // namespace ProcsInternal
