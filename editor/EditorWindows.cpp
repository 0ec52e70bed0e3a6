#include "EditorWindows.h"

#include "batch/Unit2.h"
#include "batch/m_Status.h"
#include "m_about.h"
#include "m_col.h"
#include "m_newmat.h"
#include "options.h"

QPointer<TColPal> ColPal;
QPointer<Tm_batch> m_batch;
QPointer<Tf_Opt> f_Opt;
QPointer<TNewMatDlg> NewMatDlg;
QPointer<TmAbout> mAbout;
QPointer<TmStatus> mStatus;

void CreateEditorWindows(QWidget *owner)
{
    if (!ColPal)
        ColPal = new TColPal(owner);
    if (!m_batch)
        m_batch = new Tm_batch(owner);
    if (!f_Opt)
        f_Opt = new Tf_Opt(owner);
    f_Opt->ColPal = ColPal;
    if (!NewMatDlg)
        NewMatDlg = new TNewMatDlg(owner);
    if (!mAbout)
        mAbout = new TmAbout(owner);
    if (!mStatus)
        mStatus = new TmStatus(m_batch);
    m_batch->SetStatusWindow(mStatus);
}

void DestroyEditorWindows()
{
    delete ColPal;
    delete m_batch;
    delete f_Opt;
    delete NewMatDlg;
    delete mAbout;
    delete mStatus;
}
