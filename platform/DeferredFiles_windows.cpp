// Output files without a flush each, on Windows: a hidden named temporary file beside the target,
// moved over it when complete; at the end each file is flushed on its own (Windows has no sync of
// a whole volume that an ordinary user may call).

#include "DeferredFiles.h"
#include "DeferredFiles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <string>

#include <windows.h>

namespace {

std::wstring wide(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName).toStdWString();
}

QString systemReason(DWORD error)
{
    return qt_error_string(int(error));
}

class DeferredFile : public TOutputFile
{
public:
    DeferredFile(TDeferredFlushFiles &owner, const QString &fileName)
        : m_owner(owner)
        , m_name(fileName)
    { }
    ~DeferredFile() override
    {
        if (!m_committed)
            cancelWriting();
    }

    QString fileName() const override { return m_name; }
    bool write(const char *data, qint64 size, QString &reason) override
    {
        return WriteAllTo(m_file, data, size, reason);
    }
    bool flush(QString &reason) override
    {
        if (m_file.flush())
            return true;
        reason = m_file.errorString();
        return false;
    }

    bool open(QString &reason) override
    {
        // The temporary file is moved over whatever stands at the name: only a regular file may.
        reason = ReplaceRefusal(m_name);
        if (!reason.isEmpty())
            return false;
        m_final = QFileInfo(m_name).absoluteFilePath();
        const QString folder = QFileInfo(m_final).absolutePath();
        const QString base = QFileInfo(m_final).fileName().left(100);
        for (int tries = 0; tries < 100; ++tries) {
            m_file.setFileName(
                QStringLiteral("%1/.%2.tmp-%3")
                    .arg(folder, base)
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
            if (QFileInfo::exists(m_file.fileName()))
                continue;
            break;
        }
        reason = m_file.errorString();
        return false;
    }

    bool commit(QString &reason) override
    {
        if (!m_file.flush()) {
            reason = m_file.errorString();
            cancelWriting();
            return false;
        }
        m_file.close();
        if (!MoveFileExW(wide(m_file.fileName()).c_str(), wide(m_final).c_str(),
                         MOVEFILE_REPLACE_EXISTING)) {
            reason = systemReason(GetLastError());
            cancelWriting();
            return false;
        }
        m_committed = true;
        m_owner.committed(m_final);
        return true;
    }

    void cancelWriting() override
    {
        if (m_file.fileName().isEmpty())
            return;
        m_file.close();
        m_file.remove();
    }

private:
    TDeferredFlushFiles &m_owner;
    QString m_name;
    QString m_final;
    bool m_committed = false;
    QFile m_file; // the temporary file
};

} // namespace

TDeferredFlushFiles::~TDeferredFlushFiles() = default;

QString TDeferredFlushFiles::refusal(const QString &)
{
    // The finished file is moved over a symbolic link at the name, never written through it.
    return {};
}

std::unique_ptr<TOutputFile> DeferredFilesInternal::makeDeferredFile(TDeferredFlushFiles &owner,
                                                                     const QString &fileName)
{
    return std::make_unique<DeferredFile>(owner, fileName);
}

bool TDeferredFlushFiles::finish(QString &reason)
{
    const std::lock_guard lock(m_mutex);
    bool ok = true;
    for (const QString &name : std::as_const(m_files)) {
        const HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file)) {
            if (ok)
                reason = QStringLiteral("%1: %2").arg(name, systemReason(GetLastError()));
            ok = false;
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    m_files.clear();
    m_folders.clear();
    return ok;
}
