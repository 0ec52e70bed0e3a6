#pragma once

#include <QImage>
#include <QString>

// The association of texture files (.mat) and build scripts (.cws) with the editor, so that
// opening one from the desktop reaches it.
//
// Linux: a shared-MIME-info package, a desktop entry that runs the launcher with the file, the
// icons in the hicolor theme and the default application in mimeapps.list, all in the user's
// XDG data and config folders. Windows: the classes "CLWT.Texture" and "CLWT.Script" under
// HKEY_CURRENT_USER\Software\Classes. Registering twice gives the same result as once.

// The pictures the registration installs; the platform layer draws none itself.
struct TFileTypeIcons
{
    QImage Application;
    QImage Texture;
    QImage Script;
};

// Registers both types for the editor whose library is `libraryFileName` (the launcher is
// expected in the same folder). Returns false when something cannot be written, with `error`
// naming it; what was written before it stays.
bool RegisterClasses(const QString &libraryFileName, const TFileTypeIcons &icons, QString &error);

#ifndef _WIN32
// The shared-MIME-info package, the icons and the desktop entry (whose command runs `launcher`,
// a path or a program found on PATH) under `dataFolder`, as RegisterClasses writes them into the
// user's XDG data folder; a package installs the same files under /usr/share. Nothing else is
// written and no cache is refreshed.
bool WriteDesktopFiles(const QString &dataFolder, const QString &launcher,
                       const TFileTypeIcons &icons, QString &error);
#endif
