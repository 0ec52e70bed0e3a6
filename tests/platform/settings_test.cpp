/*
 * Tests ReadSettings and WriteSettings, which move the settings globals and a preview flag between
 * memory and a user-scope native QSettings store, along with the view-settings readers and
 * writers. The fixture opens that same store through its own QSettings, so tests can plant bad or
 * oddly written values and then inspect what the code wrote back. readAll sets every global to a
 * non-default value before reading, so any value ReadSettings fails to set shows up in the result.
 * The tests cover clamping, write-back of corrected values, refusal of palette names that are not
 * existing files, quoting round trips, skipped writes when nothing changed, and failure when the
 * store's folder cannot be made.
 */
#include "support/TestFixture.h"

#include "core/Procs.h"
#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// Reads and writes the store behind the code's back, in the test's temporary folder.
class SettingsTest : public CoreTest
{
protected:
    // Syncs and checks the status so the planted values are on disk before the code under test
    // reads them. An ASSERT inside this void helper ends only the helper, not the test.
    static void store(const std::vector<std::pair<QString, QVariant>> &values)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
        for (const auto &[key, value] : values)
            settings.setValue(key, value);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }

    // Stored values as the text the file holds, so a boolean written as "true" shows.
    static QString stored(const QString &key)
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
        // A missing key gives an invalid QVariant, which converts to an empty string.
        return settings.value(key).toString();
    }

    static QStringList storedKeys()
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
        QStringList keys = settings.allKeys();
        // Sorted so the comparison does not depend on the order allKeys returns.
        keys.sort();
        return keys;
    }

    // The settings in memory, by key; ReadSettings starts from values unlike every default.
    std::map<QString, int> readAll()
    {
        // Each starting value differs from its default: Automip 3 against 1, AutoTransparent true
        // against 0, AutoColor and ShowPalette false against 1, AutomipAlign 0 against 1, and
        // previewOn true against 0.
        Automip = 3;
        AutoTransparent = true;
        AutoColor = false;
        ShowPalette = false;
        AutomipAlign = 0;
        DefaultPalette = QStringLiteral("stale.cmp");
        bool previewOn = true;
        ReadSettings(previewOn);
        // Booleans go into the int map as 0 or 1.
        return {{QStringLiteral("Automip"), Automip},
                {QStringLiteral("PreviewOn"), previewOn},
                {QStringLiteral("AutoTransparent"), AutoTransparent},
                {QStringLiteral("AutoColor"), AutoColor},
                {QStringLiteral("ShowPalette"), ShowPalette},
                {QStringLiteral("AutomipAlign"), AutomipAlign}};
    }

    // The file QSettings uses for these names, which must lie inside the fixture's config folder.
    QString confFile() const { return path(QStringLiteral("config/Lanternfield/Celwright.conf")); }
};

TEST_F(SettingsTest, FirstRunTakesDefaultsAndStoresAllSeven)
{
    ASSERT_FALSE(QFile::exists(confFile()));

    const std::map<QString, int> expected {
        {QStringLiteral("Automip"), 1},         {QStringLiteral("PreviewOn"), 0},
        {QStringLiteral("AutoTransparent"), 0}, {QStringLiteral("AutoColor"), 1},
        {QStringLiteral("ShowPalette"), 1},     {QStringLiteral("AutomipAlign"), 1}};
    EXPECT_EQ(readAll(), expected);
    // The program's folder holds the colour map the build puts beside every executable.
    EXPECT_TRUE(DefaultPalette.endsWith(QDir::separator() + QStringLiteral("dflt.cmp")))
        << DefaultPalette.toStdString();
    EXPECT_TRUE(QFile::exists(DefaultPalette)) << DefaultPalette.toStdString();
    EXPECT_EQ(DefaultPalette, DefaultPaletteFileName());

    // Written into the test's folder, booleans as integers.
    EXPECT_TRUE(QFile::exists(confFile()));
    // AutomipFilter is stored as well, although no global for it is checked here.
    EXPECT_EQ(storedKeys(),
              QStringList({"AutoColor", "AutoTransparent", "Automip", "AutomipAlign",
                           "AutomipFilter", "DefaultPalette", "PreviewOn", "ShowPalette"}));
    // Each boolean must be stored as "0" or "1", never as "true" or "false".
    for (const auto &[key, value] : expected)
        EXPECT_EQ(stored(key), QString::number(value)) << key.toStdString();
    EXPECT_EQ(stored(QStringLiteral("DefaultPalette")), DefaultPaletteFileName());
}

TEST_F(SettingsTest, StoredValuesAreClampedAndWrittenBack)
{
    struct Case
    {
        const char *key;
        QVariant stored;
        int read;
        const char *writtenBack;
    };
    // Automip is clamped to the range 1 to 4, and AutomipAlign to 0 to 1. Text that is not a
    // 32-bit integer, such as "2.5", falls back to the default instead of being truncated. For the
    // booleans, any nonzero integer reads as 1, but text words read as 0. Every corrected value is
    // written back.
    const Case cases[] = {
        {"Automip", 7, 4, "4"},
        {"Automip", 0, 1, "1"},
        {"Automip", -2, 1, "1"},
        {"Automip", 3, 3, "3"},
        {"Automip", QStringLiteral("2.5"), 1, "1"},
        {"Automip", QStringLiteral("99999999999"), 1, "1"}, // beyond 32 bits: not an integer
        {"AutomipAlign", 5, 1, "1"},
        {"AutomipAlign", -3, 0, "0"},
        {"PreviewOn", QStringLiteral("yes"), 0, "0"},
        {"PreviewOn", 1, 1, "1"},
        {"ShowPalette", 2, 1, "1"},
        {"ShowPalette", 0, 0, "0"},
        {"AutoColor", -1, 1, "1"},
        {"AutoColor", 0, 0, "0"},
        {"AutoTransparent", QStringLiteral("true"), 0, "0"},
        {"AutoTransparent", 1, 1, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " stored as " + c.stored.toString().toStdString());
        const QString key = QString::fromLatin1(c.key);
        // Only this case's key is planted; the other keys keep whatever earlier cases left.
        store({{key, c.stored}});
        EXPECT_EQ(readAll().at(key), c.read);
        EXPECT_EQ(stored(key), QLatin1String(c.writtenBack));
    }
}

TEST_F(SettingsTest, ABadValueSpoilsOnlyItsOwnSetting)
{
    // Written as a user would edit the file, so every value comes back as text.
    const QString palette = writeFile(QStringLiteral("mine.cmp"), QByteArray(768, '\0'));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config/Lanternfield"))));
    // "many" is not a number, so Automip alone falls back to its default, while the other values,
    // though read back as text, still parse.
    writeFile(QStringLiteral("config/Lanternfield/Celwright.conf"),
              "[General]\nAutomip=many\nPreviewOn=1\nAutoTransparent=1\nAutoColor=0\n"
              "ShowPalette=0\nAutomipAlign=0\nDefaultPalette="
                  + palette.toUtf8() + "\n");

    const std::map<QString, int> expected {
        {QStringLiteral("Automip"), 1},         {QStringLiteral("PreviewOn"), 1},
        {QStringLiteral("AutoTransparent"), 1}, {QStringLiteral("AutoColor"), 0},
        {QStringLiteral("ShowPalette"), 0},     {QStringLiteral("AutomipAlign"), 0}};
    EXPECT_EQ(readAll(), expected);
    EXPECT_EQ(DefaultPalette, palette);
}

TEST_F(SettingsTest, OrganisationWideValuesAreIgnored)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config"))));
    // QSettings would normally fall back to this organisation-wide file for a key the
    // application's file lacks. The file holds 3 here, and the expected 1 proves that fallback is
    // switched off.
    writeFile(QStringLiteral("config/Lanternfield.conf"), "[General]\nAutomip=3\n");
    EXPECT_EQ(readAll().at(QStringLiteral("Automip")), 1);
}

TEST_F(SettingsTest, DefaultPaletteMustNameAnExistingFile)
{
    const QString vanished = writeFile(QStringLiteral("gone.cmp"), QByteArray(768, '\0'));
    ASSERT_TRUE(QFile::remove(vanished));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder.cmp"))));
    // A host file name stays one even when the working folder has a file of that name.
    writeFile(QStringLiteral(">host.cmp"), QByteArray(768, '\0'));
    const QString workingFolder = QDir::currentPath();
    // The working folder moves to the fixture's root, so the relative name would resolve to the
    // file just written. It is restored at the end.
    ASSERT_TRUE(QDir::setCurrent(path(QString())));

    // Refused: a file that no longer exists, an empty name, a relative name, a folder, and a list.
    // Each one is replaced by DefaultPaletteFileName, both in memory and in the store.
    const QVariant refused[]
        = {vanished, QString(), QStringLiteral(">host.cmp"), path(QStringLiteral("folder.cmp")),
           QStringList({QStringLiteral("a"), QStringLiteral("b")})};
    for (const QVariant &value : refused) {
        SCOPED_TRACE(value.toString().toStdString());
        store({{QStringLiteral("DefaultPalette"), value}});
        readAll();
        EXPECT_EQ(DefaultPalette, DefaultPaletteFileName());
        EXPECT_EQ(stored(QStringLiteral("DefaultPalette")), DefaultPaletteFileName());
    }
    QDir::setCurrent(workingFolder);
}

TEST_F(SettingsTest, WrittenSettingsReadBackUnchanged)
{
    // Commas and blanks are special in the .conf format.
    Automip = 3;
    AutoTransparent = true;
    AutoColor = false;
    ShowPalette = false;
    AutomipAlign = 0;
    // The file name holds a comma, blanks and a semicolon.
    DefaultPalette = writeFile(QStringLiteral("my, palette ;1.cmp"), QByteArray(768, '\0'));
    const QString palette = DefaultPalette;
    ASSERT_TRUE(WriteSettings(true));

    // Each global is set to a different value, so only a successful read can bring back the values
    // written above.
    Automip = 1;
    AutoTransparent = false;
    AutoColor = true;
    ShowPalette = true;
    AutomipAlign = 1;
    DefaultPalette.clear();
    bool previewOn = false;
    ReadSettings(previewOn);

    EXPECT_EQ(Automip, 3);
    EXPECT_TRUE(previewOn);
    EXPECT_TRUE(AutoTransparent);
    EXPECT_FALSE(AutoColor);
    EXPECT_FALSE(ShowPalette);
    EXPECT_EQ(AutomipAlign, 0);
    EXPECT_EQ(DefaultPalette, palette);
}

TEST_F(SettingsTest, OnlyChangedSettingsAreWrittenAgain)
{
    // The first read writes every value, so the file exists before it is backdated.
    readAll(); // the first run stores every value
    // Dated back, so that any write shows in the file's time whatever the clock's resolution.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(978307200); // 2001-01-01
    // The file is opened ReadWrite because setFileTime acts on an open file.
    auto backdate = [&] {
        QFile file(confFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    auto written = [&] {
        return QFileInfo(confFile()).lastModified() != old;
    };

    backdate();
    bool previewOn = true;
    ReadSettings(previewOn);
    // Nothing changed since the read, so the write succeeds without touching the file.
    EXPECT_TRUE(WriteSettings(previewOn));
    EXPECT_FALSE(written());

    // Equal in meaning is not enough: the file must hold what a write would put there.
    store({{QStringLiteral("AutoColor"), QStringLiteral("01")}});
    backdate();
    ReadSettings(previewOn);
    EXPECT_TRUE(written());
    EXPECT_EQ(stored(QStringLiteral("AutoColor")), QStringLiteral("1"));

    backdate();
    // 0 differs from the stored default of 1, so this write must reach the file.
    AutomipAlign = 0;
    EXPECT_TRUE(WriteSettings(previewOn));
    EXPECT_TRUE(written());
    EXPECT_EQ(stored(QStringLiteral("AutomipAlign")), QStringLiteral("0"));
}

TEST_F(SettingsTest, UnwritableStoreReportsFailureAndKeepsValuesInMemory)
{
    // A file where the store's folder belongs: no folder can be made, even by root.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("config"))));
    // Making the store's folder fails because a file already occupies that path.
    writeFile(QStringLiteral("config/Lanternfield"), "in the way");

    const std::map<QString, int> defaults {
        {QStringLiteral("Automip"), 1},         {QStringLiteral("PreviewOn"), 0},
        {QStringLiteral("AutoTransparent"), 0}, {QStringLiteral("AutoColor"), 1},
        {QStringLiteral("ShowPalette"), 1},     {QStringLiteral("AutomipAlign"), 1}};
    EXPECT_EQ(readAll(), defaults);
    EXPECT_EQ(DefaultPalette, DefaultPaletteFileName());

    Automip = 4;
    // The write fails, the value in memory stays, and the blocking file is left untouched.
    EXPECT_FALSE(WriteSettings(true));
    EXPECT_EQ(Automip, 4);
    EXPECT_EQ(readFile(QStringLiteral("config/Lanternfield")), QByteArray("in the way"));
}

} // namespace

TEST_F(SettingsTest, ViewSettingsReadBackClampedAndBounded)
{
    // Nothing stored: the defaults.
    const TViewSettings defaults;
    TViewSettings read = ReadViewSettings();
    EXPECT_EQ(read.FrameRate, defaults.FrameRate);
    EXPECT_EQ(read.Checkerboard, defaults.Checkerboard);
    EXPECT_TRUE(read.RecentFiles.isEmpty());

    const struct
    {
        QVariant frameRate;
        int expected;
    } rates[] = {{0, 1}, {15, 15}, {31, 30}, {QStringLiteral("fast"), defaults.FrameRate}};
    for (const auto &rate : rates) {
        store({{QStringLiteral("FrameRate"), rate.frameRate}});
        EXPECT_EQ(ReadViewSettings().FrameRate, rate.expected) << rate.frameRate.toString().toStdString();
    }

    // One name is read as a list of one; empty names and repeats are dropped, at most 8 kept.
    store({{QStringLiteral("RecentFiles"), QStringLiteral("/a.mat")}});
    EXPECT_EQ(ReadViewSettings().RecentFiles, QStringList({"/a.mat"}));
    // Traced: dropping the empty name and the repeated /a.mat leaves /a.mat followed by /f0 to
    // /f9, 11 names in all. Keeping the first 8 ends at /f6.
    QStringList many {"/a.mat", "", "/a.mat"};
    for (int i = 0; i < 10; ++i)
        many.append(QStringLiteral("/f%1.mat").arg(i));
    store({{QStringLiteral("RecentFiles"), many}});
    read = ReadViewSettings();
    ASSERT_EQ(read.RecentFiles.size(), TViewSettings::MaxRecentFiles);
    EXPECT_EQ(read.RecentFiles.first(), QStringLiteral("/a.mat"));
    EXPECT_EQ(read.RecentFiles.last(), QStringLiteral("/f6.mat"));

    // Written and read again: the same values, a name with a comma included.
    TViewSettings written;
    written.FrameRate = 8;
    written.Checkerboard = false;
    // A comma in a name must survive the .conf list syntax.
    written.RecentFiles = {QStringLiteral("/x, y.mat"), QStringLiteral("/z.cws")};
    ASSERT_TRUE(WriteViewSettings(written));
    read = ReadViewSettings();
    EXPECT_EQ(read.FrameRate, 8);
    EXPECT_FALSE(read.Checkerboard);
    EXPECT_EQ(read.RecentFiles, written.RecentFiles);
    // The seven keep their keys beside them.
    bool previewOn = false;
    // ReadSettings may write its own keys back, but it must not drop the view-settings keys stored
    // beside them.
    ReadSettings(previewOn);
    EXPECT_EQ(ReadViewSettings().RecentFiles, written.RecentFiles);
}
