#pragma once

// Reading a MAT that lies inside an archive, for the MAT readers (MatFile.cpp). Not part of the
// core's interface.

#include "MatLayout_p.h"
#include "core/GobArchive.h"

#include <QFile>

namespace ProcsInternal {

// One entry of an open archive file as a MAT's bytes: offsets count from the entry's start, and
// nothing outside the entry is ever read.
class EntrySource final : public MatSource
{
public:
    EntrySource(QFile &file, qint64 start, qint64 size);
    qint64 readUpTo(qint64 offset, char *to, qint64 count) override;

private:
    QFile &m_file;
    qint64 m_start;
};

// Opens the archive that `name` names into `file` and finds its entry: where it starts and its
// size. False, with the error, for an archive that does not open or is damaged, or an entry it
// does not hold.
bool openArchiveEntry(const TArchiveEntryName &name, QFile &file, qint64 &start, qint64 &size,
                      TFileError &error);

} // namespace ProcsInternal
