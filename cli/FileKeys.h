#pragma once

// One name per file, for telling which entries of a parallel conversion touch a common file.

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>

class TFolderLook;

namespace Cli {

// Absolute and clean, through the real folders and links, so that two spellings of one file
// meet. Each folder's real path is asked once, and each spelling of a folder is made absolute
// and clean once, as the lists name many files in few folders.
class FileKeys
{
public:
    FileKeys();
    ~FileKeys();
    FileKeys(const FileKeys &) = delete;
    FileKeys &operator=(const FileKeys &) = delete;

    QString key(const QString &fileName);

    // The images of a build script lie beside it as "<base>-<cel><extension>" and
    // "<base>-<cel>-<A to D><extension>". One key stands for every name of that form; those of
    // them that are links lead to files of their own, whose keys come in `linked`.
    struct ImageFamily
    {
        QString key;
        QStringList linked;
    };
    ImageFamily imageFamily(const QString &scriptFileName, const QString &extension);
    // The key of the family that a file's key belongs to by its name, or "".
    static QString familyOf(const QString &key, const QString &extension);

private:
    struct Folder;

    // The folder of a file and its name there.
    Folder &locate(const QString &fileName, QString &name);
    Folder &folderOf(const QString &path);
    QString keyIn(Folder &folder, const QString &name);
    void list(Folder &folder);

    // Folders stay where they are made: the spellings point at them.
    std::unordered_map<QString, std::unique_ptr<Folder>> m_folders;
    QHash<QString, Folder *> m_spellings; // a folder as the list spells it
    // The folder last looked into, held open: lists name their files folder by folder.
    std::unique_ptr<TFolderLook> m_look;
};

} // namespace Cli
