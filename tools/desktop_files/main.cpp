// celwright-desktop-files DATA_DIR: writes the shared-MIME-info package, the hicolor icons and
// the desktop entry under DATA_DIR as the file-type association writes them, with a desktop entry
// that runs the launcher from PATH, for a package to install under /usr/share.

#include "editor/Icons.h"
#include "platform/FileTypes.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: celwright-desktop-files DATA_DIR\n");
        return 2;
    }
    // The icons are drawn with text; a build machine has no display to draw them on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString error;
    if (!WriteDesktopFiles(QString::fromLocal8Bit(argv[1]), QStringLiteral("celwright"),
                           FileTypeIcons(), error)) {
        std::fprintf(stderr, "celwright-desktop-files: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
