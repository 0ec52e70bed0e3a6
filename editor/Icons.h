#pragma once

#include "platform/FileTypes.h"

#include <QIcon>
#include <QImage>

class QAbstractButton;

// The small pictures of the main window's buttons, the application's own icon and the icons of
// its two file types, drawn in code.
enum class EditorIcon {
    Transparency,
    Color,
    Menu,
    OpenPalette,
    HostPalette,
    SaveMat,
    SaveScript,
    Application,
    Texture, // a texture file (.mat)
    Script // a build script (.cws)
};

QIcon MakeEditorIcon(EditorIcon which);
// Gives a button its picture: at once when it is to be shown, else (a host control hidden until a
// plug-in start) when it is first shown, so that a start draws only the pictures it shows.
void SetEditorIcon(QAbstractButton *button, EditorIcon which);
// One picture drawn at `size` x `size` pixels, for places that need an image, not an icon.
QImage EditorIconImage(EditorIcon which, int size);
// The pictures the file-type association installs, large enough for every size a desktop shows.
TFileTypeIcons FileTypeIcons();
