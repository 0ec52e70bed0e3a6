// The texture preview open dialog: reading the current file and drawing its first cel.

#include "MatOpen.h"

#include "TexturePreview.h"

#include "core/Procs.h"
#include "core/FileNames.h"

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
            picture = RenderMatPreview(fileName, PreviewTexture, RenderedCel);
            if (!picture)
                PreviewText = QStringLiteral("Invalid MAT");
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
        PictureLabel->setText(PreviewKindLine(PreviewTexture));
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
    PaintPreview(painter, *PaintBox, PreviewPicture, PreviewText);
}
