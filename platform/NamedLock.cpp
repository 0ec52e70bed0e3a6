#include "NamedLock.h"

#include <QDir>
#include <QStandardPaths>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {

#if !defined(Q_OS_WIN)
QString lockFileName(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}
#endif

} // namespace

bool TNamedLock::create(const QString &name)
{
    close();
#if defined(Q_OS_WIN)
    const std::wstring wide = name.toStdWString();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
    if (!mutex)
        return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    m_handle = reinterpret_cast<long long>(mutex);
    return true;
#else
    const QByteArray file = QFile::encodeName(lockFileName(name));
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A lock on a separate open of the file conflicts even within one process, as the mutex does.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_handle = fd;
    return true;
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
    TNamedLock probe;
    return !probe.create(name);
#endif
}
