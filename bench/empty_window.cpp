// empty_window: the reference for the editor's start-up time. An empty QMainWindow of the given
// size with the editor's window flags, shown as the editor shows its main window. With "label",
// the window holds one line of text, the least a window with text pays for: the fonts'
// configuration, a first font, and the accessibility bridge that the first text starts.
//
//   empty_window WIDTH HEIGHT [label]

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 400;
    const int height = argc > 2 ? std::atoi(argv[2]) : 300;
    const bool label = argc > 3 && std::strcmp(argv[3], "label") == 0;
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    if (label)
        window.setCentralWidget(new QLabel(QStringLiteral("Celwright")));
    window.setFixedSize(width, height);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
