// The texture preview open dialog: reading the current file and drawing its first cel.

#include "MatOpen.h"

#include "PreviewRules.h"

#include "core/Procs.h"
#include "core/FileNames.h"

#include <QPainter>

void TMatOpenPictureDialog::UpdatePreview(const QString &fileName)
{
    ResetTexture(PreviewTexture);
    PreviewText = QStringLiteral("[None]");
    RenderedCel = QImage();
    bool picture = false;
    // Whatever goes wrong with the file only leaves the preview empty; browsing goes on.
    try {
        const TFileKind kind = KindOf(fileName);
        if (kind == TFileKind::Mat) {
            // Only cel 1's level 1 is loaded: a large texture of many cels previews at once.
            const TReadResult read = ReadMatPreview(PreviewTexture, fileName);
            NoteQuietError(read.Error);
            if (read) {
                TCel &cel = PreviewTexture.cel(1);
                if (PreviewTexture.Kind == mkTexture)
                    RenderCel(0, &cel.level(1), RenderedCel);
                else
                    RenderCel(cel.Color, nullptr, RenderedCel);
                picture = true;
            } else {
                PreviewText = QStringLiteral("Invalid MAT");
            }
        } else if (IsImageKind(kind)) {
            const TReadResult read = LoadCelBmp(PreviewTexture, fileName, 1, 1);
            if (read) {
                PreviewTexture.CelCount = 1;
                PreviewTexture.LevelCount = 1;
                PreviewTexture.Kind = mkTexture;
                RenderCel(0, &PreviewTexture.cel(1).level(1), RenderedCel);
                picture = true;
            } else {
                PreviewText = StatusText(read.Error);
            }
        } else if (kind == TFileKind::Script) {
            PreviewText = QStringLiteral("Celwright Script");
        }
        // A render that could not allocate its image leaves nothing to show.
        picture = picture && !RenderedCel.isNull();
    } catch (...) {
        picture = false;
    }

    if (picture) {
        PreviewPicture = RenderedCel;
        QString kind = PreviewTexture.Kind == mkTexture ? QStringLiteral("Texture")
                                                        : QStringLiteral("Color");
        if (PreviewTexture.CelCount > 1)
            kind += QStringLiteral("; Multiple");
        PictureLabel->setText(kind);
        PreviewButton->setEnabled(true);
    } else {
        showNoPicture();
    }
    PaintBox->update();
}

void TMatOpenPictureDialog::showNoPicture()
{
    PictureLabel->clear();
    PreviewButton->setEnabled(false);
    PreviewPicture = QImage();
}

void TMatOpenPictureDialog::DrawPreview(QPainter &painter)
{
    const QRect area = PaintBox->rect();
    painter.fillRect(area, PaintBox->palette().color(PaintBox->backgroundRole()));
    if (PreviewPicture.width() > 0) {
        const QRect target = PreviewRect(PreviewPicture.size(), area);
        // Pixel for pixel, as the editor shows cels. Shrinking first keeps the painter from
        // converting all of a large picture on every paint.
        if (target.size() == PreviewPicture.size())
            painter.drawImage(target.topLeft(), PreviewPicture);
        else
            painter.drawImage(target.topLeft(),
                              PreviewPicture.scaled(target.size(), Qt::IgnoreAspectRatio,
                                                    Qt::FastTransformation));
        return;
    }
    const QFontMetrics metrics(PaintBox->font());
    QSize textSize(metrics.horizontalAdvance(PreviewText), metrics.height());
    int flags = Qt::AlignCenter;
    if (textSize.width() > area.width()) {
        // A check's message longer than the box is wrapped rather than cut off at both sides.
        flags |= Qt::TextWordWrap;
        textSize = metrics.boundingRect(area, flags, PreviewText).size();
    }
    painter.setPen(PaintBox->palette().color(QPalette::WindowText));
    painter.drawText(CentredRect(textSize, area), flags, PreviewText);
}
