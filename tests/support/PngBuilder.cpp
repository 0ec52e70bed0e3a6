#include "PngBuilder.h"

#include "FileBuilders.h"

#include <QtEndian>

#include <cstdint>

namespace {

std::uint32_t crc32Of(const QByteArray &bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void chunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char word[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(data.size()), word);
    png.append(word, 4);
    const QByteArray covered = QByteArray(type, 4) + data;
    png += covered;
    qToBigEndian<std::uint32_t>(crc32Of(covered), word);
    png.append(word, 4);
}

int channels(int colorType)
{
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

} // namespace

QByteArray pngBytes(const PngFields &fields)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(fields.width), header.data());
    qToBigEndian<std::uint32_t>(std::uint32_t(fields.height), header.data() + 4);
    header[8] = char(fields.bitDepth);
    header[9] = char(fields.colorType);
    chunk(png, "IHDR", header);
    if (!fields.palette.isEmpty()) {
        QByteArray palette;
        for (const QRgb entry : fields.palette)
            palette.append(char(qRed(entry))).append(char(qGreen(entry))).append(char(qBlue(entry)));
        chunk(png, "PLTE", palette);
    }
    const int rowBytes = (fields.width * channels(fields.colorType) * fields.bitDepth + 7) / 8;
    QByteArray rows;
    for (int y = 0; y < fields.height; ++y)
        rows += '\0' + fields.pixels.mid(qsizetype(y) * rowBytes, rowBytes);
    QByteArray data = qCompress(rows);
    data.remove(0, 4);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", {});
    return png;
}

QByteArray patternPng(int width, int height, int seed)
{
    PngFields fields;
    fields.width = width;
    fields.height = height;
    for (int i = 0; i < 256; ++i)
        fields.palette << qRgb(i, 255 - i, i / 2);
    fields.pixels = patternLevel(width, height, seed);
    return pngBytes(fields);
}

QByteArray rgbaPng(int width, int height, const QList<QRgb> &pixels)
{
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colorType = 6;
    for (const QRgb p : pixels)
        fields.pixels.append(char(qRed(p)))
            .append(char(qGreen(p)))
            .append(char(qBlue(p)))
            .append(char(qAlpha(p)));
    return pngBytes(fields);
}
