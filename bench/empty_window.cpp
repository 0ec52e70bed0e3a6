// empty_window: the reference for the editor's start-up time. An empty QMainWindow of the given
// size with the editor's window flags, shown as the editor shows its main window.
//
//   empty_window WIDTH HEIGHT

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>

int main(int argc, char *argv[])
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 400;
    const int height = argc > 2 ? std::atoi(argv[2]) : 300;
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(width, height);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
