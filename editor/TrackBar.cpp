#include "TrackBar.h"

TrackBar::TrackBar(QWidget *parent)
    : QSlider(Qt::Horizontal, parent)
{
    setMinimum(1);
    setSingleStep(1);
    setPageStep(1);
    setTickInterval(1);
    setTickPosition(QSlider::TicksAbove);
    // Every move by hand goes through an action (drag, click, key, wheel, auto-repeat); the
    // value follows right after it. Changes from code raise no action.
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int) { m_userMove = sliderPosition() != value(); });
    connect(this, &QAbstractSlider::valueChanged, this, [this](int) {
        if (!m_userMove)
            return;
        m_userMove = false;
        emit Change();
    });
}
