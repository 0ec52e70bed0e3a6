// The texture preview open dialog: construction, the panel's place in the dialog, closing, and
// the events of the panel's controls.

#include "MatOpen.h"

#include "MatOpen_p.h"

#include "core/Procs.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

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
    if (!m_widened) {
        m_widened = true;
        WidenForColumns();
    }
    PlacePreviewPanel();
    QFileDialog::showEvent(event);
}

void TMatOpenPictureDialog::WidenForColumns()
{
    auto *details = findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details || !layout())
        return;
    layout()->activate();
    QHeaderView *header = details->header();
    // The columns' own widths, as the dialog set them for its font, and a scroll bar's room.
    const int wanted = header->length() + details->verticalScrollBar()->sizeHint().width() + 4;
    QSize size = this->size();
    size.rwidth() += std::max(0, wanted - details->viewport()->width());
    // A few more rows make the list easier to look through.
    size.rheight() = std::max(size.height(), 480);
    if (const QScreen *shownOn = screen())
        size = size.boundedTo(shownOn->availableGeometry().size() - QSize(48, 48));
    size = size.expandedTo(minimumSizeHint());
    // The list takes what the dialog grows by; on a small screen the name column gives up
    // what is still missing, so that size, type and date stay whole.
    const int stillShort = wanted - details->viewport()->width() - (size.width() - width());
    if (stillShort > 0) {
        const int narrowest = header->fontMetrics().horizontalAdvance(QStringLiteral("wwwwwwwwww"));
        header->resizeSection(0, std::max(narrowest, header->sectionSize(0) - stillShort));
    }
    resize(size);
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
