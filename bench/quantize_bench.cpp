// Quantising a 1024 x 1024 true-colour image to a 256-entry colour map, beside reading the same
// image from a PNG file with QImage: the goal is mapping faster than decoding.
// Run: build/bin/quantize_bench (a Release or RelWithDebInfo build).

#include "core/Quantize.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Like a photo: smooth shading over the whole image with fine noise, so most pixels differ.
const QImage &photo()
{
    static const QImage image = [] {
        QImage result(1024, 1024, QImage::Format_RGB32);
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 4.0f);
        const auto channel = [](float v) {
            return int(std::clamp(v, 0.0f, 255.0f));
        };
        for (int y = 0; y < 1024; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < 1024; ++x) {
                const float u = x / 1024.0f;
                const float v = y / 1024.0f;
                const float r = 128 + 100 * std::sin(3.1f * u + 1.3f * v) + noise(random);
                const float g = 110 + 90 * std::sin(2.3f * v - 1.7f * u + 0.5f) + noise(random);
                const float b = 100 + 80 * std::cos(4.1f * u * v + 2.0f * v) + noise(random);
                line[x] = qRgb(channel(r), channel(g), channel(b));
            }
        }
        return result;
    }();
    return image;
}

// Like a game's colour map: 16 ramps of 16 shades, each ramp from dark to light of one hue.
TColorMap gameStyleMap()
{
    TColorMap map {};
    for (int ramp = 0; ramp < 16; ++ramp) {
        const float hue = ramp * 6.2831853f / 15.0f;
        const float saturation = ramp == 0 ? 0.0f : 0.35f + 0.04f * ramp;
        for (int shade = 0; shade < 16; ++shade) {
            const float light = (shade + 1) / 16.0f;
            const auto channel = [&](float phase) {
                const float c = light * (1.0f + saturation * std::cos(hue + phase));
                return std::uint8_t(std::clamp(c * 200.0f, 0.0f, 255.0f));
            };
            map[std::size_t(ramp * 16 + shade)] = {channel(0.0f), channel(2.094f), channel(4.189f)};
        }
    }
    return map;
}

void Quantize(benchmark::State &state)
{
    const TQuantizeOptions options {TColorDistance(state.range(0)), TDither(state.range(1))};
    const TColorMap map = gameStyleMap();
    for (auto _ : state) {
        bool anyTransparent = false;
        benchmark::DoNotOptimize(QuantizeImage(photo(), map, options, anyTransparent));
    }
    state.SetLabel(std::string(options.Distance == TColorDistance::Rgb ? "rgb" : "perceptual") + " "
                   + (options.Dither == TDither::None          ? "none"
                          : options.Dither == TDither::Ordered ? "ordered"
                                                               : "fs"));
}
BENCHMARK(Quantize)
    ->ArgsProduct({{int(TColorDistance::Perceptual), int(TColorDistance::Rgb)},
                   {int(TDither::None), int(TDither::FloydSteinberg), int(TDither::Ordered)}})
    ->Unit(benchmark::kMillisecond);

// The reference: decoding the same image from a PNG file.
void ReadPng(benchmark::State &state)
{
    static QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("photo.png"));
    if (!QFile::exists(file))
        photo().save(file, "PNG");
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage(file));
}
BENCHMARK(ReadPng)->Unit(benchmark::kMillisecond);

void ResizeHalf(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ResizeTrueColor(photo(), QSize(512, 512)));
}
BENCHMARK(ResizeHalf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
