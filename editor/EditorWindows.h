#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;
class TColPal;
class Tm_batch;
class TmStatus;
class TNewMatDlg;
class TmAbout;
class Tf_Opt;

// The editor's windows besides the main window. Each is made at its first use, owned by the
// main window, and goes with it; a pointer is null while its window does not exist.
extern QPointer<TColPal> ColPal;
extern QPointer<Tm_batch> m_batch;
extern QPointer<Tf_Opt> f_Opt;
extern QPointer<TNewMatDlg> NewMatDlg;
extern QPointer<TmAbout> mAbout;
// The status window belongs to the batch window, so that it is not blocked while that modal
// window is open, and goes with it.
extern QPointer<TmStatus> mStatus;

// What a start gives these windows; each takes its part when it is made.
struct TEditorWindowSetup
{
    // The options dialog's association of the file types (Tf_Opt::Register).
    std::function<bool(QString &error)> Register;
    // The about box's version line; empty keeps the box's own.
    QString VersionText;
    // The batch window's host buttons are shown (a plug-in start).
    bool HostControls = false;
};
void SetEditorWindowSetup(TEditorWindowSetup setup);

// Each returns its window, made owned by `owner` when it does not exist yet. The batch window
// comes with its status window; the options dialog shows palettes in the colour picker, which
// it makes too.
TColPal &ColPalWindow(QWidget *owner);
Tm_batch &BatchWindow(QWidget *owner);
Tf_Opt &OptionsWindow(QWidget *owner);
TNewMatDlg &NewMatWindow(QWidget *owner);
TmAbout &AboutWindow(QWidget *owner);
// Releases the windows that were made, in a fixed order (colour picker, batch window, options
// dialog, New MAT dialog, about box, status window).
void DestroyEditorWindows();
