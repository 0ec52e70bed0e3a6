// The file-type association on freedesktop systems: everything goes into the user's own XDG
// folders, so nothing needs root, and every file is written whole or not at all.

#include "FileTypes.h"

#include "core/Message.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString DesktopId = QStringLiteral("celwright.desktop");
const QString AppIconName = QStringLiteral("celwright");

struct FileType
{
    QString mimeType;
    QString description;
    QString pattern;
    const QImage TFileTypeIcons::*icon;
};

const FileType Texture {QStringLiteral("application/x-celwright-texture"),
                        QStringLiteral("Celwright JK Texture"), QStringLiteral("*.mat"),
                        &TFileTypeIcons::Texture};
const FileType Script {QStringLiteral("application/x-celwright-script"),
                       QStringLiteral("Celwright Script"), QStringLiteral("*.cws"),
                       &TFileTypeIcons::Script};

// The icon theme looks up a MIME type's icon under the type's name with '/' turned into '-'.
QString iconName(const FileType &type)
{
    return QString(type.mimeType).replace(QLatin1Char('/'), QLatin1Char('-'));
}

// One of the desktop's base folders (XDG_DATA_HOME, XDG_CONFIG_HOME): the variable when it holds an
// absolute path (a relative one is to be ignored), otherwise the folder below the home folder.
QString xdgFolder(const char *variable, const QString &underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + underHome;
}

// The glob weight lifts *.mat above the other programs' types that claim the same pattern
// (the default weight is 50); the magic bytes tell a texture apart from those files by content.
QByteArray mimePackage()
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    for (const FileType *type : {&Texture, &Script}) {
        xml += QStringLiteral("  <mime-type type=\"%1\">\n").arg(type->mimeType);
        xml += QStringLiteral("    <comment>%1</comment>\n").arg(type->description.toHtmlEscaped());
        xml += QStringLiteral("    <icon name=\"%1\"/>\n").arg(iconName(*type));
        if (type == &Script)
            xml += QStringLiteral("    <sub-class-of type=\"text/plain\"/>\n");
        // Patterns without case-sensitive="true" match in any letter case: *.MAT as well.
        xml += QStringLiteral("    <glob pattern=\"%1\" weight=\"60\"/>\n").arg(type->pattern);
        if (type == &Texture)
            xml += QStringLiteral("    <magic priority=\"60\">\n"
                                  "      <match type=\"string\" offset=\"0\" value=\"MAT \"/>\n"
                                  "    </magic>\n");
        xml += QStringLiteral("  </mime-type>\n");
    }
    xml += QStringLiteral("</mime-info>\n");
    return xml.toUtf8();
}

// The program as one argument of a desktop entry's Exec key: quoted, with the characters that
// stay special inside quotes escaped, a literal percent sign doubled, and then the escapes that
// every string value of a desktop entry takes (so each backslash is written twice).
QString execArgument(const QString &program)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');

    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray desktopEntry(const QString &launcher)
{
    QString entry = QStringLiteral("[Desktop Entry]\n"
                                   "Type=Application\n"
                                   "Version=1.4\n"
                                   "Name=Celwright\n"
                                   "GenericName=Texture Editor\n"
                                   "Comment=Edit and convert Jedi Knight MAT textures\n");
    entry += QStringLiteral("Exec=%1 %f\n").arg(execArgument(launcher));
    entry += QStringLiteral("Icon=%1\n").arg(AppIconName);
    entry += QStringLiteral("Terminal=false\n"
                            "Categories=Graphics;2DGraphics;RasterGraphics;\n");
    entry += QStringLiteral("MimeType=%1;%2;\n").arg(Texture.mimeType, Script.mimeType);
    return entry.toUtf8();
}

// A [Removed Associations] line for one of our types without our desktop entry in its list;
// empty when nothing else is left in it, the line itself when it does not name our entry.
QByteArray withoutOurEntry(const QByteArray &line, const QByteArray &key, const QByteArray &value)
{
    QList<QByteArray> kept;
    bool named = false;
    for (const QByteArray &id : value.split(';')) {
        const QByteArray trimmed = id.trimmed();
        if (trimmed == DesktopId.toUtf8())
            named = true;
        else if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    if (!named)
        return line;
    return kept.isEmpty() ? QByteArray() : key + '=' + kept.join(';') + ';';
}

// `existing` with the desktop entry as the default application of both types. Every other line
// stays as it was; the types' earlier defaults (another program's, or ours) give way to one line
// each at the place of the first of them, so doing it again changes nothing. An earlier removal
// of our entry for these types is taken back, since the user now asks for it.
QByteArray mimeAppsList(const QByteArray &existing)
{
    const QByteArray defaults = "[Default Applications]";
    const QByteArray removed = "[Removed Associations]";
    const QList<QByteArray> ours = {Texture.mimeType.toUtf8(), Script.mimeType.toUtf8()};

    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QList<QByteArray> result;
    qsizetype insertAt = -1; // where the first replaced default stood
    qsizetype groupEnd = -1; // after the last line of the first [Default Applications] group
    enum { Other, FirstDefaults, LaterDefaults, Removed } where = Other;
    for (const QByteArray &line : std::as_const(lines)) {
        const QByteArray text = line.trimmed();
        if (text.startsWith('[')) {
            if (text == defaults)
                where = groupEnd < 0 ? FirstDefaults : LaterDefaults;
            else
                where = text == removed ? Removed : Other;
            result.append(line);
            if (where == FirstDefaults)
                groupEnd = result.size();
            continue;
        }
        const qsizetype equals = text.indexOf('=');
        const QByteArray key = equals > 0 ? text.left(equals).trimmed() : QByteArray();
        if (where != Other && ours.contains(key)) {
            if (where == Removed) {
                const QByteArray rest = withoutOurEntry(line, key, text.mid(equals + 1));
                if (!rest.isEmpty())
                    result.append(rest);
                continue;
            }
            if (where == FirstDefaults && insertAt < 0)
                insertAt = result.size();
            continue;
        }
        result.append(line);
        if (where == FirstDefaults && !text.isEmpty())
            groupEnd = result.size();
    }
    if (groupEnd < 0) {
        if (!result.isEmpty() && !result.last().trimmed().isEmpty())
            result.append(QByteArray());
        result.append(defaults);
        groupEnd = result.size();
    }
    const QByteArray id = DesktopId.toUtf8();
    result.insert(insertAt >= 0 ? insertAt : groupEnd, ours[1] + '=' + id + ';');
    result.insert(insertAt >= 0 ? insertAt : groupEnd, ours[0] + '=' + id + ';');
    return result.join('\n') + '\n';
}

// Writes `bytes` to `fileName` through a temporary file, making its folder first. A file that
// already holds these bytes is left alone.
bool writeFile(const QString &fileName, const QByteArray &bytes, QString &error)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        error = CannotCreateText(folder, QStringLiteral("the folder cannot be made"));
        return false;
    }
    QFile current(fileName);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size()
        && current.readAll() == bytes)
        return true;
    current.close();

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        error = CannotCreateText(fileName, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error = CannotWriteText(fileName, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

// The sizes the hicolor theme has folders for, up to the largest an icon of a file manager needs.
constexpr int IconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QByteArray pngAt(const QImage &picture, int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        const QImage scaled = picture.size() == image.size()
            ? picture
            : picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&image);
        p.drawImage((size - scaled.width()) / 2, (size - scaled.height()) / 2, scaled);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

bool writeIcon(const QString &iconsFolder, const QString &context, const QString &name,
               const QImage &picture, QString &error)
{
    for (const int size : IconSizes) {
        const QString fileName = QStringLiteral("%1/hicolor/%2x%2/%3/%4.png")
                                     .arg(iconsFolder)
                                     .arg(size)
                                     .arg(context, name);
        const QByteArray png = pngAt(picture, size);
        if (png.isEmpty()) {
            error = CannotWriteText(fileName, QStringLiteral("the picture cannot be encoded"));
            return false;
        }
        if (!writeFile(fileName, png, error))
            return false;
    }
    return true;
}

// Runs a cache tool of the desktop on the user's folder. A desktop without the tool reads the
// folders directly, so its absence is no failure; a tool that fails or hangs is one.
bool runCacheTool(const QString &program, const QString &folder, QString &error)
{
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        return true;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(executable, {folder});
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        error = QStringLiteral("%1 did not finish within 30 seconds").arg(program);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        error = QStringLiteral("%1 failed on %2%3")
                    .arg(program, QDir::toNativeSeparators(folder),
                         output.isEmpty() ? QString() : QStringLiteral(": ") + output);
        return false;
    }
    return true;
}

} // namespace

bool WriteDesktopFiles(const QString &dataFolder, const QString &launcher,
                       const TFileTypeIcons &icons, QString &error)
{
    // The types first, then their pictures, then the program that opens them.
    if (!writeFile(dataFolder + QStringLiteral("/mime/packages/celwright.xml"), mimePackage(),
                   error))
        return false;
    const QString iconsFolder = dataFolder + QStringLiteral("/icons");
    if (!writeIcon(iconsFolder, QStringLiteral("apps"), AppIconName, icons.Application, error))
        return false;
    for (const FileType *type : {&Texture, &Script}) {
        if (!writeIcon(iconsFolder, QStringLiteral("mimetypes"), iconName(*type),
                       icons.*(type->icon), error))
            return false;
    }
    return writeFile(dataFolder + QStringLiteral("/applications/") + DesktopId,
                     desktopEntry(launcher), error);
}

bool RegisterClasses(const QString &libraryFileName, const TFileTypeIcons &icons, QString &error)
{
    if (libraryFileName.isEmpty()) {
        error = QStringLiteral("The program's folder is unknown, so the file types cannot be "
                               "associated with it.");
        return false;
    }
    const struct
    {
        const QImage &picture;
        QString what;
    } pictures[] = {{icons.Application, QStringLiteral("application")},
                    {icons.Texture, QStringLiteral("texture")},
                    {icons.Script, QStringLiteral("script")}};
    for (const auto &picture : pictures) {
        if (picture.picture.isNull()) {
            error = QStringLiteral("The %1 icon has no picture.").arg(picture.what);
            return false;
        }
    }

    const QString data = xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    const QString config = xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    const QString launcher
        = QFileInfo(libraryFileName).absolutePath() + QStringLiteral("/celwright");

    // The types, their pictures and the program first, and last the choice of that program as
    // their default.
    if (!WriteDesktopFiles(data, launcher, icons, error))
        return false;
    const QString applications = data + QStringLiteral("/applications");

    const QString listName = config + QStringLiteral("/mimeapps.list");
    QByteArray existing;
    QFile list(listName);
    if (list.exists()) {
        if (!list.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read %1: %2")
                        .arg(QDir::toNativeSeparators(listName), list.errorString());
            return false;
        }
        existing = list.readAll();
        list.close();
    }
    if (!writeFile(listName, mimeAppsList(existing), error))
        return false;

    return runCacheTool(QStringLiteral("update-mime-database"), data + QStringLiteral("/mime"),
                        error)
        && runCacheTool(QStringLiteral("update-desktop-database"), applications, error);
}
