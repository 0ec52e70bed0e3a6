/*
 * Tests the main window's layout and caption rules, the RunCommand wrapper, cel preview drawing
 * and the message box function. Layout and naming rules are checked as tables of input and
 * expected output. RunCommand must turn any exception into one error box while EditorIdle is
 * false, then set it back. DrawCelPreview is checked pixel by pixel against the ramp colour map
 * set as PaletteFileName. The message box tests answer a real QMessageBox from a zero-delay timer
 * that fires inside the box's own event loop.
 */
#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "editor/Gui.h"
#include "editor/MainRules.h"

#include "core/Procs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

TEST(MainRules, WindowWidthFollowsThePicture)
{
    // Each case gives the preview flag and picture width with the expected window and size panel
    // widths.
    struct Case
    {
        bool previewOn;
        int pictureWidth;
        int windowWidth;
        int sizePanelWidth;
    };
    // With the pane shown, the window is 256 wider than the picture once the picture reaches 64:
    // 256 gives 512 and 1024 gives 1280. Below 64 the pane counts as 64, so 16 gives 320. With the
    // pane hidden, 256 gives 248.
    const Case cases[] = {
        {true, 16, 320, 64}, // narrower than 64: the pane stays 64 wide
        {true, 64, 320, 64},    {true, 256, 512, 256}, {true, 1024, 1280, 1024}, // no upper bound
        {false, 256, 248, 256}, // hidden pane: the window ends where the pane would start
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PreviewWindowWidth(c.previewOn, c.pictureWidth), c.windowWidth) << c.pictureWidth;
        EXPECT_EQ(SizePanelWidth(c.pictureWidth), c.sizePanelWidth) << c.pictureWidth;
    }
    // For a 64-high picture and for a hidden pane the height stays MainLayout::ClientHeight; a
    // 512-high picture gives 32 + 512 + 4 = 548.
    EXPECT_EQ(PreviewClientHeight(true, 64), MainLayout::ClientHeight);
    EXPECT_EQ(PreviewClientHeight(true, 512), 32 + 512 + 4);
    EXPECT_EQ(PreviewClientHeight(false, 512), MainLayout::ClientHeight);
}

TEST(MainRules, CaptionsAndFileNames)
{
    EXPECT_EQ(CelCaption(2, 5), QStringLiteral("Cel: 2/5"));
    EXPECT_EQ(MipCaption(1, 4), QStringLiteral("MipMap: 1/4"));
    EXPECT_EQ(SizeCaption(64, 128), QStringLiteral("64x128"));

    // The table shows MatPanelName taking the part after the last slash of either kind and
    // dropping only the final extension. It then adds a lower-case .mat, so dots in folders and
    // earlier dots stay. An empty name gives Untitled.mat.
    const struct
    {
        const char *name;
        const char *panel;
    } cases[] = {
        {"/data/tiles/wall.bmp", "wall.mat"}, {"C:\\other\\place\\door.MAT", "door.mat"},
        {"mat\\sub/x.cws", "x.mat"},          {"archive.v2/readme", "readme.mat"},
        {"two.dots.cws", "two.dots.mat"},     {"", "Untitled.mat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MatPanelName(QString::fromLatin1(c.name)), QString::fromLatin1(c.panel))
            << c.name;
}

class CommandWrapper : public EditorTest
{
};

TEST_F(CommandWrapper, AnEscapingFailureEndsInAnErrorBox)
{
    // EditorIdle starts true, so the value seen during the box shows that the wrapper cleared it.
    EditorIdle = true;
    bool idleDuringBox = true;
    setMessageFunction([&](const QString &text, const QString &caption, MsgIcon icon, MsgButtons) {
        idleDuringBox = EditorIdle;
        messages.push_back({text, caption, icon, MsgButtons::Ok});
        return MsgAnswer::Ok;
    });

    // A CoreError, a standard exception and a plain int each make RunCommand return false and show
    // one box. A body that returns normally gives true and no box.
    EXPECT_FALSE(RunCommand([] { throw CoreError(QStringLiteral("Cannot create /x/y.mat")); }));
    EXPECT_FALSE(RunCommand([] { throw std::out_of_range("cel 31"); }));
    EXPECT_FALSE(RunCommand([] { throw 42; }));
    EXPECT_TRUE(RunCommand([] {}));

    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Cannot create /x/y.mat"));
    EXPECT_EQ(messages[1].text, QStringLiteral("cel 31"));
    // The int carries no message, so only a non-empty text is required.
    EXPECT_FALSE(messages[2].text.isEmpty());
    for (const RecordedMessage &m : messages) {
        EXPECT_EQ(m.caption, QStringLiteral("Error"));
        EXPECT_EQ(m.icon, MsgIcon::Error);
    }
    EXPECT_FALSE(idleDuringBox); // shell requests wait while the report is open
    EXPECT_TRUE(EditorIdle);
}

class CelPreview : public EditorTest
{
};

TEST_F(CelPreview, DrawsTheLevelEnlargedPixelForPixel)
{
    // With the ramp map, index i shows as ramp[i], so the expected colour can be computed from the
    // index.
    PaletteFileName = rampCmp();
    const TColorMap ramp = rampColorMap();
    QImage level16 = NewCelImage(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            level16.setPixel(x, y, uint(x + 16 * y));
    QImage rendered;
    QImage base;
    RenderCel(0, &level16, rendered);
    RenderCel(0, nullptr, base); // a 64 x 64 base of index 0

    CelPicture picture;
    picture.resize(64, 64);
    // The 16 x 16 level drawn into a 64 x 64 control is scaled by 4. For example, shown pixel (13,
    // 6) maps to source (3, 1), which is index 19.
    DrawCelPreview(rendered, picture, base);

    const QImage shown = picture.picture();
    ASSERT_EQ(shown.size(), QSize(64, 64));
    // Every 4 x 4 block is one source pixel, edges included: no smoothing, no offset.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const TRgb want = ramp[x / 4 + 16 * (y / 4)];
            // The alpha bits are forced on, so only the RGB value is compared.
            ASSERT_EQ(shown.pixel(x, y) | 0xFF000000u, qRgb(want.Red, want.Green, want.Blue))
                << x << "," << y;
        }
}

TEST_F(CelPreview, TheLevelCoversTheControlNotThePicture)
{
    PaletteFileName = rampCmp();
    QImage rendered;
    QImage base;
    // Two flat cels, index 9 for the level and 5 for the base, so each shown pixel tells which one
    // drew it.
    RenderCel(9, nullptr, rendered);
    RenderCel(5, nullptr, base);
    CelPicture picture;
    // The control is 16 x 16 while the base is 64 x 64, so the level covers only the top-left
    // corner: (15, 15) shows index 9 and (16, 16) shows index 5.
    picture.resize(16, 16);
    DrawCelPreview(rendered, picture, base);
    // The picture is the base; the level is drawn over the control's rectangle only.
    const TColorMap ramp = rampColorMap();
    const QImage shown = picture.picture();
    EXPECT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(shown.pixel(15, 15) | 0xFF000000u, qRgb(ramp[9].Red, ramp[9].Green, ramp[9].Blue));
    EXPECT_EQ(shown.pixel(16, 16) | 0xFF000000u, qRgb(ramp[5].Red, ramp[5].Green, ramp[5].Blue));
}

TEST_F(CommandWrapper, MessageBoxesAnswerWithTheButtonPressed)
{
    const struct
    {
        MsgButtons buttons;
        QMessageBox::StandardButton press;
        MsgAnswer answer;
    } cases[] = {
        {MsgButtons::YesNo, QMessageBox::Yes, MsgAnswer::Yes},
        {MsgButtons::YesNo, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::Ok, QMessageBox::Ok, MsgAnswer::Ok},
    };
    for (const auto &c : cases) {
        QString seen;
        // The box is modal, so MessageBoxFunction blocks. This timer fires inside the box's event
        // loop, reads the box and presses the case's button.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = box->windowTitle() + QLatin1Char('|') + box->text();
            // Every case passes MsgIcon::Question, so the box's icon is Question whatever its
            // buttons are.
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            box->button(c.press)->click();
        });
        EXPECT_EQ(MessageBoxFunction(QStringLiteral("Overwrite wall.mat ?"),
                                     QStringLiteral("Warning"), MsgIcon::Question, c.buttons),
                  c.answer);
        EXPECT_EQ(seen, QStringLiteral("Warning|Overwrite wall.mat ?"));
    }
}

TEST_F(CommandWrapper, MessageBoxesShowTheirTextAsItIs)
{
    // A name holding markup is shown as written, and a control character in it cannot split the
    // text: the core's texts escape it.
    TFileError error;
    // The file name holds markup and a newline, to see that neither reaches the box as formatting.
    error.Code = TFileErrorCode::MatOpenFailed;
    error.FileName = QStringLiteral("/tmp/<b>bold</b>\n.mat");
    error.Reason = QStringLiteral("permission denied");
    Qt::TextFormat format = Qt::AutoText;
    QString seen;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        seen = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    const TErrorBox text = ErrorBox(error);
    MessageBoxFunction(text.Text, text.Caption, text.Icon, MsgButtons::Ok);
    // Plain text format keeps the tags literal, and the expected text shows the newline turned
    // into a backslash and n.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(seen, QStringLiteral("Cannot open /tmp/<b>bold</b>\\n.mat: permission denied"));
}
