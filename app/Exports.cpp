// The library's two exports. They are the only ways into the library from outside.

#include "app/Startup.h"
#include "core/FileNames.h"
#include "editor/Gui.h"

#include <QString>

#if defined(_WIN32)
#define CELWRIGHT_EXPORT extern "C" __declspec(dllexport)
#else
#define CELWRIGHT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define CELWRIGHT_ENTRYCALL __stdcall
#else
#define CELWRIGHT_ENTRYCALL
#endif

// Standalone start with the launcher's command line (8-bit text, may be empty). Returns when
// the editor has closed, or at once when another editor runs. A file name keeps the bytes the
// system gave, UTF-8 or not.
CELWRIGHT_EXPORT unsigned char CELWRIGHT_ENTRYCALL startupcall(const char *commandText)
{
    // The text belongs to the caller: it is copied at once.
    const QString command = FileNameFromNative(QByteArray(commandText ? commandText : ""));
    return RunEntry([&command] {
        InstallMessageBoxes();
        return EntryStartup(command);
    });
}

// Plug-in start with the host editor's object, which the library keeps and never frees.
CELWRIGHT_EXPORT unsigned char CELWRIGHT_ENTRYCALL QuarryPluginLoadStdCall(void *host)
{
    return RunEntry([host] {
        InstallMessageBoxes();
        return EntryPlugin(host);
    });
}
