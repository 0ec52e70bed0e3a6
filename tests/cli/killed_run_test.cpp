// A parallel conversion that is killed part-way, as a separate process that dies: each target is
// the old file or the whole new one, what is left besides is a hidden temporary file of a file
// being written (one at most per worker), which the next run into the folder leaves alone.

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

    // Runs the helper; false when it did not end as `point` says it should.
    bool run(const char *point, const char *file, const char *jobs, const QString &dest) const
    {
        QProcess process;
        process.start(QStringLiteral(CELWRIGHT_KILLED_RUN_HELPER),
                      QStringList {point, file, jobs, dest, palette} + sources);
        if (!process.waitForFinished(60000))
            return false;
        const bool killed = QByteArray(point) != "none";
        const bool expected
            = process.exitStatus() == (killed ? QProcess::CrashExit : QProcess::NormalExit)
            && (killed || process.exitCode() == 0);
        EXPECT_TRUE(expected) << process.readAllStandardError().constData();
        return expected;
    }

    QString palette;
    QStringList sources;
};

TEST_F(KilledRun, LeavesEachTargetOldOrWholeAndTheNextRunRewritesThem)
{
    const QString reference = path("reference");
    ASSERT_TRUE(QDir().mkpath(reference));
    ASSERT_TRUE(run("none", "-", "1", reference));
    QList<QByteArray> newBytes;
    for (int i = 0; i < FileCount; ++i)
        newBytes << readFile(QStringLiteral("reference/") + targetName(i));

    for (const KillCase &c : killCases) {
        SCOPED_TRACE(c.name);
        const QString dest = path(QString::fromLatin1(c.point) + QLatin1String(c.jobs));
        ASSERT_TRUE(QDir().mkpath(dest));
        for (int i = 0; i < FileCount; i += 2)
            writeFile(QDir(dest).dirName() + QLatin1Char('/') + targetName(i), oldBytes(i));
        ASSERT_TRUE(run(c.point, c.file, c.jobs, dest));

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
            if (expect == Expect::New) {
                EXPECT_TRUE(isNew);
            } else if (expect == Expect::Old) {
                EXPECT_TRUE(isOld);
            } else {
                EXPECT_TRUE(isOld || isNew);
            }
        }
        // Nothing else but the hidden temporary files of the files being written (where the file
        // system makes no unnamed files, which vanish with the run): the one killed half-way,
        // and any the other worker was writing.
        const auto entries = [&] {
            return QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot);
        };
        const QRegularExpression hiddenName(
            QStringLiteral("^\\.(b(\\d)\\.mat)\\.tmp-[0-9a-f]{8}$"));
        QStringList left;
        for (const QString &entry : entries()) {
            if (present.contains(entry))
                continue;
            EXPECT_TRUE(hiddenName.match(entry).hasMatch()) << qPrintable(entry);
            left << entry;
        }
        EXPECT_LE(left.size(), QByteArray(c.jobs).toInt()) << qPrintable(left.join(' '));
        if (QByteArray(c.point) == "halfway") {
            EXPECT_LE(left.filter(QString::fromLatin1(c.file)).size(), 1)
                << qPrintable(left.join(' '));
        }

        // The next run into the folder writes every target; a file it did not make is not its
        // to remove.
        ASSERT_TRUE(run("none", "-", c.jobs, dest));
        QStringList expected = left;
        for (int i = 0; i < FileCount; ++i) {
            expected << targetName(i);
            EXPECT_EQ(readFile(QDir(dest).dirName() + QLatin1Char('/') + targetName(i)),
                      newBytes[i]);
        }
        expected.sort();
        QStringList found = entries();
        found.sort();
        EXPECT_EQ(found, expected);
    }
}
