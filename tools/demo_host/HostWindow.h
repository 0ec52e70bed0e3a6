#pragma once

#include "FolderHost.h"

#include <QLibrary>
#include <QMainWindow>

class QLabel;
class QPushButton;
class QWidget;

// The file names the library has on this platform, as built beside this program.
QString celwrightLibraryFileName();

// A pick function that asks with a file dialog, over the active window or else over `owner`.
PickFunction dialogPicker(QWidget *owner);

// The demo host's window: shows the folder it serves and starts the library as a plug-in.
class HostWindow : public QMainWindow
{
public:
    explicit HostWindow(FolderHost &host, QWidget *parent = nullptr);

    // Loads the library beside this program, else through the system's search. On failure
    // tells the user and leaves the start button disabled.
    bool loadLibrary();
    // Runs the plug-in entry; it returns when the editor closes.
    void startCelwright();

private:
    using PluginEntryFn = unsigned char(CELWRIGHT_HOSTCALL *)(void *host);

    FolderHost &m_host;
    QPushButton *m_start = nullptr;
    QLabel *m_status = nullptr;
    QLibrary m_library;
    PluginEntryFn m_entry = nullptr;
    bool m_running = false;
};
