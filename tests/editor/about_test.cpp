/*
 * Tests the about box: its version label and logo, that a click on each link passes the matching
 * configured address to the URL opener, that an address the opener refuses produces an error
 * message, and that links with no address are hidden and do nothing. The fixture swaps in a
 * recording opener in SetUp and puts back the previous one in TearDown. openerAnswer sets what
 * that opener reports, and each click appends the URL it was given to opened. The file-type
 * pictures get a separate check of their size, their drawn centre and their transparent corner.
 */
#include "EditorFixture.h"

#include "editor/AboutLinks.h"
#include "editor/Icons.h"
#include "editor/AboutBox.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// A left click at `at` in `widget`, pressed and released as the user does.
void click(QWidget *widget, QPoint at)
{
    const QPointF local(at);
    // The press and the release get the same local point and the same global point mapped from it,
    // so a handler reading either position sees the same spot.
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // Qt reports the buttons still held after the event, so the release lists none.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

class AboutBox : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // setUrlOpener hands back the opener it replaces; it is kept so TearDown can restore it.
        m_previousOpener = setUrlOpener([this](const QUrl &url) {
            // The lambda captures this and reads openerAnswer at call time, so a test can change
            // the answer after SetUp.
            opened.append(url);
            return openerAnswer;
        });
    }
    void TearDown() override
    {
        setUrlOpener(m_previousOpener);
        EditorTest::TearDown();
    }

    QList<QUrl> opened;
    bool openerAnswer = true;
    const TAboutLinks configuredLinks {QStringLiteral("https://celwright.test/home"),
                                       QStringLiteral("https://celwright.test/issues"),
                                       QStringLiteral("team@celwright.test")};

private:
    UrlOpener m_previousOpener;
};

TEST_F(AboutBox, ShowsTheVersionUntilTheStartUpSetsIt)
{
    TmAbout about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Celwright"));
    EXPECT_EQ(about.lb_Ver->text(), QStringLiteral("Version 2.00 \u00DF"));
    about.setVersionText(QStringLiteral("Version 2.01 \u00DF"));
    EXPECT_EQ(about.lb_Ver->text(), QStringLiteral("Version 2.01 \u00DF"));
    EXPECT_FALSE(about.im_Logo->pixmap().isNull());
}

TEST_F(AboutBox, EachLinkOpensItsOwnAddress)
{
    TmAbout about(configuredLinks);
    about.show();
    const struct
    {
        QWidget *target;
        QString expected;
    } links[] = {
        {about.lb_Home, configuredLinks.HomePage},
        {about.lb_Mail, QStringLiteral("mailto:") + configuredLinks.ContactMail},
        {about.im_Logo, configuredLinks.Issues},
    };
    for (const auto &link : links) {
        SCOPED_TRACE(link.expected.toStdString());
        opened.clear();
        // The link texts start at the labels' left edge; the logo fills its label.
        const QPoint at = link.target == about.im_Logo ? about.im_Logo->rect().center()
                                                       : QPoint(3, link.target->height() / 2);
        click(link.target, at);
        // ASSERT ends this pass on a wrong count, so opened[0] is never read from an empty list.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0].toString(), link.expected);
    }
    // No link produced an error message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(AboutBox, ALinkTheDesktopCannotOpenIsReported)
{
    TmAbout about(configuredLinks);
    about.show();
    // Set after the box is shown and before the click; the recorder returns false, which the box
    // takes as a failed open.
    openerAnswer = false;
    click(about.im_Logo, about.im_Logo->rect().center());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
    // The error text names the address that could not be opened.
    EXPECT_TRUE(messages[0].text.contains(configuredLinks.Issues));
}

TEST_F(AboutBox, LinksThatAreNotConfiguredAreHidden)
{
    // Only the home page is set. The logo's link is the issues address, so here the logo has no
    // tooltip and a click on it calls no opener.
    TmAbout about(TAboutLinks {configuredLinks.HomePage, QString(), QString()});
    about.show();
    EXPECT_TRUE(about.lb_Home->isVisible());
    EXPECT_FALSE(about.lb_Mail->isVisible());
    EXPECT_TRUE(about.im_Logo->toolTip().isEmpty());
    click(about.im_Logo, about.im_Logo->rect().center());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messages.empty());
    // As built: a link shows exactly when its address was configured.
    TmAbout built;
    // The built-in address strings count as configured when their first character is not the
    // terminator. isVisibleTo is used because this box is never shown.
    EXPECT_EQ(built.lb_Home->isVisibleTo(&built), *CelwrightHomePageUrl != 0);
    EXPECT_EQ(built.lb_Mail->isVisibleTo(&built), *CelwrightContactMail != 0);
}

TEST(FileTypePictures, AreDrawnForEveryType)
{
    const TFileTypeIcons icons = FileTypeIcons();
    for (const QImage *picture : {&icons.Application, &icons.Texture, &icons.Script}) {
        ASSERT_EQ(picture->size(), QSize(256, 256));
        // Something is drawn, and the corners stay see-through.
        EXPECT_GT(qAlpha(picture->pixel(128, 128)), 0);
        // Pixel (255, 0) is the top-right corner.
        EXPECT_EQ(qAlpha(picture->pixel(255, 0)), 0);
    }
    EXPECT_NE(icons.Texture, icons.Script);
}
