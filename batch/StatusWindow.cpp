// The status window: construction, its place against the batch window, the gauge's layout.

#include "StatusWindow.h"

#include <QCloseEvent>
#include <QMoveEvent>
#include <QResizeEvent>

TmStatus::TmStatus(QWidget *parent)
    : QWidget(parent)
{
    setupUi(this);
    // A sizeable frame with a caption and no buttons: nothing the user could close it with.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FormCreate();
}

void TmStatus::FormCreate()
{
    // The panel's text is red on the window's own colour; the bar takes the system's colour of
    // an active caption (the selection colour here) on the button face.
    QPalette panel = pnl_Status->palette();
    panel.setColor(QPalette::WindowText, Qt::red);
    pnl_Status->setPalette(panel);
    QPalette gauge = gg_Prog->palette();
    gauge.setColor(QPalette::Base, gauge.color(QPalette::Button));
    gg_Prog->setPalette(gauge);
    layOutGauge();
}

TStatusLayout TmStatus::layout() const
{
    return StatusLayout(BatchWindow ? BatchWindow->frameGeometry() : QRect(),
                        frameGeometry().width());
}

void TmStatus::placeAgainstBatchWindow()
{
    const QPoint place = layout().Place;
    if (BatchWindow && pos() != place)
        move(place);
}

void TmStatus::layOutGauge()
{
    const TStatusLayout rule = layout();
    gg_Prog->setGeometry(rule.GaugeLeft, 8, rule.GaugeWidth, 17);
}

void TmStatus::FormResize()
{
    placeAgainstBatchWindow();
    layOutGauge();
}

void TmStatus::WMMove()
{
    placeAgainstBatchWindow();
}

void TmStatus::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TmStatus::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    WMMove();
}

void TmStatus::closeEvent(QCloseEvent *event)
{
    // The window system's own close request (a key or a menu it adds itself) is refused.
    if (event->spontaneous())
        event->ignore();
    else
        QWidget::closeEvent(event);
}
