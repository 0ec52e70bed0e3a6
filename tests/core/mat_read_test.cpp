/*
 * Tests the MAT readers: ReadMat, ReadMatHeaders, ReadMatIndexUse and ReadMatPreview, with
 * CheckMat's classification. Each test builds file bytes with textureMat, colorMat or MatBytes,
 * writes them into the fixture's folder with writeFile, and reads them back. Most reads pass
 * through reported with true for a quiet read, which leaves the reason in the error string and
 * records no message, or false, which records a message box in messages and leaves the string
 * empty. Refused reads start from marked() so that expectMarked can show the target texture was
 * not touched.
 */
#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <cstring>

namespace {

// A level's rows as the image holds them, without the padding.
QByteArray levelRows(const QImage &image)
{
    QByteArray rows;
    // constScanLine(y) starts each row at the image's bytesPerLine stride, and only width bytes
    // are copied, one per 8-bit index. A 2 x 1 level whose rows are 4 bytes apart gives 2 bytes,
    // so the result compares directly with patternLevel's unpadded bytes.
    for (int y = 0; y < image.height(); ++y)
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    return rows;
}

} // namespace

// Adds a recognisable starting texture to CoreTest's file and message helpers, so that a refused
// read can be shown to have left its target alone.
class MatRead : public CoreTest
{
protected:
    // A texture with recognisable content, to show that a refused read leaves it alone.
    TTexture marked()
    {
        TTexture texture;
        // InitTexture comes first so every other field has its initial value; only the three set
        // below differ from a fresh texture.
        InitTexture(texture);
        texture.CelCount = 5;
        texture.cel(1).Color = 77;
        // A 2 x 2 image at level 1 of cel 1; a successful read of any test file replaces it, so a
        // size still 2 x 2 after a refused read means nothing was written.
        texture.cel(1).level(1) = NewCelImage(2, 2);
        return texture;
    }
    static void expectMarked(const TTexture &texture)
    {
        EXPECT_EQ(texture.CelCount, 5);
        EXPECT_EQ(texture.cel(1).Color, 77);
        EXPECT_EQ(texture.cel(1).level(1).size(), QSize(2, 2));
    }
};

TEST_F(MatRead, TextureMatGivesEveryFieldAndPixel)
{
    // Set true to show that the transparency bits below come from the file and not from this
    // switch.
    AutoTransparent = true;
    // Three cels as {colour, transparent value}, 64 x 32 pixels, 4 levels; the builder fills each
    // level with patternPixel values seeded per cel and level.
    const QString file = writeFile(QStringLiteral("wall.mat"),
                                   textureMat({{12, 1}, {300, 2}, {-1, 3}}, 64, 32, 4));
    EXPECT_EQ(CheckMat(file), mcTexture);

    // Starting from marked() makes the read replace the counts: CelCount goes from 5 to 3.
    TTexture texture = marked();
    QString error;
    ASSERT_TRUE(reported(ReadMat(texture, file), true, error));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(texture.Kind, mkTexture);
    EXPECT_EQ(texture.CelCount, 3);
    EXPECT_EQ(texture.LevelCount, 4);
    EXPECT_FALSE(texture.AutoMipmaps);
    // Colour numbers keep their low 8 bits; transparency is bit 0 of the field, as the game
    // tests it (2 is opaque, 3 transparent, whatever AutoTransparent says).
    EXPECT_EQ(texture.cel(1).Color, 12);
    // 300 is 0x12C, so only 0x2C, 44, survives the 8-bit mask.
    EXPECT_EQ(texture.cel(2).Color, 300 & 0xFF);
    // -1 is all ones in 32 bits, so its low byte gives 255.
    EXPECT_EQ(texture.cel(3).Color, 255);
    EXPECT_TRUE(texture.cel(1).Transparent);
    EXPECT_FALSE(texture.cel(2).Transparent);
    EXPECT_TRUE(texture.cel(3).Transparent);

    // Each level halves both sides of the one before: 64 x 32, 32 x 16, 16 x 8, 8 x 4.
    const QSize sizes[] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_FALSE(texture.cel(c).OwnPalette);
        for (int l = 1; l <= 4; ++l) {
            const QImage &image = texture.cel(c).level(l);
            ASSERT_EQ(image.size(), sizes[l - 1]);
            EXPECT_EQ(image.colorCount(), 256);
            EXPECT_EQ(image.color(200), qRgb(0, 0, 0));
            // The builder's seed is 10 per cel plus the level's index, both counted from 0; cel 2
            // level 3 uses 12.
            const int seed = 10 * (c - 1) + (l - 1);
            // First and last rows against columns 0, 3 and the last one, enough to catch a shifted
            // or mis-sized level without checking every pixel.
            for (int y : {0, image.height() - 1})
                for (int x : {0, 3, image.width() - 1})
                    EXPECT_EQ(image.pixelIndex(x, y), patternPixel(x, y, seed)) << c << l << x << y;
        }
    }
    // Cels past the third keep no image, so nothing stale from an earlier texture survives the
    // read.
    for (int c = 4; c <= 30; ++c)
        EXPECT_TRUE(texture.cel(c).level(1).isNull());
}

TEST_F(MatRead, ColorMatAndTheThirtyCelLimit)
{
    TTexture texture = marked();
    QString error;
    // Thirty cels, the most a MAT may declare, with colours 0, 9, 18, ... 261.
    std::vector<std::int32_t> colors(30);
    for (int i = 0; i < 30; ++i)
        colors[i] = i * 9;
    ASSERT_TRUE(
        reported(ReadMat(texture, writeFile(QStringLiteral("c30.mat"), colorMat(colors))), true, error));
    EXPECT_EQ(texture.Kind, mkColor);
    EXPECT_EQ(texture.CelCount, 30);
    EXPECT_EQ(texture.LevelCount, 1);
    // 29 * 9 is 261, and & binds looser than *, so the expected colour is 261 & 0xFF, which is 5.
    EXPECT_EQ(texture.cel(30).Color, 29 * 9 & 0xFF);

    // 31 cels: refused with its own message, shown even when quiet; quiet callers also get it as
    // the error text, so that they can say which file it was. The header alone is enough.
    texture = marked();
    // A 76-byte header alone: "MAT ", version 0, type 0, 31 records, 0 textures, 16-bit flag 0, 8
    // bits per pixel and 48 zero bytes. The version field is 0, yet the cel-limit message is what
    // comes back, so that limit is checked before the version.
    const QByteArray header31
        = MatBytes().raw("MAT ").int32(0).int32(0).int32(31).int32(0).int32(0).int32(8).bytes
        + QByteArray(48, '\0');
    const QString file31 = writeFile(QStringLiteral("c31.mat"), header31);
    // The quiet read gets the long text with the declared count in error and also records the
    // short box.
    EXPECT_FALSE(reported(ReadMat(texture, file31), true, error));
    EXPECT_EQ(error,
              QStringLiteral("MATs with more than 30 cels are not supported (this one declares "
                             "31)."));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("MATs with more than 30 cels are not supported."));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    expectMarked(texture);
    error.clear();
    // A read that is not quiet leaves error empty and adds one more box, two in all.
    EXPECT_FALSE(reported(ReadMat(texture, file31), false, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(MatRead, CheckFailuresReportQuietlyOrInABox)
{
    // Byte 8 is the header's type field; colour files use 0 and texture files 2, so 1 is neither
    // and CheckMat reports mcBadType.
    QByteArray badType = colorMat({1});
    badType[8] = 1;
    // Each case names a file, its bytes, CheckMat's verdict and the two texts a read gives, quiet
    // and in a box. short.mat is 75 bytes, one short of the 76-byte header.
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: the file does not exist
        TMatCheck check;
        const char *quietText;
        const char *boxText;
    } cases[] = {
        {"missing.mat", {}, mcOpenFailed, "Cannot open file", "File not found!"},
        {"notmat.mat", QByteArray("MATX") + colorMat({1}).mid(4), mcNotMat, "Invalid MAT",
         "Not a valid MAT file!"},
        {"short.mat", colorMat({1}).left(75), mcNotMat, "Invalid MAT", "Not a valid MAT file!"},
        {"empty.mat", QByteArray(""), mcNotMat, "Invalid MAT", "Not a valid MAT file!"},
        {"type1.mat", badType, mcBadType, "Invalid MAT", "Not a valid MAT file!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // A null array writes no file, so the read has to open a path that does not exist.
        // QByteArray("") is empty but not null, so empty.mat is created with zero bytes and reads
        // as not a MAT.
        const QString file = c.bytes.isNull() ? path(name) : writeFile(name, c.bytes);
        EXPECT_EQ(CheckMat(file), c.check);

        TTexture texture = marked();
        QString error;
        // messages belongs to the fixture and outlives each case, so it is cleared before the
        // quiet read that must leave it empty.
        messages.clear();
        EXPECT_FALSE(reported(ReadMat(texture, file), true, error));
        EXPECT_EQ(error, QString::fromLatin1(c.quietText));
        EXPECT_TRUE(messages.empty());
        expectMarked(texture);

        error.clear();
        EXPECT_FALSE(reported(ReadMat(texture, file), false, error));
        EXPECT_TRUE(error.isEmpty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromLatin1(c.boxText));
        EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        expectMarked(texture);
    }
    // path of an empty name is the fixture's folder itself, which cannot be opened as a file.
    EXPECT_EQ(CheckMat(path(QString())), mcOpenFailed); // a directory is not a file
}

TEST_F(MatRead, HostileStructureIsRefusedAndTheTextureKept)
{
    // One 8 x 8 level, 64 bytes, seeded 0.
    const QByteArray level8 = patternLevel(8, 8, 0);
    // One texture cel: a texture header declaring one cel, a record naming colour 0 and texture
    // block 0, a texture header with the given sides, transparent value 0 and level count, then
    // the raw pixel bytes.
    auto oneCel = [&](std::int32_t w, std::int32_t h, std::int32_t levels, const QByteArray &px) {
        return MatBytes()
            .header(2, 1)
            .textureRecord(0, 0)
            .textureHeader(w, h, 0, levels)
            .raw(px)
            .bytes;
    };
    // A valid one-cel file that the cases below alter in place with set(offset, value): version at
    // offset 4, 16-bit flag at 20, bits per pixel at 24, texture count at 16 and the first
    // record's texture index at 76 + 36.
    const MatBytes oneCelMat {oneCel(8, 8, 1, level8)};
    // Each case breaks one rule: counts of cels or levels out of range, records or pixels cut
    // short, sides that are 0, negative, not a power of two, overflowing when multiplied or too
    // wide, a bad second cel after a good first one, or header fields the game does not accept.
    struct Case
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no cels", MatBytes().header(2, 0).bytes},
        {"negative cels", MatBytes().header(0, -3).raw(QByteArray(240, '\0')).bytes},
        {"records cut", MatBytes().header(2, 2).textureRecord(0, 0).bytes},
        {"colour records cut", MatBytes().header(0, 2).colorRecord(4).bytes},
        {"no texture block", MatBytes().header(2, 1).textureRecord(0, 0).bytes},
        {"zero levels", oneCel(8, 8, 0, level8)},
        {"five levels", oneCel(8, 8, 5, level8 + QByteArray(100, '\0'))},
        {"negative levels", oneCel(8, 8, -1, level8)},
        {"width 0", oneCel(0, 8, 1, level8)},
        {"width 3", oneCel(3, 8, 1, level8)},
        {"negative height", oneCel(8, -8, 1, level8)},
        {"huge", oneCel(1 << 30, 1 << 30, 1, level8)},
        {"past the limit", oneCel(8192, 1, 1, QByteArray(8192, '\0'))},
        {"pixels cut", oneCel(8, 8, 1, level8.left(63))},
        {"second level cut", oneCel(8, 8, 2, level8 + QByteArray(15, '\0'))},
        // Cel 1's header foretells a file of exactly this size, but cel 2's header is hostile.
        {"second cel hostile",
         MatBytes()
             .header(2, 2)
             .textureRecord(0, 0)
             .textureRecord(0, 1)
             .textureHeader(8, 8, 0, 1)
             .raw(level8)
             .textureHeader(8, 8, 0, 9)
             .raw(level8)
             .bytes},
        {"version 49", MatBytes(oneCelMat).set(4, 49).bytes},
        {"16-bit flag", MatBytes(oneCelMat).set(20, 1).bytes},
        {"16 bits per pixel", MatBytes(oneCelMat).set(24, 16).bytes},
        {"no textures", MatBytes(oneCelMat).set(16, 0).bytes},
        {"31 textures", MatBytes(oneCelMat).set(16, 31).bytes},
        {"texture index past the blocks", MatBytes(oneCelMat).set(76 + 36, 1).bytes},
        {"negative texture index", MatBytes(oneCelMat).set(76 + 36, -1).bytes},
        {"records of both kinds",
         MatBytes().header(2, 2, 1).textureRecord(0, 0).colorRecord(3).raw(oneCelMat.bytes.mid(116)).bytes},
        {"second cel cut",
         MatBytes()
             .header(2, 2)
             .textureRecord(0, 0)
             .textureRecord(0, 1)
             .textureHeader(8, 8, 0, 1)
             .raw(level8)
             .textureHeader(8, 8, 0, 1)
             .raw(level8.left(60))
             .bytes},
    };
    // The header-only read refuses every one of them with ReadMat's own text, pixels unread.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(QStringLiteral("bad.mat"), c.bytes);
        TTexture texture = marked();
        QString fullError;
        QString headerError;
        TMatHeaders headers;
        // The full read gives the reference text that both header-only reads must repeat exactly.
        EXPECT_FALSE(reported(ReadMat(texture, file), true, fullError));
        EXPECT_FALSE(reported(ReadMatHeaders(headers, file), true, headerError));
        EXPECT_EQ(headerError, fullError);
        // And the read that counts the pixels a piece at a time.
        std::array<TIndexSet, MaxCels> used;
        QString countError;
        // Reuses the headers object the refused header read was given, so it must also fail
        // without relying on what that object holds.
        EXPECT_FALSE(reported(ReadMatIndexUse(headers, used, file), true, countError));
        EXPECT_EQ(countError, fullError);
    }
    // The preview's reader skips pixels it does not keep, but refuses exactly the same files.
    for (auto read : {ReadMat, ReadMatPreview}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            TTexture texture = marked();
            QString error;
            EXPECT_FALSE(reported(read(texture, writeFile(QStringLiteral("bad.mat"), c.bytes)), true, error));
            // Every case here is refused as invalid structure. None of them declares more than 30
            // cels, so the cel-limit text never appears.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Invalid MAT"))) << qPrintable(error);
            // Quiet reads of these files show no box; only the cel-limit refusal shows one when
            // quiet.
            EXPECT_TRUE(messages.empty());
            expectMarked(texture);
        }
    }
}

TEST_F(MatRead, PreviewReadKeepsCelOneLevelOneOnly)
{
    // Three cels of 16 x 8 with 3 levels; cel 1 has colour 12 and transparent value 1.
    const QString file
        = writeFile(QStringLiteral("wall.mat"), textureMat({{12, 1}, {5, 0}, {6, 0}}, 16, 8, 3));
    TTexture full;
    // Starting from marked() shows that the preview still replaces the counts and cel 1's fields,
    // not only its first image.
    TTexture preview = marked();
    InitTexture(full);
    QString error;
    ASSERT_TRUE(reported(ReadMat(full, file), true, error));
    ASSERT_TRUE(reported(ReadMatPreview(preview, file), true, error));
    EXPECT_EQ(preview.Kind, mkTexture);
    EXPECT_EQ(preview.CelCount, 3);
    EXPECT_EQ(preview.LevelCount, 3);
    EXPECT_EQ(preview.cel(1).Color, 12);
    EXPECT_TRUE(preview.cel(1).Transparent);
    // The preview's one kept image equals the full read's, pixel for pixel.
    EXPECT_EQ(preview.cel(1).level(1), full.cel(1).level(1));
    EXPECT_TRUE(preview.cel(1).level(2).isNull());
    EXPECT_TRUE(preview.cel(2).level(1).isNull());
}

TEST_F(MatRead, LevelsHalveWithNoFloorAsTheGameCountsThem)
{
    // Two 4 x 4 cels declaring 4 levels: 4 x 4, 2 x 2, 1 x 1 and 0 x 0, so 21 bytes each, and
    // cel 2's header right after them. The texture keeps the 3 levels that have pixels.
    TTexture texture;
    InitTexture(texture);
    QString error;
    const QByteArray twoCels = textureMat({{}, {}}, 4, 4, 4);
    // 76 header bytes, two 40-byte records and two cels of a 24-byte header plus 16 + 4 + 1 + 0
    // pixel bytes: 76 + 80 + 90 = 246.
    ASSERT_EQ(twoCels.size(), 76 + 2 * 40 + 2 * (24 + 21));
    ASSERT_TRUE(reported(ReadMat(texture, writeFile(QStringLiteral("two.mat"), twoCels)), true, error))
        << qPrintable(error);
    EXPECT_EQ(texture.LevelCount, 3);
    // Cel 2 uses seed 10 for level 1 and 12 for level 3, the 1 x 1 one.
    EXPECT_EQ(texture.cel(2).level(1).pixelIndex(3, 3), patternPixel(3, 3, 10));
    EXPECT_EQ(texture.cel(2).level(3).size(), QSize(1, 1));
    EXPECT_EQ(texture.cel(2).level(3).pixelIndex(0, 0), patternPixel(0, 0, 12));
    EXPECT_TRUE(texture.cel(2).level(4).isNull());

    // A 2 x 1 texture of 4 levels holds 2 bytes: its level 2 is 1 x 0.
    MatBytes tiny;
    // Sides 2 x 1 declaring 4 levels: 2 x 1 is 2 bytes, then 1 x 0, 0 x 0 and 0 x 0 hold none, so
    // the file carries 2 pixel bytes.
    tiny.header(2, 1).textureRecord(0, 0).textureHeader(2, 1, 0, 4);
    tiny.raw(QByteArray("\x05\x06", 2));
    ASSERT_TRUE(reported(ReadMat(texture, writeFile(QStringLiteral("tiny.mat"), tiny.bytes)), true, error));
    EXPECT_EQ(texture.LevelCount, 1);
    EXPECT_EQ(texture.cel(1).level(1).size(), QSize(2, 1));
    EXPECT_TRUE(texture.cel(1).level(2).isNull());
    // Rows narrower than four bytes are padded in the image; the padding is zero, not heap.
    const QImage &narrow = texture.cel(1).level(1);
    // QImage aligns every scan line to 4 bytes, so the 2-byte row has 2 bytes of padding.
    ASSERT_EQ(narrow.bytesPerLine(), 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(narrow.constBits()), 4),
              QByteArray("\x05\x06\0\0", 4));
}

TEST_F(MatRead, RecordsShowTheTextureBlockTheyName)
{
    // Two blocks, three records: cels 1 and 3 show block 1, cel 2 shows block 0. Block 1 says
    // transparent with 3, block 0 opaque with 2 (bit 0 is what counts).
    MatBytes shared;
    // Header of type 2 with 3 records and 2 texture blocks; the records name colours 1, 2 and 3
    // with blocks 1, 0 and 1.
    shared.header(2, 3, 2).textureRecord(1, 1).textureRecord(2, 0).textureRecord(3, 1);
    shared.textureHeader(4, 4, 2, 2).raw(patternLevel(4, 4, 0) + patternLevel(2, 2, 1));
    shared.textureHeader(4, 4, 3, 2).raw(patternLevel(4, 4, 5) + patternLevel(2, 2, 6));
    const QString file = writeFile(QStringLiteral("shared.mat"), shared.bytes);
    TTexture texture;
    InitTexture(texture);
    QString error;
    ASSERT_TRUE(reported(ReadMat(texture, file), true, error)) << qPrintable(error);
    EXPECT_EQ(texture.CelCount, 3);
    // Block 1's levels carry seeds 5 and 6, block 0's carry 0 and 1; cels 1 to 3 show blocks 1, 0
    // and 1.
    const int seeds[] = {5, 0, 5};
    for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(texture.cel(c).Color, c);
        EXPECT_EQ(texture.cel(c).Transparent, c != 2);
        EXPECT_EQ(levelRows(texture.cel(c).level(1)), patternLevel(4, 4, seeds[c - 1]));
        EXPECT_EQ(levelRows(texture.cel(c).level(2)), patternLevel(2, 2, seeds[c - 1] + 1));
    }
    // A block shown twice is copied: a change to one cel leaves the other as it was.
    texture.cel(1).level(1).setPixel(0, 0, 99);
    EXPECT_EQ(texture.cel(3).level(1).pixelIndex(0, 0), patternPixel(0, 0, 5));

    TMatHeaders headers;
    ASSERT_TRUE(reported(ReadMatHeaders(headers, file), true, error));
    EXPECT_EQ(headers.TextureCount, 2);
    EXPECT_EQ(headers.cel(1).Texture, 1);
    EXPECT_EQ(headers.cel(2).Texture, 0);
    // The headers keep the raw transparent value 2, while the full read turns it into Transparent
    // false.
    EXPECT_EQ(headers.cel(2).TransparentValue, 2);
    TTexture preview;
    InitTexture(preview);
    // Cel 1 names block 1, which comes second in the file, so the preview has to pass over block 0
    // to reach it.
    ASSERT_TRUE(reported(ReadMatPreview(preview, file), true, error));
    EXPECT_EQ(levelRows(preview.cel(1).level(1)), patternLevel(4, 4, 5));

    // A record is a texture or a colour record by bit 3 of its own type, not by the header's.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        TMatKind kind;
    } cases[] = {
        {"colour records, texture header", MatBytes().header(2, 2, 0).colorRecord(7).colorRecord(9).bytes,
         mkColor},
        {"texture record, colour header",
         MatBytes().header(0, 1, 1).textureRecord(7, 0).textureHeader(1, 1, 0, 1).raw("x").bytes,
         mkTexture},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(reported(ReadMat(texture, writeFile(QStringLiteral("kind.mat"), c.bytes)), true, error))
            << qPrintable(error);
        EXPECT_EQ(texture.Kind, c.kind);
        EXPECT_EQ(texture.cel(1).Color, 7);
    }
}

TEST_F(MatRead, ReasonsNameWhatTheFileHolds)
{
    const MatBytes one {textureMat({{}}, 8, 8, 1)};
    // Each file is valid except for one fault, and the quiet error must be the full sentence that
    // names it.
    struct Case
    {
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {MatBytes(one).set(4, 49).bytes, "Invalid MAT: it is version 49; the game reads only "
                                         "version 50"},
        {MatBytes(one).set(20, 1).set(24, 16).bytes,
         "Invalid MAT: it has 16-bit pixels (16-bit flag 1, 16 bits per pixel), which the game "
         "and Celwright do not read"},
        {MatBytes(one).set(76 + 36, 3).bytes,
         "Invalid MAT: cel 1 shows texture index 3, but the file holds 1 textures (indices 0 "
         "to 0)"},
        {MatBytes().header(0, 2).colorRecord(1).textureRecord(1, 0).bytes,
         "Invalid MAT: cel 2 has a texture record, cel 1 a colour record"},
    };
    for (const Case &c : cases) {
        TTexture texture;
        InitTexture(texture);
        QString error;
        EXPECT_FALSE(reported(ReadMat(texture, writeFile(QStringLiteral("r.mat"), c.bytes)), true, error));
        EXPECT_EQ(error, QString::fromUtf8(c.reason));
    }
}

TEST_F(MatRead, DisagreeingLevelCounts)
{
    TTexture texture;
    InitTexture(texture);
    QString error;
    // Cels that declare 3 and 2 levels: the texture keeps the levels every cel has.
    MatBytes mixed;
    // Two 4 x 4 cels, the first declaring 3 levels and the second 2.
    mixed.header(2, 2).textureRecord(0, 0).textureRecord(0, 1);
    // The final "x" is the first cel's 1 x 1 third level.
    mixed.textureHeader(4, 4, 0, 3).raw(patternLevel(4, 4, 0) + patternLevel(2, 2, 1) + "x");
    mixed.textureHeader(4, 4, 0, 2).raw(patternLevel(4, 4, 2) + patternLevel(2, 2, 3));
    ASSERT_TRUE(reported(ReadMat(texture, writeFile(QStringLiteral("mixed.mat"), mixed.bytes)), true, error));
    // The second cel has only 2 levels, so the texture keeps 2.
    EXPECT_EQ(texture.LevelCount, 2);
    EXPECT_EQ(texture.cel(2).level(2).pixelIndex(1, 1), patternPixel(1, 1, 3));
}

TEST_F(MatRead, HeadersReadGivesWhatTheFullReadGives)
{
    MatBytes mixed;
    // Two cels of different sides and level counts, 8 x 4 with 3 levels and 2 x 16 with 2; the raw
    // "xy" is cel 1's 2 x 1 third level.
    mixed.header(2, 2).textureRecord(300, 0).textureRecord(4, 1);
    mixed.textureHeader(8, 4, 2, 3).raw(patternLevel(8, 4, 0) + patternLevel(4, 2, 1) + "xy");
    mixed.textureHeader(2, 16, 1, 2).raw(patternLevel(2, 16, 2) + patternLevel(1, 8, 3));
    // A texture file, the mixed one, and a colour file whose second colour, 263, needs more than 8
    // bits.
    const QByteArray files[] = {textureMat({{12, 1}, {300, 0}, {-1, 2}}, 64, 32, 4), mixed.bytes,
                                colorMat({3, 256 + 7})};
    // The header reads must agree with the full read whichever way AutoTransparent is set.
    for (const bool autoTransparent : {false, true}) {
        AutoTransparent = autoTransparent;
        for (const QByteArray &bytes : files) {
            const QString file = writeFile(QStringLiteral("some.mat"), bytes);
            TTexture texture;
            InitTexture(texture);
            TMatHeaders headers;
            QString error;
            ASSERT_TRUE(reported(ReadMat(texture, file), true, error));
            ASSERT_TRUE(reported(ReadMatHeaders(headers, file), true, error));
            // The read that counts each cel's indices gives the same headers, and the indices
            // the full read's levels hold.
            TMatHeaders counted;
            std::array<TIndexSet, MaxCels> used;
            ASSERT_TRUE(reported(ReadMatIndexUse(counted, used, file), true, error));
            EXPECT_EQ(headers.Kind, texture.Kind);
            EXPECT_EQ(headers.CelCount, texture.CelCount);
            EXPECT_EQ(headers.LevelCount, texture.LevelCount);
            EXPECT_EQ(counted.LevelCount, texture.LevelCount);
            for (int c = 1; c <= texture.CelCount; ++c) {
                SCOPED_TRACE(c);
                EXPECT_EQ(headers.cel(c).Color, texture.cel(c).Color);
                EXPECT_EQ(headers.cel(c).Transparent, texture.cel(c).Transparent);
                // ColorValue is compared between the two header reads, and Color against the full
                // read.
                EXPECT_EQ(counted.cel(c).ColorValue, headers.cel(c).ColorValue);
                EXPECT_EQ(counted.cel(c).Width, headers.cel(c).Width);
                TIndexSet held;
                // For a texture, the expected set is the union of every index in the levels the
                // full read kept.
                if (texture.Kind == mkTexture) {
                    for (int l = 1; l <= texture.LevelCount; ++l) {
                        const QImage &level = texture.cel(c).level(l);
                        EXPECT_EQ(headers.cel(c).levelSize(l), level.size());
                        for (int y = 0; y < level.height(); ++y)
                            for (int x = 0; x < level.width(); ++x)
                                held.set(std::size_t(level.pixelIndex(x, y)));
                    }
                } else {
                    // A colour cel has no pixels, so its set holds its colour alone.
                    held.set(texture.cel(c).Color);
                }
                // used counts cels from 0, while cel() counts them from 1.
                EXPECT_EQ(used[std::size_t(c - 1)], held);
            }
        }
    }
}

TEST_F(MatRead, EveryLevelWidthReadsByteExact)
{
    // Cels from 1 to 1024 pixels wide, each with the levels its sides allow, narrow ones first
    // so that the levels after them begin at odd offsets; then the same sides in one uniform
    // texture per side, declaring 4 levels, of which those that halve to 0 hold no bytes.
    std::vector<QSize> sides;
    // Sides 1 x 64, 2 x 32, 4 x 16, 8 x 8, 16 x 4, 32 x 2, then 64 x 1 up to 1024 x 1.
    for (int width = 1; width <= 1024; width *= 2)
        sides.push_back(QSize(width, std::max(1, 64 / width)));
    MatBytes mixed;
    mixed.header(2, int(sides.size()));
    for (std::size_t i = 0; i < sides.size(); ++i)
        mixed.textureRecord(0, std::int32_t(i));
    for (std::size_t i = 0; i < sides.size(); ++i) {
        // Each cel declares the levels its sides allow, and the loop below writes width >> k by
        // height >> k bytes for each, so every level after a narrow one starts at an odd offset.
        const int levels = MaxLevelsFor(sides[i].width(), sides[i].height());
        mixed.textureHeader(sides[i].width(), sides[i].height(), 0, levels);
        for (int k = 0; k < levels; ++k)
            mixed.raw(patternLevel(sides[i].width() >> k, sides[i].height() >> k, int(10 * i) + k));
    }
    // The mixed file, then one textureMat per side with three cels that declare 4 levels each.
    std::vector<std::pair<QByteArray, std::vector<QSize>>> files {{mixed.bytes, sides}};
    for (const QSize side : sides)
        files.push_back(
            {textureMat({{}, {}, {}}, side.width(), side.height(), 4), {side, side, side}});

    for (const auto &[bytes, cels] : files) {
        const QString file = writeFile(QStringLiteral("levels.mat"), bytes);
        {
            TTexture texture;
            InitTexture(texture);
            QString error;
            ASSERT_TRUE(reported(ReadMat(texture, file), true, error)) << qPrintable(error);
            ASSERT_EQ(texture.CelCount, int(cels.size()));
            // The texture keeps the fewest levels any cel allows; in the mixed file the 1 x 64
            // cel's second level would be 0 x 32, so it keeps one.
            int levels = MaxLevels;
            for (const QSize side : cels)
                levels = std::min(levels, MaxLevelsFor(side.width(), side.height()));
            ASSERT_EQ(texture.LevelCount, levels);
            for (int c = 1; c <= texture.CelCount; ++c) {
                for (int l = 1; l <= levels; ++l) {
                    const QSize size(cels[c - 1].width() >> (l - 1),
                                     cels[c - 1].height() >> (l - 1));
                    const QImage &image = texture.cel(c).level(l);
                    SCOPED_TRACE(QStringLiteral("cel %1 level %2 (%3 x %4)")
                                     .arg(c)
                                     .arg(l)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .toStdString());
                    ASSERT_EQ(image.size(), size);
                    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
                    EXPECT_EQ(image.colorCount(), 256);
                    EXPECT_EQ(levelRows(image),
                              patternLevel(size.width(), size.height(), 10 * (c - 1) + l - 1));
                    // Padding, where there is any, is zero.
                    for (int y = 0; y < image.height(); ++y)
                        for (qsizetype x = image.width(); x < image.bytesPerLine(); ++x)
                            ASSERT_EQ(image.constScanLine(y)[x], 0);
                }
            }
        }
    }
}

TEST_F(MatRead, LevelsAndCopiesKeepTheirOwnPixels)
{
    const QByteArray bytes = textureMat({{}, {}}, 64, 32, 3);
    const QString file = writeFile(QStringLiteral("shared.mat"), bytes);
    TTexture texture;
    InitTexture(texture);
    QString error;
    ASSERT_TRUE(reported(ReadMat(texture, file), true, error));
    // Copies the texture; its images share pixels with the original until one side writes.
    TTexture copy = texture;
    const QImage level2 = texture.cel(1).level(2);

    // Writes into one level of the texture, one level of the copy and a copied image.
    std::memset(texture.cel(1).level(1).bits(), 0xAA, 64 * 32);
    copy.cel(2).level(1).setPixel(0, 0, 0xBB);
    // A copy of a level taken before the writes; filling it must change neither texture.
    QImage detached = level2;
    detached.fill(0xCC);

    const auto expectPattern = [](const TTexture &t, int c, int l) {
        const QImage &image = t.cel(c).level(l);
        EXPECT_EQ(levelRows(image),
                  patternLevel(image.width(), image.height(), 10 * (c - 1) + l - 1))
            << c << " " << l;
    };
    for (int c = 1; c <= 2; ++c)
        for (int l = 1; l <= 3; ++l) {
            // Every level except the one written in each texture must still hold the pattern it
            // was read with.
            if (!(c == 1 && l == 1))
                expectPattern(texture, c, l);
            if (!(c == 2 && l == 1))
                expectPattern(copy, c, l);
        }
    EXPECT_EQ(texture.cel(1).level(1).pixelIndex(63, 31), 0xAA);
    EXPECT_EQ(copy.cel(2).level(1).pixelIndex(0, 0), 0xBB);
    // The copy of level 2 taken before any writes still matches the copied texture's level 2.
    EXPECT_EQ(levelRows(level2), levelRows(copy.cel(1).level(2)));

    // Reading again (the same file and another) while the copy holds the first read's pixels:
    // the memory that goes back for reuse is never memory an image still shows.
    MatBytes flat;
    flat.header(2, 2).textureRecord(0, 0).textureRecord(0, 1);
    for (int c = 0; c < 2; ++c)
        flat.textureHeader(64, 32, 0, 3).raw(QByteArray(64 * 32 + 32 * 16 + 16 * 8, '\x77'));
    const QString other = writeFile(QStringLiteral("other.mat"), flat.bytes);
    // Alternating reads into the same texture, so that memory the reader frees may be handed out
    // again while the copy's images still exist.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(reported(ReadMat(texture, file), true, error));
        ASSERT_TRUE(reported(ReadMat(texture, other), true, error));
    }
    // The last pixel of the 16 x 8 third level, showing the last read filled it completely.
    EXPECT_EQ(texture.cel(2).level(3).pixelIndex(15, 7), 0x77);
    for (int l = 1; l <= 3; ++l)
        expectPattern(copy, 1, l);
    // Dropping the texture entirely must still leave the copy's first cel showing its own pixels.
    texture = TTexture();
    for (int l = 1; l <= 3; ++l)
        expectPattern(copy, 1, l);
}
