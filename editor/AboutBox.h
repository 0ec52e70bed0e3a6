#pragma once

#include "ui_AboutBox.h"

#include <QDialog>
#include <QUrl>

#include <functional>

// The addresses the about box links to; an empty one is not configured and its link is not
// shown.
struct TAboutLinks
{
    QString HomePage;
    QString Issues;
    QString ContactMail;

    // As they were configured when the program was built.
    static TAboutLinks configured();
};

// The about box: the program's logo (a click on it opens the issue page), its version, a few
// words on what it is, and links to its home page and its contact address. Links that are not
// configured are hidden (the logo then opens nothing).
class TmAbout : public QDialog, public Ui::m_about
{
    Q_OBJECT

public:
    explicit TmAbout(QWidget *parent = nullptr);
    explicit TmAbout(const TAboutLinks &links, QWidget *parent = nullptr);

    // The text of lb_Ver. It starts as the version this program was built as; the start-up sets
    // it again.
    void setVersionText(const QString &text);

    // The three addresses; empty when not configured.
    QUrl homePageUrl() const;
    QUrl issuesUrl() const;
    QUrl contactUrl() const; // a mailto: address

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLink(QLabel *label, const QUrl &url, const QString &text);
    void openLink(const QUrl &url);

    TAboutLinks m_links;
};

// Hands a link to the desktop, which opens it in the user's browser or mail program. Tests
// install an opener that records; the previous one is returned, and an empty one restores the
// desktop's.
using UrlOpener = std::function<bool(const QUrl &url)>;
UrlOpener setUrlOpener(UrlOpener opener);
