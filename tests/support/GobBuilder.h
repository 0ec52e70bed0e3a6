#pragma once

// GOB archives for the tests, written and read byte by byte from the format as the game reads it
// (little-endian: "GOB ", version 20, the index's offset; the index: a count, then per entry the
// data's offset, its size and a 128-byte NUL-terminated name), never through the core, so that
// the core's reader and `gob pack` are checked against an independent writer and reader.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

struct GobFile
{
    QByteArray name; // as stored
    QByteArray data;
};

// Where the index stands: after the header, before the data, or after all the data.
enum class GobIndexPlace { First, Last };

// An archive of the files in the given order.
QByteArray gobArchive(const std::vector<GobFile> &files, GobIndexPlace place = GobIndexPlace::Last);

// Puts a little-endian 32-bit value at `offset`, for damaging an archive one field at a time.
void setUInt32(QByteArray &bytes, qint64 offset, std::uint32_t value);
std::uint32_t uint32At(const QByteArray &bytes, qint64 offset);
// Where entry `index` of a well-formed archive's index begins.
qint64 gobEntryAt(const QByteArray &archive, int index);

// The files of an archive in index order; nothing when the bytes are no archive the game reads.
std::optional<std::vector<GobFile>> readGobArchive(const QByteArray &bytes);
