/*
 * Writes and reads GOB archives without the core. gobArchive joins the file data and puts an index
 * before or after it, with offsets counted from the start of the archive. readGobArchive walks
 * that index back and refuses any header, index or entry that falls outside the bytes.
 */
#include "GobBuilder.h"

#include <cstring>

namespace {

// "GOB ", the version and the index offset, four bytes each.
constexpr int HeaderSize = 12;
// A 4-byte offset, a 4-byte size and the 128-byte name field.
constexpr int EntrySize = 136;
constexpr int NameField = 128;

void appendUInt32(QByteArray &bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray index(const std::vector<GobFile> &files, qint64 firstData)
{
    QByteArray out;
    appendUInt32(out, std::uint32_t(files.size()));
    qint64 at = firstData;
    for (const GobFile &file : files) {
        appendUInt32(out, std::uint32_t(at));
        appendUInt32(out, std::uint32_t(file.data.size()));
        // The name is cut to 127 bytes, so at least one NUL always follows it.
        QByteArray name = file.name.left(NameField - 1);
        name.append(QByteArray(NameField - name.size(), '\0'));
        out.append(name);
        at += file.data.size();
    }
    return out;
}

} // namespace

void setUInt32(QByteArray &bytes, qint64 offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t uint32At(const QByteArray &bytes, qint64 offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[offset + i]);
    return value;
}

QByteArray gobArchive(const std::vector<GobFile> &files, GobIndexPlace place)
{
    QByteArray data;
    for (const GobFile &file : files)
        data.append(file.data);
    const qint64 indexSize = 4 + qint64(files.size()) * EntrySize;
    QByteArray out("GOB ");
    appendUInt32(out, 20);
    if (place == GobIndexPlace::First) {
        appendUInt32(out, HeaderSize);
        // Index first: for two files the data begins at 12 + 4 + 2 * 136 = 288.
        out.append(index(files, HeaderSize + indexSize));
        out.append(data);
    } else {
        appendUInt32(out, std::uint32_t(HeaderSize + data.size()));
        out.append(data);
        // Index last: data offsets start at 12, so files of 3 and 5 bytes sit at 12 and 15, and
        // the index starts at 20.
        out.append(index(files, HeaderSize));
    }
    return out;
}

qint64 gobEntryAt(const QByteArray &archive, int index)
{
    return qint64(uint32At(archive, 8)) + 4 + qint64(index) * EntrySize;
}

std::optional<std::vector<GobFile>> readGobArchive(const QByteArray &bytes)
{
    const qint64 size = bytes.size();
    if (size < HeaderSize || !bytes.startsWith("GOB ") || uint32At(bytes, 4) != 20)
        return std::nullopt;
    const qint64 indexAt = uint32At(bytes, 8);
    if (indexAt + 4 > size)
        return std::nullopt;
    const qint64 count = uint32At(bytes, indexAt);
    if (indexAt + 4 + count * EntrySize > size)
        return std::nullopt;
    std::vector<GobFile> files;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = indexAt + 4 + i * EntrySize;
        const qint64 at = uint32At(bytes, entry);
        // Read as signed, so a size of 2^31 or more comes out negative and is refused.
        const auto length = std::int32_t(uint32At(bytes, entry + 4));
        const char *name = bytes.constData() + entry + 8;
        // A name with no NUL in its 128 bytes is refused, so QByteArray(name) below always stops
        // inside the field.
        if (length < 0 || at + length > size || !std::memchr(name, 0, NameField))
            return std::nullopt;
        files.push_back({QByteArray(name), bytes.mid(at, length)});
    }
    return files;
}
