// Converting the listed files on several threads with the result of converting them one after
// another: each worker has a run and a texture of its own and reads only its inputs; files that
// touch a common file wait for each other in list order; reports come out in list order.

#include "Commands_p.h"
#include "FileKeys.h"

#include "core/Procs.h"
#include "core/_strings.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <queue>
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

// ---- Which files a listed file reads and writes ----------------------------------------------

struct Access
{
    QStringList reads;
    QStringList writes;
    QString imagesOf; // a script written beside its images, as many as the texture has
    bool script = false; // what it writes and reads past itself depends on its text
    bool unknown = false; // the text could not be taken in: it may touch anything
};

// The MAT name a script gives and the BMPs it reads, taken from its text the way the script
// reader takes them. False when a line is too long to be worth reading ahead.
bool scanScript(const QString &fileName, QString &matName, QStringList &bmps)
{
    constexpr qint64 LongestLine = 64 * 1024;
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return true; // it cannot be read, so it writes nothing
    const QString directory = QFileInfo(fileName).path();
    bool tooLong = false;
    auto nextLine = [&](QString &line) {
        QByteArray bytes = file.readLine(LongestLine);
        if (bytes.isEmpty())
            return false;
        if (!bytes.endsWith('\n') && !file.atEnd()) {
            tooLong = true;
            return false;
        }
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        line = FileNameFromNative(bytes);
        return true;
    };
    QString line;
    if (!nextLine(line)) // the header
        return !tooLong;
    bool textures = false;
    while (!textures && nextLine(line)) {
        QString key;
        QString value;
        SplitKeyValue(line, key, value);
        if (key == QLatin1String("FILENAME"))
            matName = WithSlashes(value);
        else if (key == QLatin1String("COLORS"))
            return true; // colour cels name no files
        else if (key == QLatin1String("TEXTURES"))
            textures = true;
    }
    for (int cel = 1; cel <= MaxCels && nextLine(line); ++cel) {
        if (line.startsWith(QLatin1String("T:")))
            line.remove(0, 2);
        std::array<QString, 5> fields;
        const int count = SplitFields(line, fields);
        if (count > MaxLevels)
            return true; // refused there
        for (int k = 0; k < count; ++k) {
            const QString &field = fields[std::size_t(k)];
            bmps << (HasDirectoryPart(field) ? WithSlashes(field) : JoinPath(directory, field));
        }
    }
    return !tooLong;
}

Access accessOf(const TBatchInputs &inputs, int index)
{
    Access access;
    const QString &fileName = inputs.FileNames[index];
    if (fileName.startsWith(QLatin1Char('>')))
        return access; // the host's files are not written here
    const TFileKind kind = KindOf(fileName);
    if (IsImageKind(kind)) {
        access.reads << fileName;
        access.writes << BatchTarget(inputs, index);
        if (inputs.KeepIndexed)
            access.writes << IndexedImageTarget(inputs, index);
    } else if (kind == TFileKind::Mat) {
        // The script, and every image name a script of this name can have.
        access.reads << fileName;
        access.writes << BatchTarget(inputs, index);
        access.imagesOf = access.writes.constFirst();
    } else if (kind == TFileKind::Script) {
        access.script = true;
        access.reads << fileName;
        QString matName;
        access.unknown = !scanScript(fileName, matName, access.reads);
        access.writes << BatchScriptTarget(inputs, matName);
    }
    return access;
}

// For each file in list order, the earlier files it must wait for: the last one to write a file
// it reads or writes, and those that read a file it writes since that was last written. A script
// that an earlier file writes, or one too odd to read ahead, may touch anything: it waits for
// everything before it, and everything after it waits for it.
class Dependencies
{
public:
    explicit Dependencies(const TBatchInputs &inputs)
        : m_inputs(inputs)
        , m_imageExtension(ImageExtension(inputs.ScriptImages))
    { }

    // File j's; called for j = 0, 1, 2, ... in turn.
    QList<int> of(int j)
    {
        QList<int> mine;
        const Access access = accessOf(m_inputs, j);
        QStringList reads;
        QStringList writes;
        for (const QString &name : access.reads)
            reads << m_keys.key(name);
        for (const QString &name : access.writes)
            writes << m_keys.key(name);
        // A texture's images are not counted before it is read: one key stands for every name
        // they can take, and any file named like one of them touches that key too.
        if (!access.imagesOf.isEmpty()) {
            FileKeys::ImageFamily family = m_keys.imageFamily(access.imagesOf, m_imageExtension);
            writes << family.linked << family.key;
        }
        for (QStringList *keys : {&reads, &writes}) {
            for (qsizetype k = 0, named = keys->size(); k < named; ++k) {
                QString family = FileKeys::familyOf(keys->at(k), m_imageExtension);
                if (!family.isEmpty())
                    *keys << std::move(family);
            }
        }
        if (access.unknown
            || (access.script && !reads.isEmpty() && m_lastWriter.contains(reads.constFirst()))) {
            for (int i = std::max(m_barrier, 0); i < j; ++i)
                mine.push_back(i);
            m_barrier = j;
            return mine;
        }
        if (m_barrier >= 0)
            mine.push_back(m_barrier);
        for (const QString &key : std::as_const(reads)) {
            if (const auto writer = m_lastWriter.constFind(key); writer != m_lastWriter.constEnd())
                mine.push_back(*writer);
        }
        for (const QString &key : std::as_const(writes)) {
            if (const auto writer = m_lastWriter.constFind(key); writer != m_lastWriter.constEnd())
                mine.push_back(*writer);
            for (int reader : m_readers.value(key))
                mine.push_back(reader);
        }
        for (const QString &key : std::as_const(reads))
            m_readers[key] << j;
        for (const QString &key : std::as_const(writes)) {
            m_lastWriter[key] = j;
            m_readers.remove(key);
        }
        std::sort(mine.begin(), mine.end());
        mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
        mine.erase(std::remove(mine.begin(), mine.end(), j), mine.end());
        return mine;
    }

private:
    const TBatchInputs &m_inputs;
    const QString m_imageExtension;
    FileKeys m_keys;
    QHash<QString, int> m_lastWriter;
    QHash<QString, QList<int>> m_readers;
    int m_barrier = -1;
};

} // namespace

void runConvertJobs(const TBatchInputs &inputs, const TColorMap &colorMap,
                    const ConvertJobsOptions &options,
                    const std::function<void(int index, ConvertJob &job)> &done)
{
    const int count = int(std::min(inputs.FileNames.size(), inputs.Items.size()));
    const int workerCount = std::min(options.workers, count);
    if (workerCount <= 1) {
        TBatchRun run;
        for (int i = 0; i < count; ++i) {
            ConvertJob job;
            convertOne(run, inputs, colorMap, i, options.askOnTerminal, options.streamLine, job);
            done(i, job);
        }
        return;
    }

    // The files are looked at in list order while the workers convert those already free.
    QList<QList<int>> dependents(count);
    QList<int> waitingFor(count);
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready; // list order first

    std::mutex mutex;
    // Each side is woken only for what it waits for: a worker for a file to start (or for the
    // end), the reporter for the file it reports next, once a batch after it is done too.
    std::condition_variable workChanged;
    std::condition_variable reportChanged;
    std::vector<ConvertJob> jobs(static_cast<std::size_t>(count));
    QList<bool> finished(count, false);
    int started = 0;
    int doneCount = 0;
    bool abandoned = false; // the list could not be looked at to its end
    int reporting = 0; // the file the reporter waits for
    const int batch = std::max(1, options.reportBatch);
    // The reporter wakes when its file is done and the batch after it is, or all are.
    const auto reportable = [&] {
        return finished[reporting] && (doneCount >= reporting + batch || doneCount == count);
    };
    const std::function<void(const QString &)> noStream;

    auto work = [&] {
        TBatchRun run;
        for (;;) {
            int index = 0;
            bool last = false;
            {
                std::unique_lock lock(mutex);
                workChanged.wait(lock,
                                 [&] { return !ready.empty() || started == count || abandoned; });
                if (ready.empty() || abandoned)
                    return;
                index = ready.top();
                ready.pop();
                last = ++started == count;
            }
            // Nothing is left to start: the idle workers end.
            if (last)
                workChanged.notify_all();
            ConvertJob job;
            convertOne(run, inputs, colorMap, index, false, noStream, job);
            int madeReady = 0;
            bool awaited = false;
            {
                const std::lock_guard lock(mutex);
                jobs[std::size_t(index)] = std::move(job);
                finished[index] = true;
                ++doneCount;
                for (int next : dependents[index]) {
                    if (--waitingFor[next] == 0) {
                        ready.push(next);
                        ++madeReady;
                    }
                }
                awaited = reportable();
            }
            if (madeReady == 1)
                workChanged.notify_one();
            else if (madeReady > 1)
                workChanged.notify_all();
            if (awaited)
                reportChanged.notify_one();
        }
    };
    std::vector<std::jthread> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back(work);

    // A failure in the main thread ends the workers before it goes on.
    struct Abandon
    {
        std::mutex &mutex;
        std::condition_variable &workChanged;
        bool &abandoned;
        bool armed = true;
        ~Abandon()
        {
            if (!armed)
                return;
            {
                const std::lock_guard lock(mutex);
                abandoned = true;
            }
            workChanged.notify_all();
        }
    } abandon {mutex, workChanged, abandoned};
    Dependencies dependencies(inputs);
    for (int j = 0; j < count; ++j) {
        const QList<int> depends = dependencies.of(j);
        bool free = false;
        {
            const std::lock_guard lock(mutex);
            int waiting = 0;
            for (int i : depends) {
                if (!finished[i]) {
                    dependents[i].push_back(j);
                    ++waiting;
                }
            }
            waitingFor[j] = waiting;
            if (waiting == 0) {
                ready.push(j);
                free = true;
            }
        }
        if (free)
            workChanged.notify_one();
    }
    abandon.armed = false;

    for (int i = 0; i < count; ++i) {
        ConvertJob job;
        {
            std::unique_lock lock(mutex);
            if (!finished[i]) {
                reporting = i;
                reportChanged.wait(lock, reportable);
            }
            job = std::move(jobs[std::size_t(i)]);
        }
        done(i, job);
    }
}

} // namespace Cli
