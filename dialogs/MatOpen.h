#pragma once

#include "core/Texture.h"
#include "ui_MatOpen.h"

#include <QFileDialog>
#include <QImage>
#include <QString>

class QPainter;

// The file-open dialog for textures: Qt's own (non-native) file dialog with a preview panel at
// the right of its controls. While the user browses, the panel shows the first cel of a MAT or
// BMP file as the editor draws it, a line telling a texture from a colour MAT, and a button that
// opens a larger preview window. Everything else is QFileDialog's: callers set its caption,
// folder, filter and file mode (ExistingFiles for choosing several) and read selectedFiles().
//
// The panel's controls are those of the form MatOpen.ui (Ui::MatOpenPanel) under their own
// names; PicturePanel is the form's frame.
class TMatOpenPictureDialog : public QFileDialog, public Ui::MatOpenPanel
{
    Q_OBJECT

public:
    explicit TMatOpenPictureDialog(QWidget *parent = nullptr);
    ~TMatOpenPictureDialog() override;

    // Reads the named file into PreviewTexture and shows what it holds; called on every change
    // of the dialog's current file (currentChanged).
    void UpdatePreview(const QString &fileName);
    // Paints PaintBox: the picture, shrunk into the box or centred at its own size, or else
    // PreviewText centred.
    void DrawPreview(QPainter &painter);
    // Opens the preview window ("PreviewForm") modally with the picture at its own size;
    // returns when it is closed.
    void ShowPreviewForm();

    QFrame *PicturePanel = nullptr;
    // What the paint box and the preview window show; null when there is nothing to show.
    QImage PreviewPicture;
    // Drawn when there is no picture: "[None]", "Invalid MAT", a BMP check's error or
    // "Celwright Script".
    QString PreviewText;
    // The selected file is read into this texture, the dialog's own.
    TTexture PreviewTexture;
    // The displayable image RenderCel makes from PreviewTexture.
    QImage RenderedCel;

protected:
    // Closing also hides a hint that is still on the screen.
    void done(int result) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Each run starts with an empty panel beside the dialog's controls.
    void PlacePreviewPanel();
    // The preview window's key handler: Esc closes the window.
    bool CloseOnEscape(QWidget *form, QEvent *event);
    void showNoPicture();
    // At the first showing the dialog grows, within the screen, until the detail view's columns
    // (name, size, type, date) fit beside the panel.
    void WidenForColumns();
    bool m_widened = false;
};
