// Converting the listed files on several threads with the result of converting them one after
// another. The calling thread names each entry's files in list order, and hands the entries that
// share no file with an earlier entry to a pool of workers, each with a run and a texture of its
// own, which convert them meanwhile; the rest (entries that share a file with an earlier one, and
// scripts) are converted in list order once the pool is done. Reports come out in list order.

#include "Commands_p.h"

#include "core/Procs.h"
#include "core/FileNames.h"
#include "platform/SymbolicLinks.h"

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

// A file's name as the usual file systems of the platform compare names.
QString comparable(QString name)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    name = name.toCaseFolded(); // the usual file systems there ignore letter case
#endif
    return name;
}

// One name per file however the list spells it: the real path of its folder (found once per
// folder as spelled) and the name, followed when it is a symbolic link, also one to a file that
// an earlier entry has yet to write.
class FileKeys
{
public:
    QString operator()(const QString &spelled, int linksLeft = 40)
    {
        const QString fileName = QDir::fromNativeSeparators(spelled);
        const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
        const QString name = fileName.mid(slash + 1);
        if (name.isEmpty() || name == u"." || name == u"..") {
            // The name changes the folder itself: the path is cleaned first.
            const QString clean = QDir::cleanPath(QDir(m_currentFolder).absoluteFilePath(fileName));
            const QStringView cleanName = QStringView(clean).mid(clean.lastIndexOf(u'/') + 1);
            if (cleanName.isEmpty() || cleanName == u"..")
                return clean; // the top of the tree
            return (*this)(clean, linksLeft);
        }
        Folder &folder = folderOf(fileName.left(slash + 1));
        const QString path = folder.real + name;
        if (linksLeft > 0) {
            const QString target = linkTarget(folder, name, path);
            if (!target.isEmpty())
                return (*this)(target, linksLeft - 1);
        }
        return comparable(path);
    }

private:
    // A folder's links are looked for name by name for its first few names, and then found by
    // one listing of the folder, which costs about as much as a few dozen looks.
    static constexpr int LooksBeforeListing = 16;

    struct Folder
    {
        QString real; // its real path, ending in a slash
        int looks = 0;
        bool listed = false;
        QSet<QString> links; // once listed, the names of its symbolic links
    };

    // Where the name leads when it is a symbolic link; empty when it is none.
    QString linkTarget(Folder &folder, const QString &name, const QString &path)
    {
        if (!folder.listed && folder.looks < LooksBeforeListing) {
            ++folder.looks;
            return SymbolicLinkTarget(path);
        }
        if (!folder.listed) {
            for (const QString &link : SymbolicLinkNames(folder.real))
                folder.links.insert(comparable(link));
            folder.listed = true;
        }
        return folder.links.contains(comparable(name)) ? SymbolicLinkTarget(path) : QString();
    }

    // A folder as the list spells it ("" or ending in a slash).
    Folder &folderOf(const QString &spelled)
    {
        auto found = m_folders.find(spelled);
        if (found != m_folders.end())
            return *found;
        const QString absolute = QDir::cleanPath(QDir(m_currentFolder).absoluteFilePath(spelled));
        QString real = QFileInfo(absolute).canonicalFilePath();
        if (real.isEmpty())
            real = absolute; // not there: as written
        if (!real.endsWith(QLatin1Char('/')))
            real += QLatin1Char('/');
        Folder folder;
        folder.real = std::move(real);
        return *m_folders.insert(spelled, std::move(folder));
    }

    const QString m_currentFolder = QDir::currentPath();
    QHash<QString, Folder> m_folders;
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

// Decides in list order which entries may convert on the pool: those that name no file an
// earlier entry names, and are no script, up to the first MAT or script that an earlier entry
// writes (its files are known only at its turn). The pool converts before everything else, so an
// entry there comes before every later entry it shares a file with, as in list order.
class PoolPlan
{
public:
    explicit PoolPlan(const TBatchInputs &inputs)
        : m_inputs(inputs)
    { }

    // Entry j's turn; called for j = 0, 1, 2, ...
    bool pooled(int j)
    {
        if (m_late)
            return false;
        QStringList reads;
        QStringList writes;
        filesOf(m_inputs, j, m_texture, reads, writes);
        const TFileKind kind = KindOf(m_inputs.FileNames[j]);
        bool pooled = kind != TFileKind::Script;
        const qsizetype readCount = reads.size();
        reads << writes;
        for (qsizetype k = 0; k < reads.size(); ++k) {
            const QString key = m_keyOf(reads[k]);
            if (k == 0 && !IsImageKind(kind) && m_written.contains(key)) {
                m_late = true;
                return false;
            }
            if (k >= readCount)
                m_written.insert(key);
            const auto first = m_namedBy.constFind(key);
            if (first == m_namedBy.constEnd())
                m_namedBy.insert(key, j);
            else if (*first != j)
                pooled = false;
        }
        return pooled;
    }

private:
    const TBatchInputs &m_inputs;
    FileKeys m_keyOf;
    TTexture m_texture;
    QHash<QString, int> m_namedBy; // each file, and the first entry that names it
    QSet<QString> m_written;
    bool m_late = false;
};

} // namespace

void runConvertJobs(const TBatchInputs &inputs, const TColorMap &colorMap,
                    const ConvertJobsOptions &options,
                    const std::function<void(int index, ConvertJob &job)> &done)
{
    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    TBatchRun run; // the calling thread's, for the entries converted in list order
    const int workerCount = std::min(options.workers, count);
    if (workerCount <= 1) {
        for (int i = 0; i < count; ++i) {
            ConvertJob job;
            convertOne(run, inputs, colorMap, i, options.askOnTerminal, options.streamLine, job);
            done(i, job);
        }
        return;
    }

    std::vector<bool> ordered(std::size_t(count), true); // until the plan frees an entry
    std::vector<ConvertJob> jobs(static_cast<std::size_t>(count));
    std::vector<bool> finished(std::size_t(count), false);
    std::mutex mutex;
    std::condition_variable poolChanged; // an entry for the workers, or the plan's end
    std::condition_variable reportChanged;
    std::vector<int> pool; // the entries for the workers, in list order, as the plan frees them
    std::size_t taken = 0; // entries of the pool handed out
    std::size_t poolDone = 0;
    bool planned = false;
    bool abandoned = false;
    int reporting = -1; // the entry the calling thread waits for
    std::size_t reportingAt = 0; // its place in the pool
    // The calling thread waits for an entry only when it is not done, and is then woken once it
    // and the batch after it are done, or the pool is: each wake-up costs more than a report.
    const std::size_t batch = std::size_t(std::max(1, options.reportBatch));
    const std::function<void(const QString &)> noStream;
    const auto reportable = [&] {
        return reporting >= 0 && finished[std::size_t(reporting)]
            && (poolDone >= reportingAt + batch || poolDone == pool.size());
    };

    {
        std::vector<std::jthread> workers;
        for (int w = 0; w < workerCount; ++w) {
            workers.emplace_back([&] {
                TBatchRun workerRun;
                for (;;) {
                    int index = 0;
                    {
                        std::unique_lock lock(mutex);
                        poolChanged.wait(lock, [&] {
                            return taken < pool.size() || planned || abandoned;
                        });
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
        // When the plan or `done` throws, the workers take no further entry and end with this
        // block.
        struct Abandon
        {
            std::mutex &mutex;
            std::condition_variable &poolChanged;
            bool &abandoned;
            const int exceptions = std::uncaught_exceptions();
            ~Abandon()
            {
                if (std::uncaught_exceptions() == exceptions)
                    return;
                {
                    const std::lock_guard lock(mutex);
                    abandoned = true;
                }
                poolChanged.notify_all();
            }
        } abandon {mutex, poolChanged, abandoned};

        // The plan goes on while the workers convert the entries it has freed.
        PoolPlan plan(inputs);
        for (int j = 0; j < count; ++j) {
            if (!plan.pooled(j))
                continue;
            ordered[std::size_t(j)] = false;
            {
                const std::lock_guard lock(mutex);
                pool.push_back(j);
            }
            poolChanged.notify_one();
        }
        {
            const std::lock_guard lock(mutex);
            planned = true;
        }
        poolChanged.notify_all();

        // The pool's entries are reported as they come, up to the first ordered one; the workers
        // convert the rest of the pool meanwhile, and end with this block when it is done.
        std::size_t place = 0;
        for (int i = 0; i < count && !ordered[std::size_t(i)]; ++i, ++place) {
            ConvertJob job;
            {
                std::unique_lock lock(mutex);
                if (!finished[std::size_t(i)]) {
                    reporting = i;
                    reportingAt = place;
                    reportChanged.wait(lock, reportable);
                }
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
