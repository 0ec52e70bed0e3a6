#pragma once

#include "core/FileErrors.h"
#include "core/RunContext.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The game's archives: GOB files (res2.gob, the episodes) and the add-on's GOO files, which have
// the same format. Reading the index, looking a name up as the game does, reading one entry, and
// writing an archive. The format is described in docs/formats/gob.md.

constexpr int GobVersion = 20;
constexpr qint64 GobHeaderSize = 12;
constexpr qint64 GobEntrySize = 136;
// A stored name is NUL-terminated in a field of 128 bytes.
constexpr int GobMaxNameLength = 127;
// Offsets and sizes pass through the game's 32-bit signed integers: nothing of an archive may
// lie at or past 2 GiB.
constexpr qint64 GobMaxArchiveSize = 0x7FFFFFFF;

// An archive's index, read once; its entries are numbered from 0 in index order. Only the index
// is held: count x 136 bytes, never more than the file holds.
class TGobArchive
{
public:
    // Reads the header and the index, and checks every entry against the file. A damaged archive
    // (wrong magic or version, an index or entry past the end of the file or past 2 GiB, an
    // impossible count, a negative size, a name without its end) is refused as ArchiveDamaged
    // with a one-line reason, before anything is allocated for it; a file that does not open as
    // ArchiveOpenFailed.
    TReadResult open(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    int count() const { return int(m_index.size() / GobEntrySize); }
    // The stored name's bytes, up to its NUL.
    QByteArray storedName(int index) const;
    // The stored name as a file name: its bytes as the system's (FileNameFromNative).
    QString name(int index) const;
    qint64 offset(int index) const;
    qint64 size(int index) const;

    // The entry the game finds for `name` (GobLookupName): the first whose stored name equals it
    // byte for byte; -1 when none does.
    int find(const QString &name) const;
    int findStored(const QByteArray &lookupName) const;

    // Reads one entry's bytes, no others: all of them, or the first `limit`. The entry was
    // checked against the file's size at open; a file that changed since is refused.
    TReadResult read(int index, QByteArray &bytes, qint64 limit = -1) const;

private:
    QString m_fileName;
    QByteArray m_index; // the entries as the file holds them
};

// The name the game compares with the stored names when it is asked for `name`: a leading "./"
// dropped, cut to 127 bytes, ASCII letters in lower case, "/" turned into "\".
QByteArray GobLookupName(const QString &name);
// The name an archive that Celwright packs stores for the file at `relativePath` under the packed
// folder: ASCII letters in lower case, "\" between folders; found by the game as it is.
QByteArray GobStoredName(const QString &relativePath);
// True for an archive's file name: ".gob" or ".goo", in any case.
bool IsArchiveFileName(const QString &fileName);

// ---- Names of entries ------------------------------------------------------------------------
// "ARCHIVE:ENTRY" names one entry of an archive wherever a MAT or a colour map is read
// ("res2.gob:mat\wall.mat", "/" accepted in ENTRY). A name is one when no file has the whole name,
// and the part before a colon ends in ".gob" or ".goo" (any case) and is a regular file; the first
// such colon parts it, so that "C:\jk\res2.gob:mat\wall.mat" is one on Windows. ENTRY is looked up
// as the game looks names up (GobLookupName).

struct TArchiveEntryName
{
    QString Archive;
    QString Entry;
};
std::optional<TArchiveEntryName> SplitArchiveEntryName(const QString &fileName);
// "ARCHIVE:ENTRY".
QString ArchiveEntryFileName(const QString &archive, const QString &entry);
// How a window names an entry: the archive's bare name, " › ", the entry ("res2.gob ›
// mat\wall.mat").
QString ArchiveEntryCaption(const TArchiveEntryName &name);

// Reads the entry that `name` names (all of it, or its first `limit` bytes). An archive that
// does not open or is damaged is refused as TGobArchive::open refuses it, an entry that it does
// not hold as ArchiveNoEntry.
TReadResult ReadArchiveEntry(const TArchiveEntryName &name, QByteArray &bytes, qint64 limit = -1);

// ---- Writing ---------------------------------------------------------------------------------

// One file to pack: the name it is stored as, and the file its bytes come from.
struct TGobSource
{
    QByteArray Name;
    QString FileName;
};

// Writes an archive (version 20) of the files in the given order: the header, their bytes one
// after another, then the index. A name that is empty or longer than 127 bytes, two files of one
// name, or an archive of 2 GiB or more is refused before anything is written, with a sentence
// that names the files in `reason`. The archive is written through a temporary file that takes
// its name only when complete (the context's output files), so a refused or failed write leaves
// no archive, and an existing one as it was. A file that changes size while it is packed fails
// the write.
bool WriteGobArchive(const QString &fileName, const std::vector<TGobSource> &files, QString &reason,
                     TRunContext &context = DefaultRunContext());
