#include "EditorWindows.h"

#include "m_about.h"
#include "m_col.h"
#include "m_newmat.h"
#include "options.h"

QPointer<TColPal> ColPal;
QPointer<Tf_Opt> f_Opt;
QPointer<TNewMatDlg> NewMatDlg;
QPointer<TmAbout> mAbout;

void CreateEditorWindows(QWidget *owner)
{
    if (!ColPal)
        ColPal = new TColPal(owner);
    if (!f_Opt)
        f_Opt = new Tf_Opt(owner);
    f_Opt->ColPal = ColPal;
    if (!NewMatDlg)
        NewMatDlg = new TNewMatDlg(owner);
    if (!mAbout)
        mAbout = new TmAbout(owner);
}

void DestroyEditorWindows()
{
    delete ColPal;
    delete f_Opt;
    delete NewMatDlg;
    delete mAbout;
}
