/*
 * Runs the text and file name helpers from FileNames.h through tables of cases: blank stripping,
 * the first-colon swap, key/value and "|" field splitting, choosing a file kind from a name's
 * extension, and splitting a name into folder, bare name and extension. Each loop passes one case
 * at a time to SCOPED_TRACE, so a failure names its input. Some tables fill the outputs with old
 * values before the call. That shows every output is overwritten, even when the result is empty.
 */
#include "core/FileNames.h"

#include <gtest/gtest.h>

#include <array>

TEST(Strings, StripsBlanksButNotTabs)
{
    struct Case
    {
        QString text, leading, trailing, both;
    };
    // Blanks here are spaces only. Tabs count as text, so "\tx\t" comes back unchanged, and " \t x
    // \t " loses only its outer spaces, keeping the tabs and the inner space.
    const Case cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {"  a b  ", "a b  ", "  a b", "a b"},
        {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
        {" \t x \t ", "\t x \t ", " \t x \t", "\t x \t"},
    };
    for (const Case &c : cases) {
        // The brackets make leading and trailing spaces visible in a failure message, where bare
        // blanks would not show.
        SCOPED_TRACE(qPrintable("[" + c.text + "]"));
        EXPECT_EQ(StripLeadingBlanks(c.text), c.leading);
        EXPECT_EQ(StripTrailingBlanks(c.text), c.trailing);
        EXPECT_EQ(StripBlanks(c.text), c.both);
    }
}

TEST(Strings, KeepsAtMost999CharactersFromTheFirstNonBlank)
{
    const QString exact(999, QLatin1Char('x'));
    const QString longer = QString(1200, QLatin1Char('y')) + QStringLiteral("  ");
    // The leading strip keeps at most 999 characters, counted from the first non-blank. Two blanks
    // plus 999 "x" give the 999 "x".
    EXPECT_EQ(StripLeadingBlanks("  " + exact), exact);
    // The same string plus "z" puts "z" at position 1000 after the blanks, so it is dropped.
    EXPECT_EQ(StripLeadingBlanks("  " + exact + "z"), exact);
    // Only the leading strip cuts; the trailing one keeps everything.
    EXPECT_EQ(StripTrailingBlanks(longer).size(), 1200);
    // Three blanks, 1200 "y" and two blanks come back as exactly 999 "y", so the leading strip's
    // cut applies inside StripBlanks too.
    EXPECT_EQ(StripBlanks("   " + longer), QString(999, QLatin1Char('y')));
}

TEST(Strings, FirstColonOnlyBecomesEquals)
{
    // Only the first colon changes. A line with no colon, such as "a=b", is returned as it is.
    EXPECT_EQ(FirstColonToEquals("a:b:c"), "a=b:c");
    EXPECT_EQ(FirstColonToEquals("a=b"), "a=b");
    EXPECT_EQ(FirstColonToEquals(":"), "=");
    EXPECT_EQ(FirstColonToEquals(""), "");
}

TEST(Strings, SplitKeyValue)
{
    struct Case
    {
        QString line, key, value;
    };
    // Trace of "a:b=c": the colon becomes "=", giving "a=b=c". The split at the first "=" gives
    // key "a" and value "b=c". A line with no separator leaves the key empty and puts all of the
    // stripped text in the value. A leading tab stays in the key, since only spaces are blanks.
    const Case cases[] = {
        {"FILENAME: wall.mat", "FILENAME", "wall.mat"},
        {"  FILENAME =  wall.mat  ", "FILENAME", "wall.mat"},
        {"FILENAME: C:\\mats\\wall.mat", "FILENAME", "C:\\mats\\wall.mat"},
        // The first colon becomes "=" before the split at the first "=".
        {"a=b:c", "a", "b=c"},
        {"a:b=c", "a", "b=c"},
        {"COLORS:", "COLORS", ""},
        {"  just words  ", "", "just words"},
        {"", "", ""},
        {"\tTAB: x", "\tTAB", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable("[" + c.line + "]"));
        // Both outputs start with old text, so each case also checks that SplitKeyValue replaces
        // them, including with empty strings.
        QString key = "old key";
        QString value = "old value";
        SplitKeyValue(c.line, key, value);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(value, c.value);
    }
}

TEST(Strings, SplitFields)
{
    struct Case
    {
        QString line;
        int count;
        std::array<QString, 5> fields;
    };
    // A single field is returned untrimmed, while several fields are each trimmed. A trailing "|"
    // adds one empty field, and a lone "|" gives two empty fields.
    const Case cases[] = {
        // One name is a whole file name: its blanks stay.
        {" a b.bmp ", 1, {" a b.bmp "}},
        {"", 1, {""}},
        {" a.bmp | b.bmp|c.bmp ", 3, {"a.bmp", "b.bmp", "c.bmp"}},
        {"a|", 2, {"a", ""}},
        {"|", 2, {"", ""}},
        // More than five: the count is the real one, five are stored.
        {"1|2|3|4|5|6|7", 7, {"1", "2", "3", "4", "5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable("[" + c.line + "]"));
        std::array<QString, 5> fields;
        // Each case expects the unused slots to be empty, so the "stale" fill checks that
        // SplitFields clears every one of the five slots, not only the fields it found.
        fields.fill(QStringLiteral("stale"));
        EXPECT_EQ(SplitFields(c.line, fields), c.count);
        EXPECT_EQ(fields, c.fields);
    }
}

TEST(Strings, KindOfTakesTheBareNamesExtensionInAnyCase)
{
    // The kind comes from the last extension of the bare name, with any case accepted. A leading
    // ">" and the folders are ignored. ">mat" has no dot, so its kind is Other. ".png" is all
    // extension and counts as Png.
    const std::pair<QString, TFileKind> cases[] = {
        {"wall.mat", TFileKind::Mat},
        {"WALL.Mat", TFileKind::Mat},
        {"/data/tiles/door.BmP", TFileKind::Bmp},
        {"C:\\art\\sky.PNG", TFileKind::Png},
        {"make.Cws", TFileKind::Script},
        {"01narsh.CMP", TFileKind::ColorMap},
        // A host item's ">" and its folders do not change what the name ends in.
        {">3do\\mat\\wall.mat", TFileKind::Mat},
        {">wall.bmp", TFileKind::Bmp},
        {">mat", TFileKind::Other},
        // A dot in a folder is no extension; nor is a longer one that starts alike.
        {"textures.mat/readme", TFileKind::Other},
        {"old.bmp\\wall", TFileKind::Other},
        {"wall.mats", TFileKind::Other},
        {"wall.ma", TFileKind::Other},
        {"wall.bmp.txt", TFileKind::Other},
        {"wall", TFileKind::Other},
        {"wall.", TFileKind::Other},
        {"", TFileKind::Other},
        // Only the last extension counts; a bare name that is all extension has it.
        {"wall.bmp.mat", TFileKind::Mat},
        {".png", TFileKind::Png},
    };
    for (const auto &[name, kind] : cases) {
        SCOPED_TRACE(qPrintable(name));
        EXPECT_EQ(KindOf(name), kind);
    }
    // Bmp and Png count as image kinds, Mat and ColorMap do not. Script is convertible, ColorMap
    // and Other are not.
    EXPECT_TRUE(IsImageKind(TFileKind::Bmp) && IsImageKind(TFileKind::Png));
    EXPECT_FALSE(IsImageKind(TFileKind::Mat) || IsImageKind(TFileKind::ColorMap));
    EXPECT_FALSE(IsConvertibleKind(TFileKind::ColorMap) || IsConvertibleKind(TFileKind::Other));
    EXPECT_TRUE(IsConvertibleKind(TFileKind::Script));
}

TEST(Strings, FileNameRules)
{
    struct Case
    {
        QString name;
        QString bare;
        QString extension;
        QString changed; // to ".mat"
        bool hasDirectory;
    };
    // The bare name is what follows the last "/" or "\". The extension comes back upper-cased with
    // its dot, and is empty when the only dot is in a folder. ChangeExtension replaces only the
    // last extension, or appends one if there is none, so "" becomes ".mat". Any separator counts
    // as a directory part.
    const Case cases[] = {
        {"/data/tiles/wall.bmp", "wall.bmp", ".BMP", "/data/tiles/wall.mat", true},
        {"C:\\other\\place\\door.MAT", "door.MAT", ".MAT", "C:\\other\\place\\door.mat", true},
        {"mat\\sub/x.cws", "x.cws", ".CWS", "mat\\sub/x.mat", true},
        // A dot in a folder is no extension.
        {"archive.v2/readme", "readme", "", "archive.v2/readme.mat", true},
        {"dir.x/noext", "noext", "", "dir.x/noext.mat", true},
        {"two.dots.cws", "two.dots.cws", ".CWS", "two.dots.mat", false},
        {"a.b.mat", "a.b.mat", ".MAT", "a.b.mat", false},
        {"WALL.BMP", "WALL.BMP", ".BMP", "WALL.mat", false},
        {"noext", "noext", "", "noext.mat", false},
        {"", "", "", ".mat", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        EXPECT_EQ(BareFileName(c.name), c.bare);
        EXPECT_EQ(UpperExtension(c.name), c.extension);
        EXPECT_EQ(ChangeExtension(c.name, QStringLiteral(".mat")), c.changed);
        EXPECT_EQ(HasDirectoryPart(c.name), c.hasDirectory);
    }
    // Only the final ".mat" of "a.b.mat" is replaced; the inner ".b" stays.
    EXPECT_EQ(ChangeExtension(QStringLiteral("a.b.mat"), QStringLiteral(".cws")),
              QStringLiteral("a.b.cws"));
    // WithSlashes turns every backslash into "/".
    EXPECT_EQ(WithSlashes(QStringLiteral("mat\\sub\\x.bmp")), QStringLiteral("mat/sub/x.bmp"));
    // JoinPath adds "/" between the parts only when the folder does not already end in one.
    EXPECT_EQ(JoinPath(QStringLiteral("/d"), QStringLiteral("x")), QStringLiteral("/d/x"));
    EXPECT_EQ(JoinPath(QStringLiteral("/d/"), QStringLiteral("x")), QStringLiteral("/d/x"));
}
