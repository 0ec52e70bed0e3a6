#pragma once

// What the batch window's files share and its interface does not show.

#include "core/Message.h"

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

// Wraps a handler for connect(): a failure that escapes it ends the command with a box captioned
// "Error" (RunReportedCommand). The editor holds EditorIdle false while this window is open, so
// the report needs no guard of its own here.
template<typename Handler> auto BatchCommand(Handler handler)
{
    return [handler]() {
        RunReportedCommand(handler);
    };
}
