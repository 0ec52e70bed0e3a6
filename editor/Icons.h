#pragma once

#include <QIcon>

// The small pictures of the main window's buttons, and the application's own icon, drawn in code.
enum class EditorIcon {
    Transparency,
    Color,
    Menu,
    OpenPalette,
    HostPalette,
    SaveMat,
    SaveScript,
    Application
};

QIcon MakeEditorIcon(EditorIcon which);
