// File names at the edges: names a script writes that hold a NUL or a control character, names
// with a line break or an escape sequence in messages, names that are no UTF-8, names longer
// than the system takes, and the messages of damaged PNG files.

#include "CliRun.h"
#include "core/FileNames.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes a file under a name of any bytes.
bool writeNative(const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// The CRC of PNG chunks, bit by bit.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool existsNative(const QByteArray &name)
{
    struct stat status;
    return ::stat(name.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

class CliNames : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        writeFile("a.bmp", patternBmp(4, 4, 1));
    }
    CliRun convert(const QStringList &arguments)
    {
        return runCommand(QStringList {"convert", "-q", "--palette", palette} + arguments);
    }
    QString palette;
};

TEST_F(CliNames, AScriptNameWithANulOrAControlCharacterMakesNothing)
{
    const QByteArray notes = "my own notes";
    writeFile("notes.txt", notes);
    const QByteArray folder = QFile::encodeName(path(QString()));
    const struct
    {
        QByteArray fileName;
        const char *reason;
    } cases[] = {
        // Cut at the NUL, the name would have replaced notes.txt.
        {folder + QByteArrayLiteral("/notes.txt\0.mat"), "/notes.txt\\x00.mat: the name holds a NUL character."},
        {QByteArrayLiteral(".profile\0.mat"), ".profile\\x00.mat: the name holds a NUL character."},
        {"red\x1b[31m.mat", "red\\e[31m.mat: the name holds the control character \\e."},
        {"tab.mat\t", "tab.mat\\t: the name holds the control character \\t."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString script = writeFile(
            "evil.cws", "CLWT\r\nFILENAME: " + c.fileName + "\r\n\r\nTEXTURES: 1\r\na.bmp\r\n");
        for (const QStringList &where : {QStringList {}, QStringList {"--dest", path("dest")}}) {
            const CliRun run = convert(where + QStringList {script});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.reason))) << run.err.constData();
            EXPECT_EQ(run.errText().count(QLatin1Char('\n')), 2); // the reason, the sum
        }
        EXPECT_EQ(readFile("notes.txt"), notes);
        EXPECT_EQ(QDir(path("dest")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList {});
    }

    // An image name of a cel line is checked just so.
    const QString script
        = writeFile("cel.cws", QByteArrayLiteral("CLWT\r\nFILENAME: x.mat\r\n\r\nTEXTURES: 1\r\na.bmp\0.txt\r\n"));
    const CliRun run = convert({script});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errText().contains(
        "Line 5 of cel.cws names the file a.bmp\\x00.txt: the name holds a NUL character."))
        << run.err.constData();
    EXPECT_FALSE(QFileInfo::exists(path("x.mat")));
}

TEST_F(CliNames, FailuresAreOneLineWithTheNameOnceAndEscaped)
{
    // A line break and an escape sequence in names, and a PNG whose end chunk's type holds a NUL.
    QByteArray png = patternPng(4, 4, 1);
    const qsizetype end = png.size() - 12;
    png[end + 7] = '\0'; // "IEN\0"
    const struct
    {
        QString name;
        QByteArray bytes;
        QString line;
    } cases[] = {
        {"two\nlines.bmp", "BM", "two\\nlines.bmp: Not a 256 colors BMP"},
        {"red\x1b[31m.bmp", "BM", "red\\e[31m.bmp: Not a 256 colors BMP"},
        {"end.png", png,
         QStringLiteral("end.png: Damaged PNG: its IEN\\x00 chunk at byte %1 is damaged (its CRC "
                        "does not match)")
             .arg(end)},
    };
    for (const auto &c : cases) {
        const QString file = writeFile(c.name, c.bytes);
        const CliRun run = convert({"--dest", path("out"), file});
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.errText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3) << run.err.constData(); // the reason, the sum, the end
        const QString folder = QDir::toNativeSeparators(path(QString())) + QDir::separator();
        EXPECT_TRUE(lines[0].startsWith(folder + c.line)) << qPrintable(lines[0]);
        EXPECT_EQ(lines[0].count(folder), 1) << qPrintable(lines[0]);
        EXPECT_FALSE(run.err.contains('\x1b'));
    }
}

TEST_F(CliNames, NamesThatAreNoUtf8KeepTheirBytes)
{
    const QByteArray folder = QFile::encodeName(path(QString()));
    // A Latin-1 "café.bmp" from the command line, as the system gives it, becomes "café.mat".
    ASSERT_TRUE(writeNative(folder + "/caf\xe9.bmp", patternBmp(4, 4, 2)));
    const CliRun run = convert({FileNameFromNative(folder + "/caf\xe9.bmp")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(existsNative(folder + "/caf\xe9.mat"));
    EXPECT_FALSE(existsNative(folder + "/caf\xef\xbf\xbd.mat"));

    // A Latin-1 FILENAME in a script names its MAT with those bytes.
    const QString script
        = writeFile("latin.cws", "CLWT\r\nFILENAME: d\xe9j\xe0.mat\r\n\r\nTEXTURES: 1\r\na.bmp\r\n");
    EXPECT_EQ(convert({script}).exitCode, 0);
    EXPECT_TRUE(existsNative(folder + "/d\xe9j\xe0.mat"));

    // Failures show the bytes escaped.
    ASSERT_TRUE(writeNative(folder + "/bad\xff.bmp", "BM"));
    const CliRun bad = convert({FileNameFromNative(folder + "/bad\xff.bmp")});
    EXPECT_TRUE(bad.errText().contains("bad\\xff.bmp: ")) << bad.err.constData();

    // Qt cannot remove these names with the test's folder.
    for (const char *name : {"/caf\xe9.bmp", "/caf\xe9.mat", "/d\xe9j\xe0.mat", "/bad\xff.bmp"})
        ::unlink((folder + name).constData());
}

TEST_F(CliNames, APathLongerThanTheSystemTakesGetsItsReason)
{
    const QString name = path(QString(300, QLatin1Char('x')) + QStringLiteral(".bmp"));
    const CliRun run = convert({name});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errText().contains(QStringLiteral("File name too long"))) << run.err.constData();
}

TEST_F(CliNames, WhatTheImageLibraryPrintsBecomesPartOfTheReason)
{
    // A palette PNG whose rows name an unknown filter: libpng prints its error itself.
    QByteArray png = patternPng(4, 4, 1);
    const QByteArray rows = QByteArray::fromRawData("\x09\x01\x02\x03\x04", 5).repeated(4);
    const qsizetype idat = png.indexOf("IDAT") - 4;
    const QByteArray data = qCompress(rows).mid(4); // a zlib stream without Qt's size prefix
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += "IDAT" + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(pngCrc(chunk.mid(4)), crc.data());
    const quint32 oldLength = qFromBigEndian<quint32>(png.constData() + idat);
    png.replace(idat, 12 + qsizetype(oldLength), chunk + crc);
    const QString file = writeFile("filter.png", png);

    const CliRun run = runProgram({"convert", "-q", "--dest", path("out"), file});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.err.constData();
    EXPECT_TRUE(lines[0].startsWith(QDir::toNativeSeparators(file) + QStringLiteral(": ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("libpng error: bad adaptive filter value")))
        << qPrintable(lines[0]);
}
