// What Qt's image I/O logs, kept with the read or write it belongs to.

#include "ImageMessages_p.h"

#include <QtGlobal>

#include <mutex>

#if !defined(Q_OS_WIN)
#include <cstdio>
#include <unistd.h>
#endif

namespace ProcsInternal {

namespace {

// Qt's message handler is one for the process and passes nothing of ours, so the decode a
// message belongs to is known only by the thread it is logged on.
thread_local ImageMessageScope *currentScope = nullptr;
QtMessageHandler previousHandler = nullptr;
// The standard error stream is one for the process: one scope at a time keeps it.
std::recursive_mutex standardErrorTurn;
// How deep this thread holds the turn, so that a nested scope does not wait for itself.
thread_local int standardErrorDepth = 0;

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

ImageMessageScope::ImageMessageScope(bool standardError)
    : m_previous(currentScope)
#if defined(Q_OS_WIN)
    , m_standardError(false)
#else
    , m_standardError(standardError)
#endif
{
    // Installed once, at the first read; every other message goes where it went before.
    static std::once_flag installed;
    std::call_once(installed, [] { previousHandler = qInstallMessageHandler(handler); });
    currentScope = this;
#if !defined(Q_OS_WIN)
    if (!m_standardError)
        return;
    standardErrorTurn.lock();
    if (standardErrorDepth++ > 0)
        return; // an outer scope of this thread keeps it already
    std::fflush(stderr);
    if (std::FILE *file = std::tmpfile()) {
        m_kept = ::dup(::fileno(file));
        std::fclose(file);
    }
    m_savedError = m_kept >= 0 ? ::dup(STDERR_FILENO) : -1;
    if (m_savedError < 0 || ::dup2(m_kept, STDERR_FILENO) < 0) {
        if (m_savedError >= 0)
            ::close(m_savedError);
        if (m_kept >= 0)
            ::close(m_kept);
        m_savedError = m_kept = -1;
    }
#else
    Q_UNUSED(standardError);
#endif
}

ImageMessageScope::~ImageMessageScope()
{
    restoreStandardError();
    currentScope = m_previous;
}

void ImageMessageScope::restoreStandardError()
{
#if !defined(Q_OS_WIN)
    if (!m_standardError)
        return;
    m_standardError = false;
    if (m_savedError >= 0) {
        std::fflush(stderr);
        ::dup2(m_savedError, STDERR_FILENO);
        ::close(m_savedError);
        QByteArray text(4096, '\0');
        const ssize_t got = ::pread(m_kept, text.data(), size_t(text.size()), 0);
        ::close(m_kept);
        m_savedError = m_kept = -1;
        text.truncate(qMax<ssize_t>(0, got));
        for (const QByteArray &line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                messages << QString::fromLocal8Bit(line.trimmed());
    }
    --standardErrorDepth;
    standardErrorTurn.unlock();
#endif
}

QString ImageMessageScope::folded(const QString &reason)
{
    restoreStandardError();
    if (messages.isEmpty())
        return reason;
    return reason + QStringLiteral("; ") + messages.join(QStringLiteral("; "));
}

} // namespace ProcsInternal
