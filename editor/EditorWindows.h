#pragma once

#include <QPointer>

class QWidget;
class TColPal;
class Tm_batch;
class TmStatus;
class TNewMatDlg;
class TmAbout;
class Tf_Opt;

// The editor's windows besides the main window. They are made at each start, in a fixed order,
// owned by the main window, and go with it; a pointer is null while its window does not exist.
extern QPointer<TColPal> ColPal;
extern QPointer<Tm_batch> m_batch;
extern QPointer<Tf_Opt> f_Opt;
extern QPointer<TNewMatDlg> NewMatDlg;
extern QPointer<TmAbout> mAbout;
// The status window belongs to the batch window, so that it is not blocked while that modal
// window is open, and goes with it.
extern QPointer<TmStatus> mStatus;

// Makes each of the windows above that does not exist yet, in the start order (colour picker,
// batch window, options dialog, New MAT dialog, about box, status window), owned by `owner`. The
// options dialog shows palettes in the colour picker.
void CreateEditorWindows(QWidget *owner);
// Releases them in the same order.
void DestroyEditorWindows();
