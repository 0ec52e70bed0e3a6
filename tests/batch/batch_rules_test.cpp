#include "batch/BatchRules.h"

#include <gtest/gtest.h>

// On this platform the drive part is empty and the separator is "/".
TEST(BatchRules, ShortDirName)
{
    const struct
    {
        const char *dir;
        const char *shown;
    } cases[] = {
        {"/", "/"}, // a root keeps its one separator
        {"/home/u", "/home/u/"},
        {"/0123456789abcdefg", "/0123456789abcdefg/"}, // 18 characters
        {"/0123456789abcdefgh", "/0123456789abcdefgh/"}, // 19: whole
        {"/0123456789abcdefghi", "/..0123456789abcdefghi/"}, // 20: the last 19
        {"/projects/textures/walls", "/..ects/textures/walls/"},
        {"/0123456789abcdefghi/", "/..123456789abcdefghi/"}, // no doubled separator
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortDirName(QString::fromLatin1(c.dir)), QString::fromLatin1(c.shown)) << c.dir;
}

TEST(BatchRules, DirectoryPart)
{
    const struct
    {
        const char *name;
        const char *directory;
    } cases[] = {
        {"/home/u/a.mat", "/home/u"},
        {"/a.mat", "/"},
        {"a.mat", ""},
        {"/home//a.mat", "/home//"}, // a separator after a separator stays
        {"/home/u/", "/home/u"},
        {"rel/a.mat", "rel"},
        {"C:\\x\\a.mat", ""}, // a backslash is part of a file name here
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchDirectoryPart(QString::fromLatin1(c.name)), QString::fromLatin1(c.directory))
            << c.name;
}

TEST(BatchRules, APickKeepsTexturesScriptsAndBitmapsInOrder)
{
    TBatchPick pick = PickBatchFiles({"/d/b.txt", "/d/a.Mat", "/d/c.bmp", "/e/s.CWS", "/d/x"});
    EXPECT_EQ(pick.FileNames, (QStringList {"/d/a.Mat", "/d/c.bmp", "/e/s.CWS"}));
    EXPECT_EQ(pick.Items, (QStringList {"a.Mat", "c.bmp", "s.CWS"}));
    // The first chosen name's folder, accepted or not.
    EXPECT_EQ(pick.Directory, QStringLiteral("/d"));

    pick = PickBatchFiles({"/d/b.txt", "/d/readme"});
    EXPECT_TRUE(pick.isEmpty());
    EXPECT_TRUE(pick.Items.isEmpty());
}

TEST(BatchRules, StatusLayout)
{
    const struct
    {
        int width;
        int left;
    } gauges[] = {{315, 158}, {301, 150}, {300, 150}, {303, 152}, {1, 0}};
    for (const auto &g : gauges) {
        const TStatusLayout layout = StatusLayout(QRect(40, 30, 383, 361), g.width);
        EXPECT_EQ(layout.GaugeLeft, g.left) << g.width;
        EXPECT_EQ(layout.GaugeWidth, g.left - 10) << g.width;
        EXPECT_EQ(layout.Place, QPoint(423, 30));
    }
}
