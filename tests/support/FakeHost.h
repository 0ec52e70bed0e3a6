#pragma once

#include "app/HostObject.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

// An in-process host editor object for tests: serves a map of file names to contents and
// records every call, in the ABI the library expects from the real host.
class FakeHost : public THostObject
{
public:
    double version = 93.0;
    std::uintptr_t windowHandle = 0;
    QString pickAnswer;
    QString directory;
    QMap<QString, QByteArray> files;
    // When set, HostFileSize answers this instead of the real size.
    std::int32_t reportedSize = -1;
    QStringList calls; // "open:name", "read:n", "size", "close", "pick:kind:suggested", ...

protected:
    double hostVersion() override;
    std::uintptr_t hostWindowHandle() override;
    QString hostPickFile(std::int32_t kind, const QString &suggested) override;
    QString hostDirectory(std::int32_t which) override;
    std::int32_t hostOpenFile(const QString &name) override;
    std::int32_t hostReadFile(std::int32_t handle, void *buffer, std::int32_t count) override;
    std::int32_t hostFileSize(std::int32_t handle) override;
    void hostCloseFile(std::int32_t handle) override;

private:
    struct Open
    {
        QByteArray contents;
        qsizetype position = 0;
    };

    QMap<std::int32_t, Open> m_open;
    std::int32_t m_nextHandle = 1;
};
