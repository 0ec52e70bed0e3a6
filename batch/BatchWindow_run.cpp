// The batch window's run: the GUI-free TBatchRun reporting into the status window.

#include "BatchWindow.h"

#include "StatusWindow.h"

#include "core/Message.h"
#include "platform/DeferredFiles.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

namespace {

// Writes the run's report into the status window's memo, panel and gauge. The run holds the
// user-interface thread, so between files the windows are given the chance to repaint; user
// input waits, and the batch window is modal with Convert disabled, so no command can start.
class StatusSink : public TBatchSink
{
public:
    explicit StatusSink(TmStatus &status)
        : m_status(status)
    { }

    void clearLines() override { m_status.mm_Status->clear(); }
    void addLine(const QString &line) override { m_status.mm_Status->appendPlainText(line); }
    void setPanelText(const QString &text) override
    {
        m_status.pnl_Status->setText(text);
        repaint();
    }
    void setProgress(int percent) override
    {
        m_status.gg_Prog->setValue(std::clamp(percent, 0, 100));
        repaint();
    }

private:
    static void repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

    TmStatus &m_status;
};

} // namespace

void Tm_batch::bn_ConvertClick()
{
    // A palette typed into the field just before is taken (or refused) first.
    if (m_palExitPending)
        ed_PalExit();

    if (!BatchDestinationGiven(ed_Dest->text())) {
        showMessage(BatchNoDestinationText(), QStringLiteral("Error"), MsgIcon::Error);
        ed_Dest->setFocus();
        return;
    }

    TBatchInputs inputs = BatchInputsInUse();
    inputs.FileNames = FileNames;
    inputs.Items = listItems();
    inputs.Destination = ed_Dest->text();
    inputs.Quiet = !cb_ShowErrors->isChecked();
    inputs.Remap = cb_RemapPal->isChecked();
    // The run's files reach the disk together at its end, not one flush at a time.
    TDeferredFlushFiles outputFiles;
    inputs.Output = &outputFiles;

    bn_Convert->setEnabled(false);
    TmStatus &status = *statusWindow();
    placeStatusWindow();
    status.show();

    StatusSink sink(status);
    const TBatchResult result = m_run.run(inputs, sink);
    if (!result.Completed) {
        // The run ended at that file: its name stays in the panel, Convert stays disabled until
        // files are added again.
        showMessage(result.Failure, QStringLiteral("Error"), MsgIcon::Error);
        return;
    }
    bn_Convert->setEnabled(true);
}
