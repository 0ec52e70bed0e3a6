#include "SettingsStore.h"

#include "core/Procs.h"
#include "platform/Process.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

namespace {

// ---- The settings, each declared once --------------------------------------------------------

struct IntegerSetting
{
    const char *key;
    int defaultValue;
    int minimum;
    int maximum;
};

struct BooleanSetting
{
    const char *key;
    bool defaultValue;
};

// A file name whose default depends on where the program runs (DefaultPaletteFileName).
struct FileNameSetting
{
    const char *key;
};

// In the order in which they are read and written; the defaults are the core's (TSettings).
const TSettings defaults;
const IntegerSetting kAutomip {"Automip", defaults.Automip, 1, MaxLevels};
constexpr BooleanSetting kPreviewOn {"PreviewOn", false};
const BooleanSetting kAutoTransparent {"AutoTransparent", defaults.AutoTransparent};
const BooleanSetting kAutoColor {"AutoColor", defaults.AutoColor};
const BooleanSetting kShowPalette {"ShowPalette", defaults.ShowPalette};
const IntegerSetting kAutomipAlign {"AutomipAlign", defaults.AutomipAlign, 0, 1};
constexpr FileNameSetting kDefaultPalette {"DefaultPalette"};
// Added after the seven above, so that they keep their keys and meanings.
const IntegerSetting kAutomipFilter {"AutomipFilter", defaults.AutomipFilter, 0, 1};

// The main window's view settings (TViewSettings holds their defaults and limits).
const TViewSettings viewDefaults;
const IntegerSetting kFrameRate {"FrameRate", viewDefaults.FrameRate, TViewSettings::MinFrameRate,
                                 TViewSettings::MaxFrameRate};
const BooleanSetting kCheckerboard {"Checkerboard", viewDefaults.Checkerboard};
constexpr char kRecentFiles[] = "RecentFiles";

// ---- Reading and writing one value ---------------------------------------------------------

QString keyOf(const char *key)
{
    return QString::fromLatin1(key);
}

// The stored value as a 32-bit integer, or nothing when it is missing or does not parse as one
// (the .conf file holds every value as text; the registry may hold a string where a number
// belongs).
// A null store stands for one that cannot be read: every value is missing.
std::optional<int> storedInteger(const QSettings *store, const char *key)
{
    const QVariant value = store ? store->value(keyOf(key)) : QVariant();
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<std::int32_t>::min()
        || number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return int(number);
}

int read(const QSettings *store, const IntegerSetting &setting)
{
    const std::optional<int> stored = storedInteger(store, setting.key);
    if (!stored)
        return setting.defaultValue;
    return std::clamp(*stored, setting.minimum, setting.maximum);
}

bool read(const QSettings *store, const BooleanSetting &setting)
{
    const std::optional<int> stored = storedInteger(store, setting.key);
    return stored ? *stored != 0 : setting.defaultValue;
}

QString read(const QSettings *store, const FileNameSetting &setting)
{
    const QVariant value = store ? store->value(keyOf(setting.key)) : QVariant();
    // A hand-edited .conf line with an unquoted comma reads back as a list: not a file name.
    if (value.typeId() != QMetaType::QString)
        return DefaultPaletteFileName();
    const QString fileName = value.toString();
    // A host file name cannot be read before the host is known, and the file may have gone.
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('>'))
        || !QFileInfo(fileName).isFile())
        return DefaultPaletteFileName();
    return fileName;
}

// A value as the store holds it once written: booleans as 0 or 1.
QVariant storedForm(const IntegerSetting &, int value)
{
    return value;
}

QVariant storedForm(const BooleanSetting &, bool value)
{
    return value ? 1 : 0;
}

QVariant storedForm(const FileNameSetting &, const QString &value)
{
    return value;
}

// The .conf file gives every value back as text; the registry and property lists keep types.
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
constexpr bool StoreHoldsText = false;
#else
constexpr bool StoreHoldsText = true;
#endif

// True when writing `value` under `key` would leave the store as it is.
bool holds(const QSettings &store, const char *key, const QVariant &value)
{
    const QVariant stored = store.value(keyOf(key));
    if (!stored.isValid())
        return false;
    if (stored.typeId() == value.typeId())
        return stored == value;
    return StoreHoldsText && stored.typeId() == QMetaType::QString
        && stored.toString() == value.toString();
}

// ---- The store -----------------------------------------------------------------------------

// The user's own key only: fallbacks would read an organisation-wide or system-wide copy that
// this program never writes.
class Store : public QSettings
{
public:
    Store()
        : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lanternfield"),
                    QStringLiteral("Celwright"))
    {
        setFallbacksEnabled(false);
    }
};

} // namespace

QString DefaultPaletteFileName()
{
    return QDir::toNativeSeparators(ExecutableDirectory()) + QDir::separator()
        + QStringLiteral("dflt.cmp");
}

void ReadSettings(bool &previewOn)
{
    LoadSettings(previewOn);
    // A store that cannot be written leaves the values just read in memory; nothing to undo.
    WriteSettings(previewOn);
}

void LoadSettings(bool &previewOn)
{
    ApplySettings(StoredSettings(previewOn));
}

TSettings StoredSettings(bool &previewOn)
{
    const Store store;
    // A store that cannot be read counts as none at all; with nothing stored yet every value
    // below is missing and takes its default just the same.
    const QSettings *source = store.status() == QSettings::NoError ? &store : nullptr;

    TSettings settings;
    settings.Automip = std::uint8_t(read(source, kAutomip));
    previewOn = read(source, kPreviewOn);
    settings.AutoTransparent = read(source, kAutoTransparent);
    settings.AutoColor = read(source, kAutoColor);
    settings.ShowPalette = read(source, kShowPalette);
    settings.AutomipAlign = std::uint8_t(read(source, kAutomipAlign));
    settings.DefaultPalette = read(source, kDefaultPalette);
    settings.AutomipFilter = std::uint8_t(read(source, kAutomipFilter));
    return settings;
}

bool WriteSettings(bool previewOn)
{
    Store store;
    // Checked first so that a refused write leaves no pending values behind in Qt's shared
    // per-file cache for the next QSettings of this process to pick up.
    if (store.status() != QSettings::NoError || !store.isWritable())
        return false;

    const struct
    {
        const char *key;
        QVariant value;
    } values[] = {
        {kAutomip.key, storedForm(kAutomip, Automip)},
        {kPreviewOn.key, storedForm(kPreviewOn, previewOn)},
        {kAutoTransparent.key, storedForm(kAutoTransparent, AutoTransparent)},
        {kAutoColor.key, storedForm(kAutoColor, AutoColor)},
        {kShowPalette.key, storedForm(kShowPalette, ShowPalette)},
        {kAutomipAlign.key, storedForm(kAutomipAlign, AutomipAlign)},
        {kDefaultPalette.key, storedForm(kDefaultPalette, DefaultPalette)},
        {kAutomipFilter.key, storedForm(kAutomipFilter, AutomipFilter)},
    };
    // Every start and every close stores the settings; rewriting and flushing an unchanged file
    // each time would cost more than the rest of the start.
    if (std::all_of(std::begin(values), std::end(values),
                    [&store](const auto &v) { return holds(store, v.key, v.value); }))
        return true;
    for (const auto &v : values)
        store.setValue(keyOf(v.key), v.value);
    store.sync();
    return store.status() == QSettings::NoError;
}

TViewSettings ReadViewSettings()
{
    const Store store;
    const QSettings *source = store.status() == QSettings::NoError ? &store : nullptr;
    TViewSettings settings;
    settings.FrameRate = read(source, kFrameRate);
    settings.Checkerboard = read(source, kCheckerboard);
    const QVariant recent = source ? source->value(keyOf(kRecentFiles)) : QVariant();
    // One name is stored as a plain text, several as a list.
    const QStringList names = recent.typeId() == QMetaType::QString ? QStringList {recent.toString()}
        : recent.typeId() == QMetaType::QStringList                 ? recent.toStringList()
                                                                    : QStringList();
    for (const QString &name : names)
        if (!name.isEmpty() && !settings.RecentFiles.contains(name)
            && settings.RecentFiles.size() < TViewSettings::MaxRecentFiles)
            settings.RecentFiles.append(name);
    return settings;
}

bool WriteViewSettings(const TViewSettings &settings)
{
    Store store;
    if (store.status() != QSettings::NoError || !store.isWritable())
        return false;
    store.setValue(keyOf(kFrameRate.key),
                   storedForm(kFrameRate, std::clamp(settings.FrameRate, kFrameRate.minimum,
                                                     kFrameRate.maximum)));
    store.setValue(keyOf(kCheckerboard.key), storedForm(kCheckerboard, settings.Checkerboard));
    store.setValue(keyOf(kRecentFiles),
                   QStringList(settings.RecentFiles.mid(0, TViewSettings::MaxRecentFiles)));
    store.sync();
    return store.status() == QSettings::NoError;
}
