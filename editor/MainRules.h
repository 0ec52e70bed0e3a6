#pragma once

#include <QSize>
#include <QString>

// The main window's rules that need no window, kept apart so that they can be tested alone.

namespace MainLayout {
// Places of the controls that the window's size follows (pixels inside the window).
constexpr int PreviewLeft = 248; // im_Preview: left edge of the preview pane
constexpr int PreviewTop = 32;
constexpr int FileLeft = 8; // pnl_TX_file: the margin repeated right of the picture
constexpr int MinPaneWidth = 64; // the size panel and the pane are never narrower
constexpr int ClientHeight = 333; // below the menu bar: the Preview button's bottom + margin
constexpr int BottomMargin = 4;
} // namespace MainLayout

// Outer width of the main window: with the pane shown, the pane's left + the picture's width
// (at least 64) + the left margin; with the pane hidden, the pane's left. No upper bound.
int PreviewWindowWidth(bool previewOn, int pictureWidth);
// Height of the window's client area below the menu bar: the layout's height, taller when a
// shown picture reaches further down.
int PreviewClientHeight(bool previewOn, int pictureHeight);
// Width of the size panel pn_SizePic.
int SizePanelWidth(int pictureWidth);

// "Cel: 2/5", "MipMap: 1/4", "64x64": plain decimal numbers, no blanks around them.
QString CelCaption(int cel, int count);
QString MipCaption(int level, int count);
QString SizeCaption(int width, int height);

// The name shown in the file name panel: the file name without its directory with its extension
// changed to ".mat" (the file-name rules of core/FileNames.h). An empty name gives "Untitled.mat".
QString MatPanelName(const QString &fileName);

// ---- Zoom ------------------------------------------------------------------------------------

// The zooms that Zoom In and Zoom Out step through; 1 is the default.
inline constexpr qreal ZoomSteps[] = {0.125, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16};
// The next step above, or below, a zoom; the zoom itself at either end.
qreal NextZoomStep(qreal zoom, bool larger);
// The largest picture, in screen pixels, that keeps the window inside a screen area with the
// pane shown: the area less the window's frame, the menu bar and the layout around the picture.
QSize PictureRoom(QSize screenArea, QSize frame, int menuHeight);
// The zoom a cel shows at: the chosen one, or `fit`'s largest (whole numbers from 1 up, so pixels
// stay square), never more than the room allows, so a cel larger than the screen is shown fitted.
qreal ShownZoom(qreal chosen, bool fit, QSize cel, QSize room);
