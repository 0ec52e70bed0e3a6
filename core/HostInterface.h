#pragma once

// The host level editor's object, as the host hands it to the plug-in entry.
//
// The object is a pointer whose first word points at a table of function pointers; slot N is
// operation N. Every function takes the object pointer first. Strings the host returns are
// zero-terminated 8-bit text owned by the host and valid until its next call.
//
// Header-only, plain C++ over Qt Core, so that the texture core may include it.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
#define CELWRIGHT_HOSTCALL __stdcall
#else
#define CELWRIGHT_HOSTCALL
#endif

namespace HostSlot {
constexpr int Version = 3;
constexpr int WindowHandle = 66;
constexpr int PickFile = 96;
constexpr int Directory = 114;
constexpr int OpenFile = 126;
constexpr int ReadFile = 127;
constexpr int FileSize = 130;
constexpr int CloseFile = 132;
constexpr int TableSize = 133; // slots 0..132
} // namespace HostSlot

// Kinds for HostPickFile.
namespace HostFileKind {
constexpr std::int32_t ColorMap = 3;
constexpr std::int32_t Texture = 5;
} // namespace HostFileKind

extern "C" {
using HostVersionFn = double(CELWRIGHT_HOSTCALL *)(void *self);
using HostWindowHandleFn = std::uintptr_t(CELWRIGHT_HOSTCALL *)(void *self);
using HostPickFileFn
    = const char *(CELWRIGHT_HOSTCALL *)(void *self, std::int32_t kind, const char *suggested);
using HostDirectoryFn = const char *(CELWRIGHT_HOSTCALL *)(void *self, std::int32_t which);
using HostOpenFileFn = std::int32_t(CELWRIGHT_HOSTCALL *)(void *self, const char *name);
using HostReadFileFn = std::int32_t(CELWRIGHT_HOSTCALL *)(void *self, std::int32_t handle,
                                                          void *buffer, std::int32_t count);
using HostFileSizeFn = std::int32_t(CELWRIGHT_HOSTCALL *)(void *self, std::int32_t handle);
using HostCloseFileFn = void(CELWRIGHT_HOSTCALL *)(void *self, std::int32_t handle);
using HostAnyFn = void (*)();
}

// The table a host object's first word points at.
using THostTable = std::array<HostAnyFn, HostSlot::TableSize>;

// A thin typed view of a host object. Copying it copies the pointer; the host owns the object.
class THost
{
public:
    THost() = default;
    explicit THost(void *object)
        : m_object(object)
    { }

    bool isNull() const { return m_object == nullptr; }
    void *object() const { return m_object; }

    double HostVersion() const { return slot<HostVersionFn>(HostSlot::Version)(m_object); }
    std::uintptr_t HostWindowHandle() const
    {
        return slot<HostWindowHandleFn>(HostSlot::WindowHandle)(m_object);
    }
    // The chosen name, at most 255 characters; empty when nothing was chosen.
    QString HostPickFile(std::int32_t kind, const QString &suggested) const
    {
        const QByteArray s = suggested.toLocal8Bit();
        return hostText(slot<HostPickFileFn>(HostSlot::PickFile)(m_object, kind, s.constData()));
    }
    QString HostDirectory(std::int32_t which) const
    {
        return hostText(slot<HostDirectoryFn>(HostSlot::Directory)(m_object, which));
    }
    std::int32_t HostOpenFile(const QString &name) const
    {
        const QByteArray n = name.toLocal8Bit();
        return slot<HostOpenFileFn>(HostSlot::OpenFile)(m_object, n.constData());
    }
    // Zeroes the buffer first and returns the number of bytes the host delivered, held to
    // 0..count, so a caller never reads past what was delivered.
    std::int32_t HostReadFile(std::int32_t handle, void *buffer, std::int32_t count) const
    {
        if (count <= 0)
            return 0;
        std::memset(buffer, 0, static_cast<std::size_t>(count));
        const std::int32_t delivered
            = slot<HostReadFileFn>(HostSlot::ReadFile)(m_object, handle, buffer, count);
        return delivered < 0 ? 0 : (delivered > count ? count : delivered);
    }
    std::int32_t HostFileSize(std::int32_t handle) const
    {
        return slot<HostFileSizeFn>(HostSlot::FileSize)(m_object, handle);
    }
    void HostCloseFile(std::int32_t handle) const
    {
        slot<HostCloseFileFn>(HostSlot::CloseFile)(m_object, handle);
    }

private:
    template<typename Fn> Fn slot(int index) const
    {
        auto table = *static_cast<HostAnyFn *const *>(m_object);
        return reinterpret_cast<Fn>(table[index]);
    }
    // The library takes at most 255 characters of a host string at once.
    static QString hostText(const char *text)
    {
        if (!text)
            return {};
        qsizetype length = 0;
        while (length < 255 && text[length] != '\0')
            ++length;
        return QString::fromLocal8Bit(text, length);
    }

    void *m_object = nullptr;
};
