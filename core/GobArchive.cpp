// The game's archives: the index and its checks, looking names up as the game does, reading one
// entry, the "ARCHIVE:ENTRY" names, and writing an archive. The format is described in
// docs/formats/gob.md.

#include "GobArchive.h"
#include "GobArchive_p.h"

#include "FileNames.h"
#include "Message.h"
#include "Procs_p.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

using namespace ProcsInternal;

namespace {

// A name field holds up to GobMaxNameLength bytes plus at least one NUL to end the name. Each
// entry is a 32-bit offset, a 32-bit size, then this field.
constexpr qint64 NameField = GobMaxNameLength + 1;
// How much of a packed file is read at a time.
constexpr qint64 CopyChunk = qint64(1) << 20;

std::uint32_t readUInt32(const char *p)
{
    // The archive's numbers are little-endian whatever the host's byte order.
    return qFromLittleEndian<std::uint32_t>(p);
}

// Reads until `count` bytes are in or the file ends; the number read.
qint64 readFully(QFile &file, char *to, qint64 count)
{
    qint64 got = 0;
    // QFile::read may return less than was asked for. The loop stops at 0 (end of file) or at a
    // negative result (an error), and the caller compares the count.
    while (got < count) {
        const qint64 part = file.read(to + got, count - got);
        if (part <= 0)
            break;
        got += part;
    }
    return got;
}

TFileError archiveError(const QString &fileName, TFileErrorCode code, const QString &reason)
{
    TFileError error;
    error.Code = code;
    error.FileName = fileName;
    error.Reason = reason;
    return error;
}

// How an entry is named in a reason: its number from 1 and, when it has one, its name.
QString entryLabel(int index, const char *name)
{
    // Entries are numbered from 1 in messages, while indexes count from 0.
    const QString label = QStringLiteral("entry %1").arg(index + 1);
    if (!name || !*name)
        return label;
    // The name goes through FileNameFromNative and DisplayFileName, so bytes that are not UTF-8
    // and control characters show escaped.
    return label + QStringLiteral(" (") + DisplayFileName(FileNameFromNative(QByteArray(name)))
        + QLatin1Char(')');
}

// Why an index entry cannot be read as the game reads it; empty when it can.
QString entryProblem(const char *entry, int index, qint64 fileSize)
{
    const char *name = entry + 8;
    // This is checked first because the name cannot be read as a C string until a NUL is known to
    // lie in its field, so the label here leaves the name out.
    if (!std::memchr(name, 0, std::size_t(NameField)))
        return QStringLiteral("the name of %1 has no end (no NUL in its %2 bytes)")
            .arg(entryLabel(index, nullptr))
            .arg(NameField);
    // The offset is read unsigned and the size signed, both widened to qint64, so their sum cannot
    // overflow; a size with its top bit set reads as negative and is refused.
    const qint64 offset = readUInt32(entry);
    const qint64 size = qFromLittleEndian<std::int32_t>(entry + 4);
    if (size < 0)
        return QStringLiteral("%1 has a negative size (%2)").arg(entryLabel(index, name)).arg(size);
    // An entry must lie wholly inside the file: offset 100 and size 50 in a file of 120 bytes end
    // at 150, so the entry is refused.
    if (offset + size > fileSize)
        return QStringLiteral("%1 ends past the end of the file (%2 bytes from offset %3 in a file "
                              "of %4)")
            .arg(entryLabel(index, name))
            .arg(size)
            .arg(offset)
            .arg(fileSize);
    if (offset + size > GobMaxArchiveSize)
        return QStringLiteral("%1 ends past 2 GiB, where the game cannot read it")
            .arg(entryLabel(index, name));
    return {};
}

void putUInt32(QByteArray &out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian<std::uint32_t>(value, bytes);
    out.append(bytes, 4);
}

QString shownName(const QByteArray &stored)
{
    return DisplayFileName(FileNameFromNative(stored));
}

} // namespace

// ---- Reading ---------------------------------------------------------------------------------

TReadResult TGobArchive::open(const QString &fileName)
{
    // The index is cleared before any check, so a failed open leaves no entries from an earlier
    // archive.
    m_fileName = fileName;
    m_index.clear();
    const auto damaged = [&](const QString &reason) {
        return TReadResult(archiveError(fileName, TFileErrorCode::ArchiveDamaged, reason));
    };
    QFile file(fileName);
    QString reason;
    if (!openRegularFile(file, reason))
        return archiveError(fileName, TFileErrorCode::ArchiveOpenFailed, reason);
    const qint64 fileSize = file.size();

    char header[GobHeaderSize];
    // The header holds "GOB ", then the version and the index's offset, each a 32-bit
    // little-endian number.
    if (fileSize < GobHeaderSize || readFully(file, header, GobHeaderSize) < GobHeaderSize)
        return damaged(QStringLiteral("the file is %1 bytes, shorter than the %2-byte header")
                           .arg(fileSize)
                           .arg(GobHeaderSize));
    if (std::memcmp(header, "GOB ", 4) != 0)
        return damaged(QStringLiteral("it does not begin with \"GOB \""));
    if (const std::uint32_t version = readUInt32(header + 4); version != GobVersion)
        return damaged(QStringLiteral("it is version %1; the game reads only version %2")
                           .arg(version)
                           .arg(GobVersion));

    // Every count and offset is checked against the file's size before anything is allocated.
    const qint64 indexOffset = readUInt32(header + 8);
    char countBytes[4];
    // The index begins with a 32-bit count, so its offset must leave at least 4 bytes before the
    // end of the file.
    if (indexOffset > fileSize - 4 || !file.seek(indexOffset) || readFully(file, countBytes, 4) < 4)
        return damaged(QStringLiteral("its index would begin at offset %1, past the end of the "
                                      "file (%2 bytes)")
                           .arg(indexOffset)
                           .arg(fileSize));
    const qint64 count = readUInt32(countBytes);
    // The count is read unsigned; the two checks below bound this product by the file's size
    // before anything is allocated.
    const qint64 indexBytes = count * GobEntrySize;
    // Whatever its offset, the index cannot be larger than the whole file outside the header and
    // the count.
    if (indexBytes > fileSize - GobHeaderSize - 4)
        return damaged(QStringLiteral("it declares %1 entries, more than a file of %2 bytes can "
                                      "hold")
                           .arg(count)
                           .arg(fileSize));
    // The index must also fit between its offset and the end of the file.
    if (indexBytes > fileSize - indexOffset - 4)
        return damaged(QStringLiteral("its index is incomplete: %1 entries need %2 bytes after "
                                      "offset %3, and the file ends %4 bytes after it")
                           .arg(count)
                           .arg(indexBytes + 4)
                           .arg(indexOffset)
                           .arg(fileSize - indexOffset));
    if (indexOffset + 4 + indexBytes > GobMaxArchiveSize)
        return damaged(QStringLiteral("its index ends past 2 GiB, where the game cannot read it"));

    QByteArray index;
    // A size that fits the file can still exceed memory; that is reported as NoMemory, not as
    // damage.
    try {
        index.resize(qsizetype(indexBytes));
    } catch (const std::bad_alloc &) {
        return archiveError(fileName, TFileErrorCode::NoMemory, {});
    }
    if (readFully(file, index.data(), indexBytes) < indexBytes)
        return damaged(QStringLiteral("its index cannot be read: %1").arg(failureReason(file)));
    // Every entry is checked here, so storedName, offset and size can rely on the index later; the
    // first problem refuses the whole archive.
    for (qint64 i = 0; i < count; ++i) {
        const QString problem
            = entryProblem(index.constData() + i * GobEntrySize, int(i), fileSize);
        if (!problem.isEmpty())
            return damaged(problem);
    }
    // An index is kept only for an archive that passed every check.
    m_index = std::move(index);
    return {};
}

QByteArray TGobArchive::storedName(int index) const
{
    // Every name ends within its field: open() refuses an archive where one does not.
    return QByteArray(m_index.constData() + index * GobEntrySize + 8);
}

QString TGobArchive::name(int index) const
{
    // The game's names are ASCII, which needs no decoding: a list of many shows at once.
    const QByteArray stored = storedName(index);
    // For ASCII, Latin-1 and UTF-8 decoding agree, and fromLatin1 is the cheaper of the two.
    if (std::all_of(stored.cbegin(), stored.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(stored);
    return FileNameFromNative(stored);
}

// Neither offset nor size checks index, so it must lie from 0 to one below the entry count.
qint64 TGobArchive::offset(int index) const
{
    return readUInt32(m_index.constData() + index * GobEntrySize);
}

qint64 TGobArchive::size(int index) const
{
    return qFromLittleEndian<std::int32_t>(m_index.constData() + index * GobEntrySize + 4);
}

int TGobArchive::find(const QString &name) const
{
    return findStored(GobLookupName(name));
}

int TGobArchive::findStored(const QByteArray &lookupName) const
{
    const qsizetype length = lookupName.size();
    // A stored name holds at most GobMaxNameLength bytes, so a longer name cannot match; this also
    // keeps stored[length] inside the name field.
    if (length > GobMaxNameLength)
        return -1;
    for (int i = 0; i < count(); ++i) {
        const char *stored = m_index.constData() + i * GobEntrySize + 8;
        // The NUL right after the compared bytes makes this an exact match, not a prefix match:
        // "wall" does not find "wall.mat". Of two equal names, the first wins.
        if (stored[length] == '\0' && std::memcmp(stored, lookupName.constData(), length) == 0)
            return i;
    }
    return -1;
}

TReadResult TGobArchive::read(int index, QByteArray &bytes, qint64 limit) const
{
    bytes.clear();
    // A negative limit reads the whole entry; otherwise at most limit bytes are read, so a limit
    // of 16 on a 4000-byte entry reads 16.
    const qint64 wanted = limit < 0 ? size(index) : std::min(limit, size(index));
    // The archive is reopened on each read, so the index from open() may no longer describe the
    // file; the check below reports that case.
    QFile file(m_fileName);
    QString reason;
    if (!openRegularFile(file, reason))
        return archiveError(m_fileName, TFileErrorCode::ArchiveOpenFailed, reason);
    try {
        bytes.resize(qsizetype(wanted));
    } catch (const std::bad_alloc &) {
        return archiveError(m_fileName, TFileErrorCode::NoMemory, {});
    }
    if (!file.seek(offset(index)) || readFully(file, bytes.data(), wanted) < wanted) {
        // On failure, bytes is left empty, never partly filled.
        bytes.clear();
        return archiveError(m_fileName, TFileErrorCode::ArchiveDamaged,
                            QStringLiteral("%1 can no longer be read: the file has changed since "
                                           "its index was read")
                                .arg(entryLabel(index, storedName(index).constData())));
    }
    return {};
}

// ---- Names -----------------------------------------------------------------------------------

namespace {

void lowerAscii(QByteArray &bytes)
{
    // Only ASCII letters change case, bytes from 0x80 up stay as they are, and "/" becomes "\".
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c == '/')
            c = '\\';
    }
}

} // namespace

QByteArray GobLookupName(const QString &name)
{
    QByteArray lookup = NativeFileName(name);
    // "./Textures/A.MAT" loses its "./", is cut to GobMaxNameLength bytes, and becomes
    // "textures\a.mat".
    if (lookup.startsWith("./"))
        lookup.remove(0, 2);
    lookup.truncate(GobMaxNameLength);
    lowerAscii(lookup);
    return lookup;
}

QByteArray GobStoredName(const QString &relativePath)
{
    // No cut is made here, since WriteGobArchive refuses a name longer than the field.
    QByteArray stored = NativeFileName(relativePath);
    lowerAscii(stored);
    return stored;
}

bool IsArchiveFileName(const QString &fileName)
{
    const QString extension = UpperExtension(fileName);
    // UpperExtension makes the test ignore case, so "res.Gob" counts.
    return extension == QLatin1String(".GOB") || extension == QLatin1String(".GOO");
}

std::optional<TArchiveEntryName> SplitArchiveEntryName(const QString &fileName)
{
    // The file system is asked only about a name that looks like one.
    std::optional<bool> wholeExists;
    // Each colon is tried from the left. In "C:\data\res.gob:mat\wall.mat", the drive's colon is
    // passed over because "C" is no archive name; the next colon gives archive "C:\data\res.gob"
    // and entry "mat\wall.mat".
    for (qsizetype colon = fileName.indexOf(QLatin1Char(':')); colon >= 0;
         colon = fileName.indexOf(QLatin1Char(':'), colon + 1)) {
        const QString archive = fileName.left(colon);
        if (colon + 1 == fileName.size() || !IsArchiveFileName(archive))
            continue;
        // The file system is asked at most once, and only after some prefix looked like an
        // archive.
        if (!wholeExists)
            wholeExists = FileExists(fileName);
        // A file that really has this whole name is not split; nullopt tells the caller that it is
        // no archive entry.
        if (*wholeExists)
            return std::nullopt;
        // If the archive is not a regular file, the next colon is tried.
        if (IsRegularFile(archive))
            return TArchiveEntryName {archive, fileName.mid(colon + 1)};
    }
    return std::nullopt;
}

QString ArchiveEntryFileName(const QString &archive, const QString &entry)
{
    return archive + QLatin1Char(':') + entry;
}

QString ArchiveEntryCaption(const TArchiveEntryName &name)
{
    // Gives "res.gob › wall.mat": the archive's bare name, a single right-pointing angle quotation
    // mark, and the entry as given.
    return BareFileName(name.Archive) + QStringLiteral(" \u203A ") + name.Entry;
}

TReadResult ReadArchiveEntry(const TArchiveEntryName &name, QByteArray &bytes, qint64 limit)
{
    bytes.clear();
    TGobArchive archive;
    // A fresh archive object is used on each call, so the index is read and checked again each
    // time.
    if (TReadResult opened = archive.open(name.Archive); !opened)
        return opened;
    const int index = archive.find(name.Entry);
    // Reason carries the entry's name, which ErrorBox shows next to the archive's.
    if (index < 0)
        return archiveError(name.Archive, TFileErrorCode::ArchiveNoEntry, name.Entry);
    return archive.read(index, bytes, limit);
}

// ---- An entry as a MAT's bytes ---------------------------------------------------------------

namespace ProcsInternal {

EntrySource::EntrySource(QFile &file, qint64 start, qint64 size)
    : m_file(file)
    , m_start(start)
{
    // Reads are shifted by m_start and clipped to m_size, so a reader sees the entry as a file
    // that starts at offset 0.
    m_size = size;
}

qint64 EntrySource::readUpTo(qint64 offset, char *to, qint64 count)
{
    if (!inRange(offset, 0) || !m_file.seek(m_start + offset))
        return 0;
    // Never reads past the entry's end: at offset m_size - 10, at most 10 bytes are read, whatever
    // count asks for.
    return readFully(m_file, to, std::min(count, m_size - offset));
}

bool openArchiveEntry(const TArchiveEntryName &name, QFile &file, qint64 &start, qint64 &size,
                      TFileError &error)
{
    TGobArchive archive;
    // The archive object reads and checks the index; the caller's file is then opened on the
    // archive and stays open for EntrySource.
    if (const TReadResult opened = archive.open(name.Archive); !opened) {
        error = opened.Error;
        return false;
    }
    const int index = archive.find(name.Entry);
    if (index < 0) {
        error = archiveError(name.Archive, TFileErrorCode::ArchiveNoEntry, name.Entry);
        return false;
    }
    // On success, file is open on the archive, and start and size mark the entry within it.
    file.setFileName(name.Archive);
    if (QString reason; !openRegularFile(file, reason)) {
        error = archiveError(name.Archive, TFileErrorCode::ArchiveOpenFailed, reason);
        return false;
    }
    start = archive.offset(index);
    size = archive.size(index);
    return true;
}

} // namespace ProcsInternal

// ---- Writing ---------------------------------------------------------------------------------

bool WriteGobArchive(const QString &fileName, const std::vector<TGobSource> &files, QString &reason,
                     TRunContext &context)
{
    // The names and sizes first: nothing is written for an archive that would be refused.
    QHash<QByteArray, const TGobSource *> named;
    // Keeps each file's size as taken in this pass; the copy below must find exactly that many
    // bytes.
    std::vector<qint64> sizes;
    sizes.reserve(files.size());
    // The total starts with the header, the count and one index entry per file, and each file's
    // size is added as the file is checked.
    qint64 total = GobHeaderSize + 4 + qint64(files.size()) * GobEntrySize;
    for (const TGobSource &source : files) {
        const QString shown = ShownFileName(source.FileName);
        if (source.Name.isEmpty() || source.Name.contains('\0')) {
            reason = QStringLiteral("%1: no name to store it by").arg(shown);
            return false;
        }
        if (source.Name.size() > GobMaxNameLength) {
            reason = QStringLiteral("%1: its name in the archive, %2, is %3 bytes; the game "
                                    "reads names of at most %4")
                         .arg(shown, shownName(source.Name))
                         .arg(source.Name.size())
                         .arg(GobMaxNameLength);
            return false;
        }
        // Each stored name maps to its source, so for two files with one name the message can also
        // name the first; the pointers stay valid because files is const.
        if (const auto other = named.constFind(source.Name); other != named.cend()) {
            reason = QStringLiteral("%1 and %2 would both be stored as %3")
                         .arg(ShownFileName((*other)->FileName), shown, shownName(source.Name));
            return false;
        }
        named.insert(source.Name, &source);
        QFile file(source.FileName);
        QString problem;
        if (!openRegularFile(file, problem)) {
            reason = QStringLiteral("%1: %2").arg(shown, problem);
            return false;
        }
        sizes.push_back(file.size());
        total += sizes.back();
        // Checked after each file, so the run stops at the first file that crosses the limit.
        if (total > GobMaxArchiveSize) {
            reason = QStringLiteral("the archive would be 2 GiB or larger, which the game cannot "
                                    "read");
            return false;
        }
    }

    const std::unique_ptr<TOutputFile> out = context.createFile(fileName);
    if (!out->open(reason)) {
        reason = CannotCreateText(fileName, reason);
        return false;
    }
    // Once the output is open, each failure cancels it, so no partial archive is kept.
    const auto failed = [&](const QString &text) {
        out->cancelWriting();
        reason = text;
        return false;
    };
    const auto put = [&](const char *data, qint64 count) {
        QString problem;
        if (out->write(data, count, problem))
            return true;
        return failed(CannotWriteText(fileName, problem));
    };

    QByteArray bytes("GOB ");
    putUInt32(bytes, GobVersion);
    // The index follows the data: with files of 100 and 200 bytes, it begins at GobHeaderSize +
    // 300.
    const qint64 indexOffset = total - 4 - qint64(files.size()) * GobEntrySize;
    putUInt32(bytes, std::uint32_t(indexOffset));
    if (!put(bytes.constData(), bytes.size()))
        return false;

    std::unique_ptr<char[]> chunk;
    try {
        // One 1 MiB buffer serves every file; readFully fills it before any of it is written.
        chunk = std::make_unique_for_overwrite<char[]>(std::size_t(CopyChunk));
    } catch (const std::bad_alloc &) {
        return failed(QStringLiteral("Could not allocate buffer!"));
    }
    QByteArray index;
    putUInt32(index, std::uint32_t(files.size()));
    qint64 offset = GobHeaderSize;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TGobSource &source = files[i];
        const QString changed
            = QStringLiteral("%1 changed while it was packed").arg(ShownFileName(source.FileName));
        QFile file(source.FileName);
        if (QString problem; !openRegularFile(file, problem))
            return failed(QStringLiteral("%1: %2").arg(ShownFileName(source.FileName), problem));
        // A file that shrank ends early, readFully returns 0, and the run is refused.
        for (qint64 left = sizes[i]; left > 0;) {
            const qint64 got = readFully(file, chunk.get(), std::min(left, CopyChunk));
            if (got <= 0)
                return failed(changed);
            if (!put(chunk.get(), got))
                return false;
            left -= got;
        }
        // A file that grew since its size was taken would not match its index entry.
        if (char more; file.read(&more, 1) != 0)
            return failed(changed);

        // The index records the size taken in the first pass, which the checks above make equal to
        // the bytes copied.
        putUInt32(index, std::uint32_t(offset));
        putUInt32(index, std::uint32_t(sizes[i]));
        QByteArray name = source.Name;
        // Padding to NameField with NULs ends every name within its field, which open() requires
        // of any archive it reads.
        name.resize(NameField, '\0');
        index.append(name);
        offset += sizes[i];
    }
    // The index, count first, is written last, at the offset the header already gave.
    if (!put(index.constData(), index.size()))
        return false;
    // The archive counts as written only after a successful commit; a failure here is reported
    // like a write failure.
    if (QString problem; !out->commit(problem)) {
        reason = CannotWriteText(fileName, problem);
        return false;
    }
    return true;
}
