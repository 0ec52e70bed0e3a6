#pragma once

// How the core's writers put a file's bytes under its name. Every file is written to a
// temporary file that replaces its target only once complete, so a reader never sees half a file
// and a failed write leaves the old one. By default (QSaveFile) each file is also flushed to disk
// before it takes its name. A run that writes many files gives its context (core/RunContext.h)
// TOutputFiles instead: its files take their names without a flush, and the run flushes them all
// at once when it ends (TOutputFiles::finish).

#include <QString>

#include <memory>

class QFileDevice;

// One file being written: the bytes go in through write(); commit gives it the target's name,
// and an uncommitted file is dropped (also by the destructor).
class TOutputFile
{
public:
    virtual ~TOutputFile() = default;
    // The target's name, as the writer gave it.
    virtual QString fileName() const = 0;
    // False with the system's reason when the temporary file cannot be made, or with
    // ReplaceRefusal's when the target is no regular file that may be replaced.
    virtual bool open(QString &reason) = 0;
    // Appends `size` bytes (the file may keep them in a buffer); false with the system's reason
    // when they cannot all be written.
    virtual bool write(const char *data, qint64 size, QString &reason) = 0;
    // Writes out what is buffered, so that a full disk shows before the commit; false with the
    // reason.
    virtual bool flush(QString &reason) = 0;
    // Writes out what is buffered and gives the file its name; false with the reason (the file
    // is then dropped).
    virtual bool commit(QString &reason) = 0;
    virtual void cancelWriting() = 0;
};

// A way of making output files, shared by every thread of one run.
class TOutputFiles
{
public:
    virtual ~TOutputFiles() = default;
    virtual std::unique_ptr<TOutputFile> create(const QString &fileName) = 0;
    // Why the run will not write `fileName` at all ("NAME is ..."), asked before the files of
    // one conversion are made so that none of them is; empty when it may be written.
    virtual QString refusal(const QString &fileName)
    {
        Q_UNUSED(fileName)
        return {};
    }
    // Makes every file committed so far durable on disk; false with the reason when the system
    // reports that it could not. Called once, when the run's writing is over.
    virtual bool finish(QString &reason) = 0;
};

// Whether something stands at the name in any form, a symbolic link that leads nowhere too. A
// name's bytes that are no UTF-8 (FileNameFromNative) are looked up as they are, where Qt's file
// classes would look for another name; so are they by every function here.
bool FileExists(const QString &fileName);
// Whether the name leads to a regular file (symbolic links are followed).
bool IsRegularFile(const QString &fileName);

// Why a writer must not put a file at this name: a folder ("is a folder"), a device, a pipe or a
// socket ("not a regular file") or a symbolic link that leads nowhere stands there (symbolic
// links are followed). Empty when the name is free or holds a regular file, the only things a
// writer creates or replaces.
QString ReplaceRefusal(const QString &fileName);

// Writes all `size` bytes to an open file, for output files that write through a QFileDevice;
// false with the system's reason, never Qt's "Unknown error". A full disk first shows as a short
// write without an error; writing the rest brings the reason out.
bool WriteAllTo(QFileDevice &file, const char *data, qint64 size, QString &reason);

// An output file for `fileName` made by `files`; a null `files` means QSaveFile (flushed before
// it takes its name).
std::unique_ptr<TOutputFile> CreateOutputFile(const QString &fileName, TOutputFiles *files);
