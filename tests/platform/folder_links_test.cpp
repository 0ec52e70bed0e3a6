// The links of a folder, from one listing: every kind of link and only links.

#include "platform/FolderLinks.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>

using FolderLinks = CoreTest;

// Links to a file or to a folder, hidden ones and dangling ones are all listed; the plain file and
// folder are not. A missing folder gives an empty list rather than an error.
TEST_F(FolderLinks, NamesEveryLinkAndNothingElse)
{
    QDir().mkpath(path("f/sub"));
    writeFile("f/file.bmp", "x");
    EXPECT_TRUE(SymbolicLinkNames(path("f")).isEmpty());
#ifndef Q_OS_WIN
    ASSERT_TRUE(QFile::link(path("f/file.bmp"), path("f/to file.bmp")));
    ASSERT_TRUE(QFile::link(path("f/sub"), path("f/.to folder")));
    ASSERT_TRUE(QFile::link(path("f/gone"), path("f/dangling")));
    QStringList names = SymbolicLinkNames(path("f"));
    names.sort();
    EXPECT_EQ(names, QStringList({".to folder", "dangling", "to file.bmp"}));
#endif
    EXPECT_TRUE(SymbolicLinkNames(path("missing")).isEmpty());
}

// The look is made before the links exist and still reports them, so each query checks the folder
// at the moment it is called.
TEST_F(FolderLinks, ALookTellsEachNameThroughTheFolderHeldOpen)
{
    QDir().mkpath(path("f/sub"));
    writeFile("f/file.bmp", "x");
    const TFolderLook look(path("f"));
    EXPECT_EQ(look.folder(), path("f"));
    for (const char *name : {"file.bmp", "sub", "missing"})
        EXPECT_FALSE(look.isSymbolicLink(QString::fromLatin1(name))) << name;
#ifndef Q_OS_WIN
    ASSERT_TRUE(QFile::link(path("f/file.bmp"), path("f/to file.bmp")));
    ASSERT_TRUE(QFile::link(path("f/gone"), path("f/dangling")));
    EXPECT_TRUE(look.isSymbolicLink("to file.bmp")); // made after the look began
    EXPECT_TRUE(look.isSymbolicLink("dangling"));
#endif
    EXPECT_FALSE(TFolderLook(path("missing")).isSymbolicLink("file.bmp"));
}
