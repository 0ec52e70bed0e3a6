#pragma once

#include "core/OutputFile.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

// Output files for a run that writes many: each is written to a temporary file that takes its
// target's name only when complete, without a flush of its own; finish() then flushes once for
// the whole run. On Linux the temporary file has no name at all while it is written (O_TMPFILE)
// and a hidden one only between its link and its rename over an existing file; where the file
// system refuses unnamed files, and on other systems, it is a hidden file beside the target from
// the start. On POSIX systems each temporary file is locked while it is written, and the first
// file of a run in a folder removes the hidden files of that pattern no one holds: what killed
// runs left. Safe to use from several threads.
class TDeferredFlushFiles : public TOutputFiles
{
public:
    TDeferredFlushFiles() = default;
    ~TDeferredFlushFiles() override;
    TDeferredFlushFiles(const TDeferredFlushFiles &) = delete;
    TDeferredFlushFiles &operator=(const TDeferredFlushFiles &) = delete;

    std::unique_ptr<TOutputFile> create(const QString &fileName) override;
    // One sync of each file system written to (Linux: syncfs; elsewhere a flush of each file and
    // its folder).
    bool finish(QString &reason) override;

    // Called by the files as they take their names.
    void committed(const QString &finalName);
    // The same, with the file's absolute folder known.
    void committed(const QString &finalName, const QString &folder);
    // POSIX: a handle on the folder that the files in it are made and named through, opened once
    // for the run, so that each file's calls look up its own name only; -1 when it does not
    // open (the files then go by their full names).
    int folderHandle(const QString &folder);

private:
    std::mutex m_mutex;
    QSet<QString> m_folders; // where files took their names, for finish()
    QStringList m_files; // the files themselves, where each must be flushed on its own
    QHash<QString, int> m_folderHandles; // POSIX: folderHandle()'s, closed with the run
};

// The points of a run that a crash test stops it at. A test program installs the hook; nothing
// else does, so an ordinary run never calls it.
enum class TDeferredFilesPoint {
    HalfWritten, // half of one write() call's bytes reached the temporary file
    Committed, // a file took its name
};
using TDeferredFilesHook = void (*)(TDeferredFilesPoint point, const QString &fileName);
void SetDeferredFilesTestHook(TDeferredFilesHook hook);
