#pragma once

#include "ui_StatusWindow.h"

#include "batch/BatchRules.h"

#include <QPointer>
#include <QWidget>

// The status window of a batch run: one memo line per step (mm_Status), the current file's name
// and then "Done!" in red (pnl_Status), and the progress (gg_Prog, 0..100 with its percentage).
// It has no commands and no close box; the run writes into its controls directly. It always
// sits against the batch window's right edge with both tops level: dragged away, it snaps back;
// resized, it keeps its new size at that place.
//
// Made hidden at start after the batch window (Tm_batch::SetStatusWindow links the two), shown
// by each run, hidden when the batch window closes.
class TmStatus : public QWidget, public Ui::mStatus
{
    Q_OBJECT

public:
    explicit TmStatus(QWidget *parent = nullptr);

    // The window this one sits against; without one it stays where it is put.
    QPointer<QWidget> BatchWindow;

    // Handlers.
    void FormCreate();
    // Back against the batch window, and the gauge laid out for the new width.
    void FormResize();
    // Back against the batch window.
    void WMMove();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    // The user cannot close it; the batch window hides it.
    void closeEvent(QCloseEvent *event) override;

private:
    // The rule for the batch window's place and this window's outer width.
    TStatusLayout layout() const;
    void placeAgainstBatchWindow();
    void layOutGauge();
};
