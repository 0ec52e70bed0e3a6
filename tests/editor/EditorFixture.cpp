/*
 * Gives the editor tests their main window, their stored settings and their test files. The window
 * is made on the first call to window() and destroyed in TearDown, so a test can store settings
 * before it exists. Both settings helpers open a QSettings under the same organisation and
 * application names on every call, so a stored value is the one the window reads. The file helpers
 * build their contents and write them into the fixture's folder through path() and writeFile().
 */
#include "EditorFixture.h"

#include "editor/CelPicture.h"
#include "support/FileBuilders.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>

#include <gtest/gtest.h>

void EditorTest::SetUp()
{
    GuiTest::SetUp();
}

void EditorTest::TearDown()
{
    // The window is destroyed before GuiTest::TearDown, so the base fixture's cleanup runs with no
    // editor window left.
    m_window.reset();
    GuiTest::TearDown();
}

Tm_main &EditorTest::window()
{
    // It is made lazily because making the window reads the settings, which a test may still need
    // to store.
    if (!m_window)
        m_window = std::make_unique<Tm_main>();
    return *m_window;
}

void EditorTest::storeSetting(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
    settings.setValue(key, value);
}

QVariant EditorTest::storedSetting(const QString &key)
{
    QSettings settings(QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
    return settings.value(key);
}

QString EditorTest::rampCmp()
{
    return writeFile(QStringLiteral("ramp.cmp"), cmpBytes(rampColorMap()));
}

QString EditorTest::writeBmp(const QString &name, int width, int height, const QList<QRgb> &palette)
{
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable(palette);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x + 3 * y) % 256));
    const QString fileName = path(name);
    EXPECT_TRUE(image.save(fileName, "BMP"));
    return fileName;
}

QRgb EditorTest::shownAt(int x, int y)
{
    // ORing in 0xFF000000 sets the alpha byte to opaque, so the result compares equal to qRgb
    // values whatever alpha the picture holds.
    return window().im_Preview->picture().pixel(x, y) | 0xFF000000u;
}

void EditorTest::userStepRight(QWidget *slider)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
}

QList<QRgb> ownPalette()
{
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(255 - i, i / 3, 200));
    return palette;
}
