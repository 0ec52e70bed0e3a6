#include "core/Quantize.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

// Resampling a true-colour image before it is mapped onto a colour map. Colours are averaged in
// linear light, so a fine pattern keeps its brightness, and premultiplied by alpha, so that
// transparent pixels lend no colour to their neighbours.

namespace {

// For each target pixel along one axis, the source pixels it takes and their weights.
struct TAxis
{
    std::vector<int> first; // per target pixel: its first source pixel
    std::vector<int> count; // per target pixel: how many source pixels
    std::vector<float> weights; // per target pixel: `count` weights, in order
    std::vector<std::size_t> offset; // per target pixel: where its weights start
};

TAxis axis(int from, int to)
{
    TAxis result;
    result.first.resize(std::size_t(to));
    result.count.resize(std::size_t(to));
    result.offset.resize(std::size_t(to));
    const double scale = double(from) / to;
    for (int i = 0; i < to; ++i) {
        result.offset[std::size_t(i)] = result.weights.size();
        if (to < from) {
            // Shrinking: the area average of the source span the target pixel covers.
            const double start = i * scale;
            const double end = (i + 1) * scale;
            const int first = int(std::floor(start));
            const int last = std::min(from - 1, int(std::ceil(end)) - 1);
            result.first[std::size_t(i)] = first;
            result.count[std::size_t(i)] = last - first + 1;
            for (int s = first; s <= last; ++s) {
                const double overlap = std::min(end, s + 1.0) - std::max(start, double(s));
                result.weights.push_back(float(overlap / scale));
            }
        } else {
            // Enlarging (or the same size): bilinear between the two nearest source pixels.
            const double position = (i + 0.5) * scale - 0.5;
            const int left = int(std::floor(position));
            const float fraction = float(position - left);
            const int a = std::clamp(left, 0, from - 1);
            const int b = std::clamp(left + 1, 0, from - 1);
            result.first[std::size_t(i)] = a;
            result.count[std::size_t(i)] = b - a + 1;
            if (a == b) {
                result.weights.push_back(1.0f);
            } else {
                result.weights.push_back(1.0f - fraction);
                result.weights.push_back(fraction);
            }
        }
    }
    return result;
}

} // namespace

QImage ResizeTrueColor(const QImage &source, QSize size)
{
    if (source.isNull() || size.isEmpty())
        return QImage();
    QImage target(size, QImage::Format_ARGB32);
    if (target.isNull())
        return QImage();
    const int width = size.width();
    const int height = size.height();
    const int sourceWidth = source.width();
    const int sourceHeight = source.height();
    // The source is converted a band of rows at a time and each row resampled across once, into
    // a window of the rows the target rows still need (they move down the source in order), so
    // that a large image is never held twice more.
    constexpr int BandRows = 64;
    try {
        const TAxis across = axis(sourceWidth, width);
        const TAxis down = axis(sourceHeight, height);
        const int window = *std::max_element(down.count.begin(), down.count.end());
        // Premultiplied linear RGBA, 4 floats a pixel; source row s lives in slot s % window.
        std::vector<float> rows(std::size_t(width) * std::size_t(window) * 4);
        std::vector<float> line(std::size_t(sourceWidth) * 4);
        QImage band;
        int bandStart = -1;
        int resampled = 0; // the source rows resampled so far
        const auto resample = [&](int y) {
            if (bandStart < 0 || y >= bandStart + BandRows) {
                bandStart = y;
                band = source.copy(0, y, sourceWidth, std::min(BandRows, sourceHeight - y))
                           .convertToFormat(QImage::Format_ARGB32);
                if (band.isNull())
                    throw std::bad_alloc();
            }
            const QRgb *in = reinterpret_cast<const QRgb *>(band.constScanLine(y - bandStart));
            for (int x = 0; x < sourceWidth; ++x) {
                const float alpha = qAlpha(in[x]) / 255.0f;
                float *p = &line[std::size_t(x) * 4];
                p[0] = SrgbToLinear(std::uint8_t(qRed(in[x]))) * alpha;
                p[1] = SrgbToLinear(std::uint8_t(qGreen(in[x]))) * alpha;
                p[2] = SrgbToLinear(std::uint8_t(qBlue(in[x]))) * alpha;
                p[3] = alpha;
            }
            float *out = &rows[std::size_t(y % window) * std::size_t(width) * 4];
            for (int x = 0; x < width; ++x) {
                const float *w = &across.weights[across.offset[std::size_t(x)]];
                const float *s = &line[std::size_t(across.first[std::size_t(x)]) * 4];
                float sum[4] = {0, 0, 0, 0};
                for (int n = 0; n < across.count[std::size_t(x)]; ++n, s += 4)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w[n] * s[c];
                std::copy(sum, sum + 4, out + std::size_t(x) * 4);
            }
        };
        std::vector<float> sums(std::size_t(width) * 4);
        for (int y = 0; y < height; ++y) {
            const int first = down.first[std::size_t(y)];
            const int count = down.count[std::size_t(y)];
            for (; resampled < first + count; ++resampled)
                resample(resampled);
            std::fill(sums.begin(), sums.end(), 0.0f);
            const float *w = &down.weights[down.offset[std::size_t(y)]];
            for (int n = 0; n < count; ++n) {
                const float *s = &rows[std::size_t((first + n) % window) * std::size_t(width) * 4];
                for (std::size_t i = 0; i < sums.size(); ++i)
                    sums[i] += w[n] * s[i];
            }
            QRgb *out = reinterpret_cast<QRgb *>(target.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const float *p = &sums[std::size_t(x) * 4];
                const int alpha = std::clamp(int(std::lround(p[3] * 255.0f)), 0, 255);
                if (alpha == 0) {
                    out[x] = qRgba(0, 0, 0, 0);
                    continue;
                }
                out[x] = qRgba(LinearToSrgb(p[0] / p[3]), LinearToSrgb(p[1] / p[3]),
                               LinearToSrgb(p[2] / p[3]), alpha);
            }
        }
    } catch (const std::bad_alloc &) {
        return QImage();
    }
    return target;
}
