// The about box: construction from the form m_about.ui, the logo and the links.

#include "m_about.h"

#include "Icons.h"

#include "core/Message.h"
#include "core/Version.h"
#include "editor/AboutLinks.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include <utility>

namespace {

UrlOpener &urlOpener()
{
    static UrlOpener opener;
    return opener;
}

} // namespace

UrlOpener setUrlOpener(UrlOpener opener)
{
    return std::exchange(urlOpener(), std::move(opener));
}

TmAbout::TmAbout(QWidget *parent)
    : QDialog(parent)
{
    // A fixed border with the system menu; the box has no help page, so no help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setupUi(this);
    setFixedSize(size());

    // The application's icon, drawn for the screen's density so that it stays sharp.
    const qreal ratio = devicePixelRatioF();
    QImage logo = EditorIconImage(EditorIcon::Application, qRound(im_Logo->width() * ratio));
    logo.setDevicePixelRatio(ratio);
    im_Logo->setPixmap(QPixmap::fromImage(logo));
    im_Logo->installEventFilter(this);

    setVersionText(QStringLiteral("Version %1 \u00DF").arg(QLatin1String(CelwrightVersion)));
    setLink(lb_Home, homePageUrl(), homePageUrl().toString());
    setLink(lb_Mail, contactUrl(), QString::fromUtf8(CelwrightContactMail));
    connect(lb_Home, &QLabel::linkActivated, this,
            [this](const QString &link) { openLink(QUrl(link)); });
    connect(lb_Mail, &QLabel::linkActivated, this,
            [this](const QString &link) { openLink(QUrl(link)); });
}

void TmAbout::setVersionText(const QString &text)
{
    lb_Ver->setText(text);
}

QUrl TmAbout::homePageUrl()
{
    return QUrl(QString::fromUtf8(CelwrightHomePageUrl));
}

QUrl TmAbout::issuesUrl()
{
    return QUrl(QString::fromUtf8(CelwrightIssuesUrl));
}

QUrl TmAbout::contactUrl()
{
    return QUrl(QStringLiteral("mailto:") + QString::fromUtf8(CelwrightContactMail));
}

// The address is configured at build time and may be longer than the label: the text is
// shortened in its middle, and the whole address is the hint.
void TmAbout::setLink(QLabel *label, const QUrl &url, const QString &text)
{
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width());
    label->setText(
        QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), shown.toHtmlEscaped()));
    label->setToolTip(text);
}

bool TmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the logo: released over it, as a button takes it.
    if (watched == im_Logo && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton
            && im_Logo->rect().contains(mouse->position().toPoint())) {
            openLink(issuesUrl());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TmAbout::openLink(const QUrl &url)
{
    const UrlOpener &opener = urlOpener();
    const bool opened = opener ? opener(url) : QDesktopServices::openUrl(url);
    if (!opened)
        showMessage(QStringLiteral("Cannot open %1.").arg(url.toDisplayString()),
                    QStringLiteral("Error"), MsgIcon::Error);
}
