#pragma once

// Helpers shared by the files that implement Procs.h. Not part of the core's interface.

#include "core/o_struct.h"

#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>

class QByteArray;
class QSaveFile;

namespace ProcsInternal {

// The largest side a MAT level 1 may declare. Anything larger is refused before any allocation.
constexpr int MaxMatSide = 4096;

inline bool isPowerOfTwo(qint64 value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// Level k (from 0) of a W x H cel: each side halved k times, never below one pixel.
inline int levelSide(int side, int k)
{
    return std::max(1, side >> k);
}

inline bool isHostName(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('>'));
}

// Only regular files are read: a device or a pipe could block or never end.
bool openRegularFile(QFile &file);
bool canOpen(const QString &fileName);

void reportAllocationFailure();

// "Overwrite NAME ?"; true when the answer is Yes.
bool askOverwrite(const QString &fileName);
// A texture whose images do not match its header would make a file that reads back wrong: it is
// refused with a message before the file is touched. True when it may be written.
bool refuseUnwritable(const TTexture &texture, const QString &fileName);

// Writing through a temporary file. Each throws CoreError with the "Cannot create" or "Cannot
// write" text when it fails; a failed write or commit discards the temporary file first.
void openForWriting(QSaveFile &file);
void writeOrThrow(QSaveFile &file, const QByteArray &bytes);
void commitOrThrow(QSaveFile &file);

} // namespace ProcsInternal
