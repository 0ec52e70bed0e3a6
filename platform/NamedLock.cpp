/*
 * Makes a per-user lock that one process holds at a time: a named mutex on Windows, and an
 * exclusive flock on a file in the private runtime folder elsewhere. tryCreate first releases
 * anything this object holds, close releases it, and exists probes by trying to take the lock.
 */
#include "NamedLock.h"

#include "RuntimeFolder.h"

#include <QFile>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

TNamedLock::Result TNamedLock::tryCreate(const QString &name, QString *error)
{
    close();
#if defined(Q_OS_WIN)
    Q_UNUSED(error);
    const std::wstring wide = name.toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (!mutex)
        return Result::Unavailable;
    // On Windows the lock is the mutex's existence, not its ownership. When the name exists
    // already, the handle just opened is dropped, so this object holds nothing.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return Result::Held;
    }
    m_handle = reinterpret_cast<long long>(mutex);
    return Result::Taken;
#else
    const QString folder = PrivateRuntimeFolder(error);
    if (folder.isEmpty())
        return Result::Unavailable;
    const QByteArray file = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    // O_NOFOLLOW refuses a link placed under the lock's name, and mode 0600 keeps a new file the
    // user's own.
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unavailable;
    }
    // A lock on a separate open of the file conflicts even within one process, as the mutex does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Result::Held;
    }
    m_handle = fd;
    return Result::Taken;
#endif
}

void TNamedLock::close()
{
    if (m_handle == InvalidHandle)
        return;
#if defined(Q_OS_WIN)
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    // The file stays: removing it could let two processes lock two different files.
    ::close(int(m_handle));
#endif
    m_handle = InvalidHandle;
}

bool TNamedLock::exists(const QString &name)
{
#if defined(Q_OS_WIN)
    const std::wstring wide = name.toStdWString();
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str());
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
#else
    // A probe that gets Taken releases the lock again in its destructor, so asking never leaves
    // the lock held. Unavailable counts as not held.
    TNamedLock probe;
    return probe.tryCreate(name) == Result::Held;
#endif
}
