// The texture preview open dialog: the larger preview window.

#include "MatOpen.h"

#include "PreviewRules.h"

#include "core/Message.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <exception>

namespace {

// The window's size when there is no picture to fit it to.
constexpr QSize EmptyPreviewSize(320, 240);
// What the window manager's frame may take around the window, kept free when a large picture
// is fitted to the screen.
constexpr int ScreenFrameAllowance = 48;

// The preview window's picture, stretched over the whole control pixel for pixel (cels are
// palette pixel art; smoothing would invent colours).
class StretchedImage : public QWidget
{
public:
    StretchedImage(const QImage &picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(picture)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_picture.isNull() || width() <= 0 || height() <= 0)
            return;
        QPainter painter(this);
        if (m_picture.size() == size())
            painter.drawImage(0, 0, m_picture);
        else
            painter.drawImage(
                0, 0, m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

private:
    QImage m_picture;
};

} // namespace

void TMatOpenPictureDialog::ShowPreviewForm()
{
    // No failure may leave a handler into Qt's event loop; the form goes with the stack.
    try {
        QDialog form(this);
        form.setObjectName(QStringLiteral("PreviewForm"));
        form.setWindowTitle(QStringLiteral("Preview"));
        form.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowCloseButtonHint);
        // The window sees key presses before its controls, for CloseOnEscape.
        form.installEventFilter(this);

        auto *formLayout = new QVBoxLayout(&form);
        formLayout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QFrame(&form);
        panel->setObjectName(QStringLiteral("Panel"));
        panel->setFrameStyle(QFrame::Box | QFrame::Plain);
        panel->setLineWidth(1);
        QPalette colours = panel->palette();
        colours.setColor(QPalette::Window, colours.color(QPalette::Button));
        panel->setPalette(colours);
        panel->setAutoFillBackground(true);
        formLayout->addWidget(panel);
        auto *panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(5, 5, 5, 5);
        auto *image = new StretchedImage(PreviewPicture, panel);
        image->setObjectName(QStringLiteral("Image"));
        panelLayout->addWidget(image);

        form.resize(EmptyPreviewSize);
        QScreen *screen = this->screen();
        if (PreviewPicture.width() > 0) {
            // The client grows by what the picture needs beyond the panel's client, plus the
            // panel's border width on both sides: the picture shows at its own size, a small
            // one enlarged by a whole factor.
            formLayout->activate();
            const QSize around = form.size() - panel->contentsRect().size() + QSize(10, 10);
            QSize shown = PreviewPicture.size() * PreviewFormZoom(PreviewPicture.size());
            // A picture larger than the screen is fitted to it with its proportions kept.
            if (screen) {
                const QSize room = screen->availableGeometry().size() - around
                    - QSize(ScreenFrameAllowance, ScreenFrameAllowance);
                if (shown.width() > room.width() || shown.height() > room.height())
                    shown = PreviewRect(shown, QRect(QPoint(0, 0), room.expandedTo({1, 1}))).size();
            }
            form.resize(shown + around);
        }
        if (screen)
            form.move(screen->geometry().center() - QPoint(form.width() / 2, form.height() / 2));
        form.exec();
    } catch (const std::exception &e) {
        showMessage(QString::fromLocal8Bit(e.what()), QStringLiteral("Error"), MsgIcon::Error);
    }
}

bool TMatOpenPictureDialog::CloseOnEscape(QWidget *form, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    form->close();
    return true;
}
