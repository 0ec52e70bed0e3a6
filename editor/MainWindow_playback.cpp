// Playback: the cels shown in turn at a frame rate, looping, with the cel slider following.

#include "MainWindow.h"

#include "Gui.h"

#include "core/Procs.h"

#include <QTimer>

#include <algorithm>

bool Tm_main::playing() const
{
    return m_playTimer && m_playTimer->isActive();
}

void Tm_main::mn_PlayClick()
{
    if (playing()) {
        m_playTimer->stop();
        mn_Play->setText(QStringLiteral("&Play"));
        return;
    }
    m_playTimer->start(1000 / std::max(1, m_view.FrameRate));
    mn_Play->setText(QStringLiteral("&Pause"));
}

void Tm_main::nextFrame()
{
    // A command that waits for a dialog works on the cel it started with.
    if (!EditorIdle || CurrentTexture.CelCount < 2)
        return;
    tb_Cel->setValue(currentCel() % CurrentTexture.CelCount + 1);
    tb_CelChange();
}

void Tm_main::setFrameRate(int framesPerSecond)
{
    m_view.FrameRate
        = std::clamp(framesPerSecond, TViewSettings::MinFrameRate, TViewSettings::MaxFrameRate);
    WriteViewSettings(m_view);
    if (playing())
        m_playTimer->setInterval(1000 / m_view.FrameRate);
    for (QAction *rate : mn_FrameRate->actions())
        rate->setChecked(rate->data().toInt() == m_view.FrameRate);
}
