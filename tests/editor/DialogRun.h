#pragma once

#include "editor/Gui.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Runs a dialog modally for real (RunDialog without a test runner): `whileShown` runs inside its
// event loop and is expected to close it. It never runs when the dialog ends before showing. A
// dialog still open after a long wait is closed with -1, so a fault fails the test instead of
// hanging the run.
inline int ExecWith(QDialog &dialog, const std::function<void()> &whileShown)
{
    QTimer start;
    start.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, &dialog, whileShown);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&dialog] {
        ADD_FAILURE() << dialog.windowTitle().toStdString() << " stayed open";
        dialog.done(-1);
    });
    start.start(0);
    guard.start(10000);
    return RunDialog(dialog);
}
