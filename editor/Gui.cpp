#include "Gui.h"

#include "MainWindow.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QScopedValueRollback>


MsgAnswer MessageBoxFunction(const QString &text, const QString &caption, MsgIcon icon,
                             MsgButtons buttons)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::None:
        break;
    case MsgIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case MsgIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case MsgIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case MsgIcon::Question:
        boxIcon = QMessageBox::Question;
        break;
    }
    QMessageBox::StandardButtons choices = QMessageBox::Ok;
    if (buttons == MsgButtons::YesNo)
        choices = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == MsgButtons::SaveDiscardCancel)
        choices = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    QMessageBox box(boxIcon, caption, text, choices, QApplication::activeWindow());
    // The texts name files, and a name may hold anything: never rich text.
    box.setTextFormat(Qt::PlainText);
    if (buttons == MsgButtons::SaveDiscardCancel)
        box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    case QMessageBox::Save:
        return MsgAnswer::Save;
    case QMessageBox::Discard:
        return MsgAnswer::Discard;
    case QMessageBox::Cancel:
        return MsgAnswer::Cancel;
    default:
        // A box closed without a button: Escape on a question answers No, on the save
        // question Cancel.
        if (buttons == MsgButtons::YesNo)
            return MsgAnswer::No;
        return buttons == MsgButtons::SaveDiscardCancel ? MsgAnswer::Cancel : MsgAnswer::Ok;
    }
}

void InstallMessageBoxes()
{
    setMessageFunction(MessageBoxFunction);
}

bool RunCommand(const std::function<void()> &body)
{
    return RunReportedCommand(body, [](const std::function<void()> &report) {
        // The report is a message box of its own: shell requests wait until it is closed.
        const QScopedValueRollback<bool> busy(EditorIdle, false);
        report();
    });
}
