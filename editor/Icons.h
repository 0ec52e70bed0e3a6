#pragma once

#include <QIcon>

// The small pictures of the main window's buttons, drawn in code.
enum class EditorIcon { Transparency, Color, Menu, OpenPalette, HostPalette, SaveMat, SaveScript };

QIcon MakeEditorIcon(EditorIcon which);
