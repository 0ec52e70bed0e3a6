#pragma once

// The seed corpus of the fuzz targets, made by the tests' builders: a few sound files of each
// kind and the hostile ones that found faults before. celwright_fuzz_seeds writes them into
// tests/fuzz/corpus/<target>/, where the replay tests and scripts/fuzz.sh find them.

#include <QByteArray>
#include <QString>

#include <vector>

struct FuzzSeed
{
    QString name;
    QByteArray bytes;
};

std::vector<FuzzSeed> FuzzSeeds(const QString &target);
