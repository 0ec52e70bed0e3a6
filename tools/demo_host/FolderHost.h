#pragma once

#include "app/HostInterface.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// What the host asks its file chooser for when the library calls HostPickFile.
struct PickRequest
{
    std::int32_t kind = 0;
    QString folder; // absolute folder the chooser opens in
    QString nameFilter; // Qt name filter, e.g. "Colour maps (*.cmp)"
    QString selectedFile; // absolute path to preselect; empty for none
};

// Answers the absolute path of the chosen file, or an empty string when cancelled.
using PickFunction = std::function<QString(const PickRequest &)>;

// A host editor object that serves one folder as the game data, in the ABI the library expects:
// the object's first word points at the table of 133 operations.
//
// Every name the library hands in is relative to the folder; nothing outside it is ever opened.
class FolderHost
{
public:
    explicit FolderHost(const QString &dataDir, double version = 93.0);
    FolderHost(const FolderHost &) = delete;
    FolderHost &operator=(const FolderHost &) = delete;
    ~FolderHost();

    // The pointer to pass to QuarryPluginLoadStdCall.
    void *object() { return &m_self; }

    double version() const { return m_version; }
    // The folder as the library sees it: absolute, native separators, trailing separator.
    QString directory() const;

    void setWindowHandle(std::uintptr_t handle) { m_windowHandle = handle; }
    // Without a pick function every pick answers "nothing chosen".
    void setPickFunction(PickFunction pick) { m_pick = std::move(pick); }

    // The canonical path of the file a host name stands for, or an empty string when the name
    // is refused or names no regular file inside the folder.
    QString resolve(const QString &name) const;

    static QString nameFilterFor(std::int32_t kind);

private:
    struct Self
    {
        const HostAnyFn *table;
        FolderHost *owner;
    };

    static FolderHost *from(void *self) { return static_cast<Self *>(self)->owner; }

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

    const char *text(const QString &value);
    QString pick(std::int32_t kind, const QString &suggested);
    QString relativeAnswer(const QString &chosen) const;
    std::int32_t open(const QString &name);
    bool inside(const QString &canonicalPath) const;
    QString regularFileInside(const QString &path) const;
    QString findByName(const QString &fileName) const;

    THostTable m_table {};
    Self m_self;
    QString m_root; // absolute, '/' separators
    QString m_canonicalRoot; // empty when the folder does not exist
    double m_version;
    std::uintptr_t m_windowHandle = 0;
    PickFunction m_pick;
    std::map<std::int32_t, std::unique_ptr<QFile>> m_open;
    std::int32_t m_nextHandle = 1;
    QByteArray m_text; // the last string handed out, valid until the next call
};
