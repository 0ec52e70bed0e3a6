// A parallel conversion (BMPs into MATs of 4 levels, through the batch runs' deferred output
// files) that kills itself at a chosen point, for the tests of what a killed run leaves behind:
// `killed_run_helper committed|halfway|none NAME JOBS DEST PALETTE BMPS...` dies as the file
// NAME (a bare name) takes its name, or half-way through the first write of its bytes, or not
// at all. The output files are wrapped for it here, so the program's own files carry no test
// code.

#include "cli/Commands_p.h"
#include "core/Procs.h"
#include "platform/DeferredFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>

namespace {

enum class Point { None, HalfWritten, Committed };

class KillingFile : public TOutputFile
{
public:
    KillingFile(std::unique_ptr<TOutputFile> file, Point point)
        : m_file(std::move(file))
        , m_point(point)
    { }
    QString fileName() const override { return m_file->fileName(); }
    bool open(QString &reason) override { return m_file->open(reason); }
    bool write(const char *data, qint64 size, QString &reason) override
    {
        if (m_point != Point::HalfWritten || size < 2)
            return m_file->write(data, size, reason);
        // Half of the bytes reach the temporary file, then the run dies.
        if (m_file->write(data, size / 2, reason) && m_file->flush(reason))
            std::raise(SIGKILL);
        return false;
    }
    bool flush(QString &reason) override { return m_file->flush(reason); }
    bool commit(QString &reason) override
    {
        const bool committed = m_file->commit(reason);
        if (committed && m_point == Point::Committed)
            std::raise(SIGKILL);
        return committed;
    }
    void cancelWriting() override { m_file->cancelWriting(); }

private:
    std::unique_ptr<TOutputFile> m_file;
    Point m_point;
};

// The run's files, with the one named for the kill wrapped.
class KillingFiles : public TOutputFiles
{
public:
    KillingFiles(Point point, const QString &name)
        : m_point(point)
        , m_name(name)
    { }
    std::unique_ptr<TOutputFile> create(const QString &fileName) override
    {
        std::unique_ptr<TOutputFile> file = m_files.create(fileName);
        if (m_point == Point::None || QFileInfo(fileName).fileName() != m_name)
            return file;
        return std::make_unique<KillingFile>(std::move(file), m_point);
    }
    bool finish(QString &reason) override { return m_files.finish(reason); }

private:
    TDeferredFlushFiles m_files;
    Point m_point;
    QString m_name;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 7)
        return 2;
    const Point point = arguments[1] == QLatin1String("halfway") ? Point::HalfWritten
        : arguments[1] == QLatin1String("committed")             ? Point::Committed
                                                                 : Point::None;
    KillingFiles files(point, arguments[2]);

    TBatchInputs inputs;
    inputs.Settings.Automip = 4;
    inputs.Destination = arguments[4];
    inputs.PaletteFileName = arguments[5];
    inputs.ContinueAfterFailure = true;
    inputs.Output = &files;
    for (const QString &source : arguments.mid(6)) {
        inputs.FileNames << QDir::cleanPath(QFileInfo(source).absoluteFilePath());
        inputs.Items << QFileInfo(source).fileName();
    }
    TColorMap colorMap {};
    ReadColorMap(inputs.PaletteFileName, colorMap);

    Cli::ConvertJobsOptions options;
    options.workers = arguments[3].toInt();
    bool converted = true;
    Cli::runConvertJobs(inputs, colorMap, options, [&](int, Cli::ConvertJob &job) {
        converted = converted && job.result.Status == TBatchFileStatus::Converted;
    });
    QString reason;
    return files.finish(reason) && converted ? 0 : 1;
}
