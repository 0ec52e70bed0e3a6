/*
 * Builds the batch window lazily and answers its file dialogs through the dialog runner, so tests
 * can drive Add Files without a real dialog. window() makes the Tm_batch once, with its status
 * window and the fixture's editorPal field. answerDialogs installs a runner that records every
 * dialog's title before handing the dialog on. TearDown removes the runner before it destroys the
 * window.
 */
#include "BatchWindowFixture.h"

#include "dialogs/DialogRunner.h"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>

void BatchWindowTest::SetUp()
{
    GuiTest::SetUp();
}

void BatchWindowTest::TearDown()
{
    // Cleared first, so no runner that captured `this` outlives the fixture.
    setDialogRunner({});
    m_window.reset();
    GuiTest::TearDown();
}

Tm_batch &BatchWindowTest::window()
{
    if (!m_window) {
        m_window = std::make_unique<Tm_batch>();
        m_window->SetStatusWindow(new TmStatus(m_window.get()));
        m_window->EditorPal = &editorPal;
    }
    return *m_window;
}

void BatchWindowTest::answerDialogs(const std::function<int(QFileDialog &dialog)> &answer)
{
    setDialogRunner([this, answer](QDialog &dialog) {
        dialogTitles << dialog.windowTitle();
        // The cast assumes that every dialog reaching this runner is a QFileDialog.
        return answer(static_cast<QFileDialog &>(dialog));
    });
}

int BatchWindowTest::typeNames(QFileDialog &dialog, const QStringList &names)
{
    // The name field takes several names in double quotes, as a user types them.
    QStringList quoted;
    for (const QString &name : names)
        quoted << QLatin1Char('"') + name + QLatin1Char('"');
    dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
    return QDialog::Accepted;
}

void BatchWindowTest::addThroughDialog(const QStringList &names)
{
    // `names` is captured by reference, which holds only while the click below runs the dialog.
    answerDialogs([&names](QFileDialog &dialog) { return typeNames(dialog, names); });
    window().bn_SelFiles->click();
}

QStringList BatchWindowTest::listed() const
{
    QStringList items;
    // Reads m_window directly, so window() must have been called first.
    for (int i = 0; i < m_window->li_Files->count(); ++i)
        items << m_window->li_Files->item(i)->text();
    return items;
}
