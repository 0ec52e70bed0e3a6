// celwright-demo-host: serves a folder as a host editor's game data and starts the Celwright
// library as a plug-in, so that plug-in mode can be tried without the host editor.

#include "FolderHost.h"
#include "HostWindow.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace {

constexpr int UsageError = 2;

// Writes the message and a help hint to stderr and returns UsageError, so callers can return its
// result straight from main.
int usageError(const QString &message)
{
    std::fprintf(stderr,
                 "celwright-demo-host: %s\n"
                 "Try 'celwright-demo-host --help' for more information.\n",
                 qPrintable(message));
    return UsageError;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("celwright-demo-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves DATA_DIR as a host editor's game data and starts the "
                       "Celwright library as its plug-in."));
    parser.addHelpOption();
    // "V" is the value name shown in help; "93.0" is the value when the option is absent.
    const QCommandLineOption versionOption(
        QStringLiteral("version"),
        QStringLiteral("Host version to report (default 93.0); below 93 the library starts "
                       "standalone."),
        QStringLiteral("V"), QStringLiteral("93.0"));
    const QCommandLineOption startOption(
        QStringLiteral("start"), QStringLiteral("Start Celwright once the window is shown."));
    parser.addOption(versionOption);
    parser.addOption(startOption);
    parser.addPositionalArgument(QStringLiteral("DATA_DIR"),
                                 QStringLiteral("Folder that holds the game data."));

    // parse only reports failure, so the error exits through usageError with code 2; showHelp
    // prints help and ends the process with code 0.
    if (!parser.parse(QApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("DATA_DIR is missing."));
    if (positional.size() > 1)
        return usageError(QStringLiteral("Only one DATA_DIR may be given."));
    const QString dataDir = positional.constFirst();
    // Exactly one positional argument must remain, and it must name an existing directory.
    if (!QFileInfo(dataDir).isDir())
        return usageError(QStringLiteral("%1 is not a folder.").arg(dataDir));

    bool ok = false;
    const QString versionValue = parser.value(versionOption);
    // Surrounding spaces are ignored, so " 93 " gives 93.0; text that parses to infinity or NaN is
    // refused by the isfinite check.
    const double version = versionValue.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(version))
        return usageError(QStringLiteral("--version wants a number, not '%1'.").arg(versionValue));

    FolderHost host(dataDir, version);
    // The window keeps a reference to host; declaring it after host makes it destroyed first, so
    // that reference never dangles.
    HostWindow window(host);
    host.setPickFunction(dialogPicker(&window));
    window.show();
    // Set after show so the handle passed on is the native window that is on screen.
    host.setWindowHandle(static_cast<std::uintptr_t>(window.winId()));

    const bool start = parser.isSet(startOption);
    // After the window is up, so that a message box or the editor has an owner on screen.
    QTimer::singleShot(0, &window, [&window, start] {
        // If loading fails, --start is ignored and the window stays open with its status message.
        if (window.loadLibrary() && start)
            window.startCelwright();
    });
    return app.exec();
}
