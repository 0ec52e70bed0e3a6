// The texts made from a reader's error: the batch window's status text and the editor's box, each
// pinned down word for word, so that a changed wording shows here and nowhere else.

#include "core/FileErrors.h"
#include "core/Procs.h"

#include "support/TestFixture.h"

namespace {

using Code = TFileErrorCode;

// Builds file errors that all name the same file and checks, word for word, the status text and
// the message box (text, caption and icon) that StatusText and ErrorBox make of each error code.
// It then checks how ReportError and ShowError route those texts. The two error helpers fix the
// file name as "/data/wall.mat", so box texts that quote the name can be compared exactly. The
// second overload lets each case set only the fields its code reads. The fixture's messages list
// collects each box that is shown, so the quiet-caller test counts it after each call to see what
// reached the user.
TFileError error(Code code)
{
    TFileError e;
    e.Code = code;
    e.FileName = QStringLiteral("/data/wall.mat");
    return e;
}

// The setter runs after the base fields are filled, so it may also overwrite FileName, as the
// line-break test does.
template<typename Set> TFileError error(Code code, Set set)
{
    TFileError e = error(code);
    set(e);
    return e;
}

// One row of the table. An empty status, box or caption with MsgIcon::None means nothing is
// expected there, as in the last row.
struct Case
{
    const char *name;
    TFileError error;
    const char *status;
    const char *box;
    const char *caption;
    MsgIcon icon;
};

class FileErrors : public CoreTest
{ };

TEST_F(FileErrors, EachErrorHasItsStatusTextAndItsBox)
{
    // The reason "no such file" gives the short texts with no reason at all, while any other
    // reason is appended, as in the two MAT-open rows. In "script export", Found is 638 MB plus
    // one byte and the text says 639 MB, so a partial megabyte counts as a whole one. In "texture
    // index", Count 2 gives indices 0 to 1. In "width", 100 is reported with 128 as the nearest
    // valid width. In "memory", the status text is empty.
    const Case cases[] = {
        {"missing MAT", error(Code::MatOpenFailed, [](auto &e) { e.Reason = "no such file"; }),
         "Cannot open file", "File not found!", "Warning", MsgIcon::Error},
        {"unreadable MAT", error(Code::MatOpenFailed, [](auto &e) { e.Reason = "is a folder"; }),
         "Cannot open file: is a folder", "Cannot open /data/wall.mat: is a folder", "Warning",
         MsgIcon::Error},
        {"no MAT", error(Code::MatNotMat, [](auto &e) { e.Found = 10; }), "Invalid MAT",
         "Not a valid MAT file!", "Warning", MsgIcon::Error},
        {"bad type", error(Code::MatBadType, [](auto &e) { e.Found = 5; }), "Invalid MAT",
         "Not a valid MAT file!", "Warning", MsgIcon::Error},
        {"31 cels", error(Code::MatTooManyCels, [](auto &e) { e.Count = 31; }),
         "MATs with more than 30 cels are not supported (this one declares 31).",
         "MATs with more than 30 cels are not supported.", "Warning", MsgIcon::Error},
        {"no cels", error(Code::MatCelCount, [](auto &e) { e.Count = -2; }),
         "Invalid MAT: it declares -2 cels", "Not a valid MAT file!\nit declares -2 cels",
         "Warning", MsgIcon::Error},
        {"version", error(Code::MatVersion, [](auto &e) { e.Found = 49; }),
         "Invalid MAT: it is version 49; the game reads only version 50",
         "Not a valid MAT file!\nit is version 49; the game reads only version 50", "Warning",
         MsgIcon::Error},
        {"16-bit", error(Code::MatSixteenBit, [](auto &e) { e.Found = 1; e.Other = 16; }),
         "Invalid MAT: it has 16-bit pixels (16-bit flag 1, 16 bits per pixel), which the game "
         "and Celwright do not read",
         "Not a valid MAT file!\nit has 16-bit pixels (16-bit flag 1, 16 bits per pixel), which "
         "the game and Celwright do not read",
         "Warning", MsgIcon::Error},
        {"mixed records", error(Code::MatMixedRecords, [](auto &e) { e.Index = 2; e.Found = 0; }),
         "Invalid MAT: cel 2 has a colour record, cel 1 a texture record",
         "Not a valid MAT file!\ncel 2 has a colour record, cel 1 a texture record", "Warning",
         MsgIcon::Error},
        {"texture index",
         error(Code::MatTextureIndex, [](auto &e) { e.Index = 3; e.Found = 7; e.Count = 2; }),
         "Invalid MAT: cel 3 shows texture index 7, but the file holds 2 textures (indices 0 "
         "to 1)",
         "Not a valid MAT file!\ncel 3 shows texture index 7, but the file holds 2 textures "
         "(indices 0 to 1)",
         "Warning", MsgIcon::Error},
        {"texture size",
         error(Code::MatTextureSize, [](auto &e) { e.Index = 1; e.Width = 12; e.Height = 8; }),
         "Invalid MAT: texture 1 is 12 x 8 pixels, not a power of 2 from 1 to 4096",
         "Not a valid MAT file!\ntexture 1 is 12 x 8 pixels, not a power of 2 from 1 to 4096",
         "Warning", MsgIcon::Error},
        {"pixels", error(Code::MatPixelsIncomplete, [](auto &e) { e.Index = 2; }),
         "Invalid MAT: the pixels of texture 2 are incomplete",
         "Not a valid MAT file!\nthe pixels of texture 2 are incomplete", "Warning",
         MsgIcon::Error},
        {"memory", error(Code::NoMemory), "", "Could not allocate buffer!", "Failure",
         MsgIcon::Error},
        {"missing image", error(Code::ImageOpenFailed, [](auto &e) { e.Reason = "no such file"; }),
         "Error opening file", "Error while opening file", "Error", MsgIcon::Warning},
        {"unreadable image",
         error(Code::ImageOpenFailed, [](auto &e) { e.Reason = "permission denied"; }),
         "Error opening file: permission denied", "Error while opening file\npermission denied",
         "Error", MsgIcon::Warning},
        {"true-colour BMP", error(Code::ImageNotIndexed, [](auto &e) { e.Found = 24; e.Other = 1; }),
         "Not a 256 colors BMP", "Not a 256 colors BMP", "Error", MsgIcon::Warning},
        {"grey PNG", error(Code::ImageNotIndexed, [](auto &e) { e.Reason = "a grey PNG"; }),
         "Not a 256 colors BMP: it is a grey PNG", "Not a 256 colors BMP\nit is a grey PNG",
         "Error", MsgIcon::Warning},
        {"width", error(Code::ImageWidth, [](auto &e) { e.Width = 100; e.Height = 64; }),
         "Width must be a power of 2: it is 100 x 64 pixels; the nearest valid size is 128 x 64",
         "The BMP width must be a power of 2\nit is 100 x 64 pixels; the nearest valid size is "
         "128 x 64",
         "Error", MsgIcon::Information},
        {"top-down", error(Code::ImageHeight, [](auto &e) { e.Width = 8; e.Height = -8; }),
         "Height must be a power of 2: it is stored top-down (a height of -8)",
         "The BMP height must be a power of 2\nit is stored top-down (a height of -8)", "Error",
         MsgIcon::Information},
        {"too large", error(Code::ImageTooLarge, [](auto &e) { e.Width = 8192; e.Height = 16; }),
         "Image too large: it is 8192 x 16 pixels, more than 4096 on a side",
         "The image is too large\nit is 8192 x 16 pixels, more than 4096 on a side", "Error",
         MsgIcon::Information},
        {"compressed", error(Code::ImageCompressed, [](auto &e) { e.Found = 1; }),
         "Compressed BMP not supported", "Compressed BMPs are not supported", "Error",
         MsgIcon::Warning},
        {"damaged PNG", error(Code::PngDamaged, [](auto &e) { e.Reason = "a CRC is wrong"; }),
         "Damaged PNG: a CRC is wrong", "The PNG file is damaged or incomplete\na CRC is wrong",
         "Error", MsgIcon::Warning},
        {"loader", error(Code::ImageUnreadable, [](auto &e) { e.Reason = "x.bmp is too large."; }),
         "x.bmp is too large.", "x.bmp is too large.", "Error", MsgIcon::Warning},
        {"missing script",
         error(Code::ScriptOpenFailed, [](auto &e) { e.Reason = "no such file"; }),
         "Cannot open file", "File not found", "Error", MsgIcon::Error},
        {"no script", error(Code::ScriptNotScript), "Not a valid CWS file!",
         "Not a valid CWS file!", "Error", MsgIcon::Error},
        {"40 cels", error(Code::ScriptTooManyCels),
         "MAT textures with more than 30 cels are not supported!",
         "MAT textures with more than 30 cels are not supported!", "Warning", MsgIcon::Error},
        {"script export",
         error(Code::ScriptImagesTooLarge, [](auto &e) { e.Found = (638 << 20) + 1; e.Count = 64 << 20; }),
         "The images of its script would hold 639 MB of pixels, more than the limit of 64 MB",
         "The images of its script would hold 639 MB of pixels, more than the limit of 64 MB.",
         "Error", MsgIcon::Warning},
        {"script image missing",
         error(Code::ScriptImageMissing, [](auto &e) { e.Reason = "a.bmp: no such file"; }),
         "a.bmp: no such file", "", "", MsgIcon::None},
    };
    // SCOPED_TRACE puts the case name on every failure inside the loop, since all rows share the
    // same four checks.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected texts are UTF-8 literals, so they are converted before they are compared
        // with the QString results.
        EXPECT_EQ(StatusText(c.error), QString::fromUtf8(c.status));
        const TErrorBox box = ErrorBox(c.error);
        EXPECT_EQ(box.Text, QString::fromUtf8(c.box));
        EXPECT_EQ(box.Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(box.Icon, c.icon);
    }
}

// Calls run in order against the shared messages list, so each size check counts the boxes shown
// so far in this test.
TEST_F(FileErrors, QuietCallersSeeOnlyTheBoxesShownToEveryone)
{
    // A quiet caller gets the status text, and the box only of what is not the file's refusal.
    EXPECT_EQ(ReportError(error(Code::MatTooManyCels, [](auto &e) { e.Count = 40; }), true),
              QStringLiteral("MATs with more than 30 cels are not supported (this one declares "
                             "40)."));
    EXPECT_EQ(ReportError(error(Code::MatNotMat), true), QStringLiteral("Invalid MAT"));
    // Only the too-many-cels box was shown; the not-a-MAT refusal came back as text and showed no
    // box.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("MATs with more than 30 cels are not supported."));

    // Otherwise every box is shown and there is no text.
    EXPECT_TRUE(ReportError(error(Code::MatNotMat), false).isEmpty());
    // With quiet off, the refusal is shown as a box and the returned text is empty.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("Not a valid MAT file!"));
    // ScriptImageMissing has an empty box in the table, so showing it adds no message and the
    // count stays at 2.
    ShowError(error(Code::ScriptImageMissing));
    EXPECT_EQ(messages.size(), 2u);
}

// A newline or escape byte in a file name must not reach the box as a raw control character.
TEST_F(FileErrors, NamesInTextsCannotBreakALine)
{
    const TFileError e = error(Code::MatOpenFailed, [](auto &e) {
        e.FileName = QStringLiteral("/data/a\nb\x1b[31m.mat");
        e.Reason = QStringLiteral("permission denied");
    });
    // Both the newline and the escape byte come out as two-character backslash sequences, so the
    // name stays on one line.
    EXPECT_EQ(ErrorBox(e).Text, QStringLiteral("Cannot open /data/a\\nb\\e[31m.mat: permission denied"));
}

} // namespace
