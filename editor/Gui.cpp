#include "Gui.h"

#include "main.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <exception>
#include <new>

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
    const bool question = buttons == MsgButtons::YesNo;
    QMessageBox box(boxIcon, caption, text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    QApplication::activeWindow());
    const int result = box.exec();
    if (!question)
        return MsgAnswer::Ok;
    return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

void InstallMessageBoxes()
{
    setMessageFunction(MessageBoxFunction);
}

bool RunCommand(const std::function<void()> &body)
{
    QString error;
    try {
        body();
        return true;
    } catch (const CoreError &e) {
        error = e.message();
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("There is not enough memory to complete the command.");
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QStringLiteral("The command failed for an unknown reason.");
    }
    // The report is a message box of its own: shell requests wait until it is closed.
    const bool wasIdle = EditorIdle;
    EditorIdle = false;
    try {
        showMessage(error, QStringLiteral("Error"), MsgIcon::Error);
    } catch (...) {
        // Nothing more can be reported; the command has ended either way.
    }
    EditorIdle = wasIdle;
    return false;
}
