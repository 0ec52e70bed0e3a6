#pragma once

#include <QString>
#include <QStringList>

// The symbolic links that a folder holds, by name, from one listing of the folder. The type of
// each entry comes with the listing where the system gives it, so a folder of many files costs
// about one pass over their names. Empty when the folder cannot be listed.
QStringList SymbolicLinkNames(const QString &folder);

// Whether names in one folder are symbolic links, each told by one look at the name through a
// handle on the folder that is held meanwhile, so the folder's path is not walked again for
// each name. A folder that cannot be opened holds no links.
class TFolderLook
{
public:
    explicit TFolderLook(const QString &folder);
    ~TFolderLook();
    TFolderLook(const TFolderLook &) = delete;
    TFolderLook &operator=(const TFolderLook &) = delete;

    const QString &folder() const { return m_folder; }
    bool isSymbolicLink(const QString &name) const;

private:
    QString m_folder;
#ifndef Q_OS_WIN
    int m_handle = -1;
#endif
};
