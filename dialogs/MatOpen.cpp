// The texture preview open dialog: construction, the panel's place in the dialog, closing, and
// the events of the panel's controls.

#include "MatOpen.h"

#include "MatOpen_p.h"

#include "core/Procs.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QToolTip>

TMatOpenPictureDialog::TMatOpenPictureDialog(QWidget *parent)
    : QFileDialog(parent)
{
    // Only Qt's own dialog has room for the panel; a native one cannot be extended.
    setOption(QFileDialog::DontUseNativeDialog, true);

    PicturePanel = new QFrame(this);
    setupUi(PicturePanel);
    PreviewButton->setIcon(PreviewGlyph());
    // The panel takes a column of its own at the right of every row of the dialog's controls.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(PicturePanel, 0, grid->columnCount(), grid->rowCount(), 1);
    else if (layout())
        layout()->addWidget(PicturePanel);

    setNameFilters(
        {QStringLiteral("Jedi Knight Textures (*.mat)"), QStringLiteral("Celwright Script (*.cws)"),
         QStringLiteral("256 Color Bitmap (*.bmp)"), QStringLiteral("PNG Image (*.png)")});

    InitTexture(PreviewTexture);
    PreviewText = QStringLiteral("[None]");

    connect(this, &QFileDialog::currentChanged, this, &TMatOpenPictureDialog::UpdatePreview);
    connect(PreviewButton, &QToolButton::clicked, this, &TMatOpenPictureDialog::ShowPreviewForm);
    PaintBox->installEventFilter(this);
}

TMatOpenPictureDialog::~TMatOpenPictureDialog()
{
    PaintBox->removeEventFilter(this);
    FreeTexture(PreviewTexture);
}

void TMatOpenPictureDialog::showEvent(QShowEvent *event)
{
    PlacePreviewPanel();
    QFileDialog::showEvent(event);
}

void TMatOpenPictureDialog::PlacePreviewPanel()
{
    // The layout gives the panel its room; the button keeps to the paint panel's right edge.
    PicturePanel->layout()->activate();
    PreviewButton->move(PaintPanel->geometry().left() + PaintPanel->width() - 2
                            - PreviewButton->width(),
                        PreviewButton->y());
    // A new run shows nothing until a file is chosen: a kind line or an enabled button left
    // from the last run would speak of a picture that is no longer there.
    PreviewText = QStringLiteral("[None]");
    showNoPicture();
    PaintBox->update();
}

void TMatOpenPictureDialog::done(int result)
{
    QFileDialog::done(result);
    QToolTip::hideText();
}

bool TMatOpenPictureDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(PaintBox);
            DrawPreview(painter);
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            ShowPreviewForm();
            return true;
        }
    } else if (watched->objectName() == QLatin1String("PreviewForm") && watched->isWidgetType()) {
        return CloseOnEscape(static_cast<QWidget *>(watched), event);
    }
    return QFileDialog::eventFilter(watched, event);
}
