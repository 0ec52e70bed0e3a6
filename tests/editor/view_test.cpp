#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "editor/MainRules.h"

#include "core/Procs.h"
#include "support/FileBuilders.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace {

QRgb rampColour(int index)
{
    const TRgb c = rampColorMap()[index];
    return qRgb(c.Red, c.Green, c.Blue);
}

// The wheel turned over the window (a real turn over the picture reaches the window too, as
// the picture takes no wheel).
void wheel(QWidget *window, int angle, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QWheelEvent turn(QPointF(300, 100), window->mapToGlobal(QPointF(300, 100)), QPoint(),
                     QPoint(0, angle), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window, &turn);
}

} // namespace

class View : public EditorTest
{
protected:
    // The window with the preview pane shown.
    Tm_main &shownWindow()
    {
        storeSetting(QStringLiteral("PreviewOn"), 1);
        Tm_main &w = window();
        w.show();
        PaletteFileName = rampCmp();
        return w;
    }
};

TEST(ZoomRules, StepsAndTheScreensRoom)
{
    EXPECT_EQ(NextZoomStep(1, true), 2);
    EXPECT_EQ(NextZoomStep(1, false), 0.5);
    EXPECT_EQ(NextZoomStep(16, true), 16);
    EXPECT_EQ(NextZoomStep(0.125, false), 0.125);
    // A fitted zoom between steps goes to the neighbouring steps.
    EXPECT_EQ(NextZoomStep(0.7, true), 1);
    EXPECT_EQ(NextZoomStep(0.7, false), 0.5);

    // A 1024 x 1024 cel on a screen of 1000 x 1000 pixels, whatever zoom was chosen: the whole
    // window stays on the screen.
    const QSize frame(8, 30);
    const int menu = 22;
    const QSize room = PictureRoom(QSize(1000, 1000), frame, menu);
    for (const qreal chosen : {0.5, 1.0, 4.0})
        for (const bool fit : {false, true}) {
            SCOPED_TRACE(chosen);
            const qreal zoom = ShownZoom(chosen, fit, QSize(1024, 1024), room);
            const int picture = int(std::lround(1024 * zoom));
            EXPECT_LE(PreviewWindowWidth(true, picture) + frame.width(), 1000);
            EXPECT_LE(menu + PreviewClientHeight(true, picture) + frame.height(), 1000);
        }
    EXPECT_EQ(ShownZoom(0.5, false, QSize(1024, 1024), room), 0.5);
    // A small cel keeps the zoom chosen; Fit takes the largest whole zoom, up to the last step.
    EXPECT_EQ(ShownZoom(1, false, QSize(16, 16), room), 1);
    EXPECT_EQ(ShownZoom(1, true, QSize(16, 16), room), 16);
    EXPECT_EQ(ShownZoom(1, true, QSize(256, 64), room), 2);
}

TEST_F(View, ZoomMagnifiesPixelForPixelAndActualSizeKeepsTheWidthRule)
{
    Tm_main &w = shownWindow();
    ASSERT_TRUE(
        w.LoadTexture(writeFile(QStringLiteral("small.mat"), textureMat({{}}, 16, 16, 1)), true));
    EXPECT_EQ(w.frameGeometry().width(), 320);
    const QImage actual = w.im_Preview->grab().toImage();
    ASSERT_EQ(actual.size(), QSize(16, 16));

    const struct
    {
        QAction *item;
        qreal zoom;
        int windowWidth;
    } steps[] = {
        {w.mn_ZoomIn, 2, 320}, {w.mn_ZoomIn, 3, 320},  {w.mn_ZoomIn, 4, 320},
        {w.mn_ZoomIn, 6, 352}, {w.mn_ZoomOut, 4, 320}, {w.mn_ActualSize, 1, 320},
        {w.mn_ZoomOut, 0.5, 320},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.zoom);
        step.item->trigger();
        EXPECT_EQ(w.shownZoom(), step.zoom);
        const int side = qRound(16 * step.zoom);
        EXPECT_EQ(w.im_Preview->size(), QSize(side, side));
        EXPECT_EQ(w.frameGeometry().width(), step.windowWidth);
        EXPECT_EQ(w.pn_SizePic->width(), std::max(64, side));
        EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("16x16"));
    }

    // At 4x every 4 x 4 block of the control is one pixel of the cel: nothing smoothed.
    w.mn_ActualSize->trigger();
    w.mn_ZoomIn->trigger();
    w.mn_ZoomIn->trigger();
    w.mn_ZoomIn->trigger();
    const QImage magnified = w.im_Preview->grab().toImage();
    ASSERT_EQ(magnified.size(), QSize(64, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(magnified.pixel(x, y), actual.pixel(x / 4, y / 4)) << x << "," << y;

    // The wheel with Ctrl zooms, without it not; another cel keeps the zoom.
    wheel(&w, -120);
    EXPECT_EQ(w.shownZoom(), 3);
    wheel(&w, 120);
    EXPECT_EQ(w.shownZoom(), 4);
    wheel(&w, 120, Qt::NoModifier);
    EXPECT_EQ(w.shownZoom(), 4);
    w.tb_CelChange();
    EXPECT_EQ(w.im_Preview->size(), QSize(64, 64));

    // Fit: the largest whole zoom the screen has room for.
    w.mn_Fit->trigger();
    EXPECT_GE(w.shownZoom(), 4);
    EXPECT_EQ(w.shownZoom(), std::floor(w.shownZoom()));
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_LE(w.frameGeometry().height(), screen.height());
    EXPECT_LE(w.frameGeometry().width(), screen.width());
}

TEST_F(View, ACelLargerThanTheScreenKeepsTheWindowOnIt)
{
    Tm_main &w = shownWindow();
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("huge.mat"), textureMat({{}}, 1024, 1024, 1)), true));
    const QRect screen = w.screen()->availableGeometry();
    ASSERT_LT(screen.height(), 1024 + 100);
    for (QAction *item : {w.mn_ActualSize, w.mn_ZoomIn, w.mn_Fit, w.mn_ZoomOut}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        EXPECT_LE(w.frameGeometry().width(), screen.width());
        EXPECT_LE(w.frameGeometry().height(), screen.height());
        // The whole picture is in the window, fitted.
        EXPECT_GE(w.centralWidget()->height(), w.im_Preview->geometry().bottom());
        EXPECT_EQ(w.pn_SizePic->text(), QStringLiteral("1024x1024"));
    }
    EXPECT_LT(w.shownZoom(), 1);
    w.mn_ActualSize->trigger();
    EXPECT_FALSE(w.mn_ZoomIn->isEnabled());
}

TEST_F(View, PlaybackStepsThroughTheCelsOnATimerAndStopsAtPause)
{
    storeSetting(QStringLiteral("FrameRate"), 99);
    Tm_main &w = window();
    // A stored rate is clamped to the rates playback runs at.
    EXPECT_EQ(w.frameRate(), 30);
    ASSERT_TRUE(w.LoadTexture(
        writeFile(QStringLiteral("anim.mat"), textureMat({{}, {}, {}}, 8, 8, 1)), true));

    w.setFrameRate(25);
    EXPECT_EQ(storedSetting(QStringLiteral("FrameRate")).toInt(), 25);
    for (QAction *rate : w.mn_FrameRate->actions())
        EXPECT_EQ(rate->isChecked(), rate->text() == QStringLiteral("25 frames per second"));

    w.mn_Play->trigger();
    EXPECT_TRUE(w.playing());
    EXPECT_EQ(w.mn_Play->text(), QStringLiteral("&Pause"));
    EXPECT_EQ(w.findChild<QTimer *>(QStringLiteral("playTimer"))->interval(), 40);
    // The slider follows, and the last cel is followed by the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tb_Cel->value() == 3; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tb_Cel->value() == 1; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.tb_Cel->value() == 2; }, 3000));
    EXPECT_EQ(w.gp_Cel->title(), QStringLiteral("Cel: 2/3"));

    w.mn_Play->trigger();
    EXPECT_FALSE(w.playing());
    EXPECT_EQ(w.mn_Play->text(), QStringLiteral("&Play"));
    const int stopped = w.tb_Cel->value();
    QTest::qWait(200);
    EXPECT_EQ(w.tb_Cel->value(), stopped);

    // A command waiting for its dialog keeps its cel.
    w.mn_Play->trigger();
    EditorIdle = false;
    const int waiting = w.tb_Cel->value();
    QTest::qWait(200);
    EXPECT_EQ(w.tb_Cel->value(), waiting);
    EditorIdle = true;
    w.mn_Play->trigger();
}

TEST_F(View, IndexZeroOfATransparentCelShowsAsACheckerboard)
{
    Tm_main &w = shownWindow();
    w.InitNewTextureMat(); // 64 x 64 of index 0
    QImage &level = CurrentTexture.cel(1).level(1);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            level.setPixel(x, y, 9);
    w.DispTex();
    EXPECT_EQ(w.im_Preview->grab().toImage().pixel(0, 0), rampColour(0));

    const QRgb white = qRgb(255, 255, 255);
    const QRgb grey = qRgb(204, 204, 204);
    w.bn_transp->click();
    ASSERT_TRUE(CurrentTexture.cel(1).Transparent);
    QImage shown = w.im_Preview->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), white);
    EXPECT_EQ(shown.pixel(8, 0), grey);
    EXPECT_EQ(shown.pixel(8, 8), white);
    EXPECT_EQ(shown.pixel(31, 31), white);
    EXPECT_EQ(shown.pixel(40, 0), rampColour(9));

    // Zoomed, the squares keep their size on the screen.
    w.mn_ZoomIn->trigger();
    shown = w.im_Preview->grab().toImage();
    EXPECT_EQ(shown.pixel(8, 0), grey);
    EXPECT_EQ(shown.pixel(16, 0), white);
    EXPECT_EQ(shown.pixel(64, 0), rampColour(9));
    w.mn_ActualSize->trigger();

    // The old look: index 0 in its colour, remembered.
    w.mn_Checkerboard->trigger();
    EXPECT_EQ(storedSetting(QStringLiteral("Checkerboard")).toInt(), 0);
    shown = w.im_Preview->grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), rampColour(0));
    EXPECT_EQ(shown.pixel(8, 0), rampColour(0));
    // The cel and the file keep index 0: the checkerboard is only how it is shown.
    EXPECT_EQ(CurrentTexture.cel(1).level(1).pixelIndex(0, 0), 0);
}

TEST_F(View, OpenRecentKeepsTheLastEightFilesNewestFirst)
{
    Tm_main &w = window();
    QStringList names;
    for (int i = 0; i < 9; ++i) {
        names.append(QDir::toNativeSeparators(writeFile(QStringLiteral("t%1.mat").arg(i),
                                                        textureMat({{}}, 8, 8, 1))));
        ASSERT_TRUE(w.LoadTexture(names.last(), true));
    }
    ASSERT_EQ(w.recentFiles().size(), 8);
    EXPECT_EQ(w.recentFiles().first(), names[8]);
    EXPECT_EQ(w.recentFiles().last(), names[1]);

    // Opened again, a file moves to the top; a file that cannot be read is not listed.
    ASSERT_TRUE(w.LoadTexture(names[4], true));
    w.LoadTexture(writeFile(QStringLiteral("cut.mat"), textureMat({{}}, 8, 8, 1).left(40)), true);
    ASSERT_EQ(messages.size(), 1u); // the damaged file's, and nothing else
    messages.clear();
    EXPECT_EQ(w.recentFiles().first(), names[4]);
    EXPECT_EQ(w.recentFiles().count(names[4]), 1);
    EXPECT_EQ(w.recentFiles().size(), 8);
    EXPECT_EQ(storedSetting(QStringLiteral("RecentFiles")).toStringList(), w.recentFiles());

    emit w.mn_OpenRecent->aboutToShow();
    QList<QAction *> items = w.mn_OpenRecent->actions();
    ASSERT_EQ(items.size(), 8 + 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 t4.mat"));
    EXPECT_EQ(items[0]->toolTip(), names[4]);
    EXPECT_EQ(items[9]->text(), QStringLiteral("&Clear List"));

    // An item opens its file.
    items[1]->trigger();
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("t8.mat"));
    EXPECT_EQ(w.recentFiles().first(), names[8]);

    // A file that has gone is taken off the list with a message; the texture stays.
    ASSERT_TRUE(QFile::remove(names[7]));
    w.openRecentFile(names[7]);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(names[7]));
    EXPECT_FALSE(w.recentFiles().contains(names[7]));
    EXPECT_EQ(w.pnl_TX_file->text(), QStringLiteral("t8.mat"));

    emit w.mn_OpenRecent->aboutToShow();
    w.mn_OpenRecent->actions().last()->trigger();
    EXPECT_TRUE(w.recentFiles().isEmpty());
    emit w.mn_OpenRecent->aboutToShow();
    ASSERT_EQ(w.mn_OpenRecent->actions().size(), 1);
    EXPECT_FALSE(w.mn_OpenRecent->actions()[0]->isEnabled());
}

TEST_F(View, CelCommandsAnswerTheirShortcuts)
{
    Automip = 1;
    Tm_main &w = window();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.InitNewTextureMat();
    EXPECT_EQ(w.mn_SaveCWS->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    const struct
    {
        QKeyCombination key;
        int cels;
        int levels;
    } keys[] = {
        {Qt::CTRL | Qt::Key_I, 2, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_I, 3, 1},
        {Qt::CTRL | Qt::Key_Delete, 2, 1},
        {Qt::CTRL | Qt::Key_M, 2, 2},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, 2, 1},
    };
    for (const auto &key : keys) {
        SCOPED_TRACE(QKeySequence(key.key).toString().toStdString());
        QTest::keyClick(&w, key.key.key(), key.key.keyboardModifiers());
        EXPECT_EQ(CurrentTexture.CelCount, key.cels);
        EXPECT_EQ(CurrentTexture.LevelCount, key.levels);
    }
    const int c = w.tb_Cel->value();
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentTexture.cel(c).Transparent; }, 1000));

    // A colour MAT has no levels: their keys do nothing.
    w.InitNewColorMat();
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(CurrentTexture.LevelCount, 1);
    EXPECT_TRUE(messages.empty());
}
