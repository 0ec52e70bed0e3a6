// The default output file for a name whose bytes are no UTF-8, which QSaveFile cannot name: a
// temporary file beside the target, made, flushed to disk and renamed on the name's own bytes.

#include "OutputFile.h"

#include "Procs_p.h"
#include "FileNames.h"

#include <QFile>
#include <QRandomGenerator>

#if !defined(Q_OS_WIN)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ProcsInternal {

#if defined(Q_OS_WIN)

std::unique_ptr<TOutputFile> nativeOutputFile(const QString &)
{
    return nullptr; // Windows names are UTF-16: every one goes through QSaveFile
}

#else

namespace {

class NativeOutputFile : public TOutputFile
{
public:
    explicit NativeOutputFile(const QString &fileName)
        : m_name(fileName)
        , m_target(NativeFileName(fileName))
    { }
    ~NativeOutputFile() override { cancelWriting(); }

    QString fileName() const override { return m_name; }

    bool open(QString &reason) override
    {
        reason = ReplaceRefusal(m_name);
        if (!reason.isEmpty())
            return false;
        // The same file is replaced where a link leads, as QSaveFile does.
        QByteArray target = m_target;
        for (int depth = 0; depth < 40; ++depth) {
            char link[4096];
            const ssize_t size = ::readlink(target.constData(), link, sizeof link);
            if (size <= 0)
                break;
            QByteArray next(link, size);
            if (!next.startsWith('/') && target.contains('/'))
                next.prepend(target.left(target.lastIndexOf('/') + 1));
            target = next;
        }
        m_target = target;
        // A fresh name takes the modes the user's umask allows, as any new file; a replaced file
        // keeps its own.
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            m_temporary = m_target + '.'
                          + QByteArray::number(QRandomGenerator::global()->generate(), 16);
            fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            reason = qt_error_string(errno);
            m_temporary.clear();
            return false;
        }
        // Without the setuid, setgid and sticky bits, as QSaveFile leaves them.
        struct stat existing;
        if (::stat(m_target.constData(), &existing) == 0)
            ::fchmod(fd, existing.st_mode & 0777);
        if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ::unlink(m_temporary.constData());
            m_temporary.clear();
            reason = failureReason(m_file);
            return false;
        }
        return true;
    }

    bool write(const char *data, qint64 size, QString &reason) override
    {
        return WriteAllTo(m_file, data, size, reason);
    }

    bool flush(QString &reason) override
    {
        if (m_file.flush())
            return true;
        reason = failureReason(m_file);
        return false;
    }

    bool commit(QString &reason) override
    {
        if (!flush(reason)) {
            cancelWriting();
            return false;
        }
        if (::fsync(m_file.handle()) != 0
            || ::rename(m_temporary.constData(), m_target.constData()) != 0) {
            reason = qt_error_string(errno);
            cancelWriting();
            return false;
        }
        m_file.close();
        m_temporary.clear();
        return true;
    }

    void cancelWriting() override
    {
        m_file.close();
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
        m_temporary.clear();
    }

private:
    QString m_name;
    QByteArray m_target; // the bytes the finished file takes
    QByteArray m_temporary; // the bytes of the file being written, while it is
    QFile m_file;
};

} // namespace

std::unique_ptr<TOutputFile> nativeOutputFile(const QString &fileName)
{
    return std::make_unique<NativeOutputFile>(fileName);
}

#endif

} // namespace ProcsInternal
