#pragma once

#include <QSlider>

// A horizontal slider with tick marks above, from 1 up, one step per tick: the track bar of the
// editor's windows. Its `Change` signal is raised only when the user moves the slider (mouse,
// keyboard, wheel); setting the maximum or the position from code never raises it, so a handler
// is always run explicitly by the code that needs it.
class TrackBar : public QSlider
{
    Q_OBJECT

public:
    explicit TrackBar(QWidget *parent = nullptr);

signals:
    void Change();

private:
    bool m_userMove = false;
};
