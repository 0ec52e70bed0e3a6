// One key per file, however the list spells it: through links to files and to folders, with
// "..", in a folder looked into name by name and in one listed whole; and one key for every
// image name a build script can give.

#include "cli/FileKeys.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

TEST_F(FileKeys, AScriptsImagesShareOneKeyWithEveryNameOfTheirForm)
{
    struct Case
    {
        const char *name;
        bool member;
    };
    const Case cases[] = {
        {"m-0.bmp", true},    {"m-29-A.bmp", true},  {"m-3-d.BMP", true}, {"m-123-B.bmp", true},
        {"m.bmp", false},     {"m-.bmp", false},     {"m-A.bmp", false},  {"m-1-E.bmp", false},
        {"m-1.png", false},   {"m-1-AB.bmp", false}, {"mm-1.bmp", false}, {"m-1-A.bmp.bak", false},
        {"n-m-1.bmp", false},
    };
    Cli::FileKeys keys;
    const QString family = keys.imageFamily(path("out/m.cws"), ".bmp").key;
    EXPECT_FALSE(family.isEmpty());
    for (const Case &c : cases) {
        const QString key = keys.key(path(QString("out/") + c.name));
        EXPECT_EQ(Cli::FileKeys::familyOf(key, ".bmp") == family, c.member) << c.name;
    }
    // A base with dashes of its own, and the family of another base.
    EXPECT_EQ(Cli::FileKeys::familyOf(keys.key(path("out/m-1-B-4-C.bmp")), ".bmp"),
              keys.imageFamily(path("out/m-1-B.cws"), ".bmp").key);
    EXPECT_NE(keys.imageFamily(path("out/n.cws"), ".bmp").key, family);
    EXPECT_TRUE(Cli::FileKeys::familyOf(family, ".bmp").isEmpty());

#ifndef Q_OS_WIN
    // Names of the form that are links: the files they lead to are the family's too.
    QDir().mkpath(path("linked"));
    writeFile("elsewhere.bmp", "x");
    ASSERT_TRUE(QFile::link(path("elsewhere.bmp"), path("linked/t-2-C.bmp")));
    ASSERT_TRUE(QFile::link(path("elsewhere.bmp"), path("linked/other.bmp")));
    Cli::FileKeys fresh;
    const Cli::FileKeys::ImageFamily linked = fresh.imageFamily(path("linked/t.cws"), ".bmp");
    EXPECT_EQ(linked.linked, QStringList {fresh.key(path("elsewhere.bmp"))});
#endif
}
