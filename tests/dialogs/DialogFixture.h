#pragma once

#include "support/GuiTest.h"

#include <functional>

class QWidget;

// A test of the dialogs: the core fixture with one offscreen QApplication for the whole run.
class DialogTest : public GuiTest
{
protected:
    // Processes events until the condition holds or five seconds have passed; returns whether
    // it holds. For what Qt does in the background (a folder being listed).
    static bool waitFor(const std::function<bool()> &condition);
    // Runs `inspect` on the next modal window once `open` has shown it, then closes that window
    // if `inspect` left it open. `open` is the call that runs the window modally.
    static void whileModal(const std::function<void()> &open,
                           const std::function<void(QWidget *window)> &inspect);
};
