#pragma once

#include "core/OutputFile.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

// Output files for a run that writes many: each is written to a temporary file that takes its
// target's name only when complete, without a flush of its own; finish() then flushes once for
// the whole run. The temporary file is a hidden file beside the target. On POSIX systems it is
// made with O_EXCL and locked while it is written, and the first file of a run in a folder
// removes the hidden files of that pattern no one holds: what killed runs left. Safe to use from
// several threads.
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

