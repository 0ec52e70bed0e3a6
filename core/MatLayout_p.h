#pragma once

// The structure of a MAT file and reading it, shared by the MAT readers (MatFile.cpp). Not part
// of the core's interface. The format is described in docs/formats/mat.md.

#include "PixelBlock_p.h"
#include "core/FileErrors.h"
#include "core/Procs.h"
#include "core/Texture.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <array>
#include <cstdint>

namespace ProcsInternal {

constexpr qint64 MatHeaderSize = 76;
constexpr qint64 ColorRecordSize = 24;
constexpr qint64 TextureRecordSize = 40;
constexpr qint64 TextureHeaderSize = 24;
constexpr std::int32_t MatTypeColor = 0;
constexpr std::int32_t MatTypeTexture = 2;

inline std::int32_t readInt32(const char *p)
{
    return qFromLittleEndian<std::int32_t>(p);
}

// The bytes of all levels of a W x H cel.
qint64 levelBytes(int width, int height, int levelCount);

// Sets the error's code and returns false, for a reader's refusal.
bool refuse(TFileError &error, TFileErrorCode code);

// ---- Where a MAT's bytes come from ---------------------------------------------------------

// The bytes of a MAT file, read where they are needed: a header-only read never touches the
// pixels, and a full read takes them all into one block that the level images share.
class MatSource
{
public:
    virtual ~MatSource() = default;
    qint64 size() const { return m_size; }
    // Copies `count` bytes from `offset`; false when the source has fewer (a file that changed
    // under the reader, or a failed read).
    bool read(qint64 offset, char *to, qint64 count)
    {
        return inRange(offset, count) && readUpTo(offset, to, count) == count;
    }
    // Copies up to `count` bytes from `offset`, which lie within the source; the number copied,
    // fewer only when the source fell short.
    virtual qint64 readUpTo(qint64 offset, char *to, qint64 count) = 0;
    // Says that the whole file is about to be read, so a source may read ahead.
    virtual void prepareFullRead() { }
    // A block that already holds the bytes [offset, offset + count), and where they begin in it;
    // null when none does (a read-ahead that does not hold them is then let go).
    virtual PixelBlockRef heldBlock(qint64 offset, qint64 count, qint64 &blockOffset)
    {
        Q_UNUSED(offset);
        Q_UNUSED(count);
        Q_UNUSED(blockOffset);
        return {};
    }

protected:
    bool inRange(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    qint64 m_size = 0;
};

// A whole file in memory, as the host delivers it. The bytes must outlive the source.
class MemorySource final : public MatSource
{
public:
    explicit MemorySource(const QByteArray &bytes);
    qint64 readUpTo(qint64 offset, char *to, qint64 count) override;

private:
    const QByteArray &m_bytes;
};

// An open disk file. Its start comes in one read, which holds the header, the records and the
// first texture header (all of a small file); later reads go straight into their destination.
class FileSource final : public MatSource
{
public:
    explicit FileSource(QFile &file);
    const char *head() const { return m_head.data(); }
    qint64 headLength() const { return m_headLength; }
    qint64 readUpTo(qint64 offset, char *to, qint64 count) override;
    // Reads every cel's pixels in one read when cel 1's header says where they lie (see the
    // definition).
    void prepareFullRead() override;
    PixelBlockRef heldBlock(qint64 offset, qint64 count, qint64 &blockOffset) override;

private:
    // Copies what [from, from + length) of `bytes` holds of the request and moves it on.
    static void take(const char *bytes, qint64 from, qint64 length, qint64 &offset, char *&to,
                     qint64 &count);

    QFile &m_file;
    // Header, 30 texture records and the first texture header fit.
    std::array<char, 4096> m_head {};
    qint64 m_headLength = 0;
    qint64 m_position = 0; // the file's, -1 when unknown
    // The bytes read ahead by prepareFullRead: [m_aheadStart, m_aheadEnd) of the file.
    PixelBlockRef m_ahead;
    qint64 m_aheadStart = 0;
    qint64 m_aheadEnd = 0;
};

// Opens a disk file for a MAT reader; false when it is no regular file or does not open, which
// openFailureReason then explains.
bool openMatFile(QFile &file);

// ---- The structure -------------------------------------------------------------------------

// One texture block: its header, and where its pixels begin.
struct BlockLayout
{
    std::int32_t transparent = 0; // as the file holds it; bit 0 is what counts
    int width = 0;
    int height = 0;
    int levelCount = 0; // as declared
    int usableLevels = 0; // those with no side of 0 (MaxLevelsFor)
    qint64 pixels = 0; // where level 1 begins
};

// One cel as its record gives it.
struct CelLayout
{
    std::int32_t color = 0; // as the file holds it
    int block = 0; // the texture block it shows
};

struct MatLayout
{
    bool isTexture = false;
    int celCount = 0;
    int blockCount = 0;
    std::array<CelLayout, MaxCels> cels;
    std::array<BlockLayout, MaxCels> blocks;

    const BlockLayout &blockOf(int cel) const { return blocks[std::size_t(cels[std::size_t(cel)].block)]; }
};

// Reads and checks the structure of a MAT whose magic has been checked, as the game reads it:
// the header's version, pixel depth, type, record and texture counts; the records, each a
// texture or a colour record by bit 3 of its own type, and the texture block each shows; then
// the texture blocks, each level W >> k by H >> k, whose pixels must fit in what is left of the
// file. ReadMat and the header-only read refuse the same files for the same reasons through
// this one check. False for a refusal, which `error` describes.
bool readLayout(MatSource &source, MatLayout &layout, TFileError &error);

// The one level count of a texture: cels that disagree, or whose levels would halve to 0, are
// held to the smallest, so that every level within it exists in every cel.
int sharedLevelCount(const MatLayout &layout);
// A cel's Transparent: bit 0 of its block's field, as the game tests it.
inline bool resolvedTransparent(const BlockLayout &block)
{
    return (block.transparent & 1) != 0;
}

// The palette indices of each texture block's levels 1 to sharedLevelCount, for the blocks that
// some cel shows: read a piece at a time, so that memory does not grow with the file. False,
// with the error, when the file falls short of what its structure declared.
bool readBlockIndexUse(MatSource &source, const MatLayout &layout,
                       std::array<TIndexSet, MaxCels> &used, TFileError &error);

// Reads a whole MAT (or, with firstLevelOnly, the structure and cel 1's level 1) into the
// texture. All pixels come in one read into one block, over which the level images lie; levels
// whose rows QImage pads (widths below 4) get pixels of their own. Cels that show one texture
// block get copies of its images. Nothing is put into the texture
// until the whole file has been read and found sound, so a refused or failed read leaves the
// texture as it was.
bool readMatBody(MatSource &source, TTexture &texture, TFileError &error,
                 bool firstLevelOnly = false);

} // namespace ProcsInternal
