#include "Help.h"

#include "MainWindow.h"

#include "core/Message.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QString &folder()
{
    static QString value;
    return value;
}

QString contentsPage()
{
    return QStringLiteral("index.html");
}

// The application's one help window, made at its first use. Held as a widget: the owner's
// watch still sees it while it is being destroyed, when it is no longer a text browser.
QPointer<QWidget> &helpWindow()
{
    static QPointer<QWidget> value;
    return value;
}

QTextBrowser *browser()
{
    return qobject_cast<QTextBrowser *>(helpWindow().data());
}

// A modal window blocks every window but itself and the windows it owns, so the help window
// belongs to the modal window on top: it moves to a modal window that opens over it (a dialog
// of the editor), and back when that window goes, staying open and usable all along.
class HelpOwnerWatch : public QObject
{
public:
    using QObject::QObject;

    static HelpOwnerWatch &instance()
    {
        static QPointer<HelpOwnerWatch> watch;
        if (!watch)
            watch = new HelpOwnerWatch(qApp);
        return *watch;
    }

    void follow(QWidget *owner)
    {
        QWidget *help = helpWindow();
        if (!help || help->parentWidget() == owner)
            return;
        if (QWidget *previous = help->parentWidget())
            previous->removeEventFilter(this);
        const QRect geometry = help->geometry();
        const bool shown = help->isVisible();
        help->setParent(owner, Qt::Window); // still a window of its own
        if (owner)
            owner->installEventFilter(this);
        // A window not shown yet is placed by the system when it is.
        if (shown) {
            help->setGeometry(geometry);
            help->show();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWidget *help = helpWindow();
        if (!help)
            return false;
        if (watched == help && event->type() == QEvent::WindowBlocked) {
            // Sent while the system goes through its windows: the window is made anew later.
            QTimer::singleShot(0, this, [this] { follow(QApplication::activeModalWidget()); });
        } else if (watched == help->parentWidget() && event->type() == QEvent::Hide
                   && !event->spontaneous()) {
            // The owner has left the modal windows by now; with none left, nothing blocks the
            // help window where it is.
            QWidget *next = QApplication::activeModalWidget();
            if (next && next != watched)
                follow(next);
        }
        return false;
    }
};

class HelpKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress
            || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1 || !watched->isWidgetType())
            return false;
        QObject *focus = QApplication::focusWidget();
        const int context = HelpContextOf(focus ? focus : watched);
        // Windows without a help context are not Celwright's (a host editor's, in plug-in mode).
        if (context == 0)
            return false;
        ShowHelp(context);
        return true;
    }
};

} // namespace

void SetHelpFolder(const QString &helpFolder)
{
    folder() = helpFolder;
}

QString HelpFolder()
{
    return folder();
}

QString HelpPageOf(int context)
{
    QFile index(folder() + QStringLiteral("/contexts.txt"));
    if (index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QByteArray number = QByteArray::number(context);
        while (!index.atEnd()) {
            const QList<QByteArray> fields = index.readLine().trimmed().split(' ');
            if (fields.size() == 2 && fields[0] == number)
                return QString::fromUtf8(fields[1]) + QStringLiteral("#context-")
                    + QString::number(context);
        }
    }
    return contentsPage();
}

void ShowHelp(int context)
{
    const QString page = HelpPageOf(context);
    const QString file = folder() + QLatin1Char('/') + page.section(QLatin1Char('#'), 0, 0);
    if (folder().isEmpty() || !QFileInfo(file).isFile()) {
        showMessage(QStringLiteral("The manual could not be found. It belongs in the folder "
                                   "\"help\" beside the program."),
                    QStringLiteral("Error"), MsgIcon::Error);
        return;
    }
    if (!browser()) {
        auto *help = new QTextBrowser;
        help->setObjectName(QStringLiteral("HelpWindow"));
        help->setAttribute(Qt::WA_DeleteOnClose);
        help->setWindowTitle(QStringLiteral("Celwright Help"));
        help->setOpenExternalLinks(true);
        help->resize(720, 560);
        help->installEventFilter(&HelpOwnerWatch::instance());
        helpWindow() = help;
    }
    HelpOwnerWatch::instance().follow(QApplication::activeModalWidget());
    browser()->setSearchPaths({folder()});
    browser()->setSource(QUrl::fromLocalFile(file).resolved(QUrl(page)));
    browser()->show();
    browser()->raise();
    browser()->activateWindow();
}

int HelpContextOf(const QObject *object)
{
    for (; object; object = object->parent()) {
        const QVariant context = object->property(HelpContextProperty);
        if (context.isValid() && context.toInt() > 0)
            return context.toInt();
    }
    return 0;
}

void InstallHelpKey()
{
    static QPointer<HelpKeyFilter> filter;
    if (!filter && qApp) {
        filter = new HelpKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
}
