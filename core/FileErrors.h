#pragma once

#include "core/Message.h"
#include "core/RunContext.h"

#include <QString>

#include <cstdint>

// What a reader or a check found wrong with a file, as a value: what went wrong, the file, and the
// values at fault. The texts the system shows for it (the editor's boxes, the batch window's
// status lines) are made from it in one place, ErrorBox and StatusText; the command-line tool
// words its own reasons from the fields.

enum class TFileErrorCode : std::uint8_t {
    None,
    NoMemory, // the pixels cannot be held in memory
    // Opening: Reason is the system's, NoSuchFile (or empty) for a file that is not there.
    MatOpenFailed,
    ImageOpenFailed, // also a file too large to be read (Reason says so)
    ScriptOpenFailed,
    // A MAT's header check: Found holds the header bytes read (fewer than a header) for
    // MatNotMat, the type for MatBadType.
    MatNotMat,
    MatBadType,
    MatTooManyCels, // Count: the cels declared
    // A MAT's structure.
    MatHeaderIncomplete,
    MatCelCount, // Count
    MatVersion, // Found
    MatSixteenBit, // Found: the 16-bit flag, Other: the bits per pixel
    MatRecordsIncomplete,
    MatMixedRecords, // Index: the cel, Found: 1 when its record is a texture record
    MatTextureCount, // Count
    MatTextureIndex, // Index: the cel, Found: the texture index, Count: the textures
    MatTextureHeaderMissing, // Index: the texture
    MatLevelCount, // Index: the texture, Count: its levels
    MatTextureSize, // Index: the texture, Width, Height
    MatPixelsIncomplete, // Index: the texture
    MatTooLarge, // a host file larger than any MAT
    // BMP and PNG checks.
    ImageNotIndexed, // BMP: Found: bits per pixel, Other: planes, Size: bytes when shorter than
                     // its headers; PNG: Reason: its kind
    ImageWidth, // Width, Height
    ImageHeight, // Width, Height
    ImageTooLarge, // Width, Height: a side above MaxImageSide, which no import takes
    ImageCompressed, // Found: the compression type
    BmpDamaged, // Reason: what the file lacks
    PngDamaged, // Reason
    ImageUnreadable, // Reason: the loader's sentence, which names the file
    // Build scripts.
    ScriptNotScript, // the first line is not the script's header word
    ScriptTooManyCels,
    ScriptRefused, // Reason: the sentence that says why; Found, Count: the pixels of its images
                   // and the most allowed, when they are why
    ScriptImageMissing, // Reason; a box is not shown for it
    // Exports.
    ScriptImagesTooLarge, // Found: the pixels the images of a MAT's script would hold, Count:
                          // the most a run allows
    // Archives (GOB, GOO); FileName is the archive. Reason: the system's (ArchiveOpenFailed,
    // NoSuchFile for one that is not there), what is wrong with it (ArchiveDamaged), the entry
    // asked for (ArchiveNoEntry).
    ArchiveOpenFailed,
    ArchiveDamaged,
    ArchiveNoEntry,
};

struct TFileError
{
    TFileErrorCode Code = TFileErrorCode::None;
    QString FileName;
    qint64 Index = 0; // the cel or texture at fault, from 1
    qint64 Count = 0; // a declared count
    qint64 Width = 0;
    qint64 Height = 0;
    qint64 Found = 0; // the value found where another was needed
    qint64 Other = 0; // a second value found
    qint64 Size = -1; // the file's bytes, when they are at fault
    QString Reason; // the system's reason, or a decoder's or check's own words

    bool isError() const { return Code != TFileErrorCode::None; }
};

// What a reader or a check returns: true when it succeeded, else the error.
struct TReadResult
{
    TFileError Error;

    TReadResult() = default;
    TReadResult(TFileError error)
        : Error(std::move(error))
    { }
    explicit operator bool() const { return !Error.isError(); }
    bool ok() const { return !Error.isError(); }
};

// The message box that shows an error: its text, caption and icon. An empty text: none is shown.
struct TErrorBox
{
    QString Text;
    QString Caption;
    MsgIcon Icon = MsgIcon::None;
};
TErrorBox ErrorBox(const TFileError &error);
// The text of a batch run's status line (after "Failed: ") and of a quiet caller's reason.
QString StatusText(const TFileError &error);
// True for a file that is simply not there (no other reason stands in the way).
bool IsMissingFile(const TFileError &error);
// True for the errors whose box is shown even where the others are not (a quiet reader's).
bool ShownWhenQuiet(const TFileError &error);

// Shows the error's box through the context's message sink (the editor's: the core's message
// function).
void ShowError(const TFileError &error, const TRunContext &context = DefaultRunContext());
// Shows the box of an error that is shown even to a quiet caller; nothing for any other.
void NoteQuietError(const TFileError &error, const TRunContext &context = DefaultRunContext());
// For a caller with both ways: quiet, NoteQuietError and the status text; otherwise ShowError and
// an empty text.
QString ReportError(const TFileError &error, bool quiet,
                    const TRunContext &context = DefaultRunContext());
