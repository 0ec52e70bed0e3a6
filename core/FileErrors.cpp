// The texts of a reader's or a check's errors: the one place where they are worded.

#include "FileErrors.h"

#include "Procs.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <climits>

using namespace ProcsInternal;
using Code = TFileErrorCode;

namespace {

// The caption does not follow the icon: a MAT refusal shows the Warning caption with the Error
// icon.
const QString ErrorCaption = QStringLiteral("Error");
const QString WarningCaption = QStringLiteral("Warning");

// The image's size and, when it has one, the nearest a cel may have.
QString sizeDetail(qint64 width, qint64 height)
{
    // A negative height marks a top-down bitmap, so only the height is reported: -64 gives "it is
    // stored top-down (a height of -64)".
    if (height < 0)
        return QStringLiteral("it is stored top-down (a height of %1)").arg(height);
    const QString size = QStringLiteral("it is %1 x %2 pixels").arg(width).arg(height);
    // Nearest sides are offered only for sides from 1 to INT_MAX, where the int casts below keep
    // the value; a width of 0 gives only "it is 0 x 64 pixels".
    if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX)
        return size;
    return size
        + QStringLiteral("; the nearest valid size is %1 x %2")
              .arg(NearestImageSide(int(width)))
              .arg(NearestImageSide(int(height)));
}

// Used in pairs for MatMixedRecords: the kind of record a cel has, and the opposite kind, which
// cel 1 then has.
QString recordKind(bool texture)
{
    return texture ? QStringLiteral("texture") : QStringLiteral("colour");
}

// What makes a MAT's structure unreadable, after "Invalid MAT: "; empty for the header check's
// refusals, which say no more.
QString matDetail(const TFileError &e)
{
    // MatNotMat and MatBadType fall to the default and give an empty detail, so their box says
    // only that the file is not a valid MAT.
    switch (e.Code) {
    case Code::MatHeaderIncomplete:
        return QStringLiteral("the header is incomplete");
    case Code::MatCelCount:
        return QStringLiteral("it declares %1 cels").arg(e.Count);
    case Code::MatVersion:
        return QStringLiteral("it is version %1; the game reads only version 50").arg(e.Found);
    case Code::MatSixteenBit:
        return QStringLiteral("it has 16-bit pixels (16-bit flag %1, %2 bits per pixel), "
                              "which the game and Celwright do not read")
            .arg(e.Found)
            .arg(e.Other);
    case Code::MatRecordsIncomplete:
        return QStringLiteral("the cel records are incomplete");
    case Code::MatMixedRecords:
        // Found is 1 for a texture record, so Found 1 at cel 3 reads "cel 3 has a texture record,
        // cel 1 a colour record".
        return QStringLiteral("cel %1 has a %2 record, cel 1 a %3 record")
            .arg(e.Index)
            .arg(recordKind(e.Found != 0), recordKind(e.Found == 0));
    case Code::MatTextureCount:
        return QStringLiteral("it declares %1 textures (1 to %2 are read)").arg(e.Count).arg(MaxCels);
    case Code::MatTextureIndex:
        // The highest valid index is one below Count: 4 textures give "indices 0 to 3".
        return QStringLiteral("cel %1 shows texture index %2, but the file holds %3 textures "
                              "(indices 0 to %4)")
            .arg(e.Index)
            .arg(e.Found)
            .arg(e.Count)
            .arg(e.Count - 1);
    case Code::MatTextureHeaderMissing:
        return QStringLiteral("the header of texture %1 is missing").arg(e.Index);
    case Code::MatLevelCount:
        return QStringLiteral("texture %1 declares %2 mipmap levels").arg(e.Index).arg(e.Count);
    case Code::MatTextureSize:
        return QStringLiteral("texture %1 is %2 x %3 pixels, not a power of 2 from 1 to %4")
            .arg(e.Index)
            .arg(e.Width)
            .arg(e.Height)
            .arg(MaxMatSide);
    case Code::MatPixelsIncomplete:
        return QStringLiteral("the pixels of texture %1 are incomplete").arg(e.Index);
    case Code::MatTooLarge:
        return QStringLiteral("the file is too large");
    default:
        return {};
    }
}

// This relies on the enum's order: every code from MatNotMat to MatTooLarge is a header or
// structure refusal, except MatTooManyCels, which has texts of its own.
bool isMatRefusal(Code code)
{
    return code >= Code::MatNotMat && code <= Code::MatTooLarge && code != Code::MatTooManyCels;
}

// A refusal of the image checks: its box and quiet texts, and the detail that follows both.
struct ImageTexts
{
    // Null for a code that is not an image check's; ErrorBox and StatusText test these pointers to
    // learn whether imageTexts handled the code.
    const char *box;
    MsgIcon icon;
    const char *quiet;
    // Follows a newline in the box and ": " in the status line; an empty detail adds nothing.
    QString detail;
};

ImageTexts imageTexts(const TFileError &e)
{
    switch (e.Code) {
    case Code::ImageOpenFailed:
        // A missing file needs nothing beyond the box's own words, so the system's reason is shown
        // only for other failures.
        return {"Error while opening file", MsgIcon::Warning, "Error opening file",
                IsMissingFile(e) ? QString() : e.Reason};
    case Code::ImageNotIndexed:
        return {"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP",
                e.Reason.isEmpty() ? QString() : QStringLiteral("it is ") + e.Reason};
    case Code::ImageWidth:
        return {"The BMP width must be a power of 2", MsgIcon::Information,
                "Width must be a power of 2", sizeDetail(e.Width, e.Height)};
    case Code::ImageHeight:
        return {"The BMP height must be a power of 2", MsgIcon::Information,
                "Height must be a power of 2", sizeDetail(e.Width, e.Height)};
    case Code::ImageTooLarge:
        return {"The image is too large", MsgIcon::Information, "Image too large",
                sideProblem(e.Width, e.Height)};
    case Code::ImageCompressed:
        return {"Compressed BMPs are not supported", MsgIcon::Warning,
                "Compressed BMP not supported", {}};
    case Code::BmpDamaged:
        return {"The BMP file is damaged or incomplete", MsgIcon::Warning, "Damaged BMP", e.Reason};
    case Code::PngDamaged:
        return {"The PNG file is damaged or incomplete", MsgIcon::Warning, "Damaged PNG", e.Reason};
    default:
        // With both texts null, the caller goes on to its own switch.
        return {nullptr, MsgIcon::None, nullptr, {}};
    }
}

// "The images of its script would hold 638 MB of pixels, more than the limit of 64 MB", each
// figure in MB of 2^20 pixels rounded up.
QString scriptImagesText(const TFileError &e)
{
    // Rounds up to whole MB of 2^20 pixels: 1 pixel gives 1, 1048576 gives 1, and 1048577 gives 2.
    const auto megabytes = [](qint64 pixels) {
        return (pixels + (1 << 20) - 1) >> 20;
    };
    return QStringLiteral("The images of its script would hold %1 MB of pixels, more than the "
                          "limit of %2 MB")
        .arg(megabytes(e.Found))
        .arg(megabytes(e.Count));
}

// The status line reuses this text without its final character, so it must end with its dot.
const QString TooManyMatCels = QStringLiteral("MATs with more than 30 cels are not supported.");
const QString TooManyScriptCels
    = QStringLiteral("MAT textures with more than 30 cels are not supported!");

} // namespace

// Only the four open failures can be a missing file; an empty Reason counts as missing, as does
// NoSuchFile.
bool IsMissingFile(const TFileError &error)
{
    switch (error.Code) {
    case Code::MatOpenFailed:
    case Code::ImageOpenFailed:
    case Code::ScriptOpenFailed:
    case Code::ArchiveOpenFailed:
        return error.Reason.isEmpty() || error.Reason == NoSuchFile;
    default:
        return false;
    }
}

bool ShownWhenQuiet(const TFileError &error)
{
    // The only two boxes shown even to a quiet caller: a MAT with too many cels, and an allocation
    // failure.
    return error.Code == Code::MatTooManyCels || error.Code == Code::NoMemory;
}

// MAT refusals are tried first, then the image checks, then the other codes; an empty Text means
// no box at all.
TErrorBox ErrorBox(const TFileError &e)
{
    if (isMatRefusal(e.Code)) {
        const QString detail = matDetail(e);
        return {QStringLiteral("Not a valid MAT file!")
                    + (detail.isEmpty() ? QString() : QLatin1Char('\n') + detail),
                WarningCaption, MsgIcon::Error};
    }
    const ImageTexts image = imageTexts(e);
    if (image.box) {
        return {QString::fromLatin1(image.box)
                    + (image.detail.isEmpty() ? QString() : QLatin1Char('\n') + image.detail),
                ErrorCaption, image.icon};
    }
    switch (e.Code) {
    // Neither gives a box, though ScriptImageMissing still has a status text.
    case Code::None:
    case Code::ScriptImageMissing:
        return {};
    case Code::NoMemory:
        return {QStringLiteral("Could not allocate buffer!"), QStringLiteral("Failure"),
                MsgIcon::Error};
    case Code::MatOpenFailed:
    case Code::ArchiveOpenFailed:
        // A missing MAT or archive gets "File not found!" with no name; other failures name the
        // file through ShownFileName, with the platform's separators and control characters
        // escaped.
        return {IsMissingFile(e)
                    ? QStringLiteral("File not found!")
                    : QStringLiteral("Cannot open %1: %2").arg(ShownFileName(e.FileName), e.Reason),
                WarningCaption, MsgIcon::Error};
    case Code::ScriptOpenFailed:
        // The same as the MAT case, except for the caption and the missing "!".
        return {IsMissingFile(e)
                    ? QStringLiteral("File not found")
                    : QStringLiteral("Cannot open %1: %2").arg(ShownFileName(e.FileName), e.Reason),
                ErrorCaption, MsgIcon::Error};
    case Code::MatTooManyCels:
        return {TooManyMatCels, WarningCaption, MsgIcon::Error};
    case Code::ImageUnreadable:
        return {e.Reason, ErrorCaption, MsgIcon::Warning};
    case Code::ScriptNotScript:
        return {QStringLiteral("Not a valid CWS file!"), ErrorCaption, MsgIcon::Error};
    case Code::ScriptTooManyCels:
        return {TooManyScriptCels, WarningCaption, MsgIcon::Error};
    case Code::ScriptRefused:
        return {e.Reason, ErrorCaption, MsgIcon::Error};
    case Code::ScriptImagesTooLarge:
        // The box adds the final dot that the status line leaves off.
        return {scriptImagesText(e) + QLatin1Char('.'), ErrorCaption, MsgIcon::Warning};
    case Code::ArchiveDamaged:
        return {QStringLiteral("Not a valid GOB archive!\n") + e.Reason, WarningCaption,
                MsgIcon::Error};
    case Code::ArchiveNoEntry:
        // Reason holds the entry that was asked for, so it is escaped for display just as the
        // archive's name is.
        return {QStringLiteral("%1 is not in the archive %2.")
                    .arg(DisplayFileName(e.Reason), ShownFileName(e.FileName)),
                WarningCaption, MsgIcon::Error};
    default:
        return {};
    }
}

// Built in the same order as ErrorBox, with ": " where the box has a newline, and shorter opening
// words.
QString StatusText(const TFileError &e)
{
    if (isMatRefusal(e.Code)) {
        const QString detail = matDetail(e);
        return QStringLiteral("Invalid MAT")
            + (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    }
    const ImageTexts image = imageTexts(e);
    if (image.quiet) {
        return QString::fromLatin1(image.quiet)
            + (image.detail.isEmpty() ? QString() : QStringLiteral(": ") + image.detail);
    }
    switch (e.Code) {
    case Code::MatOpenFailed:
    case Code::ScriptOpenFailed:
    case Code::ArchiveOpenFailed:
        return IsMissingFile(e) ? QStringLiteral("Cannot open file")
                                : QStringLiteral("Cannot open file: ") + e.Reason;
    case Code::MatTooManyCels:
        // The constant's final dot is dropped before the declared count is added: a Count of 42
        // gives "MATs with more than 30 cels are not supported (this one declares 42)."
        return TooManyMatCels.chopped(1)
            + QStringLiteral(" (this one declares %1).").arg(e.Count);
    // These carry a complete sentence of their own in Reason, which is returned unchanged.
    case Code::ImageUnreadable:
    case Code::ScriptRefused:
    case Code::ScriptImageMissing:
        return e.Reason;
    case Code::ScriptNotScript:
        return QStringLiteral("Not a valid CWS file!");
    case Code::ScriptTooManyCels:
        return TooManyScriptCels;
    case Code::ScriptImagesTooLarge:
        return scriptImagesText(e);
    case Code::ArchiveDamaged:
        return QStringLiteral("Invalid archive: ") + e.Reason;
    case Code::ArchiveNoEntry:
        return QStringLiteral("No such file in the archive");
    default:
        return {};
    }
}

void ShowError(const TFileError &error, const TRunContext &context)
{
    const TErrorBox box = ErrorBox(error);
    // An empty text is how ErrorBox says that no box is wanted, so nothing reaches the message
    // sink.
    if (!box.Text.isEmpty())
        context.message(box.Text, box.Caption, box.Icon);
}

void NoteQuietError(const TFileError &error, const TRunContext &context)
{
    // A quiet caller's errors are otherwise only returned as text; this shows the few that
    // ShownWhenQuiet lets through.
    if (ShownWhenQuiet(error))
        ShowError(error, context);
}

QString ReportError(const TFileError &error, bool quiet, const TRunContext &context)
{
    // When not quiet, the box alone reports the error and the text is empty. When quiet, a box
    // appears only for the ShownWhenQuiet codes, and the status text is always returned.
    if (!quiet) {
        ShowError(error, context);
        return {};
    }
    NoteQuietError(error, context);
    return StatusText(error);
}
