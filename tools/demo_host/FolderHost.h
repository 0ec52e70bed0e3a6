#pragma once

#include "app/HostObject.h"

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
class FolderHost : public THostObject
{
public:
    explicit FolderHost(const QString &dataDir, double version = 93.0);
    ~FolderHost() override;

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

protected:
    double hostVersion() override { return m_version; }
    std::uintptr_t hostWindowHandle() override { return m_windowHandle; }
    QString hostPickFile(std::int32_t kind, const QString &suggested) override;
    QString hostDirectory(std::int32_t) override { return directory(); }
    std::int32_t hostOpenFile(const QString &name) override;
    std::int32_t hostReadFile(std::int32_t handle, void *buffer, std::int32_t count) override;
    std::int32_t hostFileSize(std::int32_t handle) override;
    void hostCloseFile(std::int32_t handle) override { m_open.erase(handle); }

private:
    QString relativeAnswer(const QString &chosen) const;
    bool inside(const QString &canonicalPath) const;
    QString regularFileInside(const QString &path) const;
    QString findByName(const QString &fileName) const;

    QString m_root; // absolute, '/' separators
    QString m_canonicalRoot; // empty when the folder does not exist
    double m_version;
    std::uintptr_t m_windowHandle = 0;
    PickFunction m_pick;
    std::map<std::int32_t, std::unique_ptr<QFile>> m_open;
    std::int32_t m_nextHandle = 1;
};
