// The manual's pictures of the main window: not a check, so disabled. Make them with
//   CELWRIGHT_PICTURES=<folder> QT_QPA_PLATFORM=offscreen build/bin/editor_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='*ManualPictures*'
// and copy the PNG files into docs/help.

#include "EditorFixture.h"

#include "editor/CelPicture.h"

#include "core/Procs.h"

#include <QAction>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// The entry of the shipped colour map nearest to a colour.
int nearest(const TColorMap &map, QColor colour)
{
    // The search runs over entries 1..255 only, so entry 0, which ball leaves as the background,
    // is never picked for a shaded pixel.
    int best = 1;
    int bestDistance = INT32_MAX;
    for (int i = 1; i < 256; ++i) {
        const int dr = map[i].Red - colour.red();
        const int dg = map[i].Green - colour.green();
        const int db = map[i].Blue - colour.blue();
        // Squared RGB distance. For colour (10,20,30) against entry (12,18,30) it is 4+4+0=8. The
        // strict < keeps the lowest index on ties.
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// A shaded ball of the given hue on index 0, lit from the top left; `spin` turns a stripe
// round it so that cels of an animation differ.
QImage ball(const TColorMap &map, int side, int hue, qreal spin = -1)
{
    QImage cel = NewCelImage(side, side);
    cel.fill(0);
    // r is both the centre coordinate and the radius: for a side of 16, r is 7.5, halfway between
    // pixels 7 and 8.
    const qreal r = side / 2.0 - 0.5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const qreal dx = x - r, dy = y - r;
            // The distance is scaled to the radius, so d > 1 leaves the pixel at index 0, outside
            // the disc.
            const qreal d = std::hypot(dx, dy) / (r + 0.01);
            if (d > 1)
                continue;
            // Brightness falls with distance from a point r/3 up and to the left of the centre. It
            // is clamped to 0.15..1, so the far side stays dim rather than black.
            const qreal light = std::clamp(1.0 - std::hypot(dx + r / 3, dy + r / 3) / (1.6 * r),
                                           0.15, 1.0);
            int h = hue;
            if (spin >= 0) {
                const qreal angle = std::atan2(dy, dx) - spin;
                // Adding 8π keeps the angle positive for fmod. Within each quarter turn, the first
                // π/6 forms a stripe, which gives four stripes drawn in the opposite hue.
                if (std::fmod(angle + 8 * M_PI, M_PI / 2) < M_PI / 6)
                    h = (hue + 180) % 360;
            }
            cel.setPixel(x, y, uint(nearest(map, QColor::fromHsvF(h / 360.0, 0.85, light))));
        }
    return cel;
}

} // namespace

class ManualPictures : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        m_folder = qEnvironmentVariable("CELWRIGHT_PICTURES");
        // Without the variable, every test of the fixture is skipped, so running disabled tests
        // writes no files.
        if (m_folder.isEmpty())
            GTEST_SKIP() << "CELWRIGHT_PICTURES names no folder";
        // Stored before window() builds the window, so each picture includes the preview pane.
        storeSetting(QStringLiteral("PreviewOn"), 1);
        ASSERT_TRUE(ReadColorMap(QStringLiteral(CELWRIGHT_SHIPPED_CMP), m_map));
    }
    Tm_main &shown()
    {
        Tm_main &w = window();
        // Cels are drawn with the shipped map, while the edit box shows only a short file name for
        // the picture.
        PaletteFileName = QStringLiteral(CELWRIGHT_SHIPPED_CMP);
        w.ed_Pal->setText(QStringLiteral("dflt.cmp"));
        w.show();
        return w;
    }
    void save(const QImage &picture, const char *name)
    {
        ASSERT_TRUE(picture.save(QDir(m_folder).filePath(QLatin1String(name)), "PNG"));
    }

    QString m_folder;
    TColorMap m_map;
};

TEST_F(ManualPictures, DISABLED_Zoomed)
{
    Tm_main &w = shown();
    w.InitNewTextureMat();
    CurrentTexture.cel(1).level(1) = ball(m_map, 16, 20);
    w.pnl_TX_file->setText(QStringLiteral("ball.mat"));
    // Called directly to redisplay the cel after its level image was replaced outside the window's
    // own methods.
    w.tb_CelChange();
    for (int i = 0; i < 5; ++i) // 2, 3, 4, 6, 8 times
        w.mn_ZoomIn->trigger();
    save(w.grab().toImage(), "zoomed.png");
}

TEST_F(ManualPictures, DISABLED_Checkerboard)
{
    Tm_main &w = shown();
    w.InitNewTextureMat();
    CurrentTexture.cel(1).level(1) = ball(m_map, 64, 210);
    CurrentTexture.cel(1).Transparent = true;
    w.pnl_TX_file->setText(QStringLiteral("glass.mat"));
    w.tb_CelChange();
    w.mn_ZoomIn->trigger();
    save(w.grab().toImage(), "checkerboard.png");
}

TEST_F(ManualPictures, DISABLED_Playing)
{
    Tm_main &w = shown();
    w.InitNewTextureMat();
    // The new texture has one cel, and three appends make four, matching the slider maximum set
    // below.
    for (int c = 2; c <= 4; ++c)
        AppendCel(CurrentTexture);
    for (int c = 1; c <= 4; ++c)
        CurrentTexture.cel(c).level(1) = ball(m_map, 32, 120, c * M_PI / 8);
    w.pnl_TX_file->setText(QStringLiteral("spin.mat"));
    w.tb_Cel->setMaximum(4);
    w.tb_CelChange();
    w.mn_ZoomIn->trigger();
    w.setFrameRate(4);
    w.mn_Play->trigger();
    // Three frames of the run side by side: the slider and the caption follow the picture.
    QList<QImage> frames;
    for (int c : {2, 3, 4}) {
        // Waits up to 3000 ms for playback to reach each cel before grabbing the window.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.tb_Cel->value() == c; }, 3000));
        frames.append(w.grab().toImage());
    }
    w.mn_Play->trigger();
    // The strip holds three frames plus two 8-pixel gaps, with frame i starting at x = (frame
    // width + 8)·i.
    QImage strip(frames[0].width() * 3 + 16, frames[0].height(), QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (int i = 0; i < 3; ++i)
        painter.drawImage((frames[0].width() + 8) * i, 0, frames[i]);
    painter.end();
    save(strip, "playing.png");
}
