// The main window's zoom: the picture magnified without smoothing, never past the screen.

#include "MainWindow.h"

#include "Gui.h"
#include "MainRules.h"

#include "core/Procs.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

QSize Tm_main::pictureRoom() const
{
    QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return QSize(1 << 15, 1 << 15);
    // Before the window is first shown its frame is unknown; a usual title bar and border are
    // kept free for it.
    const QSize measured = frameGeometry().size() - geometry().size();
    const QSize frame = isVisible() ? measured : measured.expandedTo(QSize(8, 32));
    const int menuHeight
        = MainMenu1 && !MainMenu1->isNativeMenuBar() ? MainMenu1->sizeHint().height() : 0;
    return PictureRoom(shownOn->availableGeometry().size(), frame, menuHeight);
}

// Sizes the picture for a texture cel of width x height at the zoom of the view; the size panel
// and the window follow. Colour swatches are sized by hand and always show at zoom 1.
void Tm_main::sizePreview(int width, int height)
{
    const QSize cel(width, height);
    const qreal zoom = ShownZoom(m_zoom, m_zoomFit, cel, pictureRoom());
    im_Preview->setZoomedSize(cel, zoom);
    pn_SizePic->resize(SizePanelWidth(im_Preview->width()), pn_SizePic->height());
    if (PreviewOn)
        setOuterWidth(PreviewWindowWidth(true, im_Preview->width()));
    mn_ZoomIn->setEnabled(ShownZoom(NextZoomStep(zoom, true), false, cel, pictureRoom()) > zoom);
    mn_ZoomOut->setEnabled(NextZoomStep(zoom, false) < zoom);
}

void Tm_main::zoomTo(qreal zoom, bool fit)
{
    m_zoom = zoom;
    m_zoomFit = fit;
    if (CurrentMatKind != mkTexture)
        return;
    const QImage &level1 = CurrentTexture.cel(currentCel()).level(1);
    sizePreview(level1.width(), level1.height());
    DispTex();
}

void Tm_main::mn_ZoomInClick()
{
    zoomTo(NextZoomStep(shownZoom(), true), false);
}

void Tm_main::mn_ZoomOutClick()
{
    zoomTo(NextZoomStep(shownZoom(), false), false);
}

void Tm_main::mn_ActualSizeClick()
{
    zoomTo(1.0, false);
}

void Tm_main::mn_FitClick()
{
    zoomTo(m_zoom, true);
}

void Tm_main::wheelEvent(QWheelEvent *event)
{
    // The wheel with Ctrl zooms, as in image viewers; a plain wheel is the controls' own.
    const int steps = event->angleDelta().y();
    if (!(event->modifiers() & Qt::ControlModifier) || steps == 0) {
        QMainWindow::wheelEvent(event);
        return;
    }
    event->accept();
    RunCommand([this, steps] { steps > 0 ? mn_ZoomInClick() : mn_ZoomOutClick(); });
}
