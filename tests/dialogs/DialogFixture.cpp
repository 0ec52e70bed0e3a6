/*
 * Implements the dialog fixture's two helpers. waitFor runs the event loop in slices of at most 20
 * ms until the condition holds or five seconds pass. whileModal starts a 10 ms poll before open(),
 * which runs its own modal loop. The poll's first tick that finds an active modal widget inspects
 * it and closes it if it is still up. A single-shot five-second guard closes any modal window that
 * remains, so open() cannot block the run.
 */
#include "DialogFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>

bool DialogTest::waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        // This handles pending events for up to 20 ms, so background work, such as a folder
        // listing, can progress between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void DialogTest::whileModal(const std::function<void()> &open,
                            const std::function<void(QWidget *window)> &inspect)
{
    bool inspected = false;
    QTimer poll;
    poll.setInterval(10);
    // The timers were started before open(), so they fire inside the nested event loop that open()
    // runs for the modal window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window || inspected)
            return;
        inspected = true;
        inspect(window);
        // inspect may already have closed the window, for example with Esc, so it is closed here
        // only if it is still the active modal widget.
        if (QApplication::activeModalWidget() == window)
            window->close();
    });
    // Whatever happens above, the modal run ends.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    guard.start(5000);
    poll.start();
    open();
    poll.stop();
    // inspected stays false when open() returned without any modal widget being seen by the poll.
    EXPECT_TRUE(inspected) << "no modal window was shown";
}
