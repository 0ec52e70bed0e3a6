#include "FakeHost.h"

#include <algorithm>
#include <cstring>

FakeHost::FakeHost()
    : m_self {m_table.data(), this}
{
    m_table = MakeHostTable({&versionThunk, &windowThunk, &pickThunk, &directoryThunk, &openThunk,
                             &readThunk, &sizeThunk, &closeThunk});
}

double FakeHost::versionThunk(void *self)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("version");
    return host->version;
}

std::uintptr_t FakeHost::windowThunk(void *self)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("window");
    return host->windowHandle;
}

const char *FakeHost::pickThunk(void *self, std::int32_t kind, const char *suggested)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("pick:%1:%2").arg(kind).arg(QString::fromLocal8Bit(suggested));
    host->m_text = host->pickAnswer.toStdString();
    return host->m_text.c_str();
}

const char *FakeHost::directoryThunk(void *self, std::int32_t which)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("directory:%1").arg(which);
    host->m_text = host->directory.toStdString();
    return host->m_text.c_str();
}

std::int32_t FakeHost::openThunk(void *self, const char *name)
{
    FakeHost *host = from(self);
    const QString fileName = QString::fromLocal8Bit(name);
    host->calls << QStringLiteral("open:") + fileName;
    const std::int32_t handle = host->m_nextHandle++;
    // An unknown name still gets a handle, whose reads deliver nothing.
    host->m_open.insert(handle, Open {host->files.value(fileName), 0});
    return handle;
}

std::int32_t FakeHost::readThunk(void *self, std::int32_t handle, void *buffer, std::int32_t count)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("read:%1").arg(count);
    auto it = host->m_open.find(handle);
    if (it == host->m_open.end() || count <= 0)
        return 0;
    const qsizetype n = std::min<qsizetype>(count, it->contents.size() - it->position);
    std::memcpy(buffer, it->contents.constData() + it->position, size_t(n));
    it->position += n;
    return std::int32_t(n);
}

std::int32_t FakeHost::sizeThunk(void *self, std::int32_t handle)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("size");
    if (host->reportedSize >= 0)
        return host->reportedSize;
    return std::int32_t(host->m_open.value(handle).contents.size());
}

void FakeHost::closeThunk(void *self, std::int32_t handle)
{
    FakeHost *host = from(self);
    host->calls << QStringLiteral("close");
    host->m_open.remove(handle);
}
