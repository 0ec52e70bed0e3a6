#pragma once

#include "app/HostInterface.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>

// An in-process host editor object for tests: serves a map of file names to contents and
// records every call, in the ABI the library expects from the real host.
class FakeHost
{
public:
    FakeHost();
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    void *object() { return &m_self; }
    THost host() { return THost(object()); }

    double version = 93.0;
    std::uintptr_t windowHandle = 0;
    QString pickAnswer;
    QString directory;
    QMap<QString, QByteArray> files;
    // When set, HostFileSize answers this instead of the real size.
    std::int32_t reportedSize = -1;
    QStringList calls; // "open:name", "read:n", "size", "close", "pick:kind:suggested", ...

private:
    struct Open
    {
        QByteArray contents;
        qsizetype position = 0;
    };

    struct Self
    {
        const HostAnyFn *table;
        FakeHost *owner;
    };

    static FakeHost *from(void *self) { return static_cast<Self *>(self)->owner; }
    static double CELWRIGHT_HOSTCALL versionThunk(void *self);
    static std::uintptr_t CELWRIGHT_HOSTCALL windowThunk(void *self);
    static const char *CELWRIGHT_HOSTCALL pickThunk(void *self, std::int32_t kind,
                                                    const char *suggested);
    static const char *CELWRIGHT_HOSTCALL directoryThunk(void *self, std::int32_t which);
    static std::int32_t CELWRIGHT_HOSTCALL openThunk(void *self, const char *name);
    static std::int32_t CELWRIGHT_HOSTCALL readThunk(void *self, std::int32_t handle, void *buffer,
                                                     std::int32_t count);
    static std::int32_t CELWRIGHT_HOSTCALL sizeThunk(void *self, std::int32_t handle);
    static void CELWRIGHT_HOSTCALL closeThunk(void *self, std::int32_t handle);

    THostTable m_table {};
    Self m_self;
    QMap<std::int32_t, Open> m_open;
    std::int32_t m_nextHandle = 1;
    std::string m_text; // the last string handed out, valid until the next call
};
