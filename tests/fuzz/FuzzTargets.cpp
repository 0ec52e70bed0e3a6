/*
 * Holds the fuzz entry points. Each one writes its input into a per-process temporary folder or a
 * fake host, then runs the readers, checks, loaders, writers or the command-line tool on it. When
 * a core property fails, such as a cel image that is not 8-bit with 256 colours or a written MAT
 * that does not read back, require ends the process. Every input passes through put(), which calls
 * workspace() first; that call sets the process up once by pointing the tool's settings at the
 * folder and answering every message box. Inputs land under fixed names, so each call overwrites
 * the previous call's files, while the script images and the palette are made once and stay.
 */
#include "FuzzTargets.h"

#include "cli/Commands.h"
#include "core/FileNames.h"
#include "core/GobArchive.h"
#include "core/Procs.h"
#include "platform/ShellRequests.h"
#include "support/BmpBuilder.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace {

// A reader's result as its callers report it: quiet, the status text; otherwise the box.
bool reported(const TReadResult &read, bool quiet, QString &error)
{
    // ReportError runs on every failure, so a non-quiet report goes through the message function
    // that workspace installs. error is set only when quiet and otherwise keeps its old value,
    // which is why every check of error follows a quiet call.
    if (!read) {
        const QString text = ReportError(read.Error, quiet);
        if (quiet)
            error = text;
    }
    return bool(read);
}

} // namespace

namespace {

// Ends the run with a finding when an invariant of the core does not hold.
void require(bool condition, const char *what)
{
    // Aborts instead of returning, so the run stops at the first broken property with its text
    // already on stderr.
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// The folder every input is written into, made once per process; readers never see a box.
const QDir &workspace()
{
    // A function-local static, made on the first call and removed when the process exits. The
    // lambda runs once, before dir is made, so the environment and the message function are in
    // place before any input is written.
    static QTemporaryDir directory;
    static const bool prepared = [] {
        require(directory.isValid(), "a temporary folder");
        // The command-line tool reads its stored settings from here, never the user's.
        qputenv("XDG_CONFIG_HOME", QDir(directory.path()).filePath("config").toLocal8Bit());
        // Yes/no questions get No and every other box gets Ok, so no call waits for an answer.
        setMessageFunction([](const QString &, const QString &, MsgIcon, MsgButtons buttons) {
            return buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
        });
        return true;
    }();
    static const QDir dir(directory.path());
    Q_UNUSED(prepared);
    return dir;
}

QString put(const QString &name, const QByteArray &bytes)
{
    const QString fileName = workspace().filePath(name);
    QFile file(fileName);
    // Truncate matters because names are reused: without it, a short input would keep the tail of
    // a longer one written earlier. The name may contain a subfolder, which must already exist;
    // FuzzGobArchive makes gob before writing into it.
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "an input file opens");
    require(file.write(bytes) == bytes.size(), "an input file is written");
    return fileName;
}

// The colour map imports and commands take: every entry different.
const TColorMap &rampMap()
{
    // Entry i is (i, 255 - i, i / 2), the same map as ramp in FuzzSeeds.cpp. The red channel alone
    // differs in every entry.
    static const TColorMap map = [] {
        TColorMap ramp;
        for (int i = 0; i < 256; ++i)
            ramp[i] = TRgb {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
        return ramp;
    }();
    return map;
}

// Every image a reader put into the texture is a cel image: 8-bit with 256 colours.
void requireCelImages(const TTexture &texture)
{
    // A null image passes, since a level slot may hold nothing.
    for (const TCel &cel : texture.Cels)
        for (const QImage &image : cel.Levels)
            require(image.isNull()
                        || (image.format() == QImage::Format_Indexed8 && image.colorCount() == 256),
                    "cel images are 8-bit with 256 colours");
}

// A texture that was read is written and read back; a written MAT must read.
void roundTrip(const TTexture &texture)
{
    const QString out = workspace().filePath(QStringLiteral("out.mat"));
    // If the writer refuses a texture, the check ends with no finding. Only what the writer does
    // write must read back, and it is compared by cel count and kind.
    if (!WriteMat(texture, out, true, false))
        return;
    TTexture back;
    InitTexture(back);
    QString error;
    require(reported(ReadMat(back, out), true, error), "a MAT the writer made reads back");
    require(back.CelCount == texture.CelCount && back.Kind == texture.Kind,
            "a MAT reads back with its cels");
}

// Plug-in mode with a fake host for one input.
class HostSession
{
public:
    // Lives on the stack for one input, so the destructor resets plug-in mode and the host object
    // even when the caller returns early. The host member is built before the constructor body
    // runs, so host.host() is ready here.
    HostSession()
    {
        PluginMode = true;
        HostObject = host.host();
    }
    ~HostSession()
    {
        PluginMode = false;
        HostObject = THost();
    }
    FakeHost host;
};

} // namespace

void FuzzMatFile(const QByteArray &data)
{
    const QString file = put(QStringLiteral("in.mat"), data);
    // CheckMat runs on the same file first, and its result is not compared with the read's.
    CheckMat(file);
    TTexture texture;
    InitTexture(texture);
    QString error;
    // Parity picks the report path so that both get run: a 100-byte input reports quietly, and a
    // 101-byte one through the box.
    const bool quiet = data.size() % 2 == 0;
    if (reported(ReadMat(texture, file), quiet, error)) {
        requireCelImages(texture);
        roundTrip(texture);
    }
}

void FuzzHostMat(const QByteArray &data)
{
    HostSession session;
    std::int32_t claimed = -1;
    // An input shorter than four bytes keeps the claim at -1, and mid(4) then gives an empty file.
    // This is the layout that claimed() in FuzzSeeds.cpp builds.
    if (data.size() >= 4)
        claimed = qFromLittleEndian<std::int32_t>(data.constData());
    session.host.files[QStringLiteral("in.mat")] = data.mid(4);
    session.host.reportedSize = claimed;
    CheckHostMat(QStringLiteral("in.mat"));
    TTexture texture;
    InitTexture(texture);
    QString error;
    if (reported(ReadHostMat(texture, QStringLiteral("in.mat")), true, error))
        requireCelImages(texture);
}

void FuzzColorMap(const QByteArray &data)
{
    // Starts zeroed, so the later comparison with the host's map has a defined value.
    TColorMap map {};
    if (ReadColorMap(put(QStringLiteral("in.cmp"), data), map)) {
        QImage swatch;
        // The colour index is the input length cut to 8 bits, so a 300-byte input draws index 44.
        RenderCel(std::uint8_t(data.size()), nullptr, swatch, &map);
        require(swatch.size() == QSize(64, 64), "a swatch is 64 x 64");
    }
    HostSession session;
    session.host.files[QStringLiteral("in.cmp")] = data;
    TColorMap hostMap {};
    const bool disk = IsColorMap(workspace().filePath(QStringLiteral("in.cmp")));
    // The same bytes are read through the fake host, which holds them as in.cmp, by the name
    // >in.cmp. The disk check and the host read must agree, and a host map that reads must equal
    // the disk map.
    const bool host = ReadColorMap(QStringLiteral(">in.cmp"), hostMap);
    require(disk == host, "disk and host agree on what is a colour map");
    require(!host || hostMap == map, "disk and host read the same map");
}

namespace {

// An 8-bit image file of the kind `suffix` names ("bmp", "png"): the checks and the cel load
// agree, and an image that loads is written and read back unchanged.
void fuzzImageFile(const QByteArray &data, const QString &suffix)
{
    const QString file = put(QStringLiteral("in.") + suffix, data);
    QString error;
    // CheckBmp serves both BMP and PNG here, and whenever it refuses, its reason must be set.
    const bool checked = reported(CheckBmp(file), true, error);
    require(checked || !error.isEmpty(), "a refused image has a reason");
    TTexture texture;
    InitTexture(texture);
    // If the loader succeeds where CheckBmp refused, that is a finding: loading may pass no more
    // than the check does.
    if (reported(LoadCelBmp(texture, file, 1, 1, true), true, error)) {
        require(checked, "LoadCelBmp loads only what CheckBmp passes");
        requireCelImages(texture);
    }
    // The checks that run before an import decides what to do: a whole true-colour image is one
    // that --quantize --resize takes (a top-down BMP aside, whose height every import refuses),
    // and no size said of an image is beyond what is read.
    TImportOptions convert;
    convert.Quantize = true;
    convert.Resize = true;
    if (IsTrueColorImageFile(file)) {
        const TReadResult converted = CheckBmp(file, convert);
        require(converted || converted.Error.Code == TFileErrorCode::ImageHeight,
                "a whole true-colour image is one that --quantize --resize takes");
    }
    // Sizes come from both the plain and the convert options. An invalid QSize passes, so only the
    // sizes actually reported are bounded.
    for (const QSize size : {CelImageSize(file, {}), CelImageSize(file, convert)})
        require(!size.isValid() || (size.width() <= MaxImageSide && size.height() <= MaxImageSide),
                "a cel image size is within the sides that are read");
    QImage image;
    QString reason;
    if (!LoadBmpImage(file, image, reason)) {
        require(!reason.isEmpty(), "a refused image has a reason");
        return;
    }
    require(image.format() == QImage::Format_Indexed8 && image.colorCount() == 256,
            "a loaded image is a cel image");
    // Asks for the pixel just past the right and bottom edges. The result is dropped; only the
    // call is exercised.
    PixelIndexAt(image, image.width(), image.height());
    // What Celwright writes it reads back exactly.
    const QString copy = workspace().filePath(QStringLiteral("copy.") + suffix);
    // The save's result is not checked; the load that follows is what must succeed. QImage
    // equality compares size, format, colour table and pixels, so the copy must match index for
    // index.
    SaveImageFile(image, copy);
    QImage back;
    require(LoadBmpImage(copy, back, reason), "an image Celwright wrote loads");
    require(back == image, "an image Celwright wrote loads as it was");
}

} // namespace

void FuzzBmp(const QByteArray &data)
{
    fuzzImageFile(data, QStringLiteral("bmp"));
}

namespace {

// The images the scripts of FuzzScript and FuzzCommands name, made once per process.
void putScriptImages()
{
    // The static bool makes the images once per process, and later inputs reuse them. cut.bmp
    // loses its last 8 bytes, so scripts meet a cut image alongside sound ones.
    static const bool prepared = [] {
        put(QStringLiteral("a.bmp"), patternBmp(4, 4, 1));
        put(QStringLiteral("b.bmp"), patternBmp(2, 2, 2));
        put(QStringLiteral("c.bmp"), patternBmp(1, 1, 3));
        put(QStringLiteral("d.bmp"), patternBmp(8, 8, 4));
        put(QStringLiteral("cut.bmp"), patternBmp(8, 8, 5).chopped(8));
        for (const char *name : {"h1.png", "h2.png", "h3.png"})
            put(QLatin1String(name), hugePng(3));
        return true;
    }();
    Q_UNUSED(prepared);
}

// A script that was read: within the texture's bounds, its images cel images no larger than
// what is read, and the MAT it gives reads back.
void requireReadScript(const TTexture &texture)
{
    require(texture.CelCount >= 1 && texture.CelCount <= MaxCels, "1 to 30 cels");
    require(texture.LevelCount >= 1 && texture.LevelCount <= MaxLevels, "1 to 4 levels");
    requireCelImages(texture);
    for (const TCel &cel : texture.Cels)
        for (const QImage &image : cel.Levels)
            require(image.width() <= MaxImageSide && image.height() <= MaxImageSide,
                    "no image of a script is larger than what is read");
}

} // namespace

void FuzzScript(const QByteArray &data)
{
    putScriptImages();
    const QString file = put(QStringLiteral("in.cws"), data);
    TTexture texture;
    InitTexture(texture);
    QString matName;
    QString error;
    // As in FuzzMatFile, parity alternates between the quiet path and the box path.
    const bool quiet = data.size() % 2 == 0;
    if (reported(ReadScript(texture, file, quiet, matName), quiet, error)) {
        requireReadScript(texture);
        // A name without a '/' is taken relative to the workspace, where the script lies, so
        // ScriptMatTargetProblem always gets a full path.
        if (!matName.isEmpty())
            require(ScriptMatTargetProblem(file,
                                           matName.contains(QLatin1Char('/'))
                                               ? matName
                                               : workspace().filePath(matName))
                        .isEmpty(),
                    "a MAT name ReadScript accepts passes ScriptMatTargetProblem");
        roundTrip(texture);
    } else if (quiet) {
        require(!error.isEmpty(), "a quiet refusal has a reason");
    }
}

void FuzzScriptImages(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // Bit 0 of the first byte picks PNG over BMP. The rest is written three times, as p, q and r,
    // so every image the fixed script names holds the input, with p named on both of its lines.
    const QString suffix = (data[0] & 1) ? QStringLiteral("png") : QStringLiteral("bmp");
    for (const char *name : {"p.", "q.", "r."})
        put(QLatin1String(name) + suffix, data.mid(1));
    const QString file = put(QStringLiteral("images.cws"),
                             QStringLiteral("CLWT\r\nFILENAME: images.mat\r\nTEXTURES: 2\r\n"
                                            "p.%1|q.%1\r\nr.%1|p.%1\r\n")
                                 .arg(suffix)
                                 .toLatin1());
    TTexture texture;
    InitTexture(texture);
    QString matName;
    QString error;
    if (reported(ReadScript(texture, file, true, matName), true, error)) {
        requireReadScript(texture);
        roundTrip(texture);
    } else {
        require(!error.isEmpty(), "a quiet refusal has a reason");
    }
}

void FuzzPng(const QByteArray &data)
{
    fuzzImageFile(data, QStringLiteral("png"));
}

void FuzzTrueColor(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    const auto choice = std::uint8_t(data[0]);
    const QString file
        = put((choice & 1) ? QStringLiteral("in.png") : QStringLiteral("in.bmp"), data.mid(1));
    TImportOptions options;
    options.Quantize = true;
    options.Resize = (choice & 2) != 0;
    // The dither comes from bits 2 and 3 folded by % 3, so 3 becomes 0: choice 12 gives dither 0,
    // and choice 8 gives dither 2.
    options.Quantizing.Dither = TDither(((choice >> 2) & 3) % 3);
    if (choice & 16)
        options.Quantizing.Distance = TColorDistance::Rgb;
    const TColorMap &map = rampMap();
    QString error;
    const bool checked = reported(CheckBmp(file, options), true, error);
    require(checked || !error.isEmpty(), "a refused image has a reason");
    TTexture texture;
    InitTexture(texture);
    TImportReport report;
    // The loader gets the ramp map and a report, so Mapped can afterwards be checked against the
    // cel's own palette.
    if (!reported(LoadCelBmp(texture, file, 1, 1, true, options, map, &report), true, error)) {
        require(!error.isEmpty(), "a refused image has a reason");
        return;
    }
    require(checked, "LoadCelBmp loads only what CheckBmp passes");
    requireCelImages(texture);
    const QImage &image = texture.cel(1).level(1);
    require(!image.isNull(), "a loaded image fills its slot");
    // The loaded image must have the size CelImageSize gives for the same file and options.
    require(image.size() == CelImageSize(file, options), "the image has the size it was said to");
    const auto powerOfTwo = [](int side) {
        // side & (side - 1) clears the lowest set bit, so the result is 0 only for a power of two:
        // 8 gives 8 & 7 = 0, while 6 gives 6 & 5 = 4.
        return side > 0 && (side & (side - 1)) == 0;
    };
    if (options.Resize)
        require(powerOfTwo(image.width()) && powerOfTwo(image.height()),
                "a resized image has sides of powers of 2");
    if (report.Mapped)
        require(!texture.cel(1).OwnPalette, "a mapped cel takes the colour map's indices");
}

namespace {

// One command line of celwright-cli, run in this process: it ends as a command ends (0, or 1 with
// a reason), never as a usage error, for the arguments are sound whatever the file holds.
void requireCommandEnds(const QStringList &arguments)
{
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    // The streams live in their own block so that their destructors flush into the buffers before
    // err.data() is read. Without the block, a failure's text could still be waiting in the
    // stream.
    int code = 0;
    {
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        code = runCli(QStringList {QStringLiteral("celwright-cli")} + arguments, outStream,
                      errStream);
    }
    // Any other code, such as a usage error, is a finding.
    require(code == 0 || code == 1, "a command on any file ends with 0 or 1");
    require(code == 0 || !err.data().isEmpty(), "a command that fails says why");
}

} // namespace

void FuzzCommands(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    putScriptImages();
    // A static, so the palette file is written only on the first call. Every render, check,
    // thumbnail and convert here takes it.
    static const QString palette = put(QStringLiteral("ramp.cmp"), cmpBytes(rampMap()));
    static const char *const suffixes[] = {"mat", "bmp", "png", "cws"};
    const QString suffix = QLatin1String(suffixes[std::uint8_t(data[0]) & 3]);
    const QString file = put(QStringLiteral("command.") + suffix, data.mid(1));
    const QString out = workspace().filePath(QStringLiteral("commands"));
    QDir().mkpath(out);
    const QStringList withPalette {QStringLiteral("--palette"), palette};
    const QStringList convert = QStringList {QStringLiteral("convert"),
                                             QStringLiteral("-q"),
                                             QStringLiteral("-j"),
                                             QStringLiteral("1"),
                                             QStringLiteral("--force"),
                                             QStringLiteral("--dest"),
                                             out}
        + withPalette;
    const auto image = [&](const char *name) {
        return QDir(out).filePath(QLatin1String(name));
    };
    // A MAT goes through info, check, render and thumbnail, and a BMP or PNG through render and a
    // quantizing convert. A script only goes through the plain convert below, which every kind
    // runs.
    if (suffix == QLatin1String("mat")) {
        requireCommandEnds({QStringLiteral("info"), file});
        requireCommandEnds(
            {QStringLiteral("info"), QStringLiteral("--pixels"), QStringLiteral("--json"), file});
        requireCommandEnds(QStringList {QStringLiteral("check"), QStringLiteral("--json"), file}
                           + withPalette);
        requireCommandEnds(QStringList {QStringLiteral("render"), file, QStringLiteral("--sheet"),
                                        QStringLiteral("-o"), image("sheet.bmp")}
                           + withPalette);
        requireCommandEnds(QStringList {QStringLiteral("render"), file,
                                        QStringLiteral("--all-cels"), QStringLiteral("--level"),
                                        QStringLiteral("2"), QStringLiteral("-o"), image("cel.png")}
                           + withPalette);
        requireCommandEnds(QStringList {QStringLiteral("thumbnail"), QStringLiteral("-s"),
                                        QStringLiteral("64"), file, image("thumb.png")}
                           + withPalette);
    } else if (suffix != QLatin1String("cws")) {
        requireCommandEnds(
            QStringList {QStringLiteral("render"), file, QStringLiteral("-o"), image("image.png")}
            + withPalette);
        requireCommandEnds(convert
                           + QStringList {QStringLiteral("--quantize"), QStringLiteral("--resize"),
                                          QStringLiteral("--keep-indexed"), file});
    }
    requireCommandEnds(convert + QStringList {file});
}

void FuzzShellFrames(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // Every name the system may give comes back with its own bytes, and through the launcher's
    // request to the editor unchanged.
    const QByteArray stream = data.mid(1);
    // Turning the bytes into a name and back must give the same bytes, whatever they hold.
    require(NativeFileName(FileNameFromNative(stream)) == stream, "names keep their bytes");
    // Only streams within this bound go through FileOpenRequest; longer ones go straight to the
    // frame reading.
    if (stream.size() <= MaxShellRequestBytes / 3 - 32) {
        const TShellRequest handed = ParseShellRequest(ShellRequestLines(FileOpenRequest(stream)));
        require(handed.opens && !handed.exit, "the launcher's request opens a file");
        require(handed.refusal.isEmpty() == FileNameProblem(handed.file).isEmpty(),
                "a handed name is refused only for what it holds");
        require(NativeFileName(handed.file) == stream, "a handed name arrives exactly");
    }

    // The server's reading: never more than one request can hold in its buffer.
    const qsizetype piece = qsizetype(static_cast<unsigned char>(data.at(0))) + 1;
    QByteArray buffer;
    qsizetype at = 0;
    while (at < stream.size()) {
        // Each read is cut to the room left below one largest request plus its length bytes. If
        // the buffer fills without TakeShellFrame ending it, require fails.
        const qsizetype room = MaxShellRequestBytes + ShellLengthBytes - buffer.size();
        require(room > 0, "room for the next read");
        const QByteArray got = stream.mid(at, std::min(piece, room));
        at += got.size();
        buffer += got;
        // Takes every whole frame now in the buffer before the next read. TooLarge ends the input
        // and Partial waits for more bytes, and a partial frame left at the end of the stream is
        // dropped.
        for (;;) {
            QByteArray request;
            const ShellFrameResult frame = TakeShellFrame(buffer, request);
            if (frame == ShellFrameResult::TooLarge)
                return; // the conversation ends
            if (frame == ShellFrameResult::Partial)
                break;
            require(request.size() <= MaxShellRequestBytes, "a request fits its limit");
            const TShellRequest parsed = ParseShellRequest(ShellRequestLines(request));
            if (parsed.opens && parsed.refusal.isEmpty())
                require(FileNameProblem(parsed.file).isEmpty(), "an opened name is checked");
            if (!parsed.opens)
                require(parsed.file.isEmpty() && parsed.refusal.isEmpty(), "no file, no refusal");
        }
    }
}

void FuzzGobArchive(const QByteArray &data)
{
    // A folder of its own, so that what gob extract leaves is seen.
    const QDir folder(workspace().filePath(QStringLiteral("gob")));
    folder.mkpath(QStringLiteral("."));
    const QString file = put(QStringLiteral("gob/in.gob"), data);
    TGobArchive archive;
    if (!archive.open(file))
        return;
    // The count is widened to qint64 so that multiplying it by GobEntrySize cannot overflow an
    // int.
    require(qint64(archive.count()) * GobEntrySize <= data.size(), "the index fits in the file");
    for (int i = 0; i < archive.count(); ++i) {
        require(archive.offset(i) + archive.size(i) <= data.size(), "an entry lies in the file");
        QByteArray bytes;
        require(bool(archive.read(i, bytes))
                    && bytes == data.mid(archive.offset(i), archive.size(i)),
                "an entry reads as its bytes");
        const QByteArray lookup = GobLookupName(archive.name(i));
        const int found = archive.find(archive.name(i));
        // find may return an earlier entry with the same lookup name, as with the duplicate
        // mat\wall.mat seed. When find returns nothing, this entry's stored name must differ from
        // its lookup form.
        require(found < 0 ? lookup != archive.storedName(i)
                          : found <= i && archive.storedName(found) == lookup,
                "a name finds the first entry stored as the game looks it up");
        // The readers through "ARCHIVE:NAME", for the first few entries.
        if (i < 8 && found == i) {
            const QString name = ArchiveEntryFileName(file, archive.name(i));
            TTexture texture;
            InitTexture(texture);
            QString error;
            if (reported(ReadMat(texture, name), true, error))
                requireCelImages(texture);
            TColorMap map {};
            // IsColorMap and ReadColorMap must agree for entries read through the archive name
            // too.
            require(IsColorMap(name) == ReadColorMap(name, map), "a colour map reads");
        }
    }
    // gob extract writes nothing outside its folder, whatever the names.
    const QStringList around = workspace().entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                     | QDir::Hidden | QDir::System);
    const QString dest = folder.filePath(QStringLiteral("extracted"));
    QDir(dest).removeRecursively();
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // runCli's return code is not checked; only where files appear is.
    runCli({QStringLiteral("celwright-cli"), QStringLiteral("gob"), QStringLiteral("extract"),
            QStringLiteral("-q"), file, QStringLiteral("--dest"), dest},
           outStream, errStream);
    // entryList sorts by name unless told otherwise, so the gob folder must hold exactly extracted
    // followed by in.gob.
    require(
        workspace().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
                == around
            && folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                | QDir::System)
                == QStringList({QStringLiteral("extracted"), QStringLiteral("in.gob")}),
        "gob extract writes only into its folder");
}
