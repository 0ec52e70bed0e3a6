// Writes the seed corpus of every fuzz target into a folder (tests/fuzz/corpus when it is run
// from the source tree's root): celwright_fuzz_seeds FOLDER.

#include "FuzzSeeds.h"
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: celwright_fuzz_seeds FOLDER\n");
        return 2;
    }
    const QDir root(QFile::decodeName(argv[1]));
    for (const FuzzTarget &target : FuzzTargets) {
        const QString name = QString::fromLatin1(target.name);
        if (!root.mkpath(name)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(root.filePath(name)));
            return 1;
        }
        for (const FuzzSeed &seed : FuzzSeeds(name)) {
            QFile file(root.filePath(name + QLatin1Char('/') + seed.name));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed.bytes) != seed.bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
