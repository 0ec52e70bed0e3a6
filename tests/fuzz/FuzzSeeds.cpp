/*
 * Builds the named seed inputs for each fuzz target from the tests' file builders: texture and
 * colour MATs, host MATs, colour maps, BMP and PNG images, CWS scripts, shell request streams and
 * GOB archives. FuzzSeeds maps a target name to one builder function. Each function returns name
 * and bytes pairs laid out the way the matching Fuzz function in FuzzTargets.cpp splits its input.
 * Targets that read a leading selector byte get seeds made with chosenSeed. Shell seeds carry
 * their own leading byte, and host MAT seeds start with a claimed size.
 */
#include "FuzzSeeds.h"

#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"
#include "support/PngBuilder.h"

#include "platform/ShellRequests.h"

#include <QtEndian>

namespace {

// Prepends size as four little-endian bytes, which FuzzHostMat reads back as the host's reported
// size before it hands the rest over as the file. For example, claimed(1000, f) is the bytes E8 03
// 00 00 followed by f.
QByteArray claimed(std::int32_t size, const QByteArray &file)
{
    char bytes[4];
    qToLittleEndian(size, bytes);
    return QByteArray(bytes, 4) + file;
}

// Entry i is (i, 255 - i, i / 2), so entry 10 is (10, 245, 5). The red channel alone tells all 256
// entries apart, and rampMap in FuzzTargets.cpp builds the same map.
TColorMap ramp()
{
    TColorMap map;
    for (int i = 0; i < 256; ++i)
        map[i] = TRgb {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    return map;
}

// The choice byte of FuzzTrueColor, FuzzScriptImages or FuzzCommands, then the file.
FuzzSeed chosenSeed(const char *name, std::uint8_t choice, const QByteArray &file)
{
    // The selector goes first because each of these targets reads data[0] as its choice and
    // data.mid(1) as the file.
    return {QLatin1String(name), QByteArray(1, char(choice)) + file};
}

std::vector<FuzzSeed> matSeeds()
{
    QByteArray transparentTwo = textureMat({{5, 1}, {9, 2}}, 8, 4, 3);
    MatBytes mixed;
    // Built field by field so that the two textures can differ: the first texture header is
    // followed by two pattern levels and the second by one.
    mixed.header(2, 2).textureRecord(0, 0).textureRecord(0, 1);
    mixed.textureHeader(4, 4, 0, 2).raw(patternLevel(4, 4, 0) + patternLevel(2, 2, 1));
    mixed.textureHeader(4, 4, 1, 1).raw(patternLevel(4, 4, 2));
    // chopped(40) drops the last 40 bytes of a whole texture MAT, so the cut seed keeps the file's
    // start but not its end.
    return {
        {"texture-2cels-3levels.mat", transparentTwo},
        {"texture-1x1.mat", textureMat({{}}, 1, 1, 1)},
        {"texture-levels-disagree.mat", mixed.bytes},
        {"color-3cels.mat", colorMat({12, 45, 200})},
        {"cut-in-pixels.mat", textureMat({{}}, 16, 16, 2).chopped(40)},
        // 31 cels in a header of zeros: refused with a message that once named no file.
        {"issue13-31-cels-header.mat",
         MatBytes().raw("MAT ").int32(0).int32(0).int32(31).int32(0).int32(0).int32(8).bytes
             + QByteArray(48, '\0')},
    };
}

std::vector<FuzzSeed> hostMatSeeds()
{
    return {
        {"texture.hmat", claimed(-1, textureMat({{3, 1}}, 8, 8, 2))},
        {"color.hmat", claimed(-1, colorMat({1, 2}))},
        {"claims-more.hmat", claimed(1000, colorMat({4}))},
        // A host that claimed 655 MB and delivered 100 bytes made the reader allocate the claim.
        {"issue13-claims-655mb.hmat", claimed(655000000, colorMat({7}))},
    };
}

std::vector<FuzzSeed> cmpSeeds()
{
    // Each cut seed is a prefix of the one whole map file: left(n) keeps its first n bytes, here
    // 4, 64 and 448.
    const QByteArray map = cmpBytes(ramp());
    return {
        {"ramp.cmp", map},
        {"header-only.cmp", map.left(64)},
        {"half-map.cmp", map.left(64 + 384)},
        {"magic-only.cmp", map.left(4)},
    };
}

std::vector<FuzzSeed> bmpSeeds()
{
    BmpFields topDown;
    topDown.width = 4;
    // A negative height is how the BMP format marks rows stored top row first.
    topDown.height = -2;
    topDown.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    topDown.pixels = QByteArray("\x01\x00\x01\x01\x00\x00\x00\x01", 8);
    BmpFields deep;
    deep.bitsPerPixel = 24;
    deep.pixels = QByteArray(4 * 4 * 3, '\x40');
    BmpFields runLength;
    // Compression 1 is the BMP format's 8-bit run-length encoding, which goes with 8-bit indices,
    // so the palette has all 256 entries, each 0.
    runLength.compression = 1;
    runLength.palette = QList<QRgb>(256, 0);
    runLength.pixels = QByteArray(16, '\0');
    // withField32 overwrites one 32-bit field of a sound 4 x 4 pattern BMP with 300 and leaves the
    // rest as patternBmp made it.
    return {
        {"pattern-4x4.bmp", patternBmp(4, 4, 0)},
        {"pattern-8x2.bmp", patternBmp(8, 2, 1)},
        {"pattern-3x5.bmp", patternBmp(3, 5, 2)},
        {"top-down.bmp", bmpBytes(topDown)},
        {"24-bit.bmp", bmpBytes(deep)},
        {"run-length.bmp", bmpBytes(runLength)},
        // A pixel offset past the end: Qt said yes and left the pixels as the heap had them.
        {"issue13-pixel-offset-past-end.bmp", bmpWithPixelOffsetPastTheEnd()},
        // Headers only, and 300 colours: passed the header check, then Qt refused them.
        {"issue13-headers-only.bmp", bmpOfHeadersOnly()},
        {"issue13-300-colours.bmp", withField32(patternBmp(4, 4, 0), 46, 300)},
    };
}

std::vector<FuzzSeed> scriptSeeds()
{
    // The image names a.bmp to d.bmp, cut.bmp and h1.png to h3.png are the files that
    // putScriptImages in FuzzTargets.cpp writes beside the script, so these seeds read real
    // images. The variants cover CRLF and LF line ends, '=' after FILENAME, spaces around a name,
    // a header other than CLWT, a '..' step in a path, a line of six names and a missing FILENAME.
    return {
        {"colors.cws", "CLWT\r\nFILENAME: pal.mat\r\n\r\nCOLORS: 3\r\n12\r\n$ff\r\n-1\r\n"},
        {"textures.cws",
         "CLWT\r\nFILENAME: wall.mat\r\n\r\nTEXTURES: 2\r\nT:d.bmp|a.bmp|b.bmp|c.bmp\r\n"
         "d.bmp|a.bmp|b.bmp|c.bmp\r\n"},
        {"one-level.cws", "CLWT\nFILENAME = one.MAT\nTEXTURES:1\n a.bmp \n"},
        {"quiet-header.cws", "XXXX\r\nFILENAME: q.mat\r\nTEXTURES: 1\r\nsub\\..\\a.bmp|b.bmp\r\n"},
        {"cut-bmp.cws", "CLWT\r\nFILENAME: x.mat\r\nTEXTURES: 1\r\ncut.bmp\r\n"},
        {"six-names.cws", "CLWT\r\nTEXTURES: 1\r\na.bmp|a.bmp|a.bmp|a.bmp|a.bmp|a.bmp\r\n"},
        // A MAT name outside, the script itself, one of its images, and none at all.
        {"issue13-victim.cws", "CLWT\r\nFILENAME: /tmp/victim\r\n\r\nCOLORS: 1\r\n7\r\n"},
        {"issue13-self.cws", "CLWT\r\nFILENAME: in.cws\r\n\r\nCOLORS: 1\r\n7\r\n"},
        {"issue13-own-bmp.cws", "CLWT\r\nFILENAME: a.bmp\r\nTEXTURES: 1\r\na.bmp\r\n"},
        {"issue13-no-filename.cws", "CLWT\r\nCOLORS: 1\r\n7\r\n"},
        {"issue13-no-cels.cws", "CLWT\r\nFILENAME: n.mat\r\nCOLORS: 0\r\n"},
        // Three images of 2147483647 x 2147483647: their pixels summed past 64 bits.
        {"three-huge-pngs.cws",
         "CLWT\r\nFILENAME: h.mat\r\n\r\nTEXTURES: 3\r\nh1.png\r\nh2.png\r\nh3.png\r\n"},
    };
}

std::vector<FuzzSeed> scriptImageSeeds()
{
    // The selector picks the file kind as FuzzScriptImages reads it: an even byte makes p, q and r
    // BMP files, and an odd one makes them PNG.
    return {
        chosenSeed("pattern-4x4.bmp", 0, patternBmp(4, 4, 1)),
        chosenSeed("pattern-8x2.png", 1, patternPng(8, 2, 2)),
        chosenSeed("wide-8192x1.bmp", 0, patternBmp(8192, 1, 3)),
        // Declares 2147483647 x 2147483647: three of them summed past what 64 bits hold.
        chosenSeed("huge-palette.png", 1, hugePng(3)),
    };
}

std::vector<FuzzSeed> commandSeeds()
{
    // Three cels that show one texture: the renders and the export make three times its pixels.
    MatBytes shared;
    shared.header(2, 3, 1).textureRecord(1, 0).textureRecord(2, 0).textureRecord(3, 0);
    shared.textureHeader(16, 16, 1, 2).raw(patternLevel(16, 16, 1) + patternLevel(8, 8, 2));
    // The selector's low two bits index the suffix list in FuzzCommands: 0 writes command.mat, 1
    // command.bmp, 2 command.png and 3 command.cws, and that suffix decides which commands run.
    return {
        chosenSeed("texture-2cels-3levels.mat", 0, textureMat({{5, 1}, {9, 2}}, 8, 4, 3)),
        chosenSeed("color-3cels.mat", 0, colorMat({12, 45, 200})),
        chosenSeed("shared-texture.mat", 0, shared.bytes),
        chosenSeed("pattern-4x4.bmp", 1, patternBmp(4, 4, 0)),
        chosenSeed("rgba-4x4.png", 2, rgbaPng(4, 4, QList<QRgb>(16, 0x80402010))),
        // The header that once took over convert through its failure's --quantize hint.
        chosenSeed("huge-rgb.png", 2, hugePng(2)),
        chosenSeed("textures.cws", 3,
                   "CLWT\r\nFILENAME: wall.mat\r\n\r\nTEXTURES: 2\r\nT:d.bmp|a.bmp\r\n"
                   "d.bmp|a.bmp\r\n"),
    };
}

// 64 x 64 pixels declared, a MiB of zeros in the image data.
QByteArray floodedPng(int colorType)
{
    PngFields fields;
    fields.width = 64;
    fields.height = 64;
    fields.colorType = colorType;
    // Colour type 3 is the PNG format's palette type and needs a palette, so it gets one colour.
    // Type 2, the true-colour type that trueColorSeeds uses, needs none.
    if (colorType == 3)
        fields.palette = {qRgb(1, 2, 3)};
    fields.imageData = deflatedZeros(1 << 20);
    return pngBytes(fields);
}

std::vector<FuzzSeed> pngSeeds()
{
    PngFields shortPalette;
    shortPalette.palette = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)};
    shortPalette.pixels = QByteArray::fromHex("00010200020100000102000001020001");
    // A copy that changes only the interlace flag, so the two seeds hold the same pixels in both
    // row orders.
    PngFields interlaced = shortPalette;
    interlaced.interlaced = true;
    PngFields fourBit;
    // At a depth of 4 bits each byte holds two pixels, high nibble first, so every 0x01 byte gives
    // index 0 followed by index 1.
    fourBit.bitDepth = 4;
    fourBit.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    fourBit.pixels = QByteArray(2 * 4, '\x01');
    return {
        {"pattern-4x4.png", patternPng(4, 4, 0)},
        {"pattern-8x2.png", patternPng(8, 2, 1)},
        {"short-palette.png", pngBytes(shortPalette)},
        {"interlaced.png", pngBytes(interlaced)},
        {"4-bit.png", pngBytes(fourBit)},
        {"rgba-2x2.png", rgbaPng(2, 2, {0xff102030, 0x80405060, 0x00000000, 0xffffffff})},
        // Image data far beyond what the header declares: refused after the declared size.
        {"flooded-64x64.png", floodedPng(3)},
        // 2147483647 x 2147483647 RGB in about 100 bytes: the true-colour check once gave zlib
        // 2 GB of room in a 16 KiB buffer on the stack.
        {"huge-rgb.png", hugePng(2)},
    };
}

std::vector<FuzzSeed> trueColorSeeds()
{
    // Fifteen colours for a 5 x 3 image. Alpha is 0 when i is a multiple of 4 and 255 otherwise,
    // so i = 4 gives qRgba(68, 187, 20, 0). The 4 x 4 seed adds one opaque black to reach 16
    // pixels.
    QList<QRgb> gradient;
    for (int i = 0; i < 5 * 3; ++i)
        gradient << qRgba(i * 17, 255 - i * 17, i * 5, i % 4 ? 255 : 0);
    BmpFields deep;
    deep.bitsPerPixel = 24;
    deep.pixels = QByteArray(4 * 4 * 3, '\x40');
    BmpFields odd;
    // Neither 3 nor 5 is a power of two, so the resized seeds must change both sides.
    odd.width = 3;
    odd.height = 5;
    odd.bitsPerPixel = 24;
    odd.pixels = QByteArray(3 * 5 * 3, '\x7f');
    PngFields grey;
    grey.colorType = 0;
    grey.pixels = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The selector bits follow FuzzTrueColor: 1 means PNG, 2 means resize, bits 2 and 3 give the
    // dither modulo 3, and 16 means the RGB distance. For example, 1 | 2 | 8 | 16 is 27: a resized
    // PNG with dither 2 and the RGB distance.
    return {
        chosenSeed("rgba-4x4.png", 1, rgbaPng(4, 4, gradient + QList<QRgb> {0xff000000})),
        chosenSeed("rgba-5x3-resized-floyd.png", 1 | 2 | 4, rgbaPng(5, 3, gradient)),
        chosenSeed("rgba-5x3-resized-ordered-rgb.png", 1 | 2 | 8 | 16, rgbaPng(5, 3, gradient)),
        chosenSeed("grey-4x4.png", 1, pngBytes(grey)),
        chosenSeed("24-bit-4x4.bmp", 0, bmpBytes(deep)),
        chosenSeed("24-bit-3x5-resized.bmp", 2 | 4, bmpBytes(odd)),
        chosenSeed("pattern-3x5-resized.bmp", 2, patternBmp(3, 5, 2)),
        chosenSeed("flooded-rgb-64x64.png", 1, floodedPng(2)),
        chosenSeed("huge-rgb-resized.png", 1 | 2, hugePng(2)),
    };
}

// The first byte is the size of the pieces the rest arrives in, less one.
std::vector<FuzzSeed> shellSeeds()
{
    // The name holds a quote, a line break and a byte above 127, and FuzzShellFrames requires all
    // of them to come through the request unchanged.
    const QByteArray open = FileOpenRequest("/home/a/say \"hi\"\n\xe9.mat");
    QByteArray tooLarge = ShellFrame("x");
    tooLarge[2] = '\x01'; // declares 64 KiB + 1
    // The first byte of each stream is the read size less one, as FuzzShellFrames takes it: 0x00
    // feeds one byte at a time, 0x07 feeds eight and 0xff feeds 256. The last seed is bare name
    // bytes with no frame around them.
    return {
        {"open-and-exit.frames", '\x00' + ShellFrame(open + "\r\n[Exit]") + ShellFrame("second")},
        {"older-open.frames", '\x07' + ShellFrame("[FileOpen(\"/a b/c.mat\")][Exit]")},
        {"damaged-open.frames", '\xff' + ShellFrame("[FileOpenBytes(\"/a/%4\")]")},
        {"cut-short.frames", '\x02' + ShellFrame("[Exit]").left(7)},
        {"too-large.frames", '\x03' + tooLarge + ShellFrame("[Exit]")},
        {"latin1-name.frames", '\x00' + QByteArray("/home/a/caf\xe9.mat")},
    };
}

std::vector<FuzzSeed> gobSeeds()
{
    // Two entries share the name mat\wall.mat and one differs only in case. These exercise the
    // rule in FuzzGobArchive that a name finds the first entry stored under its lookup form.
    const std::vector<GobFile> files {{"mat\\wall.mat", textureMat({{}, {}}, 8, 4, 2)},
                                      {"misc\\cmp\\01narsh.cmp", cmpBytes(ramp())},
                                      {"MAT\\Caps.mat", colorMat({3})},
                                      {"mat\\wall.mat", colorMat({4})},
                                      {"empty.txt", {}}};
    QByteArray negative = gobArchive({{"a.mat", "abcd"}});
    // Sets one 32-bit field of the first index entry to all ones, which as a signed 32-bit value
    // is -1.
    setUInt32(negative, gobEntryAt(negative, 0) + 4, 0xFFFFFFFF);
    // The names in unsafe-names.gob step up with '..', start at a root or a drive, or hold an
    // empty path part. FuzzGobArchive checks them against its rule that extraction writes only
    // into its own folder.
    return {
        {"index-last.gob", gobArchive(files)},
        {"index-first.gob", gobArchive(files, GobIndexPlace::First)},
        {"empty.gob", gobArchive({})},
        {"unsafe-names.gob",
         gobArchive({{"..\\up.txt", "1"},
                     {"/abs.txt", "2"},
                     {"C:\\d.txt", "3"},
                     {"a\\\\b", "4"},
                     {"ok\\x", "5"}})},
        {"negative-size.gob", negative},
        {"header-only.gob", gobArchive({}).left(12)},
    };
}

} // namespace

// Target names must match exactly, with case. An unknown target gets an empty list, not an error.
std::vector<FuzzSeed> FuzzSeeds(const QString &target)
{
    if (target == QLatin1String("mat"))
        return matSeeds();
    if (target == QLatin1String("host_mat"))
        return hostMatSeeds();
    if (target == QLatin1String("cmp"))
        return cmpSeeds();
    if (target == QLatin1String("bmp"))
        return bmpSeeds();
    if (target == QLatin1String("script"))
        return scriptSeeds();
    if (target == QLatin1String("script_images"))
        return scriptImageSeeds();
    if (target == QLatin1String("png"))
        return pngSeeds();
    if (target == QLatin1String("commands"))
        return commandSeeds();
    if (target == QLatin1String("truecolor"))
        return trueColorSeeds();
    if (target == QLatin1String("shell"))
        return shellSeeds();
    if (target == QLatin1String("gob"))
        return gobSeeds();
    return {};
}
