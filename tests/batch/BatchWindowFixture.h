#pragma once

#include "batch/BatchWindow.h"
#include "batch/StatusWindow.h"
#include "support/GuiTest.h"

#include <QLineEdit>

#include <functional>
#include <memory>

class QFileDialog;

// A test of the batch window: the core fixture, stored settings in the temporary folder, one
// offscreen QApplication for the whole run, and a batch window with its status window and a
// stand-in for the editor's palette field.
class BatchWindowTest : public GuiTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Tm_batch &window();
    TmStatus &status() { return *window().StatusWindow(); }

    // Answers the next file dialogs: `answer` fills the dialog in and returns its result; every
    // dialog's title is recorded.
    void answerDialogs(const std::function<int(QFileDialog &dialog)> &answer);
    // Answers a file dialog by typing these names (relative to the dialog's folder) and OK.
    static int typeNames(QFileDialog &dialog, const QStringList &names);
    // Picks these names through "Add Files...".
    void addThroughDialog(const QStringList &names);

    QStringList listed() const;

    std::unique_ptr<Tm_batch> m_window;
    QLineEdit editorPal;
    QStringList dialogTitles;
};
