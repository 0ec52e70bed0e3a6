#pragma once

#include "core/OutputFile.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

// Output files for a run that writes many: each is written to a temporary file that takes its
// target's name only when complete, without a flush of its own; finish() then flushes once for
// the whole run. The temporary file has no name where the system allows (Linux), else it is a
// hidden file beside the target made with O_EXCL. A run removes no file but its own: a name's
// pattern does not prove which run left a file, so what a killed run leaves stays (see
// docs/durability.md). Safe to use from several threads.
class TDeferredFlushFiles : public TOutputFiles
{
public:
    TDeferredFlushFiles() = default;
    ~TDeferredFlushFiles() override;
    TDeferredFlushFiles(const TDeferredFlushFiles &) = delete;
    TDeferredFlushFiles &operator=(const TDeferredFlushFiles &) = delete;

    std::unique_ptr<TOutputFile> create(const QString &fileName) override;
    // A target that is a symbolic link leading out of its own folder (the destination) is
    // refused: a link that came with the files converted must not make the run write over a
    // file elsewhere. The file's open refuses it too, and a link within the folder is
    // followed. On Windows a link is replaced, never written through.
    QString refusal(const QString &fileName) override;
    // Whether a link that leads out of its folder is written through all the same (the
    // command-line tool's --follow-links); set before the run's first file.
    void setFollowLinks(bool follow) { m_followLinks = follow; }
    bool followsLinks() const { return m_followLinks; }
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
    bool m_followLinks = false;
};

