#pragma once

#include "ui_m_about.h"

#include <QDialog>
#include <QUrl>

#include <functional>

// The about box: the program's logo (a click on it opens the issue page), its version, a few
// words on what it is, and links to its home page and its contact address.
class TmAbout : public QDialog, public Ui::m_about
{
    Q_OBJECT

public:
    explicit TmAbout(QWidget *parent = nullptr);

    // The text of lb_Ver. It starts as the version this program was built as; the start-up sets
    // it again.
    void setVersionText(const QString &text);

    // The three addresses, as they were configured when the program was built.
    static QUrl homePageUrl();
    static QUrl issuesUrl();
    static QUrl contactUrl(); // a mailto: address

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLink(QLabel *label, const QUrl &url, const QString &text);
    void openLink(const QUrl &url);
};

// Hands a link to the desktop, which opens it in the user's browser or mail program. Tests
// install an opener that records; the previous one is returned, and an empty one restores the
// desktop's.
using UrlOpener = std::function<bool(const QUrl &url)>;
UrlOpener setUrlOpener(UrlOpener opener);
