#pragma once

#include "core/HostInterface.h"

// The host side of the host object ABI, for the host objects this project makes itself (the demo
// host, the tests' fake host): derive, answer the operations, and hand object() to the library.
//
// The C boundary is kept here once: nothing is thrown across it (an operation that throws answers
// its failure value: 0, an empty string, or -1 for an open), names arrive as text (a null name as
// an empty one), and a string handed out stays valid until the next call.
class THostObject
{
public:
    THostObject()
        : m_self {m_table.data(), this}
    {
        // Every slot the library never calls does nothing.
        m_table.fill(reinterpret_cast<HostAnyFn>(&unusedThunk));
        m_table[HostSlot::Version] = entry<HostVersionFn>(&versionThunk);
        m_table[HostSlot::WindowHandle] = entry<HostWindowHandleFn>(&windowThunk);
        m_table[HostSlot::PickFile] = entry<HostPickFileFn>(&pickThunk);
        m_table[HostSlot::Directory] = entry<HostDirectoryFn>(&directoryThunk);
        m_table[HostSlot::OpenFile] = entry<HostOpenFileFn>(&openThunk);
        m_table[HostSlot::ReadFile] = entry<HostReadFileFn>(&readThunk);
        m_table[HostSlot::FileSize] = entry<HostFileSizeFn>(&sizeThunk);
        m_table[HostSlot::CloseFile] = entry<HostCloseFileFn>(&closeThunk);
    }
    virtual ~THostObject() = default;
    THostObject(const THostObject &) = delete;
    THostObject &operator=(const THostObject &) = delete;

    // The pointer to pass to QuarryPluginLoadStdCall.
    void *object() { return &m_self; }
    THost host() { return THost(object()); }

protected:
    virtual double hostVersion() = 0;
    virtual std::uintptr_t hostWindowHandle() = 0;
    virtual QString hostPickFile(std::int32_t kind, const QString &suggested) = 0;
    virtual QString hostDirectory(std::int32_t which) = 0;
    virtual std::int32_t hostOpenFile(const QString &name) = 0;
    virtual std::int32_t hostReadFile(std::int32_t handle, void *buffer, std::int32_t count) = 0;
    virtual std::int32_t hostFileSize(std::int32_t handle) = 0;
    virtual void hostCloseFile(std::int32_t handle) = 0;

private:
    // The object the library sees: its first word points at the table.
    struct Self
    {
        const HostAnyFn *table;
        THostObject *owner;
    };

    // Converting through the slot's own type checks each thunk against the ABI.
    template<typename Fn> static HostAnyFn entry(Fn function)
    {
        return reinterpret_cast<HostAnyFn>(function);
    }
    static THostObject *from(void *self) { return static_cast<Self *>(self)->owner; }
    static QString name(const char *text)
    {
        return text ? QString::fromLocal8Bit(text) : QString();
    }

    template<typename Answer, typename Operation>
    static Answer guarded(Answer failure, Operation operation)
    {
        try {
            return operation();
        } catch (...) {
            return failure;
        }
    }

    const char *text(const QString &value)
    {
        m_text = guarded(QByteArray(), [&] { return value.toLocal8Bit(); });
        return m_text.constData();
    }

    static void CELWRIGHT_HOSTCALL unusedThunk(void *) { }
    static double CELWRIGHT_HOSTCALL versionThunk(void *self)
    {
        return guarded(0.0, [&] { return from(self)->hostVersion(); });
    }
    static std::uintptr_t CELWRIGHT_HOSTCALL windowThunk(void *self)
    {
        return guarded(std::uintptr_t(0), [&] { return from(self)->hostWindowHandle(); });
    }
    static const char *CELWRIGHT_HOSTCALL pickThunk(void *self, std::int32_t kind,
                                                    const char *suggested)
    {
        THostObject *host = from(self);
        return host->text(
            guarded(QString(), [&] { return host->hostPickFile(kind, name(suggested)); }));
    }
    static const char *CELWRIGHT_HOSTCALL directoryThunk(void *self, std::int32_t which)
    {
        THostObject *host = from(self);
        return host->text(guarded(QString(), [&] { return host->hostDirectory(which); }));
    }
    static std::int32_t CELWRIGHT_HOSTCALL openThunk(void *self, const char *fileName)
    {
        return guarded(std::int32_t(-1), [&] { return from(self)->hostOpenFile(name(fileName)); });
    }
    static std::int32_t CELWRIGHT_HOSTCALL readThunk(void *self, std::int32_t handle, void *buffer,
                                                     std::int32_t count)
    {
        return guarded(std::int32_t(0),
                       [&] { return from(self)->hostReadFile(handle, buffer, count); });
    }
    static std::int32_t CELWRIGHT_HOSTCALL sizeThunk(void *self, std::int32_t handle)
    {
        return guarded(std::int32_t(0), [&] { return from(self)->hostFileSize(handle); });
    }
    static void CELWRIGHT_HOSTCALL closeThunk(void *self, std::int32_t handle)
    {
        try {
            from(self)->hostCloseFile(handle);
        } catch (...) {
            // Nothing crosses the C boundary; a failed close leaves nothing to report.
        }
    }

    THostTable m_table {};
    Self m_self;
    QByteArray m_text; // the last string handed out
};
