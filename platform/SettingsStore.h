#pragma once

#include "core/Procs.h"

#include <QString>
#include <QStringList>

// The settings store: the seven user settings and the only code that knows their keys.
//
// Where they live: QSettings(NativeFormat, UserScope, "Lanternfield", "Celwright"), that is
//   Linux:    ~/.config/Lanternfield/Celwright.conf ($XDG_CONFIG_HOME when set), group [General]
//   Windows:  the registry key HKEY_CURRENT_USER\Software\Lanternfield\Celwright
//   macOS:    ~/Library/Preferences/com.lanternfield.Celwright.plist
// Only that one place is read: the organisation-wide and system-wide fallbacks are ignored.
// Tests move the Linux file into a temporary folder with
// QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder) before any use.
//
// Six settings are the core's variables (Automip, AutoTransparent, AutoColor, ShowPalette,
// AutomipAlign, DefaultPalette in core/Procs.h); the seventh, PreviewOn, belongs to the main
// window and is passed in and out. An eighth, AutomipFilter (0 pick, 1 box filter; clamped to
// 0..1), came later under a key of its own, so the seven keep their meanings.

// Fills the six core settings and previewOn from the store, then calls WriteSettings so that the
// store holds every value, clamped, from the first run on. Reading never fails: a missing value,
// one that is not an integer where an integer is expected, or an unreadable store gives the
// default. Integers are clamped (Automip 1..4, AutomipAlign 0..1); any non-zero integer is true.
// DefaultPalette is kept only when it names an existing file; an empty value, a host file name
// (">name") and a vanished file give the default, DefaultPaletteFileName().
// When the store cannot be written afterwards, the values read stay in memory as they are.
void ReadSettings(bool &previewOn);

// The reading half of ReadSettings alone, for tools that use the settings but never store them.
void LoadSettings(bool &previewOn);
// The same values without putting them into the core's variables.
TSettings StoredSettings(bool &previewOn);

// Stores the seven settings, booleans as 0 or 1 and DefaultPalette as text; a store that holds
// them so already is left untouched (not even rewritten with the same bytes). Returns false when
// the store cannot be created or written (the folder or key cannot be made, the file is read-only
// or the write fails); nothing else changes then, and the caller may warn the user.
bool WriteSettings(bool previewOn);

// The main window's view settings, kept under keys of their own beside the seven: the frame rate
// of playback (frames per second, clamped to 1..30), whether index 0 of a transparent cel shows
// as a checkerboard, and the most recently opened files, newest first (at most MaxRecentFiles;
// values that are no text or empty are dropped). The member initialisers are the defaults.
struct TViewSettings
{
    static constexpr int MaxRecentFiles = 8;
    static constexpr int MinFrameRate = 1;
    static constexpr int MaxFrameRate = 30;

    int FrameRate = 10;
    bool Checkerboard = true;
    QStringList RecentFiles;
};

// Reading never fails: what is missing or unreadable gives the default.
TViewSettings ReadViewSettings();
// Stores the three values; false when the store cannot be written.
bool WriteViewSettings(const TViewSettings &settings);

// The default of DefaultPalette: the running program's folder with a trailing separator, then
// "dflt.cmp". In plug-in mode the program is the host editor.
QString DefaultPaletteFileName();
