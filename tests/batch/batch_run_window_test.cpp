// The batch window's run: the status window's report, the files against the CLI's, the gauge,
// a run that a failure ends, host items, and repainting while it works.

#include "BatchWindowFixture.h"

#include "cli/Commands.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "support/BmpBuilder.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QTextStream>
#include <QtEndian>

namespace {

// Tests of a batch conversion run. Each test lists files from src/ in the batch window, clicks
// Convert and then checks four things: the status window's memo lines, its label and gauge, the
// captured message boxes, and the files written to out/. GaugeWatch hooks the status gauge to
// record each value it changes to and each value it shows when it paints. Two tests run the
// command-line tool on the same inputs, once in process and once as a child process, and require
// the same bytes. A successful read or write adds this line to the memo.
const QString ok = QStringLiteral("          ...succeeded.");

// Records what the gauge shows each time it changes, and what it showed each time it painted.
class GaugeWatch : public QObject
{
public:
    // Connecting valueChanged records only real changes, because setting the value it already has
    // adds no entry. The event filter sees each paint of the gauge.
    explicit GaugeWatch(QProgressBar *gauge)
        : m_gauge(gauge)
    {
        connect(gauge, &QProgressBar::valueChanged, this, [this](int v) { values << v; });
        gauge->installEventFilter(this);
    }
    // Returns false, so the gauge still paints. The filter only notes which value was on screen at
    // that moment.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_gauge && event->type() == QEvent::Paint)
            painted << m_gauge->value();
        return false;
    }

    QList<int> values;
    QList<int> painted;

private:
    QProgressBar *m_gauge;
};

} // namespace

class BatchWindowRun : public BatchWindowTest
{
protected:
    // The base setup runs first. The ramp colour map becomes PaletteFileName, so the window and
    // the tool's --palette option use the same map. The src, out and cli folders exist before any
    // test writes to them.
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        PaletteFileName = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(rampColorMap()));
        for (const char *folder : {"src", "out", "cli"})
            QDir(path(QString())).mkdir(QLatin1String(folder));
        dest = path(QStringLiteral("out"));
    }
    // Lists these files of src/ and converts them into out/.
    void convert(const QStringList &names)
    {
        // UpdateButtons must follow AddFiles. Without it Convert can stay disabled, and click() on
        // a disabled button does nothing.
        Tm_batch &w = window();
        QStringList paths;
        for (const QString &name : names)
            paths << path(QStringLiteral("src/") + name);
        w.AddFiles(paths);
        w.UpdateButtons();
        w.ed_Dest->setText(dest);
        w.bn_Convert->click();
    }
    // One memo line per entry. An empty memo still gives a list with one empty string.
    QStringList memo() { return status().mm_Status->toPlainText().split('\n'); }
    // Joins with the native separator, matching how the memo spells written paths.
    QString out(const QString &name) const { return dest + QDir::separator() + name; }

    QString dest;
};

// The three files use three kinds: a.mat becomes a.cws, b.bmp becomes b.mat, and c.cws is written
// as made.mat, the name its FILENAME line gives. Each file adds four memo lines: read, ok, write,
// ok.
TEST_F(BatchWindowRun, AMixedListGivesTheReportAndTheFilesOfTheCli)
{
    writeFile(QStringLiteral("src/a.mat"), textureMat({{1, 0}, {2, 1}}, 16, 8, 2));
    writeFile(QStringLiteral("src/b.bmp"), patternBmp(8, 8, 3));
    writeFile(QStringLiteral("src/c.cws"),
              "CLWT\r\nFILENAME: made.mat\r\n\r\nCOLORS: 2\r\n7\r\n9\r\n");
    Automip = 3;
    window().show();
    GaugeWatch gauge(status().gg_Prog);
    convert({"a.mat", "b.bmp", "c.cws"});

    EXPECT_EQ(memo(),
              (QStringList {"Reading a.mat...", ok, "Writing " + out("a.cws") + "...", ok,
                            "Reading b.bmp...", ok, "Writing " + out("b.mat") + "...", ok,
                            "Reading c.cws...", ok, "Writing " + out("made.mat") + "...", ok}));
    EXPECT_EQ(status().pnl_Status->text(), QStringLiteral("Done!"));
    // With three files the step is 33, so the gauge reads 33, 66 and 99 after each file. The end
    // of the run then sets it to 100.
    EXPECT_EQ(gauge.values, (QList<int> {33, 66, 99, 100}));
    EXPECT_TRUE(status().isVisible());
    EXPECT_TRUE(window().bn_Convert->isEnabled());
    EXPECT_TRUE(messages.empty());

    // The command-line tool, given the same files, settings and colour map, writes the same
    // bytes.
    QString printed, errors;
    // The block ends the QSettings object before the tool runs, and its Automip of 3 matches the
    // value given to the window above.
    QTextStream outStream(&printed), errStream(&errors);
    {
        QSettings settings(QStringLiteral("Lanternfield"), QStringLiteral("Celwright"));
        settings.setValue(QStringLiteral("Automip"), 3);
    }
    const int code
        = runCli({QStringLiteral("celwright-cli"), QStringLiteral("convert"),
                  QStringLiteral("--dest"), path(QStringLiteral("cli")),
                  QStringLiteral("--palette"), PaletteFileName, path(QStringLiteral("src/a.mat")),
                  path(QStringLiteral("src/b.bmp")), path(QStringLiteral("src/c.cws"))},
                 outStream, errStream);
    ASSERT_EQ(code, 0) << errors.toStdString();
    QStringList written;
    for (QDirIterator it(path(QStringLiteral("cli")), QDir::Files); it.hasNext();) {
        const QString name = QFileInfo(it.next()).fileName();
        written << name;
        EXPECT_EQ(readFile(QStringLiteral("out/") + name), readFile(QStringLiteral("cli/") + name))
            << name.toStdString();
    }
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), written.size());
    EXPECT_TRUE(written.contains(QStringLiteral("a-1-B.bmp")));

    // A second run starts with an empty memo and the gauge at 0.
    writeFile(QStringLiteral("src/d.txt"), "text");
    // One file now: the run resets the gauge to 0 and the single step brings it to 100. The end's
    // 100 is no change, so only two values follow the first four.
    window().bn_ClearFiles->click();
    window().AddFiles({path(QStringLiteral("src/a.mat"))});
    window().UpdateButtons();
    window().bn_Convert->click();
    EXPECT_EQ(memo().first(), QStringLiteral("Reading a.mat..."));
    EXPECT_EQ(memo().size(), 4);
    EXPECT_EQ(gauge.values.mid(4), (QList<int> {0, 100}));
}

// The images of a script carry nothing of the screen: the batch window here (offscreen, 96 dots
// per inch) writes the bytes that the command-line tool writes with no screen at all.
TEST_F(BatchWindowRun, AScriptExportHasTheBytesOfTheCliProgramWhateverTheScreen)
{
    writeFile(QStringLiteral("src/anim.mat"), textureMat({{1, 0}, {2, 1}}, 16, 8, 2));
    convert({"anim.mat"});
    ASSERT_TRUE(messages.empty());

    QProcess cli;
    // XDG_CONFIG_HOME points the child's settings at an empty folder of the test, so no saved user
    // settings reach it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("cli-settings")));
    cli.setProcessEnvironment(environment);
    cli.start(QStringLiteral(CELWRIGHT_CLI),
              {QStringLiteral("convert"), QStringLiteral("--dest"), path(QStringLiteral("cli")),
               QStringLiteral("--palette"), PaletteFileName, path(QStringLiteral("src/anim.mat"))});
    // Waits up to 60 seconds. A tool that hangs fails the test instead of blocking it.
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    const QStringList written = QDir(path(QStringLiteral("cli"))).entryList(QDir::Files);
    // Both listings are sorted by name, so this checks the same set of names.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files), written);
    int images = 0;
    for (const QString &name : written) {
        const QByteArray bytes = readFile(QStringLiteral("out/") + name);
        EXPECT_EQ(bytes, readFile(QStringLiteral("cli/") + name)) << name.toStdString();
        // Bytes 38 and 42 of a BMP's info header hold the horizontal and vertical resolution. Both
        // must carry the same fixed value whatever screen the window runs on.
        if (name.endsWith(QLatin1String(".bmp")) && bytes.size() >= 54) {
            ++images;
            EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 38), 3937u);
            EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 42), 3937u);
        }
    }
    EXPECT_EQ(images, 4);
}

// Each case gives the file count and every value the gauge shows. Eight files step by 12, reaching
// 96, and the end sets 100. With 200 files only the end's 100 appears.
TEST_F(BatchWindowRun, TheGaugeAddsTheRoundedStep)
{
    const struct
    {
        int files;
        QList<int> shown;
    } cases[] = {
        {8, {12, 24, 36, 48, 60, 72, 84, 96, 100}}, {200, {100}}, // the step rounds to 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files);
        window().bn_ClearFiles->click();
        QStringList missing;
        for (int i = 0; i < c.files; ++i)
            missing << QStringLiteral("f%1.mat").arg(i); // each read fails quietly
        // The gauge is reset before the watch starts, so the earlier run's 100 does not hide the
        // first change.
        status().gg_Prog->setValue(0);
        GaugeWatch gauge(status().gg_Prog);
        convert(missing);
        EXPECT_EQ(gauge.values, c.shown);
    }

    // 150 files: at 100 after the 100th, and there it stays.
    window().bn_ClearFiles->click();
    QStringList missing;
    for (int i = 0; i < 150; ++i)
        missing << QStringLiteral("f%1.mat").arg(i);
    status().gg_Prog->setValue(0);
    GaugeWatch gauge(status().gg_Prog);
    convert(missing);
    // For 150 files the step is 1, so values run 1 to 100 in exactly 100 entries. After the 100th
    // file no further change is recorded. Each missing file still adds two memo lines: 150 times 2
    // is 300.
    ASSERT_EQ(gauge.values.size(), 100);
    EXPECT_EQ(gauge.values.first(), 1);
    EXPECT_EQ(gauge.values.last(), 100);
    EXPECT_EQ(memo().size(), 300); // every file was read
}

TEST_F(BatchWindowRun, AFailureThatEndsTheRunShowsTheErrorBox)
{
    writeFile(QStringLiteral("src/a.bmp"), patternBmp(4, 4, 0));
    writeFile(QStringLiteral("src/b.bmp"), patternBmp(4, 4, 1));
    // The destination does not exist, so writing a.mat, the first output, fails and ends the run.
    dest = path(QStringLiteral("no/such/folder"));
    convert({"a.bmp", "b.bmp"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("a.mat")));
    // The run stops where it failed: the label still names a.bmp, the gauge stays at 0, b.bmp is
    // never read, and Convert stays disabled.
    EXPECT_EQ(status().pnl_Status->text(), QStringLiteral("a.bmp"));
    EXPECT_EQ(status().gg_Prog->value(), 0);
    EXPECT_FALSE(memo().join('\n').contains(QStringLiteral("b.bmp")));
    EXPECT_FALSE(window().bn_Convert->isEnabled());

    // Adding files enables it again.
    window().AddFiles({path(QStringLiteral("src/b.bmp"))});
    window().UpdateButtons();
    EXPECT_TRUE(window().bn_Convert->isEnabled());
}

TEST_F(BatchWindowRun, ATargetLinkedOutOfTheDestinationFailsItsFileOnly)
{
    writeFile(QStringLiteral("precious"), "precious");
    writeFile(QStringLiteral("src/a.bmp"), patternBmp(4, 4, 0));
    writeFile(QStringLiteral("src/b.bmp"), patternBmp(4, 4, 1));
    // out/a.mat is made a link to a file above the destination. Writing it must fail for that file
    // alone, leave the linked file's bytes alone, and let b.bmp convert.
    ASSERT_TRUE(QFile::link(QStringLiteral("../precious"), out(QStringLiteral("a.mat"))));
    convert({"a.bmp", "b.bmp"});
    EXPECT_EQ(memo(),
              (QStringList {"Reading a.bmp...", ok, "Writing " + out("a.mat") + "...",
                            "Failed: a.mat is a symbolic link to a file outside the destination",
                            "Reading b.bmp...", ok, "Writing " + out("b.mat") + "...", ok}));
    EXPECT_EQ(readFile(QStringLiteral("precious")), QByteArray("precious"));
    EXPECT_EQ(status().pnl_Status->text(), QStringLiteral("Done!"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window().bn_Convert->isEnabled());
}

TEST_F(BatchWindowRun, HostItemsGoThroughTheHost)
{
    FakeHost host;
    host.files[QStringLiteral("wall.mat")] = textureMat({{4, 0}}, 8, 8, 1);
    host.files[QStringLiteral("mat/brick4.mat")] = textureMat({{5, 0}}, 8, 8, 1);
    // Plug-in mode with the fake host. Each click of the host button adds the host's current pick
    // answer to the list.
    PluginMode = true;
    HostObject = host.host();
    window().bn_SelQuarry->setVisible(true);
    for (const char *picked : {"wall.mat", "sky.bmp", "mat/brick4.mat"}) {
        host.pickAnswer = QLatin1String(picked);
        window().bn_SelQuarry->click();
    }
    GaugeWatch gauge(status().gg_Prog);
    window().ed_Dest->setText(dest);
    window().bn_Convert->click();
    // The host's folder is not made in the destination: the file goes there by its bare name.
    EXPECT_EQ(memo(),
              (QStringList {"Reading wall.mat...", ok, "Writing " + out("wall.cws") + "...", ok,
                            "Reading sky.bmp...", "Reading mat/brick4.mat...", ok,
                            "Writing " + out("brick4.cws") + "...", ok}));
    EXPECT_EQ(gauge.values, QList<int> {100}); // host items leave it; the end sets it
    EXPECT_TRUE(QFileInfo::exists(out("wall-0.bmp")));
    EXPECT_TRUE(QFileInfo::exists(out("brick4-0.bmp")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(BatchWindowRun, AnEmptyOrBlankDestinationIsRefusedBeforeTheRun)
{
    writeFile(QStringLiteral("src/nowhere-test.bmp"), patternBmp(4, 4, 0));
    // Both an empty field and one of spaces count as no destination.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        SCOPED_TRACE(blank.toStdString());
        messages.clear();
        dest = blank;
        convert({"nowhere-test.bmp"});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("No destination directory is given. Enter or select the "
                                 "directory the converted files go to."));
        EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
        // Nothing ran: no status window, no lines, and Convert can be clicked again.
        EXPECT_FALSE(status().isVisible());
        EXPECT_TRUE(status().mm_Status->toPlainText().isEmpty());
        EXPECT_TRUE(window().bn_Convert->isEnabled());
        // A blank destination must not resolve to the file system root.
        EXPECT_FALSE(QFileInfo::exists(QDir::rootPath() + QStringLiteral("nowhere-test.mat")));
    }
}

// The run holds the user-interface thread; the windows still repaint between files.
TEST_F(BatchWindowRun, TheGaugeRepaintsWhileTheRunWorks)
{
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("w%1.bmp").arg(i);
        writeFile(QStringLiteral("src/") + name, patternBmp(64, 64, i));
        names << name;
    }
    // The window is shown so the gauge really paints. Four files give a step of 25, and each of
    // 25, 50 and 75 must be painted during the run.
    window().show();
    GaugeWatch gauge(status().gg_Prog);
    convert(names);
    for (int shown : {25, 50, 75})
        EXPECT_TRUE(gauge.painted.contains(shown)) << shown;
}

#if !defined(Q_OS_WIN)
// A listed name of bytes that are no UTF-8 (as a drop on the editor hands it over) is converted
// under those bytes.
TEST_F(BatchWindowRun, ANameThatIsNoUtf8IsConvertedUnderItsBytes)
{
    // FileNameFromNative keeps the raw byte \xe9 in the name. Two ok lines mean one read and one
    // write succeeded.
    writeFile(FileNameFromNative("src/caf\xe9.bmp"), patternBmp(4, 4, 2));
    convert({FileNameFromNative("caf\xe9.bmp")});
    EXPECT_TRUE(messages.empty()) << messages[0].text.toStdString();
    EXPECT_EQ(memo().count(ok), 2) << memo().join('\n').toStdString();
    EXPECT_FALSE(readFile(out(FileNameFromNative("caf\xe9.mat"))).isEmpty());
}
#endif
