// A convert run that is killed part-way, as a separate process that dies: each target is the old
// file or the whole new one, and no temporary file is left but in the one moment the durability
// notes name.

#include "CliRun.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr int FileCount = 6;

QString sourceName(int i)
{
    return QStringLiteral("b%1.bmp").arg(i);
}

QString targetName(int i)
{
    return QStringLiteral("b%1.mat").arg(i);
}

// Even targets exist before the run, odd ones do not.
bool hasOldFile(int i)
{
    return i % 2 == 0;
}

QByteArray oldBytes(int i)
{
    return "the old b" + QByteArray::number(i) + ".mat";
}

enum class Expect { New, OldOrNew, Old };

struct KillCase
{
    const char *name;
    const char *point;
    const char *file;
    const char *jobs;
    Expect before; // the targets listed before the file named
    Expect at;
    Expect after;
};

const KillCase killCases[] = {
    {"after a file took its name", "committed", "b2.mat", "1", Expect::New, Expect::New,
     Expect::Old},
    {"half-way through a file", "halfway", "b2.mat", "1", Expect::New, Expect::Old, Expect::Old},
    {"half-way through a file, two at a time", "halfway", "b3.mat", "2", Expect::OldOrNew,
     Expect::Old, Expect::OldOrNew},
};

} // namespace

class KilledRun : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        for (int i = 0; i < FileCount; ++i)
            sources << writeFile(sourceName(i), patternBmp(64, 64, i));
    }

    QStringList arguments(const QString &dest, const char *jobs) const
    {
        return QStringList {"convert", "--palette", palette,  "--automip", "4",
                            "-j",      jobs,        "--dest", dest}
        + sources;
    }

    QString palette;
    QStringList sources;
};

TEST_F(KilledRun, LeavesEachTargetOldOrWholeAndNoTemporaryFile)
{
    const QString reference = path("reference");
    ASSERT_EQ(runCommand(arguments(reference, "1")).exitCode, 0);
    QList<QByteArray> newBytes;
    for (int i = 0; i < FileCount; ++i)
        newBytes << readFile(QStringLiteral("reference/") + targetName(i));

    for (const KillCase &c : killCases) {
        SCOPED_TRACE(c.name);
        const QString dest = path(QString::fromLatin1(c.point) + QLatin1String(c.jobs));
        ASSERT_TRUE(QDir().mkpath(dest));
        for (int i = 0; i < FileCount; i += 2)
            writeFile(QDir(dest).dirName() + QLatin1Char('/') + targetName(i), oldBytes(i));

        QProcess process;
        process.start(QStringLiteral(CELWRIGHT_KILLED_RUN_HELPER),
                      QStringList {c.point, c.file} + arguments(dest, c.jobs));
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit)
            << process.readAllStandardError().constData();

        const int killedAt = QString::fromLatin1(c.file).mid(1, 1).toInt();
        QSet<QString> present;
        for (int i = 0; i < FileCount; ++i) {
            SCOPED_TRACE(qPrintable(targetName(i)));
            QFile file(dest + QLatin1Char('/') + targetName(i));
            const bool exists = file.open(QIODevice::ReadOnly);
            const QByteArray bytes = exists ? file.readAll() : QByteArray();
            if (exists)
                present << targetName(i);
            const bool isOld = hasOldFile(i) ? exists && bytes == oldBytes(i) : !exists;
            const bool isNew = exists && bytes == newBytes[i];
            const Expect expect = i < killedAt ? c.before : i == killedAt ? c.at : c.after;
            if (expect == Expect::New)
                EXPECT_TRUE(isNew);
            else if (expect == Expect::Old)
                EXPECT_TRUE(isOld);
            else
                EXPECT_TRUE(isOld || isNew);
        }
        // Nothing else, hidden or not, with one exception: a kill from another worker can land in
        // the moment between the link and the rename of a file that replaces an old one, which
        // leaves that new file, whole, under its hidden name.
        const QStringList entries = QDir(dest).entryList(QDir::AllEntries | QDir::Hidden
                                                         | QDir::System | QDir::NoDotAndDotDot);
        const QRegularExpression hiddenName(
            QStringLiteral("^\\.(b(\\d)\\.mat)\\.tmp-[0-9a-f]{8}$"));
        int leftInTheMoment = 0;
        for (const QString &entry : entries) {
            if (present.contains(entry))
                continue;
            const QRegularExpressionMatch match = hiddenName.match(entry);
            const int target = match.hasMatch() ? match.captured(2).toInt() : -1;
            const bool wholeReplacement = target >= 0 && target < FileCount && hasOldFile(target)
                && target != killedAt
                && readFile(QDir(dest).dirName() + QLatin1Char('/') + entry) == newBytes[target];
            EXPECT_TRUE(QByteArray(c.jobs) != "1" && wholeReplacement)
                << qPrintable(entry) << " among " << qPrintable(entries.join(QLatin1Char(' ')));
            ++leftInTheMoment;
        }
        EXPECT_LE(leftInTheMoment, 1) << qPrintable(entries.join(QLatin1Char(' ')));
        EXPECT_TRUE(QSet<QString>(entries.begin(), entries.end()).contains(present));
    }
}
