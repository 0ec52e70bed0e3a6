#pragma once

// What a run of the core's operations shares, passed to the calls that use it: where its files
// are written, where its messages and questions go, and the colour maps and remap tables it has
// read or built. A batch run owns one per thread it converts on; the editor uses the default one.

#include "core/Message.h"
#include "core/OutputFile.h"
#include "core/Texture.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

// The colour maps on disk that IsColorMap, ReadColorMap and ReadLightTables have read, each file
// read once: for a step that reads the same map several times, such as the editor's start. A
// map that changes on disk meanwhile is not seen, so a cache lives for one step only.
class TColorMapCache
{
public:
    // The file's leading bytes (as many as the readers use), or nothing when it cannot be
    // opened; read at the first call for the name.
    const std::optional<QByteArray> &bytes(const QString &fileName);

private:
    QHash<QString, std::optional<QByteArray>> m_files;
};

// The remap tables built last. A batch run saves many files of one palette with one colour map,
// and a table takes far longer to build than to find.
class TRemapCache
{
public:
    // The table from `palette` onto `colorMap` (BuildRemapTable), built or found.
    TRemapTable table(const TColorMap &palette, const TColorMap &colorMap);

private:
    struct Recent
    {
        TColorMap palette;
        TColorMap colorMap;
        TRemapTable table;
    };
    static constexpr std::size_t RecentCount = 4;
    std::deque<Recent> m_recent;
};

// One run's context. Not for two threads at once: each thread of a run has its own; they may
// share Output, which is made for that.
class TRunContext
{
public:
    // How the run's files are written; null: QSaveFile, each flushed to disk as it takes its
    // name. Not owned.
    TOutputFiles *Output = nullptr;
    // Where the run's messages and questions go; empty: the installed message function.
    MessageFunction Messages;
    // Set for a step that reads each colour map once; empty: every read goes to the file.
    std::optional<TColorMapCache> ColorMaps;
    TRemapCache Remaps;

    // A file to write `fileName` through, as Output says.
    std::unique_ptr<TOutputFile> createFile(const QString &fileName) const;
    // Shows a message or asks a question through the run's sink.
    MsgAnswer message(const QString &text, const QString &caption, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok) const;
};

// The editor's context: QSaveFile, the installed message function, no colour-map cache unless
// a step sets one. The core's short forms (WriteMat without a context, ...) use it; it belongs
// to the thread the editor runs on. ResetSharedState empties it.
TRunContext &DefaultRunContext();
