/*
 * Stands in for the host's file and dialog calls. Each override appends a short record to calls
 * and answers from the public fields. Open, read, size and close share the map of open handles,
 * and each handle has its own contents and read position.
 */
#include "FakeHost.h"

#include <algorithm>
#include <cstring>

double FakeHost::hostVersion()
{
    calls << QStringLiteral("version");
    return version;
}

std::uintptr_t FakeHost::hostWindowHandle()
{
    calls << QStringLiteral("window");
    return windowHandle;
}

QString FakeHost::hostPickFile(std::int32_t kind, const QString &suggested)
{
    calls << QStringLiteral("pick:%1:%2").arg(kind).arg(suggested);
    return pickAnswer;
}

QString FakeHost::hostDirectory(std::int32_t which)
{
    calls << QStringLiteral("directory:%1").arg(which);
    return directory;
}

std::int32_t FakeHost::hostOpenFile(const QString &name)
{
    calls << QStringLiteral("open:") + name;
    // Handles start at 1 and only grow, so a closed handle is never given out again.
    const std::int32_t handle = m_nextHandle++;
    // An unknown name still gets a handle, whose reads deliver nothing.
    m_open.insert(handle, Open {files.value(name), 0});
    return handle;
}

std::int32_t FakeHost::hostReadFile(std::int32_t handle, void *buffer, std::int32_t count)
{
    calls << QStringLiteral("read:%1").arg(count);
    auto it = m_open.find(handle);
    if (it == m_open.end() || count <= 0)
        return 0;
    // Reads stop at the end: 10 bytes read 4 at a time give 4, 4, 2, then 0.
    const qsizetype n = std::min<qsizetype>(count, it->contents.size() - it->position);
    std::memcpy(buffer, it->contents.constData() + it->position, size_t(n));
    it->position += n;
    return std::int32_t(n);
}

std::int32_t FakeHost::hostFileSize(std::int32_t handle)
{
    calls << QStringLiteral("size");
    if (reportedSize >= 0)
        return reportedSize;
    // An unknown or closed handle counts as empty and reports size 0.
    return std::int32_t(m_open.value(handle).contents.size());
}

void FakeHost::hostCloseFile(std::int32_t handle)
{
    calls << QStringLiteral("close");
    m_open.remove(handle);
}
