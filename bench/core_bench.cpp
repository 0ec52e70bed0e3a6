// Core benchmarks, each beside the cost of copying the same bytes in memory.
// Run: build/bin/core_bench (a Release or RelWithDebInfo build). The readers and writers run on
// three textures: a tiny one (1 cel of 16 x 16), 30 cels of 256 x 256 and 30 cels of 1024 x 1024,
// all with 4 levels. BM_CopySameBytes is a memcpy of the file's size, BM_ReadFileBytes one read
// of the whole file (the floor of any reader). The "faults" counter is the minor page faults per
// iteration. Files go to /dev/shm when it exists (tmpfs), so the disk does not weigh in;
// CELWRIGHT_BENCH_DIR names another folder. The archive cases list and read archives of 1,000 and
// 10,000 small MATs with one large one (30 cels of 1024 x 1024) last.

#include "cli/Commands.h"
#include "core/GobArchive.h"
#include "core/Procs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#define CELWRIGHT_HAVE_RUSAGE 1
#endif

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir = [] {
        QString base = qEnvironmentVariable("CELWRIGHT_BENCH_DIR");
        if (base.isEmpty() && QDir(QStringLiteral("/dev/shm")).exists())
            base = QStringLiteral("/dev/shm");
        if (base.isEmpty())
            base = QDir::tempPath();
        return QTemporaryDir(base + QStringLiteral("/celwright-bench-XXXXXX"));
    }();
    return dir;
}

long minorFaults()
{
#ifdef CELWRIGHT_HAVE_RUSAGE
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
#else
    return 0;
#endif
}

// Counts the minor page faults of the timed loop, reported per iteration.
class FaultCounter
{
public:
    explicit FaultCounter(benchmark::State &state)
        : m_state(state)
        , m_start(minorFaults())
    { }
    ~FaultCounter()
    {
        m_state.counters["faults"] = benchmark::Counter(double(minorFaults() - m_start),
                                                        benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State &m_state;
    long m_start;
};

// A texture of `cels` cels of side x side with 4 levels, every cel with its own palette.
const TTexture &texture(int cels, int side)
{
    static QHash<int, std::shared_ptr<TTexture>> made;
    const int key = cels * 100000 + side;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return **found;
    auto t = std::make_shared<TTexture>();
    CurrentMatKind = mkTexture;
    Automip = 4;
    InitTexture(*t);
    t->CelCount = std::uint16_t(cels);
    QList<QRgb> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, (i * 3) & 0xFF, 255 - i);
    for (int c = 1; c <= cels; ++c) {
        for (int l = 1; l <= 4; ++l) {
            const int levelSide = std::max(1, side >> (l - 1));
            QImage image = NewCelImage(levelSide, levelSide);
            image.setColorTable(palette);
            for (int y = 0; y < levelSide; ++y) {
                uchar *row = image.scanLine(y);
                for (int x = 0; x < levelSide; ++x)
                    row[x] = uchar(x * 7 + y * 13 + c);
            }
            t->cel(c).level(l) = image;
        }
        t->cel(c).OwnPalette = true;
    }
    made.insert(key, t);
    return *t;
}

QString matFile(int cels, int side)
{
    static QHash<int, QString> made;
    const int key = cels * 100000 + side;
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    const QString name = scratch().filePath(QStringLiteral("in-%1-%2.mat").arg(cels).arg(side));
    WriteMat(texture(cels, side), name, true, false);
    made.insert(key, name);
    return name;
}

QString colorMapFile()
{
    static const QString file = [] {
        const QString name = scratch().filePath(QStringLiteral("bench.cmp"));
        QFile out(name);
        out.open(QIODevice::WriteOnly);
        QByteArray bytes("CMP ", 4);
        bytes.append(60, '\0');
        for (int i = 0; i < 768; ++i)
            bytes.append(char((i * 37) & 0xFF));
        out.write(bytes);
        return name;
    }();
    return file;
}

int cels(const benchmark::State &state)
{
    return int(state.range(0));
}

int side(const benchmark::State &state)
{
    return int(state.range(1));
}

// The three textures: tiny, 30 x 256 and 30 x 1024.
void textureSizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"cels", "side"})->Args({1, 16})->Args({30, 256})->Args({30, 1024});
}

void copyBytes(benchmark::State &state, qint64 size)
{
    std::vector<char> from(static_cast<size_t>(size), 1);
    std::vector<char> to(static_cast<size_t>(size));
    FaultCounter faults(state);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// The memcpy reference of a MAT file of the texture's size.
void BM_CopySameBytes(benchmark::State &state)
{
    copyBytes(state, QFile(matFile(cels(state), side(state))).size());
}
BENCHMARK(BM_CopySameBytes)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

// The floor of any reader: opening the file and one read of all its bytes into memory that is
// already there.
void BM_ReadFileBytes(benchmark::State &state)
{
    const QString file = matFile(cels(state), side(state));
    std::vector<char> to(static_cast<size_t>(QFile(file).size()));
    {
        FaultCounter faults(state);
        for (auto _ : state) {
            QFile in(file);
            in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
            benchmark::DoNotOptimize(in.read(to.data(), qint64(to.size())));
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(to.size()));
}
BENCHMARK(BM_ReadFileBytes)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

void BM_ReadMat(benchmark::State &state)
{
    const QString file = matFile(cels(state), side(state));
    TTexture texture;
    InitTexture(texture);
    {
        FaultCounter faults(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(bool(ReadMat(texture, file)));
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_ReadMat)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

void BM_ReadMatPreview(benchmark::State &state)
{
    const QString file = matFile(cels(state), side(state));
    TTexture texture;
    InitTexture(texture);
    {
        FaultCounter faults(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(bool(ReadMatPreview(texture, file)));
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_ReadMatPreview)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

void BM_CheckMat(benchmark::State &state)
{
    const QString file = matFile(cels(state), side(state));
    FaultCounter faults(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckMat(file));
}
BENCHMARK(BM_CheckMat)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

// A command line of celwright-cli in-process, its text thrown away; what it says on standard
// error ends the benchmark with an error.
void runCliLoop(benchmark::State &state, const QStringList &arguments)
{
    QString outText;
    QString errText;
    {
        FaultCounter faults(state);
        for (auto _ : state) {
            outText.clear();
            QTextStream out(&outText);
            QTextStream err(&errText);
            benchmark::DoNotOptimize(runCli(arguments, out, err));
        }
    }
    if (!errText.isEmpty())
        state.SkipWithError(qPrintable(errText));
}

// `celwright-cli info FILE` in-process, its text thrown away.
void BM_Info(benchmark::State &state)
{
    const QString file = matFile(cels(state), side(state));
    runCliLoop(state, {QStringLiteral("celwright-cli"), QStringLiteral("info"), file});
}
BENCHMARK(BM_Info)->Apply(textureSizes)->Unit(benchmark::kMicrosecond);

// WriteMat without and with remap (every cel has its own palette).
void BM_WriteMat(benchmark::State &state)
{
    const QString file = scratch().filePath(QStringLiteral("out.mat"));
    const TTexture &source = texture(cels(state), side(state));
    const bool remap = state.range(2) != 0;
    TColorMap map {};
    ReadColorMap(colorMapFile(), map);
    {
        FaultCounter faults(state);
        for (auto _ : state)
            benchmark::DoNotOptimize(WriteMat(source, file, true, remap, map));
    }
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_WriteMat)
    ->ArgNames({"cels", "side", "remap"})
    ->ArgsProduct({{1}, {16}, {0, 1}})
    ->ArgsProduct({{30}, {256, 1024}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_BuildRemapTable(benchmark::State &state)
{
    TColorMap source, target;
    for (int i = 0; i < 256; ++i) {
        source[i] = TRgb {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)};
        target[i] = TRgb {std::uint8_t(i * 5), std::uint8_t(i), std::uint8_t(i * 11)};
    }
    TRemapTable table;
    for (auto _ : state) {
        BuildRemapTable(source, target, table);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_BuildRemapTable)->Unit(benchmark::kMicrosecond);

void BM_RenderCel(benchmark::State &state)
{
    PaletteFileName = colorMapFile();
    ShowPalette = true;
    QImage level = NewCelImage(1024, 1024);
    level.fill(9);
    QImage display;
    for (auto _ : state) {
        RenderCel(0, &level, display);
        // Touch the result the way a painter would: every pixel row.
        benchmark::DoNotOptimize(display.constBits());
    }
    state.SetBytesProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_RenderCel)->Unit(benchmark::kMicrosecond);

void BM_RenderCel_CopySameBytes(benchmark::State &state)
{
    copyBytes(state, 1024 * 1024);
}
BENCHMARK(BM_RenderCel_CopySameBytes)->Unit(benchmark::kMicrosecond);

// A build script of `lines` lines: the header, that many short lines before the section (the
// part of a script a reader walks without bound), then a colour section of one cel.
void BM_ReadScript(benchmark::State &state)
{
    const qint64 lines = state.range(0);
    const QString name = scratch().filePath(QStringLiteral("long-%1.cws").arg(lines));
    if (!QFile::exists(name)) {
        QByteArray bytes = "CLWT\r\nFILENAME: long.mat\r\n";
        bytes.reserve(bytes.size() + lines * 16);
        for (qint64 i = 0; i < lines; ++i)
            bytes += "NOTE: line\r\n";
        bytes += "\r\nCOLORS: 1\r\n5\r\n";
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the script");
            return;
        }
    }
    for (auto _ : state) {
        TTexture texture;
        QString matName;
        if (const TReadResult read = ReadScript(texture, name, true, matName); !read) {
            state.SkipWithError(qPrintable(StatusText(read.Error)));
            return;
        }
        benchmark::DoNotOptimize(texture);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadScript)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
// `celwright-cli thumbnail -s SIZE` in-process on one cel of 1024 x 1024 (of 30 with 4 levels: the
// reader checks them all but loads cel 1's first level only), the PNG written to the scratch
// folder.
void BM_Thumbnail(benchmark::State &state)
{
    const QString file = matFile(int(state.range(0)), 1024);
    runCliLoop(state,
               {QStringLiteral("celwright-cli"), QStringLiteral("thumbnail"), QStringLiteral("-s"),
                QString::number(state.range(1)), QStringLiteral("--palette"), colorMapFile(), file,
                scratch().filePath(QStringLiteral("thumbnail.png"))});
}
BENCHMARK(BM_Thumbnail)
    ->ArgNames({"cels", "size"})
    ->Args({1, 128})
    ->Args({1, 256})
    ->Args({30, 256})
    ->Args({1, 1024})
    ->Unit(benchmark::kMillisecond);

// An archive of `entries` - 1 copies of the tiny MAT ("mat\bench00000.mat" on) and the MAT of
// 30 cels of 1024 x 1024 last ("mat\large.mat"), its index after the data.
QString archiveFile(int entries)
{
    static QHash<int, QString> made;
    if (const auto found = made.constFind(entries); found != made.constEnd())
        return *found;
    QFile tinyFile(matFile(1, 16));
    QFile largeFile(matFile(30, 1024));
    tinyFile.open(QIODevice::ReadOnly);
    largeFile.open(QIODevice::ReadOnly);
    const QByteArray tiny = tinyFile.readAll();
    const QByteArray large = largeFile.readAll();
    const auto put = [](QByteArray &out, std::uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    QByteArray data;
    QByteArray index;
    put(index, std::uint32_t(entries));
    for (int i = 0; i < entries; ++i) {
        const bool last = i == entries - 1;
        put(index, std::uint32_t(GobHeaderSize + data.size()));
        put(index, std::uint32_t(last ? large.size() : tiny.size()));
        QByteArray name = last
            ? QByteArray("mat\\large.mat")
            : QStringLiteral("mat\\bench%1.mat").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
        name.resize(128, '\0');
        index.append(name);
        data.append(last ? large : tiny);
    }
    QByteArray out("GOB ");
    put(out, GobVersion);
    put(out, std::uint32_t(GobHeaderSize + data.size()));
    const QString name = scratch().filePath(QStringLiteral("bench-%1.gob").arg(entries));
    QFile file(name);
    file.open(QIODevice::WriteOnly);
    file.write(out + data + index);
    made.insert(entries, name);
    return name;
}

// Opening an archive (its header and index, every entry checked) and taking every name.
void BM_GobOpen(benchmark::State &state)
{
    const QString file = archiveFile(int(state.range(0)));
    FaultCounter faults(state);
    for (auto _ : state) {
        TGobArchive archive;
        benchmark::DoNotOptimize(bool(archive.open(file)));
        for (int i = 0; i < archive.count(); ++i)
            benchmark::DoNotOptimize(archive.name(i));
    }
}
BENCHMARK(BM_GobOpen)->ArgName("entries")->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// `celwright-cli gob list ARCHIVE` in-process, its text thrown away.
void BM_GobList(benchmark::State &state)
{
    runCliLoop(state,
               {QStringLiteral("celwright-cli"), QStringLiteral("gob"), QStringLiteral("list"),
                archiveFile(int(state.range(0)))});
}
BENCHMARK(BM_GobList)->ArgName("entries")->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);

// ReadMat of one entry of a 10,000-entry archive by its "ARCHIVE:NAME": the first tiny MAT, and
// the large one (compare BM_ReadMat of a file of its own, cels:30/side:1024).
void BM_ReadMatFromArchive(benchmark::State &state)
{
    const QString file = ArchiveEntryFileName(
        archiveFile(10'000),
        state.range(0) ? QStringLiteral("mat\\large.mat") : QStringLiteral("mat\\bench00000.mat"));
    TTexture texture;
    InitTexture(texture);
    FaultCounter faults(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(bool(ReadMat(texture, file)));
}
BENCHMARK(BM_ReadMatFromArchive)->ArgName("large")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
