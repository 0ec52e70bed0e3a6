// Core benchmarks, each beside the cost of copying the same bytes in memory.
// Run: build/bin/core_bench (a Release or RelWithDebInfo build).

#include "core/Procs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A 30-cel texture of 256 x 256 with 4 levels, every cel with its own palette.
const TTexture &bigTexture()
{
    static TTexture texture = [] {
        TTexture t;
        CurrentMatKind = mkTexture;
        Automip = 4;
        InitTexture(t);
        t.CelCount = 30;
        QList<QRgb> palette(256);
        for (int i = 0; i < 256; ++i)
            palette[i] = qRgb(i, (i * 3) & 0xFF, 255 - i);
        for (int c = 1; c <= 30; ++c) {
            for (int l = 1; l <= 4; ++l) {
                const int side = 256 >> (l - 1);
                QImage image = NewCelImage(side, side);
                image.setColorTable(palette);
                for (int y = 0; y < side; ++y)
                    for (int x = 0; x < side; ++x)
                        image.scanLine(y)[x] = uchar(x * 7 + y * 13 + c);
                t.cel(c).level(l) = image;
            }
            t.cel(c).OwnPalette = true;
        }
        return t;
    }();
    return texture;
}

QString bigMatFile()
{
    static const QString file = [] {
        const QString name = scratch().filePath(QStringLiteral("big.mat"));
        WriteMat(bigTexture(), name, true, false);
        return name;
    }();
    return file;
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

void copyBytes(benchmark::State &state, qint64 size)
{
    std::vector<char> from(static_cast<size_t>(size), 1);
    std::vector<char> to(static_cast<size_t>(size));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_ReadMat(benchmark::State &state)
{
    const QString file = bigMatFile();
    TTexture texture;
    InitTexture(texture);
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMat(texture, file, true, error));
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_ReadMat)->Unit(benchmark::kMillisecond);

void BM_ReadMat_CopySameBytes(benchmark::State &state)
{
    copyBytes(state, QFile(bigMatFile()).size());
}
BENCHMARK(BM_ReadMat_CopySameBytes)->Unit(benchmark::kMillisecond);

void BM_WriteMat(benchmark::State &state)
{
    const QString file = scratch().filePath(QStringLiteral("out.mat"));
    const bool remap = state.range(0) != 0;
    ReadColorMap(colorMapFile(), CurrentColorMap);
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteMat(bigTexture(), file, true, remap));
    state.SetBytesProcessed(state.iterations() * QFile(file).size());
}
BENCHMARK(BM_WriteMat)->Arg(0)->Arg(1)->ArgName("remap")->Unit(benchmark::kMillisecond);

void BM_WriteMat_CopySameBytes(benchmark::State &state)
{
    copyBytes(state, QFile(bigMatFile()).size());
}
BENCHMARK(BM_WriteMat_CopySameBytes)->Unit(benchmark::kMillisecond);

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

} // namespace

BENCHMARK_MAIN();
