/*
 * Tests how CWS scripts are written and read through WriteScript, ReadScript and the naming and
 * target checks beside them. A script is CRLF or LF text: a "CLWT" header, an optional FILENAME
 * key, then a COLORS or TEXTURES section whose every later line is one cel. Writing tests compare
 * the exact script bytes and check each BMP it names with a BMP reader kept in this file. Reading
 * tests put scripts and images in the fixture's directory, read them through ScriptTest::read, and
 * check the texture, matName and the boxes or quiet error text. Every case shares the fixture's
 * one texture, matName and error, so case loops reset matName and messages first.
 */
#include "core/FileNames.h"
#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

namespace {

// Appends the value as two little-endian bytes, the byte order of BMP header fields; 40 becomes
// 0x28 0x00.
void put16(QByteArray &out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// Four-byte form of put16, used for the 32-bit BMP header fields.
void put32(QByteArray &out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// An uncompressed bottom-up BMP; `rows` holds the pixel bytes top row first, without padding.
QByteArray bmpBytes(int width, int height, int bitsPerPixel, const QList<QRgb> &palette,
                    const QByteArray &rows)
{
    // Bytes of pixel data in one row; 8 bits at width 5 gives 5 and 24 bits at width 4 gives 12.
    const int rowBytes = width * bitsPerPixel / 8;
    // Rows in a BMP are padded to a multiple of 4 bytes: 5 rounds up to 8, and 12 stays 12.
    const int stride = (rowBytes + 3) & ~3;
    // Pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per palette
    // entry, so a 256-colour palette puts them at 1078.
    const int offset = 54 + 4 * int(palette.size());
    QByteArray out("BM");
    // The file size field, headers and palette plus padded rows, then the reserved field.
    put32(out, std::uint32_t(offset + stride * height));
    put32(out, 0);
    put32(out, std::uint32_t(offset));
    // Info header size, then width and height; a positive height marks the rows as stored
    // bottom-up.
    put32(out, 40);
    put32(out, std::uint32_t(width));
    put32(out, std::uint32_t(height));
    // One plane, then the bit depth.
    put16(out, 1);
    put16(out, std::uint16_t(bitsPerPixel));
    // Compression 0 means uncompressed; the size of the padded pixel data follows.
    put32(out, 0);
    put32(out, std::uint32_t(stride * height));
    // The two resolution fields.
    put32(out, 2835);
    put32(out, 2835);
    // Colours used equals the palette size, so a 24-bit image writes 0; the important-colours
    // field follows as 0.
    put32(out, std::uint32_t(palette.size()));
    put32(out, 0);
    // Palette entries are stored blue, green, red, then a zero byte.
    for (QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append('\0');
    }
    // The last row of `rows` is written first, each row followed by zeros up to the stride.
    for (int y = height - 1; y >= 0; --y) {
        out.append(rows.mid(y * rowBytes, rowBytes));
        out.append(stride - rowBytes, '\0');
    }
    return out;
}

// The pixels are patternLevel's bytes, the same ones the tests compare read images against, so a
// seed identifies which file an image came from.
QByteArray bmp8(int width, int height, const QList<QRgb> &palette, int seed)
{
    return bmpBytes(width, height, 8, palette, patternLevel(width, height, seed));
}

QByteArray bmp24(int width, int height)
{
    // Every byte of this 24-bit image is the same; the hostile-script test uses it as a BMP that
    // LoadBmpImage rejects.
    return bmpBytes(width, height, 24, {}, QByteArray(width * height * 3, '\x40'));
}

// What a BMP file holds, read from its bytes without Qt's reader.
struct BmpContents
{
    // Left at 0 when the file is too short, so the size checks in the tests fail instead of
    // reading garbage.
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    // Starts at -1 so a file too short to parse never matches the 0 the tests expect.
    int compression = -1;
    QList<QRgb> palette;
    // Holds width bytes per row; stays empty when the header, palette or pixels do not fit in the
    // file.
    QByteArray rows; // top row first, unpadded
};

// Reads the fixed BMP header offsets directly and stops early, keeping what it has so far,
// whenever a later part would run past the end of the file or the image is not 8-bit.
BmpContents parseBmp8(const QByteArray &file)
{
    BmpContents bmp;
    if (file.size() < 54)
        return bmp;
    const char *p = file.constData();
    // Pixel data offset at byte 10; width, height, bit depth, compression and colours used follow
    // at 18, 22, 28, 30 and 46.
    const auto offset = qFromLittleEndian<std::uint32_t>(p + 10);
    bmp.width = qFromLittleEndian<std::int32_t>(p + 18);
    bmp.height = qFromLittleEndian<std::int32_t>(p + 22);
    bmp.bitsPerPixel = qFromLittleEndian<std::uint16_t>(p + 28);
    bmp.compression = qFromLittleEndian<std::int32_t>(p + 30);
    const auto used = qFromLittleEndian<std::uint32_t>(p + 46);
    // A colours-used field of 0 stands for a full 256-entry palette.
    const int colors = used ? int(used) : 256;
    if (bmp.bitsPerPixel != 8 || bmp.width < 1 || bmp.height < 1
        || file.size() < qsizetype(54 + 4 * colors))
        return bmp;
    for (int i = 0; i < colors; ++i) {
        const char *e = p + 54 + 4 * i;
        // Entries are stored blue, green, red, so the bytes are read back in reverse order.
        bmp.palette << qRgb(uchar(e[2]), uchar(e[1]), uchar(e[0]));
    }
    // An 8-bit row is width bytes padded to a multiple of 4: width 2 gives a stride of 4.
    const int stride = (bmp.width + 3) & ~3;
    // The whole padded pixel block must lie inside the file, otherwise rows stays empty.
    if (file.size() < qsizetype(offset) + qsizetype(stride) * bmp.height)
        return bmp;
    // File rows run bottom-up, so y = height - 1, the top image row, is appended first; each row
    // drops its padding.
    for (int y = bmp.height - 1; y >= 0; --y)
        bmp.rows += file.mid(offset + qsizetype(y) * stride, bmp.width);
    return bmp;
}

// Copies width bytes of each scan line, dropping QImage's own line padding, so an Indexed8 image
// compares byte for byte with patternLevel's output.
QByteArray imageRows(const QImage &image)
{
    QByteArray rows;
    for (int y = 0; y < image.height(); ++y)
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    return rows;
}

// Restores the process's current directory when a test that moves it ends.
class CurrentDirectory
{
public:
    // Switches the process's current directory; the destructor switches it back.
    explicit CurrentDirectory(const QString &directory) { QDir::setCurrent(directory); }
    ~CurrentDirectory() { QDir::setCurrent(m_saved); }

private:
    // The default member initializer runs before the constructor body, so this captures the
    // directory in use before setCurrent changes it.
    QString m_saved = QDir::currentPath();
};

} // namespace

// Fixture that reads scripts into one shared texture and keeps the MAT name and quiet error text
// of the last read.
class ScriptTest : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        // Initialised once per test; every read in a test, each case of a loop included, goes into
        // this same texture.
        InitTexture(texture);
    }

    // A texture read from MAT bytes made by the independent builder.
    TTexture fromMat(const QByteArray &mat)
    {
        TTexture result;
        InitTexture(result);
        QString error;
        // Reads quietly, so a failing read fills error rather than showing a box, and error is
        // printed with the failed expectation.
        EXPECT_TRUE(reported(ReadMat(result, writeFile(QStringLiteral("source.mat"), mat)), true, error))
            << qPrintable(error);
        return result;
    }

    void useRampColorMap()
    {
        // WriteScript takes the BMP palettes from the colour map named by this global, as the
        // palette checks in the texture-writing test show.
        PaletteFileName = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(rampColorMap()));
    }

    bool read(const QString &name, bool quiet = false)
    {
        // Cleared first so a text left by an earlier case cannot satisfy the next case's
        // expectation.
        error.clear();
        // The same quiet flag goes to ReadScript and to reported, so a quiet read leaves its
        // reason in error instead of a box.
        return reported(ReadScript(texture, path(name), quiet, matName), quiet, error);
    }

    TTexture texture;
    // The sentinel shows whether ReadScript assigned a name; every refused read must leave it
    // unchanged.
    QString matName = QStringLiteral("untouched");
    QString error;
};

// ---- Writing -------------------------------------------------------------------------------

TEST_F(ScriptTest, WritesAColourMatAndReadsItBack)
{
    const TTexture colors = fromMat(colorMat({12, 45, 200}));
    // The last argument true writes without asking; with false an existing file brings the
    // Overwrite question seen further down.
    ASSERT_TRUE(WriteScript(colors, path(QStringLiteral("pal.cws")), true));
    // The written script uses CRLF line ends, names the MAT after the script, leaves a blank line,
    // then gives the section with its count and one colour per line.
    EXPECT_EQ(readFile(QStringLiteral("pal.cws")),
              QByteArray("CLWT\r\nFILENAME: pal.mat\r\n\r\nCOLORS: 3\r\n12\r\n45\r\n200\r\n"));
    // A colour script writes no BMPs, so the directory holds only the source MAT and the script.
    EXPECT_EQ(QDir(path(QString())).entryList(QDir::Files).size(), 2); // source.mat, pal.cws

    ASSERT_TRUE(read(QStringLiteral("pal.cws")));
    EXPECT_EQ(texture.Kind, mkColor);
    EXPECT_EQ(texture.CelCount, 3);
    // Cels are numbered from 1.
    EXPECT_EQ(texture.cel(1).Color, 12);
    EXPECT_EQ(texture.cel(2).Color, 45);
    EXPECT_EQ(texture.cel(3).Color, 200);
    EXPECT_EQ(matName, QStringLiteral("pal.mat"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScriptTest, WritesATextureWithItsBmpsThroughTheColorMap)
{
    // With the ramp as colour map, every written BMP must carry the ramp as its palette.
    useRampColorMap();
    // Each pair is a cel's colour and transparency flag; the first cel is transparent and gets the
    // "T:" prefix, and the colours 5 and 250 appear nowhere in the script.
    const TTexture wall = fromMat(textureMat({{5, 1}, {250, 0}}, 8, 4, 3));
    ASSERT_TRUE(WriteScript(wall, path(QStringLiteral("wall.cws")), true));
    EXPECT_EQ(readFile(QStringLiteral("wall.cws")),
              QByteArray("CLWT\r\nFILENAME: wall.mat\r\n\r\nTEXTURES: 2\r\n"
                         "T:wall-0-A.bmp|wall-0-B.bmp|wall-0-C.bmp\r\n"
                         "wall-1-A.bmp|wall-1-B.bmp|wall-1-C.bmp\r\n"));
    const QList<QRgb> ramp = ColorTable(rampColorMap());
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 3; ++k) {
            // Levels are lettered from A: cel 1, level 2 is wall-1-C.bmp.
            const QString name = QStringLiteral("wall-%1-%2.bmp").arg(c).arg(QChar(u'A' + k));
            SCOPED_TRACE(qPrintable(name));
            const BmpContents bmp = parseBmp8(readFile(name));
            EXPECT_EQ(bmp.bitsPerPixel, 8);
            EXPECT_EQ(bmp.compression, 0);
            // Each level halves the size, never below 1: level 2 of an 8 x 4 cel is 2 x 1.
            EXPECT_EQ(bmp.width, std::max(1, 8 >> k));
            EXPECT_EQ(bmp.height, std::max(1, 4 >> k));
            EXPECT_EQ(bmp.palette, ramp);
            // The builder fills cel c, level k with the pattern seeded 10 * c + k, so this checks
            // the pixels were written unchanged.
            EXPECT_EQ(bmp.rows, patternLevel(bmp.width, bmp.height, 10 * c + k));
        }
    }
}

TEST_F(ScriptTest, OneLevelUsesShortNamesAndShowPaletteOffKeepsTheOwnPalette)
{
    // With ShowPalette off, each level's own colour table goes into its BMP instead of the colour
    // map.
    ShowPalette = false;
    // A single level gives names without a level letter, as one-0.bmp and one-1.bmp in the
    // expected script show.
    TTexture one = fromMat(textureMat({{0, 0}, {0, 1}}, 4, 4, 1));
    QList<QRgb> own(256);
    for (int i = 0; i < 256; ++i)
        own[i] = qRgb(255 - i, i, 7);
    one.cel(2).level(1).setColorTable(own);
    ASSERT_TRUE(WriteScript(one, path(QStringLiteral("one.cws")), true));
    EXPECT_EQ(readFile(QStringLiteral("one.cws")),
              QByteArray("CLWT\r\nFILENAME: one.mat\r\n\r\nTEXTURES: 2\r\none-0.bmp\r\n"
                         "T:one-1.bmp\r\n"));
    // A cel read from a MAT has a black palette; its pixels pass unchanged either way.
    EXPECT_EQ(parseBmp8(readFile(QStringLiteral("one-0.bmp"))).palette,
              QList<QRgb>(256, qRgb(0, 0, 0)));
    const BmpContents second = parseBmp8(readFile(QStringLiteral("one-1.bmp")));
    EXPECT_EQ(second.palette, own);
    // Cel index 1, level 0, so the seed is 10.
    EXPECT_EQ(second.rows, patternLevel(4, 4, 10));
}

TEST_F(ScriptTest, BmpNames)
{
    struct Case
    {
        QString script;
        int cel;
        // With -1 the name comes from CelBmpName, otherwise LevelBmpName adds the level letter.
        int level; // -1: the one-level name
        QString name;
    };
    // Only the last extension is replaced (wall.v2 keeps its dot), level 3 is D, and a script
    // without a directory gets "./".
    const Case cases[] = {
        {"/data/wall.cws", 0, -1, "/data/wall-0.bmp"},
        {"/data/wall.cws", 12, 0, "/data/wall-12-A.bmp"},
        {"/data/wall.v2.cws", 3, 3, "/data/wall.v2-3-D.bmp"},
        {"/wall.cws", 1, 1, "/wall-1-B.bmp"},
        {"wall.cws", 0, -1, "./wall-0.bmp"},
    };
    for (const Case &c : cases) {
        QString name;
        if (c.level < 0)
            CelBmpName(c.script, ".bmp", c.cel, name);
        else
            LevelBmpName(c.script, ".bmp", c.cel, c.level, name);
        EXPECT_EQ(name, c.name) << qPrintable(name);
    }
}

TEST_F(ScriptTest, WriteAsksRefusesAndNeverLeavesAHalfWrittenScript)
{
    const QString script = writeFile(QStringLiteral("keep.cws"), "precious");
    const TTexture colors = fromMat(colorMat({1}));

    // False means asking first; the script exists, so the question is raised, WriteScript returns
    // false, and the file keeps its bytes.
    EXPECT_FALSE(WriteScript(colors, script, false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Overwrite keep.cws ?"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(readFile(script), QByteArray("precious"));

    // The script cannot be created: a message even without prompting, with the reason.
    messages.clear();
    // The missing folders make the script impossible to create.
    const QString nowhere = path(QStringLiteral("no/such/dir/x.cws"));
    EXPECT_FALSE(WriteScript(colors, nowhere, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("File access error!\n")
                  + CannotCreateText(nowhere, QStringLiteral("No such file or directory")));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);

    // A BMP that cannot be saved (a folder holds its name) is thrown; the script stays as it was.
    QDir(path(QString())).mkdir(QStringLiteral("keep-1.bmp"));
    const TTexture wall = fromMat(textureMat({{0, 0}, {0, 0}}, 2, 2, 1));
    messages.clear();
    // The failure is thrown as CoreError with no box, and the old script keeps its bytes, so no
    // partial script is left behind.
    EXPECT_THROW(WriteScript(wall, script, true), CoreError);
    EXPECT_EQ(readFile(script), QByteArray("precious"));
    EXPECT_TRUE(messages.empty());
}

// ---- Round trip ----------------------------------------------------------------------------

TEST_F(ScriptTest, ScriptRoundTripWritesTheSameMat)
{
    useRampColorMap();
    // Texture cels' colours are not part of a script, so the source keeps them at 0.
    const QByteArray source = textureMat({{0, 1}, {0, 0}, {0, 1}}, 16, 8, 4);
    // Both palette modes must give back a MAT identical to the source byte for byte.
    for (bool showPalette : {true, false}) {
        SCOPED_TRACE(showPalette ? "ShowPalette on" : "ShowPalette off");
        ShowPalette = showPalette;
        const TTexture original = fromMat(source);
        const QString script = path(QStringLiteral("trip.cws"));
        ASSERT_TRUE(WriteScript(original, script, true));
        // Read non-quietly, so any problem would show up as a message.
        ASSERT_TRUE(reported(ReadScript(texture, script, false, matName), false));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(matName, QStringLiteral("trip.mat"));
        EXPECT_EQ(texture.LevelCount, 4);
        // The levels came from files, so they are not marked as generated mipmaps.
        EXPECT_FALSE(texture.AutoMipmaps);

        const QString copy = path(QStringLiteral("copy.mat"));
        ASSERT_TRUE(WriteMat(texture, copy, true, false));
        EXPECT_EQ(readFile(copy), source);
        for (int c = 1; c <= 3; ++c) {
            // Every cel read from a script has its own palette; with ShowPalette on, every level's
            // table is the ramp.
            EXPECT_TRUE(texture.cel(c).OwnPalette);
            for (int l = 1; showPalette && l <= 4; ++l)
                EXPECT_EQ(texture.cel(c).level(l).colorTable(), ColorTable(rampColorMap()));
        }
    }
}

// ---- Reading -------------------------------------------------------------------------------

TEST_F(ScriptTest, ReadsKeysSectionsAndColourLines)
{
    struct Case
    {
        const char *name;
        QByteArray script;
        bool quiet;
        QString matName;
        std::vector<int> colors;
    };
    // Backslashes become slashes, "=" works as a separator, and the header is trimmed. Keys are
    // case-sensitive, so "filename" is ignored. The count on the section line is not used; after
    // the section every line, empty or not, is a cel.
    const Case cases[] = {
        {"directory part with both separators",
         "CLWT\r\nFILENAME: mats\\sub/wall.mat\r\n\r\nCOLORS: 1\r\n7\r\n",
         false,
         "mats/sub/wall.mat",
         {7}},
        {"equals sign and LF line ends",
         " CLWT \nFILENAME = wall.mat\nCOLORS=1\n7\n",
         false,
         "wall.mat",
         {7}},
        {"lower-case key", "CLWT\nfilename: wall.mat\nCOLORS: 1\n7\n", false, "untouched", {7}},
        {"trailing empty line is a cel",
         "CLWT\r\nCOLORS: 2\r\n1\r\n2\r\n\r\n",
         false,
         "untouched",
         {1, 2, 0}},
        {"no line end after the last line",
         "CLWT\r\nCOLORS: 9\r\n1\r\n2",
         false,
         "untouched",
         {1, 2}},
        {"keys after the section line are cel lines",
         "CLWT\nJUNK: 4\nCOLORS: 9\nFILENAME: late.mat\n",
         false,
         "untouched",
         {0}},
        {"quiet reads a wrong header as the header",
         "XXXX\r\nFILENAME: q.mat\r\nCOLORS: 1\r\n9\r\n",
         true,
         "q.mat",
         {9}},
        {"integers",
         "CLWT\nCOLORS:\n  12\n-1\n+3\n$ff\n$1G\n12abc\n\nabc\n\t5\n999999999999999999999\n"
         "-$10\n256\n$\n",
         false,
         "untouched",
         {12, 255, 3, 255, 1, 12, 0, 0, 0, 255, 240, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, since the fixture keeps the name from the previous read.
        matName = QStringLiteral("untouched");
        writeFile(QStringLiteral("c.cws"), c.script);
        ASSERT_TRUE(read(QStringLiteral("c.cws"), c.quiet));
        EXPECT_EQ(matName, c.matName) << qPrintable(matName);
        EXPECT_EQ(texture.Kind, mkColor);
        // Comparing the count first stops the loop below from indexing past the cels that were
        // read.
        ASSERT_EQ(texture.CelCount, c.colors.size());
        for (std::size_t i = 0; i < c.colors.size(); ++i)
            EXPECT_EQ(texture.cel(int(i) + 1).Color, c.colors[i]) << "cel " << i + 1;
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(ScriptTest, RefusesScriptsItCannotRead)
{
    // Forty colour lines, above the 30-cel limit.
    QByteArray forty = "CLWT\r\nCOLORS: 40\r\n";
    for (int i = 0; i < 40; ++i)
        forty += QByteArray::number(i) + "\r\n";
    struct Case
    {
        const char *name;
        QByteArray script; // empty: the file does not exist
        bool quiet;
        QString text; // the box's, or quiet the error text
        QString caption;
    };
    // A quiet read takes any first line as the header, so there an empty or binary file is refused
    // for holding no cels, not for its header.
    const Case cases[] = {
        {"missing", {}, false, "File not found", "Error"},
        {"missing, quiet", {}, true, "Cannot open file", {}},
        {"wrong header", "CLWX\r\nCOLORS: 1\r\n1\r\n", false, "Not a valid CWS file!", "Error"},
        {"lower-case header", "clwt\r\nCOLORS: 1\r\n1\r\n", false, "Not a valid CWS file!",
         "Error"},
        {"empty file", "", false, "Not a valid CWS file!", "Error"},
        {"40 cels", forty, false, "MAT textures with more than 30 cels are not supported!",
         "Warning"},
        {"40 cels, quiet",
         forty,
         true,
         "MAT textures with more than 30 cels are not supported!",
         {}},
        // Empty, binary, or only a section line: a script of no cels makes no MAT.
        {"empty file, quiet", "", true, "r.cws holds no cels.", {}},
        {"binary, quiet",
         QByteArray("\x00\xff\x13\x37MZ\x90\x00", 8),
         true,
         "r.cws holds no cels.",
         {}},
        {"no cel lines", "CLWT\r\nFILENAME: r.mat\r\n\r\nCOLORS: 3\r\n", false,
         "r.cws holds no cels.", "Error"},
        {"no section", "CLWT\r\nFILENAME: r.mat\r\n", false, "r.cws holds no cels.", "Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Removed first so that the missing cases find no file left by an earlier case.
        QFile::remove(path(QStringLiteral("r.cws")));
        if (!c.script.isNull())
            writeFile(QStringLiteral("r.cws"), c.script);
        EXPECT_FALSE(read(QStringLiteral("r.cws"), c.quiet));
        // Even a script whose FILENAME line was read leaves matName unchanged when it is refused.
        EXPECT_EQ(matName, QStringLiteral("untouched"));
        if (c.quiet) {
            EXPECT_EQ(error, c.text);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].caption, c.caption);
        // The box's icon is Error even when its caption reads Warning.
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    }

    // Thirty cels are fine, as is a header with blanks around it.
    QByteArray thirty = "  CLWT  \r\nCOLORS: 30\r\n";
    for (int i = 0; i < 30; ++i)
        thirty += QByteArray::number(i) + "\r\n";
    writeFile(QStringLiteral("r.cws"), thirty);
    ASSERT_TRUE(read(QStringLiteral("r.cws")));
    EXPECT_EQ(texture.CelCount, 30);
    EXPECT_EQ(texture.cel(30).Color, 29);
}

TEST_F(ScriptTest, ReadsTextureLinesAndFindsTheirFiles)
{
    const QList<QRgb> ramp = ColorTable(rampColorMap());
    QDir root(path(QString()));
    // Decoy files in scripts/sub show that a relative directory in a name is resolved against the
    // current directory, not the script's.
    for (const char *folder : {"scripts/sub", "cwd/sub", "abs"})
        root.mkpath(QString::fromLatin1(folder));
    writeFile(QStringLiteral("scripts/a.bmp"), bmp8(4, 2, ramp, 1));
    writeFile(QStringLiteral("scripts/b.bmp"), bmp8(2, 1, ramp, 2));
    writeFile(QStringLiteral("scripts/ blank.bmp "), bmp8(8, 8, ramp, 3));
    writeFile(QStringLiteral("scripts/sub/e.bmp"), bmp8(4, 2, ramp, 90)); // decoy
    writeFile(QStringLiteral("cwd/sub/e.bmp"), bmp8(4, 2, ramp, 4));
    writeFile(QStringLiteral("abs/f.bmp"), bmp8(2, 1, ramp, 5));
    // An absolute path written with backslashes, to show "\" works as a separator in absolute
    // names too.
    const QString absolute = path(QStringLiteral("abs/f.bmp")).replace('/', '\\');

    // A bare name lies beside the script, a relative directory is taken from the current one,
    // and "\" is a separator; a single name keeps its blanks. The count on the section line
    // is not used, and the level count is the last line's.
    writeFile(QStringLiteral("scripts/t.cws"),
              "CLWT\r\nFILENAME: t.mat\r\n\r\nTEXTURES: 5\r\nT: a.bmp | b.bmp \r\nsub\\e.bmp|"
                  + absolute.toLocal8Bit() + "\r\n blank.bmp \r\n");
    // The current directory moves for the read and is restored when the test ends.
    CurrentDirectory cwd(path(QStringLiteral("cwd")));
    ASSERT_TRUE(read(QStringLiteral("scripts/t.cws")));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(texture.Kind, mkTexture);
    EXPECT_EQ(texture.CelCount, 3);
    // The last cel line names one file, so the texture has one level.
    EXPECT_EQ(texture.LevelCount, 1);
    EXPECT_FALSE(texture.AutoMipmaps);
    const bool transparent[] = {true, false, false};
    // Seeds of each cel's levels as the cel lines name them; -1 marks a cel with no second level.
    const int seeds[3][2] = {{1, 2}, {4, 5}, {3, -1}};
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(texture.cel(c).Transparent, transparent[c - 1]);
        EXPECT_TRUE(texture.cel(c).OwnPalette);
        EXPECT_EQ(texture.cel(c).Color, 0);
        // Stops after level 2 or at a -1 seed.
        for (int l = 1; l <= 2 && seeds[c - 1][l - 1] >= 0; ++l) {
            const QImage &image = texture.cel(c).level(l);
            EXPECT_EQ(image.format(), QImage::Format_Indexed8);
            EXPECT_EQ(image.colorTable(), ramp);
            EXPECT_EQ(imageRows(image),
                      patternLevel(image.width(), image.height(), seeds[c - 1][l - 1]));
        }
    }
}

TEST_F(ScriptTest, HostileTextureScriptsEndCleanly)
{
    const QList<QRgb> ramp = ColorTable(rampColorMap());
    writeFile(QStringLiteral("a.bmp"), bmp8(4, 4, ramp, 1));
    const QString deep = writeFile(QStringLiteral("deep.bmp"), bmp24(4, 4));
    const QString junk = writeFile(QStringLiteral("junk.bmp"), "this is no image at all");
    QImage unused;
    QString deepReason;
    QString junkReason;
    // The expected texts come from LoadBmpImage itself, so this test fixes only that ReadScript
    // passes them on, not their wording.
    ASSERT_FALSE(LoadBmpImage(deep, unused, deepReason));
    ASSERT_FALSE(LoadBmpImage(junk, unused, junkReason));
    // Forty one-file cel lines, ten more than the cel limit allows.
    QByteArray forty;
    for (int i = 0; i < 40; ++i)
        forty += "a.bmp\r\n";

    struct Case
    {
        const char *name;
        QByteArray celLines; // after "CLWT", "FILENAME: bad.mat", "", "TEXTURES: 1"
        bool quiet;
        QString text;
        QString caption;
        int celsRead; // cels that must hold their image afterwards
    };
    // Paths in messages use the platform's native separators.
    const QString missing = QDir::toNativeSeparators(path(QStringLiteral("missing.bmp")));
    // The fixture's directory with its trailing separator, where an empty field between "|" ends
    // up.
    const QString directory = QDir::toNativeSeparators(path(QStringLiteral("x")).chopped(1));
    const Case cases[] = {
        {"six names", "a.bmp\r\na.bmp|a.bmp|a.bmp|a.bmp|a.bmp|a.bmp\r\n", false,
         "Line 6 of bad.cws names 6 files; a cel has at most 4 mipmap levels.", "Error", 1},
        {"six names, quiet",
         "a.bmp|a.bmp|a.bmp|a.bmp|a.bmp|a.bmp\r\n",
         true,
         "Line 5 of bad.cws names 6 files; a cel has at most 4 mipmap levels.",
         {},
         0},
        {"24-bit BMP", "a.bmp\r\ndeep.bmp\r\n", false, deepReason, "Error", 1},
        {"24-bit BMP, quiet", "deep.bmp\r\n", true, deepReason, {}, 0},
        {"not an image", "a.bmp|junk.bmp\r\n", false, junkReason, "Error", 0},
        // A file that does not open ends the reading without a box; quiet, it is named.
        {"missing BMP", "a.bmp\r\nmissing.bmp\r\n", false, {}, {}, 1},
        {"missing BMP, quiet",
         "a.bmp\r\nmissing.bmp\r\n",
         true,
         missing + " cannot be opened (no such file).",
         {},
         1},
        {"empty cel line", "a.bmp\r\n\r\n", false, {}, {}, 1},
        {"empty field, quiet",
         "a.bmp|\r\n",
         true,
         directory + " cannot be opened (is a folder).",
         {},
         0},
        {"40 cels", forty, false, "MAT textures with more than 30 cels are not supported!",
         "Warning", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Each case is a fresh script with the same four leading lines.
        writeFile(QStringLiteral("bad.cws"),
                  "CLWT\r\nFILENAME: bad.mat\r\n\r\nTEXTURES: 1\r\n" + c.celLines);
        EXPECT_FALSE(read(QStringLiteral("bad.cws"), c.quiet));
        EXPECT_EQ(texture.Kind, mkTexture);
        // Whatever failed, the texture stays within 30 cels and 1 to 4 levels.
        EXPECT_LE(texture.CelCount, 30);
        EXPECT_GE(texture.LevelCount, 1);
        EXPECT_LE(texture.LevelCount, 4);
        // Cels read before the failing line keep their images.
        for (int cel = 1; cel <= c.celsRead; ++cel)
            EXPECT_FALSE(texture.cel(cel).level(1).isNull()) << "cel " << cel;
        if (c.quiet) {
            EXPECT_EQ(error, c.text);
            EXPECT_TRUE(messages.empty());
            continue;
        }
        // Cases without a text expect the read to fail with no box at all.
        if (c.text.isEmpty()) {
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].caption, c.caption);
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    }
}

TEST_F(ScriptTest, TheMatNameMustBeAMatThatIsNeitherTheScriptNorItsImages)
{
    const QList<QRgb> ramp = ColorTable(rampColorMap());
    writeFile(QStringLiteral("a.bmp"), bmp8(4, 4, ramp, 1));
    // This file holds a BMP although its name ends in .mat, and the scripts below name it as an
    // image.
    writeFile(QStringLiteral("tile.mat"), bmp8(4, 4, ramp, 2)); // a BMP with a MAT's name
    // A symbolic link with a MAT's name that leads to an image.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a.bmp")), path(QStringLiteral("alias.mat"))));
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("made.mat")));
    const QString victim = writeFile(QStringLiteral("victim"), "precious");

    struct Case
    {
        const char *name;
        QString script; // the script's own file name
        QString matLine; // the value after "FILENAME: "
        QString refusal; // empty: accepted
    };
    // The fixture's directory in native form, ending in a separator.
    const QString inside = QDir::toNativeSeparators(path(QStringLiteral("x")).chopped(1));
    // A name of `length` characters in folders below the script's.
    const auto longName = [](qsizetype length) {
        QString name;
        // Each "d/" adds two characters.
        while (name.size() + 2 + 5 <= length)
            name += QStringLiteral("d/");
        return name + QString(length - name.size() - 4, QLatin1Char('a')) + QStringLiteral(".mat");
    };
    // Names are checked by their full path: the .mat ending, the script itself, images (through
    // links too), folders, and length. Case and directory parts are allowed.
    const Case cases[] = {
        {"a path outside, not a MAT", "x.cws", victim,
         "x.cws cannot make the MAT " + QDir::toNativeSeparators(victim)
             + ": its name must end in .mat."},
        {"no name before .mat", "x.cws", ".mat",
         "x.cws cannot make the MAT " + inside + ".mat: its name must end in .mat."},
        {"the script itself", "self.mat", "self.mat",
         "self.mat cannot make the MAT " + inside + "self.mat: that is the script itself."},
        {"the script, by its own name", "x.cws", "x.cws",
         "x.cws cannot make the MAT " + inside + "x.cws: its name must end in .mat."},
        {"one of its images", "x.cws", "tile.mat",
         "x.cws cannot make the MAT " + inside + "tile.mat: that is its image " + inside
             + "tile.mat."},
        {"an image through a link", "x.cws", "alias.mat",
         "x.cws cannot make the MAT " + inside + "alias.mat: that is its image " + inside
             + "a.bmp."},
        {"a folder", "x.cws", "made.mat",
         "x.cws cannot make the MAT " + inside + "made.mat: is a folder."},
        {"upper case", "x.cws", "WALL.MAT", {}},
        {"a directory part", "x.cws", "sub\\wall.mat", {}},
        {"no FILENAME line", "x.cws", {}, {}},
        {"a name as long as a stripped text", "x.cws", longName(999), {}},
        // Cut to 999 characters it would name another file.
        {"a longer name", "x.cws", longName(1014),
         "x.cws cannot make its MAT: its FILENAME is 1014 characters long, more than the 999 a "
         "name may have."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray nameLine
            = c.matLine.isNull() ? QByteArray() : "FILENAME: " + c.matLine.toLocal8Bit() + "\r\n";
        // The image line names tile.mat as well, which the image checks depend on.
        writeFile(c.script, "CLWT\r\n" + nameLine + "TEXTURES: 1\r\na.bmp|tile.mat\r\n");
        matName = QStringLiteral("untouched");
        messages.clear();
        // A quiet read succeeds exactly when no refusal is expected.
        EXPECT_EQ(read(c.script, true), c.refusal.isEmpty());
        EXPECT_EQ(error, c.refusal);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(matName,
                      c.matLine.isNull() ? QStringLiteral("untouched") : WithSlashes(c.matLine));
            // An accepted script may still write a separate out.mat beside it.
            EXPECT_EQ(ScriptMatTargetProblem(path(c.script), path(QStringLiteral("out.mat"))),
                      QString());
            continue;
        }
        EXPECT_EQ(matName, QStringLiteral("untouched"));
        // Nothing was read, so the first cel has no image.
        EXPECT_TRUE(texture.cel(1).level(1).isNull()); // refused before any image is read
        // A non-quiet read shows the same refusal as a single box.
        EXPECT_FALSE(read(c.script, false));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.refusal);
    }
    // The name pointing outside the MAT rules never touched that file.
    EXPECT_EQ(readFile(victim), QByteArray("precious"));

    // Callers that choose the place themselves check it by the same rules.
    const QString script = path(QStringLiteral("x.cws"));
    EXPECT_EQ(ScriptMatTargetProblem(script, path(QStringLiteral("tile.mat"))),
              "x.cws cannot make the MAT " + inside + "tile.mat: that is its image " + inside
                  + "tile.mat.");
    // A path ending in a separator has no file name, so it fails the .mat rule; the message keeps
    // the separator in native form.
    EXPECT_EQ(ScriptMatTargetProblem(script, path(QStringLiteral("dest/"))),
              "x.cws cannot make the MAT " + inside + "dest" + QDir::separator()
                  + ": its name must end in .mat.");
}

TEST_F(ScriptTest, AnImageNameStrippingWouldCutIsRefused)
{
    // A field between "|" is stripped; one longer than a stripped text may be is refused, not
    // cut into the name of another file.
    writeFile(QStringLiteral("a.bmp"), bmp8(4, 4, ColorTable(rampColorMap()), 1));
    // Two blanks, 996 'd's, ".bmp" and two blanks make a 1004-byte field; stripped it is 1000
    // characters, one over the limit.
    const QByteArray name = "  " + QByteArray(996, 'd') + ".bmp  ";
    writeFile(QStringLiteral("x.cws"), "CLWT\r\nTEXTURES: 1\r\na.bmp|" + name + "\r\n");
    EXPECT_FALSE(read(QStringLiteral("x.cws"), true));
    EXPECT_EQ(error, QStringLiteral("Line 3 of x.cws names a file of 1000 characters, more than "
                                    "the 999 a name may have."));
}

TEST_F(ScriptTest, LongLinesAreRefusedAsTheyAreRead)
{
    // A colour line of exactly the limit reads; one character more does not. A 10 MB line of
    // "|" is refused after the first 64 KB, before anything splits it.
    const QByteArray limit = "7" + QByteArray(MaxScriptLineLength - 1, ' ');
    writeFile(QStringLiteral("long.cws"), "CLWT\r\nCOLORS: 1\r\n" + limit + "\r\n");
    ASSERT_TRUE(read(QStringLiteral("long.cws")));
    EXPECT_EQ(texture.cel(1).Color, 7);

    const QString refusal = QStringLiteral("Line 3 of long.cws is longer than 65536 characters.");
    for (const QByteArray &line : {limit + " ", limit + " \r\n", QByteArray(10 << 20, '|')}) {
        SCOPED_TRACE(line.size());
        writeFile(QStringLiteral("long.cws"), "CLWT\r\nTEXTURES: 1\r\n" + line + "\r\n");
        EXPECT_FALSE(read(QStringLiteral("long.cws"), true));
        EXPECT_EQ(error, refusal);
    }
    messages.clear();
    // The last file written, the 10 MB line, read non-quietly gives one box with the same text.
    EXPECT_FALSE(read(QStringLiteral("long.cws")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, refusal);
}

TEST_F(ScriptTest, LinesReadTheSameWhereverTheReadsOfTheFileCutThem)
{
    // Short lines by the thousand move every line end across the reader's reads: a line of the
    // limit lands across one, a name in UTF-8 after it, and the last FILENAME counts.
    QByteArray script = "CLWT\r\nFILENAME: first.mat\r\n";
    for (int i = 0; i < 30000; ++i)
        script += i % 3 ? "NOTE: x\r\n" : "\n";
    script += "NOTE: " + QByteArray(MaxScriptLineLength - 6, 'y') + "\r\n";
    for (int i = 0; i < 9000; ++i)
        script += "NOTE\n";
    // The later FILENAME, in UTF-8, replaces the first; the first colour line is the limit long,
    // blanks then "9"; the last line "4" has no line end.
    script += "FILENAME: caf\xc3\xa9.mat\nCOLORS: 2\n" + QByteArray(MaxScriptLineLength - 1, ' ')
        + "9\r\n4";
    writeFile(QStringLiteral("many.cws"), script);
    ASSERT_TRUE(read(QStringLiteral("many.cws"))) << qPrintable(error);
    EXPECT_EQ(matName, QStringLiteral("caf\u00e9.mat"));
    ASSERT_EQ(texture.CelCount, 2);
    EXPECT_EQ(texture.cel(1).Color, 9);
    EXPECT_EQ(texture.cel(2).Color, 4);

    // One byte more in the line of the limit, and it is refused by its number.
    script.replace("NOTE: y", "NOTE: yy");
    writeFile(QStringLiteral("many.cws"), script);
    EXPECT_FALSE(read(QStringLiteral("many.cws"), true));
    EXPECT_EQ(error, QStringLiteral("Line 30003 of many.cws is longer than 65536 characters."));
}

TEST_F(ScriptTest, EachImageIsDecodedOnceAndTheirTotalIsBounded)
{
    // One 1024 x 1024 BMP on every level of 30 cels: decoded once, every slot shares it.
    writeFile(QStringLiteral("big.bmp"), patternBmp(1024, 1024, 3));
    QByteArray script = "CLWT\r\nFILENAME: s.mat\r\nTEXTURES: 30\r\n";
    for (int c = 0; c < 30; ++c)
        script += "big.bmp|big.bmp|big.bmp|big.bmp\r\n";
    writeFile(QStringLiteral("s.cws"), script);
    ASSERT_TRUE(read(QStringLiteral("s.cws"), true)) << qPrintable(error);
    ASSERT_EQ(texture.CelCount, 30);
    // Equal pixel pointers in every slot show the 120 level slots share one decoded image rather
    // than copies.
    const uchar *const shared = texture.cel(1).level(1).constBits();
    for (int c = 1; c <= 30; ++c)
        for (int l = 1; l <= 4; ++l)
            ASSERT_EQ(texture.cel(c).level(l).constBits(), shared) << c << "/" << l;

    // Seventeen cels of four distinct 4096 x 4096 BMPs hold 1088 MB: refused from their headers
    // alone. The files are sparse, so they take no room on disk.
    script = "CLWT\r\nFILENAME: s.mat\r\nTEXTURES: 17\r\n";
    for (int i = 0; i < 17 * 4; ++i) {
        const QString name = QStringLiteral("huge%1.bmp").arg(i);
        BmpFields fields;
        fields.width = fields.height = 1;
        fields.palette = QList<QRgb>(256, 0);
        fields.pixels = QByteArray(1, '\0');
        // Keeps only the 54 header bytes and the 1024-byte palette of a 1 x 1 image.
        QByteArray head = bmpBytes(fields).left(54 + 1024);
        // Width and height sit at bytes 18 and 22, little-endian; a second byte of 0x10 with the
        // rest zero gives 4096.
        head[18] = head[22] = 0;
        head[19] = head[23] = char(0x10); // 4096
        QFile file(writeFile(name, head));
        // Extends the file with zeros so its size matches a 4096 x 4096 image.
        ASSERT_TRUE(file.resize(head.size() + qint64(4096) * 4096));
        // Four names per line joined by "|": seventeen lines of four levels.
        script += name.toLatin1() + (i % 4 == 3 ? "\r\n" : "|");
    }
    writeFile(QStringLiteral("s.cws"), script);
    EXPECT_FALSE(read(QStringLiteral("s.cws"), true));
    EXPECT_EQ(error,
              QStringLiteral("The images of s.cws hold 1088 MB of pixels; a script may use at "
                             "most 1024 MB."));
    // Even the cels filled by the first read are empty after the refusal.
    for (int c = 1; c <= 30; ++c)
        EXPECT_TRUE(texture.cel(c).level(1).isNull()) << c;
}

TEST_F(ScriptTest, ImagesOfMoreThan4096PixelsOnASideAreRefusedBeforeTheirSizesAreAdded)
{
    // Three palette PNGs of 2147483647 x 2147483647 (a few bytes each): their pixels once summed
    // past what 64 bits hold, to a total that passed the limit.
    for (const char *name : {"p.png", "q.png", "r.png"})
        writeFile(QLatin1String(name), hugePng(3));
    writeFile(QStringLiteral("huge.cws"),
              "CLWT\r\nFILENAME: huge.mat\r\n\r\nTEXTURES: 3\r\np.png\r\nq.png\r\nr.png\r\n");
    EXPECT_FALSE(read(QStringLiteral("huge.cws"), true));
    // The first image is refused by its side, and the message names it by its native path.
    EXPECT_EQ(error,
              QDir::toNativeSeparators(path(QStringLiteral("p.png")))
                  + QStringLiteral(" cannot be read as a PNG image (it is 2147483647 x "
                                   "2147483647 pixels, more than 4096 on a side)."));

    // A BMP the same: its bytes would be there, its side is not taken.
    writeFile(QStringLiteral("wide.bmp"), patternBmp(8192, 1, 1));
    writeFile(QStringLiteral("wide.cws"), "CLWT\r\nFILENAME: w.mat\r\nTEXTURES: 1\r\nwide.bmp\r\n");
    EXPECT_FALSE(read(QStringLiteral("wide.cws"), true));
    EXPECT_TRUE(
        error.endsWith(QStringLiteral("(it is 8192 x 1 pixels, more than 4096 on a side).")))
        << qPrintable(error);
}
