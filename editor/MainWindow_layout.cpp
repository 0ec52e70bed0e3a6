// The main window's size and font: the width rule applied, the captions kept whole.

#include "MainWindow.h"

#include "MainRules.h"

#include <QApplication>

#include <algorithm>

// ---- Font ------------------------------------------------------------------------------------

// The layout was drawn for a small, narrow system font; the captions must stay whole with
// whatever font the desktop gives, so the font shrinks instead of the controls growing.
void Tm_main::fitFont()
{
    QWidget *client = centralWidget();
    const QFont base = QApplication::font(client);
    const qreal largest = base.pointSizeF() > 0 ? base.pointSizeF() : 9.0;

    // Each size is tried on the controls whose size hints are measured, and by its metrics for
    // the rest; the client, with all its controls, takes only the size chosen.
    QWidget *const measured[] = {Label1, cb_PalShow, cb_PalRemap, cb_Light};
    auto fits = [&](const QFont &font) {
        for (QWidget *control : measured)
            control->setFont(font);
        const QFontMetrics fm(font, client);
        auto textFits = [&fm](const QString &text, int room) {
            return fm.horizontalAdvance(text) <= room;
        };
        const int icon = 16 + 4;
        const int buttonMargins = 2 * 4;
        return fm.height() <= 17 - 2 // the caption panels and the Preview button
            && Label1->sizeHint().width() <= ed_Pal->x() - Label1->x()
            && cb_PalShow->sizeHint().width() <= cb_PalShow->width()
            && cb_PalRemap->sizeHint().width() <= cb_PalRemap->width()
            && cb_Light->sizeHint().width() <= cb_Light->width()
            && textFits(QStringLiteral("<< Preview"), bn_Preview->width() - buttonMargins)
            && textFits(bn_SaveMat->text(), bn_SaveMat->width() - icon - buttonMargins)
            && textFits(bn_SaveCWS->text(), bn_SaveCWS->width() - icon - buttonMargins)
            && textFits(QStringLiteral("Own palette available"),
                        bn_transp->x() - lb_HasPal->x() - 2);
    };

    QFont chosen = base;
    for (qreal size = largest; size >= 6.0; size -= 0.5) {
        chosen.setPointSizeF(size);
        if (fits(chosen))
            break;
    }
    // The measured controls follow the client's font again, as every other control does.
    for (QWidget *control : measured)
        control->setFont(QFont());
    client->setFont(chosen);
    QFont typeFont = chosen;
    typeFont.setPointSizeF(chosen.pointSizeF() * 1.6);
    typeFont.setBold(true);
    typeFont.setItalic(true);
    lb_MAT_Type->setFont(typeFont);
    Label1->adjustSize();
    lb_HasPal->adjustSize();
}

// ---- Window size -----------------------------------------------------------------------------

void Tm_main::setOuterWidth(int width)
{
    m_outerWidth = width;
    applyWindowSize();
}

void Tm_main::applyWindowSize()
{
    // The rule gives the outer width; a decorated window's frame is taken off its client area.
    const int frame = std::max(0, frameGeometry().width() - geometry().width());
    const int clientWidth = std::max(1, m_outerWidth - frame);
    const int menuHeight
        = MainMenu1 && !MainMenu1->isNativeMenuBar() ? MainMenu1->sizeHint().height() : 0;
    const int clientHeight = PreviewClientHeight(PreviewOn, im_Preview->height());
    setFixedSize(clientWidth, menuHeight + clientHeight);
}

void Tm_main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The frame of a decorated window is known only once it is shown.
    applyWindowSize();
}
