#pragma once

#include "core/Texture.h"
#include "editor/MainWindow.h"
#include "support/GuiTest.h"

#include <QImage>

#include <memory>

// A test of the editor's windows: the core fixture, settings in the temporary folder, and a main
// window made on demand (its FormCreate reads those settings).
class EditorTest : public GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Tm_main &window();
    // Writes a settings value before the window is made.
    void storeSetting(const QString &key, const QVariant &value);
    QVariant storedSetting(const QString &key);

    // A colour map whose entry i is rampColorMap()[i], written as "ramp.cmp".
    QString rampCmp();
    // An 8-bit BMP of width x height whose pixel (x, y) is (x + 3 * y) % 256, with the given
    // palette, written through Qt's image writer.
    QString writeBmp(const QString &name, int width, int height, const QList<QRgb> &palette);

    // The colour the picture control shows at (x, y).
    QRgb shownAt(int x, int y);
    // Moves a slider one step to the right as the user does, with the keyboard.
    static void userStepRight(QWidget *slider);

    std::unique_ptr<Tm_main> m_window;
};

// A palette in which every entry differs from the ramp colour map.
QList<QRgb> ownPalette();
