// The default output file (QSaveFile: flushed before it takes its name) and the thread's choice.

#include "OutputFile.h"

#include "Procs_p.h"

#include <QSaveFile>

namespace {

class SavedOutputFile : public TOutputFile
{
public:
    explicit SavedOutputFile(const QString &fileName)
        : m_file(fileName)
    { }

    QString fileName() const override { return m_file.fileName(); }
    bool write(const char *data, qint64 size, QString &reason) override
    {
        return WriteAllTo(m_file, data, size, reason);
    }
    bool flush(QString &reason) override
    {
        if (m_file.flush())
            return true;
        reason = ProcsInternal::failureReason(m_file);
        return false;
    }
    bool open(QString &reason) override
    {
        // The finished file would be renamed over whatever stands at the name, so a device or a
        // pipe would be replaced by a regular file.
        reason = ReplaceRefusal(m_file.fileName());
        if (!reason.isEmpty())
            return false;
        if (m_file.open(QIODevice::WriteOnly))
            return true;
        reason = ProcsInternal::failureReason(m_file);
        return false;
    }
    bool commit(QString &reason) override
    {
        if (m_file.flush() && m_file.commit())
            return true;
        reason = ProcsInternal::failureReason(m_file);
        m_file.cancelWriting();
        return false;
    }
    void cancelWriting() override { m_file.cancelWriting(); }

private:
    QSaveFile m_file;
};

} // namespace

bool WriteAllTo(QFileDevice &file, const char *data, qint64 size, QString &reason)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            reason = ProcsInternal::failureReason(file);
            return false;
        }
        done += written;
    }
    return true;
}

std::unique_ptr<TOutputFile> CreateOutputFile(const QString &fileName, TOutputFiles *files)
{
    if (files)
        return files->create(fileName);
    if (ProcsInternal::beyondQt(fileName))
        return ProcsInternal::nativeOutputFile(fileName);
    return std::make_unique<SavedOutputFile>(fileName);
}
