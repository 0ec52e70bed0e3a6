#pragma once

#include "core/Texture.h"

#include <QImage>
#include <QString>

class QPainter;
class QWidget;

// What the texture previews show (the open dialog's panel, the archive dialog's): the first cel
// of a MAT as the editor draws it, its kind line, and the picture or a text painted into a box.

// Reads cel 1's first level of a MAT (ReadMatPreview) into `texture` and renders it through the
// current colour map (a colour MAT as a swatch of its colour) into `picture`. False when the file
// is no MAT that reads; a reader's message that is shown even when quiet is shown.
bool RenderMatPreview(const QString &fileName, TTexture &texture, QImage &picture);
// "Texture" or "Color", followed by "; Multiple" for a texture of several cels.
QString PreviewKindLine(const TTexture &texture);
// Paints `box`: the picture shrunk into it or centred at its own size, else the text centred
// (wrapped when it is wider than the box).
void PaintPreview(QPainter &painter, const QWidget &box, const QImage &picture,
                  const QString &text);
