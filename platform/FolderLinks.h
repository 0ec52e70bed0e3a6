#pragma once

#include <QString>
#include <QStringList>

// The symbolic links that a folder holds, by name, from one listing of the folder. The type of
// each entry comes with the listing where the system gives it, so a folder of many files costs
// about one pass over their names. Empty when the folder cannot be listed.
QStringList SymbolicLinkNames(const QString &folder);
