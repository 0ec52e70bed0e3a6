// One key per file, however the list spells it: through links to files and to folders, with
// "..", in a folder looked into name by name and in one listed whole.

#include "cli/FileKeys.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>

using FileKeys = CoreTest;

#ifndef Q_OS_WIN
TEST_F(FileKeys, EverySpellingOfAFileMeets)
{
    // Far more names than any folder of this size is looked into one by one, so asking for all
    // of them lists the folder on the way.
    QDir().mkpath(path("many"));
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names << writeFile(QString::asprintf("many/f%03d.bmp", i), "x");
    ASSERT_TRUE(QFile::link(path("many/f007.bmp"), path("many/alias.bmp")));
    ASSERT_TRUE(QFile::link(path("many"), path("linked")));
    ASSERT_TRUE(QFile::link(path("many/gone.bmp"), path("many/dangling.bmp")));
    const QString real = QDir(path("many")).canonicalPath();

    struct Case
    {
        const char *name;
        bool askForAllFirst;
    };
    for (const Case &c : {Case {"a few names", false}, Case {"every name", true}}) {
        Cli::FileKeys keys;
        if (c.askForAllFirst) {
            for (const QString &name : std::as_const(names))
                EXPECT_EQ(keys.key(name), real + '/' + QFileInfo(name).fileName()) << c.name;
        }
        const QString target = keys.key(path("many/f007.bmp"));
        EXPECT_EQ(target, real + "/f007.bmp") << c.name;
        EXPECT_EQ(keys.key(path("many/alias.bmp")), target) << c.name;
        EXPECT_EQ(keys.key(path("linked/f007.bmp")), target) << c.name;
        EXPECT_EQ(keys.key(path("linked/alias.bmp")), target) << c.name;
        EXPECT_EQ(keys.key(path("many/../linked/./f007.bmp")), target) << c.name;
        // A link that leads nowhere, and a file not made yet, keep their own names.
        EXPECT_EQ(keys.key(path("many/dangling.bmp")), real + "/dangling.bmp") << c.name;
        EXPECT_EQ(keys.key(path("linked/new.mat")), real + "/new.mat") << c.name;
        EXPECT_NE(keys.key(path("many/f008.bmp")), target) << c.name;
    }
}
#endif
