// The about box: construction from the form AboutBox.ui, the logo and the links.

#include "AboutBox.h"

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

TAboutLinks TAboutLinks::configured()
{
    return {QString::fromUtf8(CelwrightHomePageUrl), QString::fromUtf8(CelwrightIssuesUrl),
            QString::fromUtf8(CelwrightContactMail)};
}

TmAbout::TmAbout(QWidget *parent)
    : TmAbout(TAboutLinks::configured(), parent)
{ }

TmAbout::TmAbout(const TAboutLinks &links, QWidget *parent)
    : QDialog(parent)
    , m_links(links)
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
    setLink(lb_Home, homePageUrl(), m_links.HomePage);
    setLink(lb_Mail, contactUrl(), m_links.ContactMail);
    if (m_links.Issues.isEmpty()) {
        im_Logo->setCursor(Qt::ArrowCursor);
        im_Logo->setToolTip(QString());
    }
    connect(lb_Home, &QLabel::linkActivated, this,
            [this](const QString &link) { openLink(QUrl(link)); });
    connect(lb_Mail, &QLabel::linkActivated, this,
            [this](const QString &link) { openLink(QUrl(link)); });
}

void TmAbout::setVersionText(const QString &text)
{
    lb_Ver->setText(text);
}

QUrl TmAbout::homePageUrl() const
{
    return QUrl(m_links.HomePage);
}

QUrl TmAbout::issuesUrl() const
{
    return QUrl(m_links.Issues);
}

QUrl TmAbout::contactUrl() const
{
    return m_links.ContactMail.isEmpty() ? QUrl()
                                         : QUrl(QStringLiteral("mailto:") + m_links.ContactMail);
}

// The address is configured at build time and may be longer than the label: the text is
// shortened in its middle, and the whole address is the hint.
void TmAbout::setLink(QLabel *label, const QUrl &url, const QString &text)
{
    label->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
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
        if (mouse->button() == Qt::LeftButton && !m_links.Issues.isEmpty()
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
        showMessage(QStringLiteral("Cannot open %1.\nNo program on this system took the link; "
                                   "copy the address into your web browser or mail program.")
                        .arg(url.toDisplayString()),
                    QStringLiteral("Error"), MsgIcon::Error);
}
