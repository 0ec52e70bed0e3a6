// Every input of the committed corpus, seeds and past findings alike, run through its fuzz
// target as an ordinary test, so that the normal and the sanitizer builds keep them fixed.

#include "FuzzSeeds.h"
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QDir corpus(const char *target)
{
    return QDir(QStringLiteral(CELWRIGHT_FUZZ_CORPUS "/") + QLatin1String(target));
}

QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A target shows as its name in the test's output.
void PrintTo(const FuzzTarget &target, std::ostream *out)
{
    *out << target.name;
}

class FuzzCorpus : public ::testing::TestWithParam<FuzzTarget>
{
};

TEST_P(FuzzCorpus, EveryInputRunsThrough)
{
    const QDir dir = corpus(GetParam().name);
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << qPrintable(dir.path());
    for (const QString &name : files) {
        SCOPED_TRACE(qPrintable(name));
        GetParam().run(contents(dir.filePath(name)));
    }
}

TEST_P(FuzzCorpus, TheSeedsOfTheBuildersAreCommitted)
{
    // A builder that changes its bytes must have its seeds written again (celwright_fuzz_seeds).
    const QDir dir = corpus(GetParam().name);
    for (const FuzzSeed &seed : FuzzSeeds(QLatin1String(GetParam().name)))
        EXPECT_EQ(contents(dir.filePath(seed.name)), seed.bytes) << qPrintable(seed.name);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(FuzzTargets),
                         [](const ::testing::TestParamInfo<FuzzTarget> &info) {
                             return std::string(info.param.name);
                         });
