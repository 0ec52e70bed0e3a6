// Converting the listed files on several threads with the result of converting them one after
// another. Every entry's files are named before anything is converted. Entries that share no
// file with any other entry go to a pool of workers, each with a run and a texture of its own;
// the rest (entries that share a file, and scripts) are converted in list order once the pool is
// done. Reports come out in list order.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace Cli {

namespace {

// The lines of one file: kept for later, or passed on at once.
class JobSink : public TBatchSink
{
public:
    JobSink(QStringList &lines, const std::function<void(const QString &)> &stream)
        : m_lines(lines)
        , m_stream(stream)
    { }
    void clearLines() override { }
    void addLine(const QString &line) override
    {
        if (m_stream)
            m_stream(line);
        else
            m_lines << line;
    }
    void setPanelText(const QString &) override { }
    void setProgress(int) override { }

private:
    QStringList &m_lines;
    const std::function<void(const QString &)> &m_stream;
};

void convertOne(TBatchRun &run, const TBatchInputs &inputs, const TColorMap &colorMap, int index,
                bool askOnTerminal, const std::function<void(const QString &)> &stream,
                ConvertJob &job)
{
    MessageCollector collector(askOnTerminal);
    run.Context.Messages = collector.sink();
    JobSink sink(job.lines, stream);
    try {
        job.result = run.convertFile(inputs, index, colorMap, sink);
    } catch (...) {
        // convertFile ends its file on every standard exception; anything else fails it too.
        job.result.Status = TBatchFileStatus::ReadFailed;
        job.result.Failure = QStringLiteral("An unexpected failure ended this file.");
    }
    run.Context.Messages = nullptr;
    job.messages = std::move(collector.messages);
}

// ---- Which entries share a file --------------------------------------------------------------

// One name per file however the list spells it: the real path of its folder (asked once per
// folder) and one look at the name itself, which is followed when it is a symbolic link, also
// one to a file that an earlier entry has yet to write.
class FileKeys
{
public:
    QString operator()(const QString &fileName, int linksLeft = 40)
    {
        const QFileInfo info(fileName);
        if (linksLeft > 0 && info.isSymbolicLink())
            return (*this)(info.symLinkTarget(), linksLeft - 1);
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
        const QString folder = absolute.left(slash + 1);
        auto real = m_realFolders.constFind(folder);
        if (real == m_realFolders.constEnd()) {
            QString canonical = QFileInfo(folder).canonicalFilePath();
            if (canonical.isEmpty())
                canonical = folder; // not made yet
            if (!canonical.endsWith(QLatin1Char('/')))
                canonical += QLatin1Char('/');
            real = m_realFolders.insert(folder, canonical);
        }
        QString key = *real + absolute.mid(slash + 1);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        key = key.toCaseFolded(); // the usual file systems there ignore letter case
#endif
        return key;
    }

private:
    QHash<QString, QString> m_realFolders;
};

// The files one entry reads and writes, as it will at its turn if no other entry changes its
// listed file first: a MAT's script and images follow from its headers, a script's MAT and
// images from its text.
void filesOf(const TBatchInputs &inputs, int index, TTexture &texture, QStringList &reads,
             QStringList &writes)
{
    const QString &fileName = inputs.FileNames[index];
    if (fileName.startsWith(QLatin1Char('>')))
        return; // the host's files are not written here
    const TFileKind kind = KindOf(fileName);
    if (IsImageKind(kind)) {
        reads << fileName;
        writes << BatchTarget(inputs, index);
        if (inputs.KeepIndexed)
            writes << IndexedImageTarget(inputs, index);
    } else if (kind == TFileKind::Mat) {
        reads << fileName;
        TMatHeaders headers;
        texture.Kind = mkColor; // a MAT that cannot be read writes no images
        if (ReadMatHeaders(headers, fileName)) {
            texture.Kind = headers.Kind;
            texture.CelCount = headers.CelCount;
            texture.LevelCount = headers.LevelCount;
        }
        writes << ScriptOutputs(texture, BatchTarget(inputs, index), inputs.ScriptImages);
    } else if (kind == TFileKind::Script) {
        reads << fileName;
        QString matName;
        ReadScriptFileNames(fileName, matName, reads);
        writes << BatchScriptTarget(inputs, matName);
    }
}

// For each entry, whether it waits for the ordered run after the pool: when it shares a file
// with another entry, when it is a script, and from the first MAT or script that another entry
// writes on (its files are known only at its turn) to the end of the list.
std::vector<bool> orderedEntries(const TBatchInputs &inputs, int count)
{
    FileKeys keyOf;
    TTexture texture;
    std::vector<bool> ordered(std::size_t(count), false);
    QHash<QString, int> namedBy; // each file, and the first entry that names it
    QSet<QString> written;
    // A MAT's or a script's own file.
    std::vector<QString> listedKeys(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        QStringList reads;
        QStringList writes;
        filesOf(inputs, j, texture, reads, writes);
        const TFileKind kind = KindOf(inputs.FileNames[j]);
        ordered[std::size_t(j)] = kind == TFileKind::Script;
        const qsizetype readCount = reads.size();
        reads << writes;
        for (qsizetype k = 0; k < reads.size(); ++k) {
            const QString key = keyOf(reads[k]);
            if (k >= readCount)
                written.insert(key);
            else if (k == 0 && !IsImageKind(kind))
                listedKeys[std::size_t(j)] = key;
            const auto first = namedBy.constFind(key);
            if (first == namedBy.constEnd()) {
                namedBy.insert(key, j);
            } else if (*first != j) {
                ordered[std::size_t(*first)] = true;
                ordered[std::size_t(j)] = true;
            }
        }
    }
    const auto late = std::find_if(listedKeys.begin(), listedKeys.end(), [&](const QString &key) {
        return !key.isEmpty() && written.contains(key);
    });
    std::fill(ordered.begin() + (late - listedKeys.begin()), ordered.end(), true);
    return ordered;
}

} // namespace

void runConvertJobs(const TBatchInputs &inputs, const TColorMap &colorMap,
                    const ConvertJobsOptions &options,
                    const std::function<void(int index, ConvertJob &job)> &done)
{
    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    TBatchRun run; // the calling thread's, for the entries converted in list order
    if (std::min(options.workers, count) <= 1) {
        for (int i = 0; i < count; ++i) {
            ConvertJob job;
            convertOne(run, inputs, colorMap, i, options.askOnTerminal, options.streamLine, job);
            done(i, job);
        }
        return;
    }

    const std::vector<bool> ordered = orderedEntries(inputs, count);
    std::vector<int> pool; // the entries for the workers, in list order
    for (int i = 0; i < count; ++i) {
        if (!ordered[std::size_t(i)])
            pool.push_back(i);
    }
    std::vector<ConvertJob> jobs(static_cast<std::size_t>(count));
    std::vector<bool> finished(std::size_t(count), false);
    std::mutex mutex;
    std::condition_variable reportChanged;
    std::size_t taken = 0; // entries of the pool handed out
    bool abandoned = false;
    std::size_t poolDone = 0;
    int reporting = -1; // the entry the calling thread waits for
    std::size_t reportingAt = 0; // its place in the pool
    // The calling thread is woken once its entry and the batch after it are done, or the pool
    // is: each wake-up costs more than a report.
    const std::size_t batch = std::size_t(std::max(1, options.reportBatch));
    const std::function<void(const QString &)> noStream;
    const auto reportable = [&] {
        return reporting >= 0 && finished[std::size_t(reporting)]
            && (poolDone >= reportingAt + batch || poolDone == pool.size());
    };

    {
        std::vector<std::jthread> workers;
        const int workerCount = std::min<int>(options.workers, int(pool.size()));
        for (int w = 0; w < workerCount; ++w) {
            workers.emplace_back([&] {
                TBatchRun workerRun;
                for (;;) {
                    int index = 0;
                    {
                        const std::lock_guard lock(mutex);
                        if (taken == pool.size() || abandoned)
                            return;
                        index = pool[taken++];
                    }
                    ConvertJob job;
                    convertOne(workerRun, inputs, colorMap, index, false, noStream, job);
                    bool awaited = false;
                    {
                        const std::lock_guard lock(mutex);
                        jobs[std::size_t(index)] = std::move(job);
                        finished[std::size_t(index)] = true;
                        ++poolDone;
                        awaited = reportable();
                    }
                    if (awaited)
                        reportChanged.notify_one();
                }
            });
        }
        // When `done` throws, the workers take no further entry and end with this block.
        struct Abandon
        {
            std::mutex &mutex;
            bool &abandoned;
            const int exceptions = std::uncaught_exceptions();
            ~Abandon()
            {
                const std::lock_guard lock(mutex);
                abandoned = std::uncaught_exceptions() > exceptions;
            }
        } abandon {mutex, abandoned};
        // The pool's entries are reported as they come, up to the first ordered one; the workers
        // convert the rest of the pool meanwhile, and end with this block when it is done.
        std::size_t place = 0;
        for (int i = 0; i < count && !ordered[std::size_t(i)]; ++i, ++place) {
            ConvertJob job;
            {
                std::unique_lock lock(mutex);
                reporting = i;
                reportingAt = place;
                reportChanged.wait(lock, reportable);
                job = std::move(jobs[std::size_t(i)]);
            }
            done(i, job);
        }
    }

    // The pool is done: the ordered entries in list order, among the reports of the rest.
    const auto firstOrdered = std::find(ordered.begin(), ordered.end(), true) - ordered.begin();
    for (int i = int(firstOrdered); i < count; ++i) {
        ConvertJob &job = jobs[std::size_t(i)];
        if (ordered[std::size_t(i)])
            convertOne(run, inputs, colorMap, i, false, noStream, job);
        done(i, job);
    }
}

} // namespace Cli
