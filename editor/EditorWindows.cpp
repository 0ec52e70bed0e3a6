/*
 * Keeps one lazily made instance of each editor dialog in a QPointer global, which turns null when
 * the window is deleted so the next call makes it anew. The stored setup is read only when a
 * window is made, so SetEditorWindowSetup belongs before first use.
 */
#include "EditorWindows.h"

#include "batch/BatchWindow.h"
#include "batch/StatusWindow.h"
#include "AboutBox.h"
#include "ColorPicker.h"
#include "NewMatDialog.h"
#include "OptionsDialog.h"

#include <utility>

QPointer<TColPal> ColPal;
QPointer<Tm_batch> m_batch;
QPointer<Tf_Opt> f_Opt;
QPointer<TNewMatDlg> NewMatDlg;
QPointer<TmAbout> mAbout;
QPointer<TmStatus> mStatus;

namespace {

TEditorWindowSetup &setup()
{
    static TEditorWindowSetup current;
    return current;
}

} // namespace

void SetEditorWindowSetup(TEditorWindowSetup windowSetup)
{
    setup() = std::move(windowSetup);
}

// Made at first use: together they take longer to make than the main window, and most starts
// open none of them.
TColPal &ColPalWindow(QWidget *owner)
{
    if (!ColPal)
        ColPal = new TColPal(owner);
    return *ColPal;
}

Tm_batch &BatchWindow(QWidget *owner)
{
    if (!m_batch) {
        m_batch = new Tm_batch(owner);
        m_batch->bn_QuarryPal->setVisible(setup().HostControls);
        m_batch->bn_SelQuarry->setVisible(setup().HostControls);
    }
    // The status window is owned by the batch window, so deleting the batch window also clears
    // mStatus and both are remade together.
    if (!mStatus)
        mStatus = new TmStatus(m_batch);
    m_batch->SetStatusWindow(mStatus);
    return *m_batch;
}

Tf_Opt &OptionsWindow(QWidget *owner)
{
    if (!f_Opt) {
        f_Opt = new Tf_Opt(owner);
        f_Opt->Register = setup().Register;
    }
    f_Opt->ColPal = &ColPalWindow(owner);
    return *f_Opt;
}

TNewMatDlg &NewMatWindow(QWidget *owner)
{
    if (!NewMatDlg)
        NewMatDlg = new TNewMatDlg(owner);
    return *NewMatDlg;
}

TmAbout &AboutWindow(QWidget *owner)
{
    if (!mAbout) {
        mAbout = new TmAbout(owner);
        if (!setup().VersionText.isEmpty())
            mAbout->setVersionText(setup().VersionText);
    }
    return *mAbout;
}

void DestroyEditorWindows()
{
    // QPointer makes each delete a no-op for a window already gone, including mStatus after its
    // parent is deleted.
    delete ColPal;
    delete m_batch;
    delete f_Opt;
    delete NewMatDlg;
    delete mAbout;
    delete mStatus;
}
