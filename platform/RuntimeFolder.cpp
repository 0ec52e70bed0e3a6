/*
 * Picks a folder that only the current user can reach: first XDG_RUNTIME_DIR, then a folder made
 * under the user's cache folder. Each candidate is checked with PrivateFolderProblem before it is
 * returned. On Windows the temporary path is returned without checks. When both candidates fail,
 * both reasons are joined into the error text.
 */
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString PrivateFolderProblem(const QString &folder, unsigned owner)
{
#if defined(Q_OS_WIN)
    Q_UNUSED(folder);
    Q_UNUSED(owner);
    return {};
#else
    struct stat status;
    // A link is refused: whoever owns it may turn it elsewhere.
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        return QStringLiteral("it is not a folder");
    if (status.st_uid != owner)
        return QStringLiteral("it belongs to another user");
    // Any group or other permission bit fails the check. A folder of mode 0750 gives "other users
    // may use it (mode 0750)", with the mode written in octal to four digits.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("other users may use it (mode %1)")
            .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
#endif
}

QString PrivateRuntimeFolder(QString *error)
{
#if defined(Q_OS_WIN)
    return QDir::tempPath();
#else
    const unsigned user = ::geteuid();
    QString problem;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        problem = PrivateFolderProblem(runtime, user);
        if (problem.isEmpty())
            return runtime;
        problem = QStringLiteral("%1: %2").arg(runtime, problem);
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = cache + QStringLiteral("/celwright-runtime");
    // The cache folder is made as private as the folder itself; an existing one keeps its mode.
    ::mkdir(QFile::encodeName(cache).constData(), S_IRWXU);
    ::mkdir(QFile::encodeName(folder).constData(), S_IRWXU);
    // A folder that exists already makes mkdir fail. This check, not mkdir's result, decides
    // whether the folder is used.
    const QString own = PrivateFolderProblem(folder, user);
    if (own.isEmpty())
        return folder;
    if (error) {
        *error = QStringLiteral("%1: %2").arg(folder, own);
        if (!problem.isEmpty())
            *error = problem + QStringLiteral("; ") + *error;
    }
    return {};
#endif
}
