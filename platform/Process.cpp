/*
 * Asks the operating system where the running executable and a given module live, and builds a
 * shared library's file name for the platform. ExecutableFileName uses Qt's answer when an
 * application object exists and the system's otherwise. ExecutableDirectory builds on it and falls
 * back to the current folder.
 */
#include "Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <windows.h>

#include <vector>
#else
#include <dlfcn.h>
#endif

QString ExecutableFileName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    // GetModuleFileNameW returns the buffer size when it truncates. So a length equal to the
    // buffer is refused, just as zero is.
    if (length > 0 && length < buffer.size())
        return QFileInfo(QString::fromWCharArray(buffer.data(), int(length))).absoluteFilePath();
#elif defined(Q_OS_LINUX)
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!executable.isEmpty())
        return executable;
#endif
    return {};
}

QString ExecutableDirectory()
{
    const QString executable = ExecutableFileName();
    return executable.isEmpty() ? QDir::currentPath() : QFileInfo(executable).absolutePath();
}

QString ModuleFileName(const void *address)
{
#if defined(Q_OS_WIN)
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT means the module handle needs no release. The address alone picks the
    // module, so any function or variable inside it will do.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(module, buffer.data(), DWORD(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), int(length)));
#else
    Dl_info info {};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
#endif
}

QString SharedLibraryFileName(const QString &baseName)
{
#if defined(Q_OS_WIN)
    return baseName + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("lib") + baseName + QStringLiteral(".dylib");
#else
    return QStringLiteral("lib") + baseName + QStringLiteral(".so");
#endif
}
