#pragma once

#include "MainWindow.h"

#include "core/Texture.h"

#include <QString>

// What the main window's command files share beyond the unit's header.

// Held for the life of a command that may change CurrentTexture: when the command ends, on every
// way out, a change becomes one undo step under the command's name.
class TextureEdit
{
public:
    TextureEdit(Tm_main &window, const QString &name);
    ~TextureEdit();
    TextureEdit(const TextureEdit &) = delete;
    TextureEdit &operator=(const TextureEdit &) = delete;

private:
    Tm_main &m_window;
    QString m_name;
    TTexture m_before;
    int m_cel;
    int m_level;
};
