#include "TexturePreview.h"

#include "PreviewRules.h"

#include "core/Procs.h"

#include <QPainter>
#include <QWidget>

bool RenderMatPreview(const QString &fileName, TTexture &texture, QImage &picture)
{
    // Only cel 1's level 1 is loaded: a large texture of many cels previews at once.
    const TReadResult read = ReadMatPreview(texture, fileName);
    NoteQuietError(read.Error);
    if (!read)
        return false;
    TCel &cel = texture.cel(1);
    if (texture.Kind == mkTexture)
        RenderCel(0, &cel.level(1), picture);
    else
        RenderCel(cel.Color, nullptr, picture);
    return true;
}

QString PreviewKindLine(const TTexture &texture)
{
    QString kind = texture.Kind == mkTexture ? QStringLiteral("Texture") : QStringLiteral("Color");
    if (texture.CelCount > 1)
        kind += QStringLiteral("; Multiple");
    return kind;
}

void PaintPreview(QPainter &painter, const QWidget &box, const QImage &picture, const QString &text)
{
    const QRect area = box.rect();
    painter.fillRect(area, box.palette().color(box.backgroundRole()));
    if (picture.width() > 0) {
        const QRect target = PreviewRect(picture.size(), area);
        // Pixel for pixel, as the editor shows cels. Shrinking first keeps the painter from
        // converting all of a large picture on every paint.
        if (target.size() == picture.size())
            painter.drawImage(target.topLeft(), picture);
        else
            painter.drawImage(
                target.topLeft(),
                picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        return;
    }
    const QFontMetrics metrics(box.font());
    QSize textSize(metrics.horizontalAdvance(text), metrics.height());
    int flags = Qt::AlignCenter;
    if (textSize.width() > area.width()) {
        // A check's message longer than the box is wrapped rather than cut off at both sides.
        flags |= Qt::TextWordWrap;
        textSize = metrics.boundingRect(area, flags, text).size();
    }
    painter.setPen(box.palette().color(QPalette::WindowText));
    painter.drawText(CentredRect(textSize, area), flags, text);
}
