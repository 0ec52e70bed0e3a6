#pragma once

#include <QSet>
#include <QString>

// Symbolic links seen without following them, for telling two names of one file apart; any
// name is taken byte for byte (NativeFileName).

// Where a symbolic link leads, as a path that is absolute when the link's own name is (a
// relative link is taken from the link's folder); empty when the file is no symbolic link or
// is not there. One system call.
QString SymbolicLinkTarget(const QString &fileName);

// The names of a folder's entries that are symbolic links, from one listing of the folder,
// without a look at each entry where the system tells an entry's type; empty when the folder
// cannot be listed.
QSet<QString> SymbolicLinkNames(const QString &folder);
