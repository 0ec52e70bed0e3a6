#pragma once

// What the batch window's files share and its interface does not show.

#include <QIcon>

#include <functional>

// The pictures of the batch window's buttons, drawn in code.
enum class BatchGlyph {
    AddFiles,
    AddFromHost,
    RemoveFiles,
    ClearList,
    OpenPalette,
    HostPalette,
    Folder,
    Convert,
    Close
};
QIcon MakeBatchGlyph(BatchGlyph which);

// Runs one handler body: a failure that escapes it ends the command with a box captioned "Error"
// instead of unwinding into Qt's event loop. (The editor holds EditorIdle false while this window
// is open, so nothing else needs guarding here.)
void RunBatchCommand(const std::function<void()> &body);

template<typename Handler> auto BatchCommand(Handler handler)
{
    return [handler]() {
        RunBatchCommand(handler);
    };
}
