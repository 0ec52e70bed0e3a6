// The file-type association on Windows: the classes under HKEY_CURRENT_USER\Software\Classes,
// which the shell merges into HKEY_CLASSES_ROOT, so no administrator rights are needed.

#include "FileTypes.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN

#include <windows.h>

#include <shlobj.h>

#include <cwchar>
#include <string>

namespace {

const QString ClassesRoot = QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes");

struct FileType
{
    QString extension;
    QString classKey;
    QString description;
    int iconIndex;
};

// A registry key that closes itself.
class RegistryKey
{
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey &) = delete;
    RegistryKey &operator=(const RegistryKey &) = delete;
    ~RegistryKey()
    {
        if (handle)
            RegCloseKey(handle);
    }
    HKEY handle = nullptr;
};

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// `path` is the key below the classes' root.
QString failure(const QString &path, LONG code)
{
    return QStringLiteral("Cannot write %1\\%2: %3")
        .arg(ClassesRoot, path, qt_error_string(int(code)));
}

// Creates or opens `name` below `parent`; `path` names the new key below the classes' root.
bool createKey(HKEY parent, const QString &name, const QString &path, RegistryKey &key,
               QString &error)
{
    const LONG code
        = RegCreateKeyExW(parent, wide(name).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_READ | KEY_WRITE, nullptr, &key.handle, nullptr);
    if (code != ERROR_SUCCESS) {
        key.handle = nullptr;
        error = failure(path, code);
        return false;
    }
    return true;
}

// Sets a text value of `key`; an empty name is the key's default value.
bool setText(const RegistryKey &key, const QString &path, const QString &name, const QString &value,
             QString &error)
{
    const std::wstring valueName = wide(name);
    const std::wstring data = wide(value);
    const LONG code = RegSetValueExW(key.handle, name.isEmpty() ? nullptr : valueName.c_str(), 0,
                                     REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()),
                                     DWORD((data.size() + 1) * sizeof(wchar_t)));
    if (code != ERROR_SUCCESS) {
        error = failure(path, code);
        return false;
    }
    return true;
}

// Creates or opens `path` and sets its default value.
bool setKeyDefault(HKEY root, const QString &path, const QString &value, QString &error)
{
    RegistryKey key;
    return createKey(root, path, path, key, error) && setText(key, path, QString(), value, error);
}

// The default value of an existing key; empty when the key or the value is missing.
QString existingDefault(HKEY root, const QString &path)
{
    RegistryKey key;
    if (RegOpenKeyExW(root, wide(path).c_str(), 0, KEY_READ, &key.handle) != ERROR_SUCCESS) {
        key.handle = nullptr;
        return {};
    }
    DWORD size = 0;
    if (RegGetValueW(key.handle, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size)
            != ERROR_SUCCESS
        || size < sizeof(wchar_t))
        return {};
    std::wstring value(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(key.handle, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size)
        != ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return QString::fromStdWString(value);
}

bool registerType(HKEY classes, const FileType &type, const QString &libraryFolder, QString &error)
{
    // Case matters: a class key spelt otherwise is another program's and is replaced.
    if (existingDefault(classes, type.extension) != type.classKey) {
        RegistryKey extension;
        if (!createKey(classes, type.extension, type.extension, extension, error)
            || !setText(extension, type.extension, QString(), type.classKey, error))
            return false;
        const QString shellNewPath = type.extension + QStringLiteral("\\ShellNew");
        RegistryKey shellNew;
        if (!createKey(extension.handle, QStringLiteral("ShellNew"), shellNewPath, shellNew, error)
            || !setText(shellNew, shellNewPath, QStringLiteral("NullFile"), QString(), error))
            return false;
        for (const wchar_t *name : {L"FileName", L"command"}) {
            const LONG code = RegDeleteValueW(shellNew.handle, name);
            if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) {
                error = failure(shellNewPath, code);
                return false;
            }
        }
    }

    // No "ddeexec" key: the launcher hands a file to a running editor itself, over the editor's
    // local socket. With a DDE command Explorer would look for a DDE server, which this editor
    // does not run, and report a failure after starting the launcher.
    const QString open = type.classKey + QStringLiteral("\\Shell\\Open");
    return setKeyDefault(classes, type.classKey, type.description, error)
        && setKeyDefault(classes, type.classKey + QStringLiteral("\\DefaultIcon"),
                         libraryFolder + QStringLiteral("\\celwrght.dll,%1").arg(type.iconIndex),
                         error)
        && setKeyDefault(classes, open, QStringLiteral("&Open"), error)
        && setKeyDefault(classes, open + QStringLiteral("\\command"),
                         libraryFolder + QStringLiteral("\\celwright.exe \"%1\""), error);
}

} // namespace

bool RegisterClasses(const QString &libraryFileName, const TFileTypeIcons &, QString &error)
{
    if (libraryFileName.isEmpty()) {
        error = QStringLiteral("The program's folder is unknown, so the file types cannot be "
                               "associated with it.");
        return false;
    }
    // The folder without a trailing separator, which a drive's root would otherwise keep.
    QString libraryFolder = QDir::toNativeSeparators(QFileInfo(libraryFileName).absolutePath());
    while (libraryFolder.endsWith(QLatin1Char('\\')))
        libraryFolder.chop(1);

    RegistryKey classes;
    const LONG code = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                                      REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                      &classes.handle, nullptr);
    if (code != ERROR_SUCCESS) {
        classes.handle = nullptr;
        error = QStringLiteral("Cannot write %1: %2").arg(ClassesRoot, qt_error_string(int(code)));
        return false;
    }
    const FileType types[] = {
        {QStringLiteral(".mat"), QStringLiteral("CLWT.Texture"),
         QStringLiteral("Celwright JK Texture"), 1},
        {QStringLiteral(".cws"), QStringLiteral("CLWT.Script"), QStringLiteral("Celwright Script"),
         2},
    };
    for (const FileType &type : types) {
        if (!registerType(classes.handle, type, libraryFolder, error))
            return false;
    }
    // Explorer caches the icons and verbs of file types until it is told they changed.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return true;
}

#endif // Q_OS_WIN
