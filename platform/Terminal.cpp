#include "Terminal.h"

#include <QByteArray>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

bool StandardInputIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool HandleIsTerminal(int handle)
{
    if (handle < 0)
        return false;
#ifdef Q_OS_WIN
    return _isatty(handle) != 0;
#else
    return isatty(handle) != 0;
#endif
}

MsgAnswer AskYesNoOnTerminal(const QString &question)
{
    std::fputs(question.toLocal8Bit().constData(), stderr);
    std::fputs(" [y/N] ", stderr);
    if (!StandardInputIsTerminal()) {
        // Not asked: end the prompt line so the declined question reads as one in a log.
        std::fputs("\n", stderr);
        std::fflush(stderr);
        return MsgAnswer::No;
    }
    std::fflush(stderr);

    // One whole line, however long; only its start can matter.
    QByteArray line;
    char buffer[256];
    bool ended = false;
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        line.append(buffer, qsizetype(std::strlen(buffer)));
        if (line.endsWith('\n')) {
            ended = true;
            break;
        }
    }
    if (!ended)
        std::fputs("\n", stderr); // end of input left the cursor after the prompt

    const QString answer = QString::fromLocal8Bit(line).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes") ? MsgAnswer::Yes
                                                                          : MsgAnswer::No;
}
