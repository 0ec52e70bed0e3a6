/*
 * Checks that RegisterClasses writes a shared-mime-info package, a desktop entry, hicolor theme
 * icons and default-application lines into the data/ and config/ folders under the fixture's
 * temporary path. The helpers read the written files back, so assertions compare parsed values
 * rather than raw bytes. parseMimePackage reads the XML package, keyValue reads desktop-entry
 * keys, and snapshot captures whole folders so two runs can be compared byte for byte. Each test
 * calls registerIn, which clears the previous error before every registration. Checks that depend
 * on the desktop's cache tools or the validator run only when those programs are found on PATH.
 */
#include "platform/FileTypes.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace {

const QString TextureType = QStringLiteral("application/x-celwright-texture");
const QString ScriptType = QStringLiteral("application/x-celwright-script");

// Three solid images, each a different colour, so a test can tell which source produced a written
// icon by sampling its centre pixel.
TFileTypeIcons testIcons()
{
    // A QImage constructed with a size holds uninitialised pixels, so each one is filled below to
    // give it a known colour.
    TFileTypeIcons icons {QImage(256, 256, QImage::Format_ARGB32),
                          QImage(256, 256, QImage::Format_ARGB32),
                          QImage(256, 256, QImage::Format_ARGB32)};
    icons.Application.fill(QColor(200, 120, 40));
    icons.Texture.fill(QColor(40, 120, 200));
    icons.Script.fill(QColor(250, 250, 250));
    return icons;
}

// Every file below `folder`, by its path relative to it, with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // A QMap sorts by key, so two snapshots compare equal exactly when they hold the same relative
    // paths with the same bytes, whatever order the iterator visits them in.
    QMap<QString, QByteArray> files;
    // Hidden includes dot files and Subdirectories recurses; only files are listed, so an empty
    // folder leaves no trace.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QFile file(name);
        // If the open fails, readAll returns empty bytes and the file is still recorded, under its
        // path.
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(name), file.readAll());
    }
    return files;
}

// The mime types the package declares: type -> (comment, glob, icon).
struct Declared
{
    QString comment, glob, icon;
};
// current holds the type of the latest mime-type element, and each comment, glob or icon element
// is stored under it. When an element repeats inside one type, such as several comment elements,
// only the last one is kept.
QMap<QString, Declared> parseMimePackage(const QByteArray &xml, QString &error)
{
    QMap<QString, Declared> types;
    QXmlStreamReader reader(xml);
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const auto name = reader.name();
        if (name == QLatin1String("mime-type")) {
            current = reader.attributes().value(QLatin1String("type")).toString();
            types.insert(current, {});
        } else if (name == QLatin1String("comment")) {
            // readElementText consumes everything up to the matching end element, so the loop
            // resumes after it.
            types[current].comment = reader.readElementText();
        } else if (name == QLatin1String("glob")) {
            types[current].glob = reader.attributes().value(QLatin1String("pattern")).toString();
        } else if (name == QLatin1String("icon")) {
            types[current].icon = reader.attributes().value(QLatin1String("name")).toString();
        }
    }
    // The types parsed before the error are still returned, and the message goes out through
    // error.
    if (reader.hasError())
        error = reader.errorString();
    return types;
}

// Returns the text after "key=" on the first line that begins with it, or an empty string if none
// does. Appending '=' stops a key from matching a longer key that starts the same way. Spaces
// around '=' are not allowed, so "Exec = x" would not match "Exec".
QString keyValue(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n'))
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

} // namespace

class FileTypes : public CoreTest
{
protected:
    QString data(const QString &name) const { return path(QStringLiteral("data/") + name); }
    QString mimeAppsList() const { return path(QStringLiteral("config/mimeapps.list")); }

    // Creates the library folder but no library file. Registration only needs the folder, because
    // the library path is used to build the Exec line.
    bool registerIn(const QString &libraryFolder)
    {
        QDir().mkpath(libraryFolder);
        // Cleared first so that a message left over from an earlier call cannot explain a later
        // failure.
        error.clear();
        return RegisterClasses(libraryFolder + QStringLiteral("/libcelwrght.so"), testIcons(),
                               error);
    }

    // Filled by RegisterClasses when it fails, and printed by the assertions that check the
    // result.
    QString error;
};

TEST_F(FileTypes, RegistersTypesEntryIconsAndDefaultsInTheUsersFolders)
{
    // The blank in this folder name is what makes Exec quote the launcher's path.
    const QString library = path(QStringLiteral("Celwright Tools"));
    ASSERT_TRUE(registerIn(library)) << error.toStdString();

    QString xmlError;
    const auto types
        = parseMimePackage(readFile(data(QStringLiteral("mime/packages/celwright.xml"))), xmlError);
    EXPECT_TRUE(xmlError.isEmpty()) << xmlError.toStdString();
    // Exactly two mime-type elements, one for each file type.
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[TextureType].comment, QStringLiteral("Celwright JK Texture"));
    EXPECT_EQ(types[TextureType].glob, QStringLiteral("*.mat"));
    EXPECT_EQ(types[ScriptType].comment, QStringLiteral("Celwright Script"));
    EXPECT_EQ(types[ScriptType].glob, QStringLiteral("*.cws"));

    // Every picture the package and the entry name is there, at the theme's sizes, as PNG.
    const QByteArray entry = readFile(data(QStringLiteral("applications/celwright.desktop")));
    // For each icon: its theme context, the name that the entry's Icon key or the package's icon
    // element gives it, and the fill colour it came from in testIcons.
    const struct
    {
        QString context, name;
        QRgb colour;
    } icons[] = {
        {QStringLiteral("apps"), keyValue(entry, "Icon"), qRgb(200, 120, 40)},
        {QStringLiteral("mimetypes"), types[TextureType].icon, qRgb(40, 120, 200)},
        {QStringLiteral("mimetypes"), types[ScriptType].icon, qRgb(250, 250, 250)},
    };
    for (const auto &icon : icons) {
        ASSERT_FALSE(icon.name.isEmpty());
        // Each source image is 256 pixels square, so the smaller sizes must be scaled down from
        // it. Because the fill is solid, the centre pixel keeps the same colour after scaling.
        for (const int size : {16, 32, 48, 256}) {
            // %1 is used twice, so a size of 48 gives the folder name "48x48".
            const QString file = data(QStringLiteral("icons/hicolor/%1x%1/%2/%3.png")
                                          .arg(size)
                                          .arg(icon.context, icon.name));
            QImage png;
            ASSERT_TRUE(png.load(file, "PNG")) << file.toStdString();
            EXPECT_EQ(png.size(), QSize(size, size));
            EXPECT_EQ(png.pixel(size / 2, size / 2), icon.colour) << file.toStdString();
        }
    }

    // The entry runs the launcher beside the library, with the blank in its folder quoted.
    EXPECT_EQ(keyValue(entry, "Exec"), QStringLiteral("\"%1/celwright\" %f").arg(library));
    // Desktop-entry lists end every item with ';', including the last one.
    EXPECT_EQ(keyValue(entry, "MimeType"), TextureType + ';' + ScriptType + ';');
    const QString validator
        = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {data(QStringLiteral("applications/celwright.desktop"))});
        // Waits up to 30000 ms for the validator to finish.
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    }

    // A fresh file holds only the group header and our two lines, with the texture type first.
    EXPECT_EQ(readFile(mimeAppsList()),
              QByteArray("[Default Applications]\n"
                         "application/x-celwright-texture=celwright.desktop;\n"
                         "application/x-celwright-script=celwright.desktop;\n"));

    // The desktop's caches were brought up to date when their tools are installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        EXPECT_TRUE(readFile(data(QStringLiteral("mime/globs2")))
                        .contains("60:application/x-celwright-texture:*.mat"));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
        EXPECT_TRUE(readFile(data(QStringLiteral("applications/mimeinfo.cache")))
                        .contains("application/x-celwright-script=celwright.desktop;"));
    }
}

// Every reserved character at once in one folder name. If even one were passed through unescaped,
// the Exec expectation or the validator would fail.
TEST_F(FileTypes, ExecQuotesTheCharactersADesktopEntryReserves)
{
    // Inside quotes '"', '`', '$' and '\' take a backslash, which the string escapes double;
    // a literal '%' is doubled.
    const QString folder = path(QStringLiteral("my \"tools\" $HOME `x` 100% a\\b"));
    ASSERT_TRUE(registerIn(folder)) << error.toStdString();
    const QByteArray entry = readFile(data(QStringLiteral("applications/celwright.desktop")));
    // Traced for "a\b": quoting turns it into "a\\b", the desktop-entry string escape doubles each
    // backslash to give "a\\\\b" in the file, and the C++ literal doubles them all again. "$"
    // likewise becomes "\\$" in the file.
    EXPECT_EQ(keyValue(entry, "Exec"),
              QStringLiteral("\"%1/my \\\\\"tools\\\\\" \\\\$HOME \\\\`x\\\\` 100%% "
                             "a\\\\\\\\b/celwright\" %f")
                  .arg(path(QString())));
    const QString validator
        = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {data(QStringLiteral("applications/celwright.desktop"))});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();
    }
}

// A second registration must rewrite every file under data/ and config/ to identical bytes,
// including the package, icons, entry, caches and mimeapps.list.
TEST_F(FileTypes, RegisteringTwiceLeavesTheSameBytes)
{
    const QString library = path(QStringLiteral("lib"));
    ASSERT_TRUE(registerIn(library)) << error.toStdString();
    const auto dataOnce = snapshot(path(QStringLiteral("data")));
    const auto configOnce = snapshot(path(QStringLiteral("config")));
    ASSERT_TRUE(registerIn(library)) << error.toStdString();
    EXPECT_EQ(snapshot(path(QStringLiteral("data"))), dataOnce);
    EXPECT_EQ(snapshot(path(QStringLiteral("config"))), configOnce);
}

TEST_F(FileTypes, MimeAppsListGetsOurDefaultsAndKeepsEveryOtherLine)
{
    // Case one: a key with blanks around '=' still counts as ours. Both of our lines go where the
    // first one stood, the later script line is removed, and other groups are left as they were.
    // Case two: a file with no final newline gains one, then a blank line and the new group. Case
    // three: our lines are added at the end of the group, before its blank line. In Removed
    // Associations, the line listing only us is dropped, the script line loses just our name, and
    // the line for another type is kept.
    const struct
    {
        const char *what;
        QByteArray before, after;
    } cases[] = {
        {"another program's defaults are replaced in place",
         "# mine\n"
         "[Default Applications]\n"
         "text/plain=org.example.Editor.desktop;\n"
         "application/x-celwright-texture = other.desktop;\n"
         "image/png=viewer.desktop;\n"
         "application/x-celwright-script=other.desktop;\n"
         "\n"
         "[Added Associations]\n"
         "application/x-celwright-script=other.desktop;\n",
         "# mine\n"
         "[Default Applications]\n"
         "text/plain=org.example.Editor.desktop;\n"
         "application/x-celwright-texture=celwright.desktop;\n"
         "application/x-celwright-script=celwright.desktop;\n"
         "image/png=viewer.desktop;\n"
         "\n"
         "[Added Associations]\n"
         "application/x-celwright-script=other.desktop;\n"},
        {"a file without the group gets it at its end",
         "[Added Associations]\n"
         "text/plain=org.example.Editor.desktop;",
         "[Added Associations]\n"
         "text/plain=org.example.Editor.desktop;\n"
         "\n"
         "[Default Applications]\n"
         "application/x-celwright-texture=celwright.desktop;\n"
         "application/x-celwright-script=celwright.desktop;\n"},
        {"our lines end the group; an earlier removal of ours is taken back",
         "[Default Applications]\n"
         "image/png=viewer.desktop;\n"
         "\n"
         "[Removed Associations]\n"
         "application/x-celwright-texture=celwright.desktop;\n"
         "application/x-celwright-script=other.desktop;celwright.desktop;\n"
         "image/png=celwright.desktop;\n",
         "[Default Applications]\n"
         "image/png=viewer.desktop;\n"
         "application/x-celwright-texture=celwright.desktop;\n"
         "application/x-celwright-script=celwright.desktop;\n"
         "\n"
         "[Removed Associations]\n"
         "application/x-celwright-script=other.desktop;\n"
         "image/png=celwright.desktop;\n"},
    };
    // Each case registers twice and expects the same result both times, so the edit must leave an
    // already-correct file unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(path(QStringLiteral("config")));
        writeFile(QStringLiteral("config/mimeapps.list"), c.before);
        ASSERT_TRUE(registerIn(path(QStringLiteral("lib")))) << error.toStdString();
        EXPECT_EQ(readFile(mimeAppsList()), c.after);
        ASSERT_TRUE(registerIn(path(QStringLiteral("lib")))) << error.toStdString();
        EXPECT_EQ(readFile(mimeAppsList()), c.after);
    }
}

TEST_F(FileTypes, AnUnwritableFolderStopsTheRegistrationAndIsNamed)
{
    // Root may write anywhere, so a file stands where the folder should be.
    QDir().mkpath(path(QStringLiteral("data")));
    // Creating the applications folder fails because a file occupies its path.
    writeFile(QStringLiteral("data/applications"), "not a folder");

    EXPECT_FALSE(registerIn(path(QStringLiteral("lib"))));
    // The message must name the folder that could not be made.
    EXPECT_TRUE(error.contains(data(QStringLiteral("applications")))) << error.toStdString();
    // What came before the desktop entry stays; what comes after it was not touched.
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("mime/packages/celwright.xml"))));
    EXPECT_TRUE(QFile::exists(data(QStringLiteral("icons/hicolor/48x48/apps/celwright.png"))));
    EXPECT_FALSE(QFile::exists(mimeAppsList()));
}

TEST_F(FileTypes, MissingCacheToolsAreNoFailure)
{
    // This local variable hides the fixture's path(), which is why the calls below go through
    // this->path.
    const QByteArray path = qgetenv("PATH");
    QDir().mkpath(this->path(QStringLiteral("empty")));
    // With PATH pointing at an empty folder, none of the cache tools can be found. PATH is
    // restored straight after the call, before any assertion can stop the test.
    qputenv("PATH", this->path(QStringLiteral("empty")).toLocal8Bit());
    const bool registered = registerIn(this->path(QStringLiteral("lib")));
    qputenv("PATH", path);
    EXPECT_TRUE(registered) << error.toStdString();
    // globs2 is absent, which shows the mime cache was never built, yet the defaults file was
    // still written.
    EXPECT_FALSE(QFile::exists(data(QStringLiteral("mime/globs2"))));
    EXPECT_TRUE(QFile::exists(mimeAppsList()));
}
