// The bookkeeping of a run's deferred output files that every system shares: which folders and
// files the final flush has to reach.

#include "DeferredFiles.h"
#include "DeferredFiles_p.h"

#include <QFileInfo>

std::unique_ptr<TOutputFile> TDeferredFlushFiles::create(const QString &fileName)
{
    return DeferredFilesInternal::makeDeferredFile(*this, fileName);
}

void TDeferredFlushFiles::committed(const QString &finalName)
{
    committed(finalName, QFileInfo(finalName).absolutePath());
}

void TDeferredFlushFiles::committed(const QString &finalName, const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_folders.insert(folder);
    // Linux syncs whole file systems; elsewhere each file is flushed on its own.
#ifndef Q_OS_LINUX
    m_files << finalName;
#else
    Q_UNUSED(finalName)
#endif
}
