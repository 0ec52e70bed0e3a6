// celwright: hands its command line to the library that holds the editor and waits for it.

#include "Launcher.h"

#include "platform/Process.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// A message box without owner; then the program ends (always with exit code 0).
int FatalError(int argc, char *argv[], const QString &message, const QString &caption)
{
    QApplication app(argc, argv);
    QMessageBox::critical(nullptr, caption, message);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // No application object here: the library makes its own for the editor.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);

    const QByteArray commandText = JoinArguments(arguments);
    // Only a file is handed over, and only for that is an application object made here: the
    // library makes the editor's own.
    if (!commandText.isEmpty()) {
        QCoreApplication app(argc, argv);
        const ShellAnswer answer = HandToRunningEditor(commandText);
        if (answer == ShellAnswer::Taken)
            return 0;
        // The editor that runs shows why; here only the exit code and one line tell it.
        if (answer != ShellAnswer::NoServer) {
            std::fprintf(stderr, "%s\n", NotHandedMessage(commandText, answer).toLocal8Bit().constData());
            return 1;
        }
    }

    switch (LaunchLibrary(ExecutableDirectory(), commandText)) {
    case LaunchResult::LibraryNotFound:
        return FatalError(argc, argv, LibraryNotFoundMessage(), QStringLiteral("Error"));
    case LaunchResult::LibraryCorrupt:
        return FatalError(argc, argv, LibraryCorruptMessage(), QStringLiteral("Error"));
    case LaunchResult::Started:
        break;
    }
    return 0;
}
