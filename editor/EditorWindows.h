#pragma once

#include <QPointer>

class QWidget;
class TColPal;
class TNewMatDlg;
class TmAbout;
class Tf_Opt;

// The editor's windows besides the main window. They are made at each start, in a fixed order,
// owned by the main window, and go with it; a pointer is null while its window does not exist.
extern QPointer<TColPal> ColPal;
extern QPointer<Tf_Opt> f_Opt;
extern QPointer<TNewMatDlg> NewMatDlg;
extern QPointer<TmAbout> mAbout;

// Makes each of the windows above that does not exist yet, in the start order (colour picker,
// options dialog, New MAT dialog, about box), owned by `owner`. The options dialog shows palettes
// in the colour picker.
void CreateEditorWindows(QWidget *owner);
// Releases them in the same order.
void DestroyEditorWindows();
